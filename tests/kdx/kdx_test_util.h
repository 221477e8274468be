#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kdx/kdx_reader.h"
#include "kdx/kdx_saver.h"
#include "settings/conversion_settings.h"

namespace zorvan::testing {

using Bytes = std::vector<uint8_t>;

// A replace question that records what it was asked and answers as told.
struct ReplaceQuestion {
  bool answer = false;
  int asked = 0;
  std::string text, caption;

  ConfirmReplaceFn Fn() {
    return [this](const std::string& t, const std::string& c) {
      ++asked;
      text = t;
      caption = c;
      return answer;
    };
  }
};

// Creates a writer and opens its library for source; fails the test when it cannot.
inline std::unique_ptr<TKDXSaver> OpenWriter(ConversionSettings& settings,
                                             const std::string& source, int64_t frames,
                                             int32_t width, int32_t height,
                                             ConfirmReplaceFn confirm = nullptr,
                                             LibraryFileFactory factory = CreateDiskLibraryFile) {
  auto writer = std::make_unique<TKDXSaver>(settings, std::move(confirm), frames, width, height,
                                            std::move(factory));
  if (!writer->OpenLibrary(source).ok()) return nullptr;
  writer->Entry.FrameIndex = 0;
  return writer;
}

// Stores frame_buffer as the next frame, as the conversions do.
inline bool StoreFrame(TKDXSaver& w, const Bytes& frame_buffer, bool duplicate = false) {
  w.FrameBuffer = frame_buffer;
  if (!w.WriteFrame(duplicate).ok()) return false;
  ++w.Entry.FrameIndex;
  return true;
}

// The header fix-up after the last frame.
inline bool FixUpCount(TKDXSaver& w) {
  if (w.Entry.FrameIndex == w.FrameCount) return true;
  w.FrameCount = w.Entry.FrameIndex;
  return w.WriteHeader().ok();
}

inline uint16_t U16At(const Bytes& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
inline uint32_t U32At(const Bytes& b, size_t at) {
  return uint32_t{U16At(b, at)} | (uint32_t{U16At(b, at + 2)} << 16);
}

// Every frame of a library, decoded; fails the test on any error.
struct DecodedLibrary {
  KdxLibraryInfo info;
  std::vector<KdxFrame> frames;
};
DecodedLibrary DecodeAll(const Bytes& file);

}  // namespace zorvan::testing
