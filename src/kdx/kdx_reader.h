#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "kdx/kdx_format.h"

namespace zorvan {

// The reader answers every call with a value or the reason there is none (Result), and never
// throws for what the bytes hold.

// The header and the valid directory entries of a library.
struct KdxLibraryInfo {
  uint16_t FrameCount = 0;                 // as the header announces it
  std::vector<KdxDirectoryEntry> Entries;  // FrameCount entries (fewer only when a cut is taken)
};

// One decoded frame: Width x Height colour numbers, top row first.
struct KdxFrame {
  uint16_t Width = 0;
  uint16_t Height = 0;
  std::vector<uint8_t> Pixels;
};

// Checks the signature and reads the count and the directory. A directory cut by the end of the
// file is refused, or, with take_cut, gives the entries that lie before the cut.
Result<KdxLibraryInfo> ReadKdxLibrary(std::span<const uint8_t> file, bool take_cut = false);
// Reads and decodes the frame record an entry points at; with check_only the codes are walked
// but no pixel is stored (Pixels stays empty), so a frame can be proved readable for free.
// Reasons do not name the entry: the caller knows which one it asked for.
Result<KdxFrame> ReadKdxFrame(std::span<const uint8_t> file, const KdxDirectoryEntry& entry,
                              bool check_only = false);
// Decodes run-length codes into exactly width x height pixels; codes that describe more or
// fewer pixels are an error.
Result<std::vector<uint8_t>> DecodeKdxCodes(std::span<const uint8_t> codes, uint32_t width,
                                            uint32_t height);
// The whole file at path: a regular file of at most kKdxMaxFileBytes.
Result<std::vector<uint8_t>> ReadKdxFileBytes(const std::string& path);
// Larger than any library worth reading whole (a full directory of the largest records is 4 GiB,
// but no converter of ours comes near a gigabyte).
inline constexpr uint64_t kKdxMaxFileBytes = uint64_t{1} << 30;

}  // namespace zorvan
