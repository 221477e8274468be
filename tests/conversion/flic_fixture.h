#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kdx/kdx_reader.h"
#include "support/flic_builder.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

namespace zorvan::testing {

// A FLIC file whose frames a test can tell apart once they are stored: frame k is filled with
// colour index (k % 60) + 1 and carries k + 1 in its top-left pixel. The palette holds the KDX
// colours themselves, so with the default colour offsets index i is stored as KDX colour i % 64.
struct NumberedFlic {
  int width = 8, height = 6;
  int frames = 10;  // the header's count; a ring frame follows unless ring is false
  bool ring = true;
  bool colour_chunk = true;  // frame 0 carries the palette
  int bad_frame = -1;        // this frame's header is damaged

  static std::vector<uint8_t> Indices(int width, int height, int k) {
    std::vector<uint8_t> px(static_cast<size_t>(width) * height, static_cast<uint8_t>(k % 60 + 1));
    px[0] = static_cast<uint8_t>((k + 1) % 64);
    return px;
  }

  void WriteTo(const std::string& path) const {
    FlicBuilder b(static_cast<uint16_t>(width), static_cast<uint16_t>(height));
    std::vector<Rgb> palette;
    for (unsigned i = 0; i < 256; ++i) {
      auto c = KdxPaletteColour(i % 64);
      palette.push_back({c.r, c.g, c.b});
    }
    const int records = frames + (ring ? 1 : 0);
    for (int k = 0; k < records; ++k) {
      auto& f = (ring && k == frames) ? b.RingFrame() : b.Frame();
      if (k == 0 && colour_chunk) f.Color256({{0, palette}});
      f.ByteRun(Indices(width, height, k));
      if (k == bad_frame) f.Type(0x1234);
    }
    b.FrameCount(static_cast<uint16_t>(frames));
    b.WriteTo(path);
  }
};

// The library beside a source, read back whole.
struct ReadBackLibrary {
  std::vector<uint8_t> bytes;
  KdxLibraryInfo info;
  std::vector<std::vector<uint8_t>> frames;  // decoded pixels per entry

  explicit ReadBackLibrary(const std::string& path) {
    bytes = ReadFileBytes(path);
    auto lib = ReadKdxLibrary(bytes);
    if (!lib.ok()) return;
    info = *lib.value;
    for (const auto& e : info.Entries) {
      auto f = ReadKdxFrame(bytes, e);
      frames.push_back(f.ok() ? f.value->Pixels : std::vector<uint8_t>{});
    }
  }
  size_t count() const { return info.FrameCount; }
  // The number the frame carries in its top-left pixel, less one: which source frame it was.
  int source_frame(size_t i) const { return frames[i].empty() ? -1 : frames[i][0] - 1; }
};

// A test's folder for the FLIC files it writes and the libraries made of them.
class FlicFolderTest : public ::testing::Test {
 protected:
  std::string Source(const NumberedFlic& flic, const std::string& name = "walk.flc") {
    std::string path = dir.file(name);
    flic.WriteTo(path);
    return path;
  }
  std::string Library(const std::string& name = "walk.KDX") { return dir.file(name); }

  TempDir dir;
};

}  // namespace zorvan::testing
