// FLIC files read as players show them, held frame by frame to what ffmpeg decodes from them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "conversion/convert_flic.h"
#include "kdx/colour_reduction.h"
#include "kdx/kdx_reader.h"
#include "support/flic_builder.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

using testing::FlicBuilder;
using testing::FliLine;
using testing::PalettePacket;
using testing::Rgb;
using testing::ScriptedHost;
using testing::TempDir;

bool HaveFfmpeg() {
  return std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") ==
         0;
}

std::string Quoted(const std::string& path) {
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Where every frame of a FLIC begins as a player walks the file.
std::vector<uint64_t> PlayedFramePositions(const std::vector<uint8_t>& file) {
  std::vector<uint64_t> positions;
  for (uint64_t at = 128; at + 6 <= file.size();) {
    const uint32_t size = GetU32(&file[at]);
    const uint16_t type = GetU16(&file[at + 4]);
    if ((type == 0xF1FA || type == 0xF5FA) && size >= 16) positions.push_back(at);
    if (size < 6) break;
    at += size;
  }
  return positions;
}

// How a file's frames compare with ffmpeg's.
struct Comparison {
  size_t frames = 0;    // frames in the file
  size_t entries = 0;   // library entries
  size_t decoded = 0;   // frames ffmpeg decodes
  size_t matching = 0;  // of those, the ones whose entry holds ffmpeg's frame, reduced
  std::string first_difference;
};

// Converts path with ReadAsPlayed and compares each frame ffmpeg decodes, reduced by the KDX
// rule with the default offsets, with the library entry of the same frame.
Comparison CompareWithFfmpeg(const std::string& path) {
  Comparison c;
  ScriptedHost host(path);
  host.settings.SetReadAsPlayed(true);
  ConvertFlic(host, host.Job());
  const std::filesystem::path source(path);
  const auto library_bytes =
      testing::ReadFileBytes((source.parent_path() / (source.stem().string() + ".KDX")).string());
  const auto library = ReadKdxLibrary(library_bytes);
  if (!library.ok()) {
    c.first_difference = "no library";
    return c;
  }
  c.entries = library.value->Entries.size();
  const std::vector<uint64_t> positions = PlayedFramePositions(testing::ReadFileBytes(path));
  c.frames = positions.size();

  const std::string size = CommandOutput(
      "ffprobe -v quiet -select_streams v:0 -show_entries stream=width,height -of csv=p=0 " +
      Quoted(path));
  int width = 0, height = 0;
  if (std::sscanf(size.c_str(), "%d,%d", &width, &height) != 2 || width <= 0 || height <= 0) {
    c.first_difference = "ffprobe gives no size";
    return c;
  }
  std::vector<uint64_t> decoded_at;
  const std::string packets = CommandOutput(
      "ffprobe -v quiet -select_streams v:0 -show_entries frame=pkt_pos -of csv=p=0 " +
      Quoted(path));
  for (const char* p = packets.c_str(); *p;) {
    char* end = nullptr;
    const unsigned long long pos = std::strtoull(p, &end, 10);
    if (end == p) break;
    decoded_at.push_back(pos);
    p = end;
    while (*p == '\n' || *p == '\r' || *p == ',') ++p;
  }

  FILE* pipe = popen(
      ("ffmpeg -v quiet -i " + Quoted(path) + " -f rawvideo -pix_fmt rgb24 -fps_mode passthrough -")
          .c_str(),
      "r");
  if (!pipe) return c;
  const size_t pixels = static_cast<size_t>(width) * height;
  std::vector<uint8_t> rgb(pixels * 3), reduced(pixels);
  const ColourOffsets offsets{1, 1, 1};  // the settings' defaults
  for (size_t j = 0; std::fread(rgb.data(), 1, rgb.size(), pipe) == rgb.size(); ++j) {
    ++c.decoded;
    // ffmpeg names a frame by where its reading began: the frame itself, or the chunks it
    // skipped on the way to it.
    const auto at = j < decoded_at.size()
                        ? std::lower_bound(positions.begin(), positions.end(), decoded_at[j])
                        : positions.end();
    const size_t k = static_cast<size_t>(at - positions.begin());
    std::string difference;
    if (at == positions.end() || k >= c.entries) {
      difference = "no entry for ffmpeg's frame " + std::to_string(j);
    } else {
      const auto entry = ReadKdxFrame(library_bytes, library.value->Entries[k]);
      ReduceRgb(rgb.data(), pixels, reduced.data(), offsets);
      if (!entry.ok() || entry.value->Width != width || entry.value->Height != height) {
        difference = "entry " + std::to_string(k) + " unreadable or of another size";
      } else if (entry.value->Pixels != reduced) {
        size_t differing = 0;
        for (size_t i = 0; i < pixels; ++i) differing += entry.value->Pixels[i] != reduced[i];
        difference = "entry " + std::to_string(k) + ": " + std::to_string(differing) + " of " +
                     std::to_string(pixels) + " pixels differ";
      }
    }
    if (difference.empty()) {
      ++c.matching;
    } else if (c.first_difference.empty()) {
      c.first_difference = difference;
    }
  }
  pclose(pipe);
  return c;
}

void Report(const std::string& name, const Comparison& c) {
  std::printf("%s: %zu frames in the file, %zu entries, ffmpeg decodes %zu, %zu of them match\n",
              name.c_str(), c.frames, c.entries, c.decoded, c.matching);
}

std::vector<Rgb> Palette64() {
  std::vector<Rgb> palette(256);
  for (unsigned i = 0; i < 256; ++i) {
    palette[i] = {static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i * 5 + 7) % 64),
                  static_cast<uint8_t>(63 - i % 64)};
  }
  return palette;
}

// The palette turned by n places: what a colour-cycling animation sets each frame.
std::vector<Rgb> Turned(std::vector<Rgb> palette, unsigned n) {
  std::rotate(palette.begin() + 1, palette.begin() + 1 + n % 255, palette.end());
  return palette;
}

struct Fixture {
  const char* name;
  std::function<void(FlicBuilder&)> build;
};

constexpr uint16_t kW = 24, kH = 10;

// Each one a file that the header's reading refuses, stops early on, or shows otherwise.
const Fixture kFixtures[] = {
    {"fli-colour64",
     [](FlicBuilder& b) {
       const auto f0 = testing::PatternFrame(kW, kH, 1), f1 = testing::Changed(f0, 2);
       b.Fli().Flags(0);
       b.Frame().Color64({{0, Palette64()}}).ByteRun(f0);
       b.Frame().DeltaFli(f0, f1);
       b.Frame().Color64({{10, {{63, 63, 63}, {0, 0, 0}, {32, 16, 8}}}}).DeltaFli(f1, f0);
       b.RingFrame().DeltaFli(f0, f0);
     }},
    {"palette-after-pixels",
     [](FlicBuilder& b) {
       const auto f0 = testing::PatternFrame(kW, kH, 3), f1 = testing::Changed(f0, 4);
       b.Frame().ByteRun(f0).Color256({{0, testing::TestPalette()}});
       b.Frame().DeltaFlc(f0, f1);
       b.RingFrame().DeltaFlc(f1, f0);
     }},
    {"palette-cycling",
     [](FlicBuilder& b) {
       const auto f0 = testing::PatternFrame(kW, kH, 5);
       b.Frame().Color256({{0, testing::TestPalette()}}).ByteRun(f0);
       for (unsigned n = 1; n < 6; ++n)
         b.Frame().Color256({{0, Turned(testing::TestPalette(), n)}});
       b.RingFrame().Color256({{0, testing::TestPalette()}});
     }},
    {"depth-0",
     [](FlicBuilder& b) {
       const auto f0 = testing::PatternFrame(kW, kH, 6);
       b.Depth(0);
       b.Frame().Color256({{0, testing::TestPalette()}}).FliCopy(f0);
       b.Frame().Black();  // colour 0, which is not black here
       b.Frame().ByteRun(f0);
       b.RingFrame().Black();
     }},
    {"f5fa-frames",
     [](FlicBuilder& b) {
       const auto f0 = testing::PatternFrame(kW, kH, 7), f1 = testing::Changed(f0, 8);
       b.Frame().Color256({{0, testing::TestPalette()}}).ByteRun(f0);
       b.Frame().DeltaFlc(f0, f1).Type(0xF5FA);
       b.Frame().DeltaFlc(f1, f0).Type(0xF5FA);
       b.RingFrame().DeltaFlc(f0, f0);
     }},
    {"extra-frames-and-other-chunks",
     [](FlicBuilder& b) {
       auto f = testing::PatternFrame(kW, kH, 9);
       b.Prefix();
       b.Frame().Color256({{0, testing::TestPalette()}}).ByteRun(f);
       b.Frame().Type(0x00F1).Raw({1, 2, 3, 4});  // no frame: skipped by its size
       for (unsigned k = 0; k < 5; ++k) {
         const auto next = testing::Changed(f, 10 + k);
         b.Frame().DeltaFlc(f, next);
         f = next;
       }
       b.FrameCount(2);
     }},
    {"no-ring-frame",
     [](FlicBuilder& b) {
       const auto f0 = testing::PatternFrame(kW, kH, 11), f1 = testing::Changed(f0, 12);
       b.Frame().Color256({{0, testing::TestPalette()}}).ByteRun(f0);
       b.Frame().DeltaFli(f0, f1);
       b.Frame().DeltaFli(f1, f0);
     }},
};

TEST(ReadAsPlayedTest, GeneratedFilesGiveFfmpegsFrames) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed: nothing to compare with";
  TempDir dir;
  for (const Fixture& fixture : kFixtures) {
    FlicBuilder b(kW, kH);
    fixture.build(b);
    const std::string path = dir.file(std::string(fixture.name) + ".flc");
    b.WriteTo(path);
    const Comparison c = CompareWithFfmpeg(path);
    Report(fixture.name, c);
    EXPECT_EQ(c.entries, c.frames) << fixture.name;
    EXPECT_EQ(c.decoded, c.frames) << fixture.name;
    EXPECT_EQ(c.matching, c.decoded) << fixture.name << ": " << c.first_difference;
  }
}

// ffmpeg refuses some frames players show (a DELTA_FLI that starts at the bottom line and changes
// nothing, which one encoder writes for a still frame), so on real files every frame it decodes
// must have its entry, and no more is asked of the others.
TEST(ReadAsPlayedTest, SampleFilesGiveFfmpegsFrames) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed: nothing to compare with";
  const std::filesystem::path samples = testing::SamplePath("flic");
  if (!std::filesystem::is_directory(samples)) GTEST_SKIP() << "no sample folder " << samples;
  TempDir dir;
  for (const auto& file : std::filesystem::directory_iterator(samples)) {
    const std::string name = file.path().filename().string();
    const std::string path = dir.file(name);
    std::filesystem::copy_file(file.path(), path);
    const Comparison c = CompareWithFfmpeg(path);
    Report(name, c);
    EXPECT_EQ(c.matching, c.decoded) << name << ": " << c.first_difference;
  }
}

}  // namespace
}  // namespace zorvan
