#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "conversion/settings_for_writer.h"
#include "kdx/kdx_reader.h"
#include "kdx/kdx_saver.h"
#include "support/kdx_writer_probe.h"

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
inline std::unique_ptr<TKDXSaver> OpenWriter(WriterSettings& settings, const std::string& source,
                                             int64_t frames, int32_t width, int32_t height,
                                             ConfirmReplaceFn confirm = nullptr,
                                             LibraryFileFactory factory = CreateDiskLibraryFile) {
  auto writer = std::make_unique<TKDXSaver>(settings, std::move(confirm), frames, width, height,
                                            std::move(factory));
  if (!writer->OpenLibrary(source).ok()) return nullptr;
  return writer;
}

// Stores frame_buffer as the next frame, as the conversions do.
inline bool StoreFrame(TKDXSaver& w, const Bytes& frame_buffer, bool duplicate = false) {
  std::copy(frame_buffer.begin(), frame_buffer.end(), w.FrameBuffer().begin());
  return w.Store(duplicate).ok();
}

// The header fix-up after the last frame, alone: what the format leaves when the library is then
// closed whatever the fix-up did (Finish would drop a library whose fix-up failed).
inline bool FixUpCount(TKDXSaver& w) {
  if (w.FramesStored() == w.FrameCount()) return true;
  return KdxWriterProbe::WriteHeaderCounting(w, static_cast<uint16_t>(w.FramesStored())).ok();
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
