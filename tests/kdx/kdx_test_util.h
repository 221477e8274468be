#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conversion/settings_for_writer.h"
#include "kdx/kdx_reader.h"
#include "kdx/kdx_saver.h"
#include "support/kdx_writer_probe.h"
#include "support/temp_dir.h"

namespace zorvan::testing {

using Bytes = std::vector<uint8_t>;

// What a store or an opening was refused for; nothing when it was not.
template <typename T>
std::optional<WriteFailure> Failure(const Result<T, WriteError>& written) {
  if (written.ok()) return std::nullopt;
  return written.error.failure;
}

// The worked example of the format: a 6 x 3 frame and its codes.
inline const Bytes kExample = {42, 42, 42, 42, 42, 42, 42, 63, 63, 0, 0, 0, 12, 5, 5, 5, 5, 5};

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

// A test's folder for the libraries its writers make, and the settings they read.
class WriterFolderTest : public ::testing::Test {
 protected:
  std::string Source(const std::string& name = "walk.flc") { return dir.file(name); }
  Bytes Library(const std::string& name = "walk.KDX") { return ReadFileBytes(dir.file(name)); }

  TempDir dir;
  ConversionSettings settings;
  SettingsForWriter writer_settings{settings};
};

}  // namespace zorvan::testing
