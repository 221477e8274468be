#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "kdx/kdx_format.h"

namespace zorvan {

// The reader answers every call with a value or the reason there is none, and never throws for
// what the bytes hold.
template <typename T>
using KdxResult = Result<T>;

// The header and the valid directory entries of a library.
struct KdxLibraryInfo {
  uint16_t FrameCount = 0;
  std::vector<KdxDirectoryEntry> Entries;  // FrameCount entries, in directory order
};

// One decoded frame: Width x Height colour numbers, top row first.
struct KdxFrame {
  uint16_t Width = 0;
  uint16_t Height = 0;
  std::vector<uint8_t> Pixels;
};

// Checks the signature and reads the count and the directory.
KdxResult<KdxLibraryInfo> ReadKdxLibrary(std::span<const uint8_t> file);
// Reads and decodes the frame record an entry points at.
KdxResult<KdxFrame> ReadKdxFrame(std::span<const uint8_t> file, const KdxDirectoryEntry& entry);
// Decodes run-length codes into exactly width x height pixels; codes that describe more or
// fewer pixels are an error.
KdxResult<std::vector<uint8_t>> DecodeKdxCodes(std::span<const uint8_t> codes, uint32_t width,
                                               uint32_t height);
// The whole file at path.
KdxResult<std::vector<uint8_t>> ReadKdxFileBytes(const std::string& path);

}  // namespace zorvan
