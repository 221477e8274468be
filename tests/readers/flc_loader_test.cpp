#include "readers/flc_loader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <random>

#include <gtest/gtest.h>

#include "common/zorvan_error.h"
#include "support/flic_builder.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

using testing::Changed;
using testing::FlcLine;
using testing::FlicBuilder;
using testing::FliLine;
using testing::PalettePacket;
using testing::PatternFrame;
using testing::Rgb;
using testing::TempDir;
using testing::TestPalette;
using testing::ToRgb;
using FrameBuilder = FlicBuilder::FrameBuilder;

// Makes a status comparable with the refusal a case expects: no value means the header was
// accepted. The error is looked at only when the status is not ok.
std::optional<FlicRefusal> RefusalOf(const Status<FlicRefusal>& header) {
  if (header.ok()) return std::nullopt;
  return header.error;
}

const std::vector<Rgb> kPalette = TestPalette();

// One packet that skips nothing and sets the whole palette, so an index drawn after it has the
// colour kPalette gives it.
PalettePacket FullPalette() {
  return {0, kPalette};
}

// A built file, written out and opened in a reader whose palette results land in `change`.
struct OpenFlic {
  explicit OpenFlic(const std::vector<uint8_t>& bytes, bool accept_unfinished = false) {
    testing::WriteFileBytes(path, bytes);
    loader.SetPaletteChange(&change);
    loader.SetAcceptUnfinished(accept_unfinished);
    opened = loader.Open(path);
  }
  explicit OpenFlic(const FlicBuilder& builder, bool accept_unfinished = false)
      : OpenFlic(builder.Build(), accept_unfinished) {}

  // The order of the members matters: `path` is made from `dir`, so `dir` must come first, and
  // being first it is also destroyed last, after the loader.
  TempDir dir;
  std::string path = dir.file("test.flc");
  TFLCLoader loader;
  // Starts at a value that is not a chunk type or 0, so a reader that stores nothing can be told
  // from one that stores "no change".
  int32_t change = -1;
  bool opened = false;
};

// How many warnings `action` asks for.
int AlertsDuring(const std::function<void()>& action) {
  const uint64_t before = SoundAlertsAsked();
  action();
  return static_cast<int>(SoundAlertsAsked() - before);
}

std::vector<uint8_t> PaletteBytes(const std::vector<Rgb>& palette) {
  std::vector<uint8_t> bytes;
  // Red, green, blue, three bytes an entry, which is the layout the loader's Palette is compared
  // in: 256 entries make 768 bytes.
  for (const auto& c : palette) bytes.insert(bytes.end(), {c.r, c.g, c.b});
  return bytes;
}

// --- every pixel chunk, from encoders, on odd and even widths ---

struct Size2 {
  uint16_t width, height;
  uint16_t magic;
};

// One file with a chain of frames, repeated for each size and header type.
class RoundTrip : public ::testing::TestWithParam<Size2> {};

TEST_P(RoundTrip, EveryPixelChunkDrawsTheFrameItCodes) {
  const auto [width, height, magic] = GetParam();
  const auto a = PatternFrame(width, height, 1);
  const auto b = Changed(a, 2);
  const auto c = Changed(b, 3);
  const auto d = PatternFrame(width, height, 4);
  FlicBuilder builder(width, height);
  builder.Magic(magic);
  builder.Frame().Color256({FullPalette()}).ByteRun(a);
  builder.Frame().DeltaFlc(a, b);
  builder.Frame().DeltaFli(b, c);
  builder.Frame().FliCopy(d);
  builder.Frame().Black();
  builder.Frame().DeltaFli(a, a);  // no change: an empty delta
  builder.RingFrame().ByteRun(a);
  const std::vector<std::pair<std::vector<uint8_t>, int32_t>> expected = {
      {ToRgb(a, kPalette), 4},
      {ToRgb(b, kPalette), 0},
      {ToRgb(c, kPalette), 0},
      {ToRgb(d, kPalette), 0},
      {std::vector<uint8_t>(size_t{width} * height * 3, 0), 0},
      {std::vector<uint8_t>(size_t{width} * height * 3, 0), 0},
      {ToRgb(a, kPalette), 0},
  };

  OpenFlic flic(builder);
  ASSERT_TRUE(flic.opened);
  ASSERT_TRUE(flic.loader.ReadHeader().ok());
  EXPECT_EQ(flic.loader.State().Header.Frames(), 6);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    ASSERT_TRUE(flic.loader.ReadFrame().ok());
    EXPECT_EQ(flic.loader.State().Frame, expected[i].first);
    EXPECT_EQ(flic.change, expected[i].second);
  }
  EXPECT_FALSE(flic.loader.ReadFrame().ok());  // past the ring frame: the end of the file
}

// Widths 13 and 1 leave a last column that the pixel pairs of DELTA_FLC cannot reach. Width 300 is
// more than one packet's count can hold, so its lines need several packets. The last size goes
// through the same frames under the FLI type.
INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrip,
                         ::testing::Values(Size2{13, 7, FlicBuilder::kMagicFlc},
                                           Size2{300, 4, FlicBuilder::kMagicFlc},
                                           Size2{1, 3, FlicBuilder::kMagicFlc},
                                           Size2{16, 5, FlicBuilder::kMagicFli}));

// --- the header ---

struct HeaderCase {
  const char* name;
  // Runs after a good frame has been added, so a case changes only the header field it is about.
  std::function<void(FlicBuilder&)> edit;
  bool accept_unfinished;
  size_t keep;  // bytes of the file kept
  // No value means that the header must be accepted.
  std::optional<FlicRefusal> refusal;
};

// Google Test finds this overload by itself and prints the case by name; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const HeaderCase& c, std::ostream* os) {
  *os << c.name;
}

class Header : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(Header, IsAcceptedOrRefusedByItsFields) {
  const HeaderCase& c = GetParam();
  FlicBuilder builder(4, 3);
  builder.Frame().Color256({FullPalette()}).FliCopy(std::vector<uint8_t>(12, 9));
  c.edit(builder);
  auto bytes = builder.Build();
  bytes.resize(std::min(bytes.size(), c.keep));
  OpenFlic flic(bytes, c.accept_unfinished);
  ASSERT_TRUE(flic.opened);

  EXPECT_EQ(RefusalOf(flic.loader.ReadHeader()), c.refusal);
  if (c.refusal && c.refusal != FlicRefusal::NotEightBit) {
    EXPECT_TRUE(flic.loader.State().Frame.empty());
    return;
  }
  // Accepted (a depth other than 8 too): the frame is there and black until drawn.
  EXPECT_EQ(flic.loader.State().Frame, std::vector<uint8_t>(4 * 3 * 3, 0));
  if (!c.refusal) {
    ASSERT_TRUE(flic.loader.ReadFrame().ok());
    EXPECT_EQ(flic.loader.State().Frame, ToRgb(std::vector<uint8_t>(12, 9), kPalette));
  }
}

// Larger than any file, so taking the minimum with it keeps every byte.
const size_t kAll = std::numeric_limits<size_t>::max();

// The cases fix the order of the checks as well. A wrong type is reported even when the flags are
// 0 too, and allowing unfinished files excuses neither a wrong type nor a wrong depth. Flags of 2
// count as unfinished because only bit 0 matters. A file of 127 bytes is one short of the 128-byte
// header.
INSTANTIATE_TEST_SUITE_P(
    Cases, Header,
    ::testing::Values(
        HeaderCase{"SoundFlc", [](FlicBuilder&) {}, false, kAll, {}},
        HeaderCase{"SoundFli", [](FlicBuilder& b) { b.Fli(); }, false, kAll, {}},
        HeaderCase{"FlagsZero", [](FlicBuilder& b) { b.Flags(0); }, false, kAll,
                   FlicRefusal::Unfinished},
        HeaderCase{"FlagsWithoutBitZero", [](FlicBuilder& b) { b.Flags(2); }, false, kAll,
                   FlicRefusal::Unfinished},
        HeaderCase{"FlagsZeroAcceptedWhenUnfinishedAllowed",
                   [](FlicBuilder& b) { b.Flags(0); },
                   true,
                   kAll,
                   {}},
        HeaderCase{"WrongMagic", [](FlicBuilder& b) { b.Magic(0xAF13); }, false, kAll,
                   FlicRefusal::NotFlic},
        HeaderCase{"WrongMagicAndFlagsZeroIsNotJustUnfinished",
                   [](FlicBuilder& b) { b.Magic(0x1234).Flags(0); }, false, kAll,
                   FlicRefusal::NotFlic},
        HeaderCase{"WrongMagicWhenUnfinishedAllowed", [](FlicBuilder& b) { b.Magic(0); }, true,
                   kAll, FlicRefusal::NotFlic},
        HeaderCase{"Depth16", [](FlicBuilder& b) { b.Depth(16); }, false, kAll,
                   FlicRefusal::NotEightBit},
        HeaderCase{"Depth16UnfinishedAllowed", [](FlicBuilder& b) { b.Depth(16).Flags(0); }, true,
                   kAll, FlicRefusal::NotEightBit},
        HeaderCase{"Cut to 127 bytes", [](FlicBuilder&) {}, false, 127, FlicRefusal::NotFlic},
        HeaderCase{"CutShortWithFlagsZero", [](FlicBuilder& b) { b.Flags(0); }, false, 20,
                   FlicRefusal::NotFlic},
        HeaderCase{"EmptyFile", [](FlicBuilder&) {}, false, 0, FlicRefusal::NotFlic}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, and "Cut to 127 bytes" has
      // spaces.
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

TEST(FlcLoader, OpenGivesFalseForWhatCannotBeReadAndKeepsTheName) {
  TempDir dir;
  TFLCLoader loader;
  EXPECT_FALSE(loader.Open(dir.file("missing.flc")));
  EXPECT_FALSE(loader.Open(dir.path().string()));  // a folder
  const std::string path = dir.file("a.flc");
  FlicBuilder(2, 2).WriteTo(path);
  EXPECT_TRUE(loader.Open(path));
  EXPECT_EQ(loader.State().SourceName, path);
}

// --- where the first frame is ---

TEST(FlcLoader, FliIsReadFrom128WhateverItsOFrame1Says) {
  FlicBuilder builder(3, 2);
  builder.Fli().OFrame1(7);
  builder.Frame().Color256({FullPalette()}).FliCopy({1, 2, 3, 4, 5, 6});
  OpenFlic flic(builder);
  ASSERT_TRUE(flic.loader.ReadHeader().ok());
  ASSERT_TRUE(flic.loader.ReadFrame().ok());
  EXPECT_EQ(flic.loader.State().Frame, ToRgb({1, 2, 3, 4, 5, 6}, kPalette));
}

TEST(FlcLoader, FlcIsReadFromOFrame1SoItsPrefixIsNeverSeen) {
  FlicBuilder builder(3, 2);
  builder.Prefix({0, 0, 0, 0, 0, 0, 1, 2, 3, 4});
  builder.Frame().Color256({FullPalette()}).FliCopy({1, 2, 3, 4, 5, 6});
  OpenFlic flic(builder);
  ASSERT_TRUE(flic.loader.ReadHeader().ok());
  EXPECT_EQ(AlertsDuring([&] { ASSERT_TRUE(flic.loader.ReadFrame().ok()); }), 0);
  EXPECT_EQ(flic.loader.State().Frame, ToRgb({1, 2, 3, 4, 5, 6}, kPalette));
}

TEST(FlcLoader, RingFrameIsDecodedAndAMissingOneEndsInABadFrame) {
  for (bool with_ring : {true, false}) {
    SCOPED_TRACE(with_ring ? "with ring" : "without ring");
    FlicBuilder builder(2, 1);
    builder.Frame().Color256({FullPalette()}).FliCopy({1, 2});
    builder.Frame().FliCopy({3, 4});
    if (with_ring) builder.RingFrame().DeltaFli(0, {FliLine{{{0, 2, {1, 2}}}}});
    OpenFlic flic(builder);
    ASSERT_TRUE(flic.loader.ReadHeader().ok());
    ASSERT_EQ(flic.loader.State().Header.Frames(), 2);
    EXPECT_TRUE(flic.loader.ReadFrame().ok());
    EXPECT_TRUE(flic.loader.ReadFrame().ok());
    EXPECT_EQ(flic.loader.ReadFrame().ok(), with_ring);  // the caller's frames + 1st read
    EXPECT_EQ(flic.loader.State().Frame,
              ToRgb(with_ring ? std::vector<uint8_t>{1, 2} : std::vector<uint8_t>{3, 4}, kPalette));
  }
}

// --- the palette ---

TEST(FlcLoader, FrameWithoutChunksLeavesEverythingAndStoresZero) {
  FlicBuilder builder(2, 2);
  builder.Frame().Color256({FullPalette()}).FliCopy({1, 2, 3, 4});
  builder.Frame();
  OpenFlic flic(builder);
  ASSERT_TRUE(flic.loader.ReadHeader().ok());
  ASSERT_TRUE(flic.loader.ReadFrame().ok());
  ASSERT_EQ(flic.change, 4);
  const auto frame = flic.loader.State().Frame;
  const auto palette = flic.loader.State().Palette;
  ASSERT_TRUE(flic.loader.ReadFrame().ok());
  EXPECT_EQ(flic.change, 0);
  EXPECT_EQ(flic.loader.State().Frame, frame);
  EXPECT_EQ(flic.loader.State().Palette, palette);
}

// The work a file may ask for follows its size, and only frames that change cost their canvas:
// a long still stretch of a large canvas is read whole, the same number of frames each changing
// one pixel pair asks for more work than its few bytes allow.
TEST(FlcLoader, OnlyFramesThatChangeCostTheirCanvas) {
  constexpr uint16_t kSide = 2048;  // 2^22 pixels: past 64 frames the free work is spent
  constexpr int kFrames = 200;
  for (const bool changing : {false, true}) {
    SCOPED_TRACE(changing ? "changing" : "still");
    FlicBuilder builder(kSide, kSide);
    builder.Frame().Black();
    for (int k = 1; k < kFrames; ++k) {
      auto& frame = builder.Frame();
      if (changing) {
        testing::FlcLine line;
        line.packets = {{0, 1, {1, 2}}};
        frame.DeltaFlc({line});
      }
    }
    OpenFlic flic(builder);
    ASSERT_TRUE(flic.loader.ReadHeader().ok());
    int read = 0;
    auto frame = flic.loader.ReadFrame();
    for (; frame.ok() && read < kFrames; frame = flic.loader.ReadFrame()) ++read;
    if (changing) {
      EXPECT_LT(read, kFrames);
      EXPECT_NE(frame.error.reason.find("больше работы"), std::string::npos) << frame.error.reason;
    } else {
      EXPECT_EQ(read, kFrames);
    }
  }
}

struct PaletteCase {
  const char* name;
  std::function<void(FrameBuilder&)> chunks;
  // The type of the last colour chunk in the frame: 4 for COLOR_256, 11 for COLOR_64.
  int32_t result;
  std::vector<std::pair<int, Rgb>> entries;  // entries set; every other one stays black
};

void PrintTo(const PaletteCase& c, std::ostream* os) {
  *os << c.name;
}

class ColourChunks : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(ColourChunks, SetTheEntriesTheyNameAsTheyStand) {
  const PaletteCase& c = GetParam();
  FlicBuilder builder(1, 1);
  c.chunks(builder.Frame());
  OpenFlic flic(builder);
  ASSERT_TRUE(flic.loader.ReadHeader().ok());
  ASSERT_TRUE(flic.loader.ReadFrame().ok());
  EXPECT_EQ(flic.change, c.result);
  std::vector<Rgb> expected(256);
  for (const auto& [index, colour] : c.entries) expected[index] = colour;
  EXPECT_EQ(flic.loader.State().Palette, ([&] {
              FlicPalette p{};
              auto bytes = PaletteBytes(expected);
              std::copy(bytes.begin(), bytes.end(), p.begin());
              return p;
            }()));
}

std::vector<std::pair<int, Rgb>> AllEntries() {
  std::vector<std::pair<int, Rgb>> entries;
  // Pairs each index with its colour, the form in which a case lists the entries it expects to be
  // set.
  for (int i = 0; i < 256; ++i) entries.push_back({i, kPalette[i]});
  return entries;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColourChunks,
    ::testing::Values(
        PaletteCase{"CountByteZeroSets256Entries",
                    [](FrameBuilder& f) { f.Color256({FullPalette()}); }, 4, AllEntries()},
        PaletteCase{"Colour64KeepsValuesUnscaled",
                    [](FrameBuilder& f) {
                      // The values go up to 63 and are stored as they are: 63 stays 63 and is not
                      // stretched to 255.
                      f.Color64({{1, {{63, 0, 32}}}});
                    },
                    11,
                    {{1, {63, 0, 32}}}},
        PaletteCase{"SkipsAddUp",
                    [](FrameBuilder& f) {
                      // A skip counts from the entry after the last one set. The first packet sets
                      // entry 2 and stands at 3, so skipping 3 more leads to entry 6.
                      f.Color256({{2, {{1, 1, 1}}}, {3, {{2, 2, 2}}}});
                    },
                    4,
                    {{2, {1, 1, 1}}, {6, {2, 2, 2}}}},
        PaletteCase{"Colour256ThenColour64GivesTheLast",
                    [](FrameBuilder& f) {
                      // Both chunks write to the same palette, so both entries stay set, while the
                      // stored value comes from the chunk that was read last.
                      f.Color256({{0, {{9, 9, 9}}}}).Color64({{1, {{8, 8, 8}}}});
                    },
                    11,
                    {{0, {9, 9, 9}}, {1, {8, 8, 8}}}},
        PaletteCase{"Colour64ThenColour256GivesTheLast",
                    [](FrameBuilder& f) {
                      // The other order shows that the later chunk wins for the entry too, not
                      // only for the stored value.
                      f.Color64({{0, {{9, 9, 9}}}}).Color256({{0, {{8, 8, 8}}}});
                    },
                    4,
                    {{0, {8, 8, 8}}}},
        // Past entry 255 there is nothing: the packet is cut there, the next one sets nothing.
        PaletteCase{"PacketRunningPastEntry255IsCut",
                    [](FrameBuilder& f) {
                      // Six of the ten colours fit, in entries 250 to 255. The next packet would
                      // stand at 260 and must not wrap round to entry 4.
                      f.Color256({{250, std::vector<Rgb>(10, {5, 6, 7})}, {0, {{1, 1, 1}}}});
                    },
                    4,
                    {{250, {5, 6, 7}},
                     {251, {5, 6, 7}},
                     {252, {5, 6, 7}},
                     {253, {5, 6, 7}},
                     {254, {5, 6, 7}},
                     {255, {5, 6, 7}}}},
        PaletteCase{"SkipsPastEntry255SetNothing",
                    [](FrameBuilder& f) {
                      // After entry 255 the position is 256, and skipping 255 more gives 511, so
                      // the second packet has nowhere to write.
                      f.Color256({{255, {{1, 1, 1}}}, {255, {{2, 2, 2}}}});
                    },
                    4,
                    {{255, {1, 1, 1}}}},
        PaletteCase{"PacketCountBeyondTheDataStopsAtTheEnd",
                    [](FrameBuilder& f) {
                      // The chunk claims 65535 packets and holds one: skip 3, one colour. The loop
                      // has to end with the data and not with the count.
                      f.Chunk(4, {0xFF, 0xFF, 3, 1, 7, 7, 7});
                    },
                    4,
                    {{3, {7, 7, 7}}}},
        PaletteCase{"PacketCutShortIsNotApplied",
                    [](FrameBuilder& f) {
                      // The second packet claims two colours but has bytes for one. It is dropped
                      // whole, so entry 1 stays black instead of getting 8, 8, 8.
                      f.Chunk(4, {2, 0, 0, 1, 7, 7, 7, 0, 2, 8, 8, 8});
                    },
                    4,
                    {{0, {7, 7, 7}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FlcLoader, PaletteChangeDoesNotRecolourPixelsAlreadyDrawn) {
  FlicBuilder builder(3, 1);
  builder.Frame().Color256({FullPalette()}).FliCopy({5, 6, 5});
  builder.Frame().Color256({{5, {{1, 2, 3}}}});
  builder.Frame().DeltaFli(0, {FliLine{{{0, 1, {5}}}}});
  OpenFlic flic(builder);
  ASSERT_TRUE(flic.loader.ReadHeader().ok());
  ASSERT_TRUE(flic.loader.ReadFrame().ok());
  const auto drawn = flic.loader.State().Frame;

  ASSERT_TRUE(flic.loader.ReadFrame().ok());
  EXPECT_EQ(flic.change, 4);
  EXPECT_EQ(flic.loader.State().Frame, drawn);

  ASSERT_TRUE(flic.loader.ReadFrame().ok());
  auto expected = drawn;
  expected[0] = 1, expected[1] = 2, expected[2] = 3;  // only the pixel drawn after the change
  EXPECT_EQ(flic.loader.State().Frame, expected);
}

TEST(FlcLoader, BlackClearsTheFrameWhateverEntryZeroIs) {
  FlicBuilder builder(2, 2);
  builder.Frame().Color256({FullPalette()}).FliCopy({0, 1, 2, 3});
  builder.Frame().Black();
  OpenFlic flic(builder);
  ASSERT_TRUE(flic.loader.ReadHeader().ok());
  ASSERT_TRUE(flic.loader.ReadFrame().ok());
  ASSERT_NE(kPalette[0], (Rgb{0, 0, 0}));
  ASSERT_TRUE(flic.loader.ReadFrame().ok());
  EXPECT_EQ(flic.loader.State().Frame, std::vector<uint8_t>(12, 0));
}

// --- frames kept as palette indices ---

// Random DELTA_FLC and BYTE_RUN chunks of every packet size, some cut short and some running
// past the frame, on a frame large enough for the decoders' unchecked lanes: a reader that keeps
// the indices draws the same frames, and notes the same changes, as one that draws colours.
std::vector<uint8_t> RandomDeltaFlc(std::mt19937& rng, uint16_t height) {
  std::uniform_int_distribution<int> byte(0, 255), count(-128, 127), packets(0, 60);
  std::vector<uint8_t> data;
  const auto word = [&](unsigned w) { data.insert(data.end(), {uint8_t(w), uint8_t(w >> 8)}); };
  const unsigned lines = 1 + byte(rng) % height;
  word(lines);
  for (unsigned l = 0; l < lines; ++l) {
    if (byte(rng) < 40) word(0x10000 - (1 + byte(rng) % 4));  // skip 1-4 lines
    if (byte(rng) < 40) word(0x8000 | byte(rng));             // the line's last pixel
    const unsigned n = packets(rng);
    word(n);
    for (unsigned k = 0; k < n; ++k) {
      const int c = count(rng);
      data.insert(data.end(), {uint8_t(byte(rng) < 200 ? byte(rng) % 8 : byte(rng)), uint8_t(c)});
      for (int i = 0; i < (c >= 0 ? 2 * c : 2); ++i) data.push_back(uint8_t(byte(rng)));
    }
  }
  return data;
}

std::vector<uint8_t> RandomByteRun(std::mt19937& rng, uint16_t width, uint16_t height) {
  std::uniform_int_distribution<int> byte(0, 255), count(-128, 127);
  std::vector<uint8_t> data;
  for (unsigned y = 0; y < height; ++y) {
    data.push_back(0);
    for (int written = 0; written < width;) {
      const int c = count(rng);
      data.push_back(uint8_t(c));
      for (int i = 0; i < (c >= 0 ? 1 : -c); ++i) data.push_back(uint8_t(byte(rng)));
      written += c >= 0 ? c : -c;
    }
  }
  return data;
}

TEST(FlcLoader, IndicesDrawWhatColoursDrawWhateverThePackets) {
  constexpr uint16_t kWidth = 300, kHeight = 40;
  std::mt19937 rng(38);
  FlicBuilder builder(kWidth, kHeight);
  std::vector<uint8_t> first(size_t{kWidth} * kHeight);
  for (uint8_t& i : first) i = uint8_t(rng());
  builder.Frame().Color256({FullPalette()}).FliCopy(first);
  for (int f = 0; f < 60; ++f) {
    std::vector<uint8_t> data =
        f % 2 ? RandomByteRun(rng, kWidth, kHeight) : RandomDeltaFlc(rng, kHeight);
    if (f % 3 == 0) data.resize(rng() % data.size());  // the data ends early
    builder.Frame().Chunk(f % 2 ? 15 : 7, data);
  }
  OpenFlic colours(builder), indices(builder);
  indices.loader.SetKeepIndices(true);
  ASSERT_TRUE(colours.loader.ReadHeader().ok());
  ASSERT_TRUE(indices.loader.ReadHeader().ok());
  for (int f = 0; f <= 60; ++f) {
    SCOPED_TRACE(f);
    ASSERT_TRUE(colours.loader.ReadFrame().ok());
    ASSERT_TRUE(indices.loader.ReadFrame().ok());
    ASSERT_TRUE(indices.loader.State().Indices.Exact);
    const uint8_t* rgb = indices.loader.RgbFrame();
    ASSERT_TRUE(
        std::equal(colours.loader.State().Frame.begin(), colours.loader.State().Frame.end(), rgb));
    const FrameChanges &a = colours.loader.State().Changes, &b = indices.loader.State().Changes;
    ASSERT_EQ(a.all, b.all);
    for (size_t y = 0; y < kHeight && !a.all; ++y) {
      ASSERT_EQ(a.Row(y).size(), b.Row(y).size()) << y;
      for (size_t k = 0; k < a.Row(y).size(); ++k) {
        ASSERT_EQ(a.Row(y)[k].begin, b.Row(y)[k].begin) << y;
        ASSERT_EQ(a.Row(y)[k].end, b.Row(y)[k].end) << y;
      }
    }
  }
}

// --- one frame after a palette-only first frame, on a 6 x 3 black frame ---

constexpr uint16_t kW = 6, kH = 3;
constexpr int kBlack = -1;  // an expected pixel that was never drawn

struct DecodeCase {
  const char* name;
  // Fills the second frame of the file; the first one only sets the palette.
  std::function<void(FrameBuilder&)> frame;
  bool bad;                 // ReadFrame finds a bad frame (1) or reads it (0)
  std::vector<int> pixels;  // kW x kH indices, kBlack for untouched; empty: all untouched
  int alerts = 0;           // BEL characters written while decoding
  size_t keep = kAll;       // bytes of the frame kept in the file
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.name;
}

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, GivesItsDocumentedResultWithinBounds) {
  const DecodeCase& c = GetParam();
  FlicBuilder builder(kW, kH);
  builder.Frame().Color256({FullPalette()});
  const size_t frame_start = builder.Build().size();
  c.frame(builder.Frame());
  auto bytes = builder.Build();
  if (c.keep != kAll) bytes.resize(frame_start + c.keep);
  OpenFlic flic(bytes);
  ASSERT_TRUE(flic.loader.ReadHeader().ok());
  ASSERT_TRUE(flic.loader.ReadFrame().ok());
  flic.change = 77;

  const auto began = std::chrono::steady_clock::now();
  bool read = false;
  EXPECT_EQ(AlertsDuring([&] { read = flic.loader.ReadFrame().ok(); }), c.alerts);
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
  EXPECT_EQ(read, !c.bad);
  EXPECT_EQ(flic.change, c.bad ? 77 : 0);  // a bad frame stores nothing

  std::vector<uint8_t> expected;
  for (size_t i = 0; i < size_t{kW} * kH; ++i) {
    const int index = c.pixels.empty() ? kBlack : c.pixels[i];
    const Rgb colour = index == kBlack ? Rgb{} : kPalette[index];
    expected.insert(expected.end(), {colour.r, colour.g, colour.b});
  }
  EXPECT_EQ(flic.loader.State().Frame, expected);
}

// Eighteen indices, one for each pixel of the 6 x 3 frame and all different, so a shift by a
// single pixel shows.
const std::vector<uint8_t> kIndices = {10, 11, 12, 13, 14, 15, 16, 17, 18,
                                       19, 20, 21, 22, 23, 24, 25, 26, 27};
// Held as int because the pixel lists also need -1 for "not drawn", which a byte cannot hold. It
// copies kIndices and so must be defined after it.
const std::vector<int> kDrawn(kIndices.begin(), kIndices.end());
constexpr int _ = kBlack;

INSTANTIATE_TEST_SUITE_P(
    WellFormed, Decode,
    ::testing::Values(
        DecodeCase{
            "DeltaFliLiteralAndRun",
            [](FrameBuilder& f) {
              f.DeltaFli(1, {FliLine{{{2, 2, {7, 8}}, {1, -1, {9}}}}, FliLine{{{0, -3, {4}}}}});
            },
            0,
            {_, _, _, _, _, _, _, _, 7, 8, _, 9, 4, 4, 4, _, _, _}},
        DecodeCase{"DeltaFlcLiteralPairsAndSkippedLines",
                   [](FrameBuilder& f) {
                     f.DeltaFlc({FlcLine{{}, 0, {}, {{1, 1, {7, 8}}}},
                                 FlcLine{{}, 1, {}, {{0, -2, {4, 5}}, {0, 0, {}}}}});
                   },
                   0,
                   {_, 7, 8, _, _, _, _, _, _, _, _, _, 4, 5, 4, 5, _, _}},
        DecodeCase{"DeltaFlcLastPixelWordSetsTheLastColumn",
                   [](FrameBuilder& f) {
                     // The 9 goes to column 5 of the line reached by the skip, position 11 of the
                     // frame, apart from the pair drawn at the line's start.
                     f.DeltaFlc({FlcLine{{}, 1, 9, {{0, 1, {7, 8}}}}});
                   },
                   0,
                   {_, _, _, _, _, _, 7, 8, _, _, _, 9, _, _, _, _, _, _}},
        DecodeCase{"UndefinedDeltaFlcWordAlertsAndIsIgnored",
                   [](FrameBuilder& f) {
                     // The top two bits of 0x4001 are 01, a combination the format gives no
                     // meaning. The word costs one alert, and the packets after it still belong to
                     // the same line.
                     f.DeltaFlc({FlcLine{{0x4001}, 0, {}, {{0, 1, {7, 8}}}}});
                   },
                   0,
                   {7, 8, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _},
                   1},
        DecodeCase{"PstampIsSkippedSilently", [](FrameBuilder& f) { f.Pstamp().FliCopy(kIndices); },
                   0, kDrawn},
        DecodeCase{"UnknownChunkAlertsOnceAndLaterChunksDecode",
                   [](FrameBuilder& f) {
                     // The unknown chunk is passed over by its size, so the copy after it is found
                     // and drawn.
                     f.Chunk(25, {1, 2, 3}).FliCopy(kIndices);
                   },
                   0, kDrawn, 1},
        DecodeCase{"ByteRunRunsOnAcrossLines",
                   [](FrameBuilder& f) {
                     // the first line writes 8 pixels, so the second starts 2 pixels on
                     f.Chunk(15, {1, 8, 3, 2, 0xFF, 9, 5, 5});
                   },
                   0,
                   {3, 3, 3, 3, 3, 3, 3, 3, 9, 5, 5, 5, 5, 5, _, _, _, _}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every bound the format leaves open. The choices: a chunk whose size runs past the body is cut
// to it, and one whose size is smaller than its data is decoded from the data up to the body's
// end; a size of 1 to 5 skips that chunk, a size of 0 ends the walk; a frame size below 16 or past
// the end of the file is a bad frame; packets run on from line to line and are clipped at the end
// of the frame; lines at or past the bottom end a delta chunk; data that ends early ends its chunk.
INSTANTIATE_TEST_SUITE_P(
    Malformed, Decode,
    ::testing::Values(
        DecodeCase{"ChunkSizePastTheBodyIsCutToIt",
                   [](FrameBuilder& f) { f.Chunk(16, kIndices, 1000); }, 0, kDrawn},
        DecodeCase{"ChunkCutShortDrawsWhatItHolds",
                   [](FrameBuilder& f) { f.Chunk(15, {1, 3, 7, 0xFE, 8}, 100); }, 0,
                   {7, 7, 7, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _}},
        DecodeCase{"ZeroChunkSizeEndsTheWalk",
                   [](FrameBuilder& f) { f.FliCopy(kIndices).Chunk(25, {}, 0).Black(); }, 0,
                   kDrawn},
        // The first chunk says 5 bytes: it is not decoded (its type, 0x180D, would alert), and
        // the walk goes on 5 bytes on, where a FLI_COPY chunk of 24 bytes begins.
        DecodeCase{"ChunkSizeBelowItsHeaderSkipsThatChunkAlone",
                   [](FrameBuilder& f) {
                     // The two chunks share a byte: the 24 is the high byte of the first one's
                     // type and also the low byte of the second one's size.
                     std::vector<uint8_t> raw = {5, 0, 0, 0, 13, 24, 0, 0, 0, 16, 0};
                     raw.insert(raw.end(), kIndices.begin(), kIndices.end());
                     // The count must name both chunks, or the walk would end before the one that
                     // draws.
                     f.Raw(raw).ChunkCount(2);
                   },
                   0, kDrawn},
        // Declared as 10 bytes, the FLI_COPY chunk still holds all 18 pixels before the body ends.
        DecodeCase{"ChunkSizeBelowItsDataIsDecodedFromTheData",
                   [](FrameBuilder& f) { f.Chunk(16, kIndices, 10); }, 0, kDrawn},
        DecodeCase{"ChunkCountPastTheChunks",
                   [](FrameBuilder& f) { f.FliCopy(kIndices).ChunkCount(60000); }, 0, kDrawn},
        // The body buffer still holds the first frame's colour chunk; it must not be decoded.
        DecodeCase{"BodyTooShortForAChunkHeader",
                   [](FrameBuilder& f) { f.Raw({1, 2}).ChunkCount(1); }, 0, {}},
        DecodeCase{"FrameSizeBelow16IsABadFrame", [](FrameBuilder& f) { f.Size(10); }, 1, {}},
        DecodeCase{"FrameSizeZeroIsABadFrame",
                   [](FrameBuilder& f) { f.FliCopy(kIndices).Size(0); }, 1, {}},
        DecodeCase{"FrameSizePastTheFileIsABadFrame",
                   [](FrameBuilder& f) { f.FliCopy(kIndices).Size(0xFFFFFFF0); }, 1, {}},
        DecodeCase{"TruncatedBodyIsABadFrame", [](FrameBuilder& f) { f.FliCopy(kIndices); }, 1,
                   {}, 0, 16 + 6 + 10},
        DecodeCase{"TruncatedFrameHeaderIsABadFrame",
                   [](FrameBuilder& f) { f.FliCopy(kIndices); }, 1, {}, 0, 9},
        DecodeCase{"PrefixFrameTypeIsABadFrame",
                   [](FrameBuilder& f) { f.FliCopy(kIndices).Type(0xF100); }, 1, {}},
        DecodeCase{"DeltaFliStartPastTheHeight",
                   [](FrameBuilder& f) { f.DeltaFli(10, {FliLine{{{0, 1, {7}}}}}); }, 0, {}},
        DecodeCase{"DeltaFliLinesPastTheHeight",
                   [](FrameBuilder& f) {
                     f.DeltaFli(1, std::vector<FliLine>(5, FliLine{{{0, 1, {7}}}}));
                   },
                   0, {_, _, _, _, _, _, 7, _, _, _, _, _, 7, _, _, _, _, _}},
        DecodeCase{"DeltaFliSkipPastTheWidthRunsOn",
                   [](FrameBuilder& f) { f.DeltaFli(0, {FliLine{{{8, 1, {7}}}}}); }, 0,
                   {_, _, _, _, _, _, _, _, 7, _, _, _, _, _, _, _, _, _}},
        DecodeCase{"DeltaFliLiteralPastTheFrameIsClipped",
                   [](FrameBuilder& f) { f.DeltaFli(2, {FliLine{{{4, 5, {1, 2, 3, 4, 5}}}}}); },
                   0, {_, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, 1, 2}},
        DecodeCase{"DeltaFliRunPastTheFrameIsClipped",
                   [](FrameBuilder& f) { f.DeltaFli(0, {FliLine{{{16, -128, {9}}}}}); }, 0,
                   {_, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, 9, 9}},
        DecodeCase{"DeltaFliPacketCountBeyondTheData",
                   [](FrameBuilder& f) { f.DeltaFli(0, {FliLine{{{1, 1, {7}}}, 255}}); }, 0,
                   {_, 7, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _}},
        DecodeCase{"DeltaFliZeroRuns",
                   [](FrameBuilder& f) {
                     // Packets that skip nothing and hold nothing must leave the position alone,
                     // so the 7 still lands in column 2.
                     f.DeltaFli(0, {FliLine{{{0, 0, {}}, {0, 0, {}}, {2, 1, {7}}}}});
                   },
                   0, {_, _, 7, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _}},
        DecodeCase{"DeltaFlcSkipPastTheHeight",
                   [](FrameBuilder& f) { f.DeltaFlc({FlcLine{{}, 5, 3, {{0, 1, {7, 8}}}}}); }, 0,
                   {}},
        DecodeCase{"DeltaFlcLiteralPastTheWidthRunsOn",
                   [](FrameBuilder& f) {
                     f.DeltaFlc({FlcLine{{}, 0, {}, {{2, 3, {1, 2, 3, 4, 5, 6}}}}});
                   },
                   0, {_, _, 1, 2, 3, 4, 5, 6, _, _, _, _, _, _, _, _, _, _}},
        DecodeCase{"DeltaFlcPairsPastTheFrameAreClipped",
                   [](FrameBuilder& f) { f.DeltaFlc({FlcLine{{}, 2, {}, {{4, -3, {1, 2}}}}}); },
                   0, {_, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, 1, 2}},
        DecodeCase{"DeltaFlcCountsBeyondTheData",
                   [](FrameBuilder& f) {
                     // 60000 lines declared, the first with 16383 packets, one of them present
                     f.Chunk(7, {0x60, 0xEA, 0xFF, 0x3F, 0, 1, 7, 8});
                   },
                   0, {7, 8, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _, _}},
        DecodeCase{"DeltaFlcZeroRuns",
                   [](FrameBuilder& f) {
                     // Two empty packets, then a skip of 4: the pair must land in columns 4 and 5,
                     // and the empty packets must not end the line.
                     f.DeltaFlc({FlcLine{{}, 0, {}, {{0, 0, {}}, {0, 0, {}}, {4, 1, {7, 8}}}}});
                   },
                   0, {_, _, _, _, 7, 8, _, _, _, _, _, _, _, _, _, _, _, _}},
        DecodeCase{"ByteRunZeroRunsEndWithTheData",
                   [](FrameBuilder& f) { f.Chunk(15, {0, 0, 7, 0, 7, 0, 7}); }, 0, {}},
        DecodeCase{"ByteRunPastTheFrameIsClipped",
                   [](FrameBuilder& f) { f.Chunk(15, {1, 127, 4, 0xFF, 9}); }, 0,
                   std::vector<int>(18, 4)},
        DecodeCase{"FliCopyShortDrawsWhatItHolds",
                   [](FrameBuilder& f) { f.Chunk(16, {1, 2, 3, 4}); }, 0,
                   {1, 2, 3, 4, _, _, _, _, _, _, _, _, _, _, _, _, _, _}},
        // The output position is not reset between pixel chunks: a second full frame has no room.
        DecodeCase{"SecondPixelChunkGoesOnFromTheFirst",
                   [](FrameBuilder& f) {
                     f.FliCopy(kIndices).FliCopy(std::vector<uint8_t>(18, 1));
                   },
                   0, kDrawn}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the warning ---

// Standard error on a terminal of its own (a pseudo-terminal whose other side the test reads),
// standard output in a file, for the lifetime of the object.
class StreamsOnTerminal {
 public:
  StreamsOnTerminal() {
    std::fflush(stdout);
    std::fflush(stderr);
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const int terminal = open(ptsname(master_), O_RDWR | O_NOCTTY);
    std::FILE* file = std::tmpfile();
    if (terminal < 0 || file == nullptr) return;
    out_file_ = file;
    saved_out_ = dup(1);
    saved_err_ = dup(2);
    dup2(fileno(file), 1);
    dup2(terminal, 2);
    close(terminal);
    ok_ = true;
  }
  ~StreamsOnTerminal() { Restore(); }
  bool ok() const { return ok_; }

  // What reached the terminal and standard output.
  std::pair<std::string, std::string> Written() {
    Restore();
    std::string terminal, out;
    char buf[256];
    fcntl(master_, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(master_, buf, sizeof buf)) > 0;) terminal.append(buf, size_t(n));
    if (out_file_) {
      std::rewind(out_file_);
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, out_file_)) > 0;) out.append(buf, n);
    }
    return {terminal, out};
  }

 private:
  void Restore() {
    if (!ok_) return;
    std::fflush(stdout);
    dup2(saved_out_, 1);
    dup2(saved_err_, 2);
    close(saved_out_);
    close(saved_err_);
    ok_ = false;
  }

  int master_ = -1, saved_out_ = -1, saved_err_ = -1;
  std::FILE* out_file_ = nullptr;
  bool ok_ = false;
};

// Unknown chunks used to ring BEL on standard output, where a JSON report goes, once for every
// chunk: now one ring for the whole file, on the terminal alone, and nothing when stderr is none.
TEST(FlcLoader, WarningRingsOnceOnTheTerminalAndNeverOnStandardOutput) {
  FlicBuilder builder(1, 1);
  builder.Frame().Chunk(25, {}).Chunk(26, {}).Chunk(27, {});
  builder.Frame().Chunk(25, {});
  OpenFlic flic(builder);
  ASSERT_TRUE(flic.loader.ReadHeader().ok());
  StreamsOnTerminal streams;
  if (!streams.ok()) GTEST_SKIP() << "no pseudo-terminal";
  int asked = 0;
  bool read = false;
  asked =
      AlertsDuring([&] { read = flic.loader.ReadFrame().ok() && flic.loader.ReadFrame().ok(); });
  const auto [terminal, out] = streams.Written();
  EXPECT_TRUE(read);
  EXPECT_EQ(asked, 4);
  EXPECT_EQ(terminal, "\a");
  EXPECT_EQ(out, "");

  // Standard error in a file: no byte at all.
  ::testing::internal::CaptureStderr();
  OpenFlic again(builder);
  ASSERT_TRUE(again.loader.ReadHeader().ok());
  EXPECT_TRUE(again.loader.ReadFrame().ok());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// --- real files ---

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  // The sum starts from the offset basis, takes in each byte by XOR and then multiplies. The
  // product is meant to wrap at 64 bits, which unsigned arithmetic defines.
  uint64_t hash = 14695981039346656037ull;
  for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
  return hash;
}

// The checksums were taken once every frame of 2422, balls, sprite-odd, ANN2 and serenity had
// been found equal to another decoder's (which scales COLOR_64 values and recolours drawn pixels
// on a palette change, so UNTITLED and Settler_Run, whose palettes change over drawn pixels, are
// not comparable with it frame for frame).
struct SampleCase {
  const char* file;
  bool accept_unfinished;
  std::optional<FlicRefusal> refusal;
  int records;          // frames decoded before the first bad frame
  uint64_t last_frame;  // FNV-1a of the RgbFrame after them; 0: not checked
};

void PrintTo(const SampleCase& c, std::ostream* os) {
  *os << c.file;
}

class Samples : public ::testing::TestWithParam<SampleCase> {};

TEST_P(Samples, DecodeEveryRecordAndEndInABadFrame) {
  const SampleCase& c = GetParam();
  ZORVAN_SKIP_WITHOUT_SAMPLE(std::string("flic/") + c.file);
  const std::string path = testing::SamplePath(std::string("flic/") + c.file);
  TFLCLoader loader;
  int32_t change = 0;
  loader.SetPaletteChange(&change);
  loader.SetAcceptUnfinished(c.accept_unfinished);
  ASSERT_TRUE(loader.Open(path));
  ASSERT_EQ(RefusalOf(loader.ReadHeader()), c.refusal);
  int records = 0;
  // Even after a refused depth the buffers are there: reading on must stay safe.
  const int limit = loader.State().Header.Frames() + 20;
  while (records < limit && loader.ReadFrame().ok()) ++records;
  EXPECT_EQ(records, c.records);
  if (c.last_frame != 0) {
    EXPECT_EQ(Fnv1a(loader.State().Frame), c.last_frame);
  }
}

// Samples that need unfinished files allowed say so in their second field. Two give no frame at
// all: one has a good header and a bad first frame, the other is refused for its depth and read on
// regardless.
INSTANTIATE_TEST_SUITE_P(
    Flic, Samples,
    ::testing::Values(SampleCase{"animpro_ANN2.FLI", true, {}, 20, 0x650b6a9f2fb40504},
                      SampleCase{"animpro_UNTITLED.F", true, {}, 24, 0x1dcd76968f873b05},
                      SampleCase{"animpro_CLIPTEXT.CEL", false, {}, 2, 0},
                      SampleCase{"pillow_2422.flc", false, {}, 28, 0xbb7bd7130fdb78d3},
                      SampleCase{"exult_ext_intro_ship1.flc", true, {}, 122, 0},
                      SampleCase{"c7_Settler_Run.flc", true, {}, 128, 0x6f172afa19df7404},
                      SampleCase{"serenity_serenity.fli", false, {}, 3, 0x4db495ae2d294fb6},
                      SampleCase{"gen-balls-640x480.flc", false, {}, 301, 0xd0641b68e0eca887},
                      SampleCase{"gen-plasma-320x200.flc", false, {}, 121, 0},
                      SampleCase{"gen-sprite-odd-203x77.flc", true, {}, 40, 0xd17c8c83621584ee},
                      SampleCase{"pillow_crash-5762152299364352.fli", false, {}, 0, 0},
                      SampleCase{"pillow_fli_overflow.fli", true, FlicRefusal::NotEightBit, 0, 0}),
    [](const auto& info) {
      // File names hold dots and hyphens, which a test name may not.
      std::string name = info.param.file;
      for (char& ch : name) {
        // The cast is needed because isalnum is undefined for a negative value, which a plain char
        // can have.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(FlcLoaderSamples, UnfinishedFilesAreRefusedByDefault) {
  // Both are decoded by the samples test with unfinished files allowed; here the setting is left
  // at its default.
  for (const char* file : {"animpro_ANN2.FLI", "exult_ext_intro_ship1.flc"}) {
    ZORVAN_SKIP_WITHOUT_SAMPLE(std::string("flic/") + file);
    const std::string path = testing::SamplePath(std::string("flic/") + file);
    TFLCLoader loader;
    ASSERT_TRUE(loader.Open(path));
    EXPECT_EQ(RefusalOf(loader.ReadHeader()), FlicRefusal::Unfinished) << file;
  }
}

}  // namespace
}  // namespace zorvan

namespace zorvan {
namespace {

// The frames a reader set to read as players show them gives, as RgbFrames.
std::vector<std::vector<uint8_t>> PlayedFrames(const FlicBuilder& builder,
                                               uint16_t* width = nullptr,
                                               uint16_t* height = nullptr) {
  OpenFlic flic(builder);
  flic.loader.SetReadAsPlayed(true);
  std::vector<std::vector<uint8_t>> frames;
  if (!flic.opened || !flic.loader.ReadHeader().ok()) return frames;
  if (width) *width = flic.loader.State().Header.Width();
  if (height) *height = flic.loader.State().Header.Height();
  for (uint32_t i = 0; i < flic.loader.State().PlayedFrames; ++i) {
    if (!flic.loader.ReadFrame().ok()) break;
    frames.push_back(flic.loader.State().Frame);
  }
  return frames;
}

TEST(ReadAsPlayed, PaletteChangesRecolourTheWholeFrame) {
  const auto f0 = PatternFrame(6, 4, 1);
  std::vector<Rgb> turned = kPalette;
  // Moves every colour down by three entries: entry 0 takes the colour of entry 3, and the first
  // three go to the end.
  std::rotate(turned.begin(), turned.begin() + 3, turned.end());
  FlicBuilder b(6, 4);
  b.Frame().ByteRun(f0).Color256({FullPalette()});  // the palette after the pixels
  b.Frame().Color256({{0, turned}});                // a cycle: no pixel is drawn
  b.Frame().Black();                                // colour 0, as a player clears the screen
  const auto frames = PlayedFrames(b);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0], ToRgb(f0, kPalette));
  EXPECT_EQ(frames[1], ToRgb(f0, turned));
  // Black fills with index 0 in this mode, so the frame shows entry 0 of the turned palette, where
  // the plain reading gives black bytes.
  EXPECT_EQ(frames[2], ToRgb(std::vector<uint8_t>(24, 0), turned));
}

TEST(ReadAsPlayed, Colour64IsScaledAndOddHeadersAreRead) {
  FlicBuilder b(0, 0);  // a size of 0 x 0: the first players' 320 x 200
  b.Fli().Depth(0).Flags(0);
  // The 6-bit values are stretched to 8 bits: 63 becomes 255, 1 becomes 4, and 32 becomes 32 x 255
  // / 63 = 129.5, stored as 130. Only the first pixel is compared.
  b.Frame().Color64({{0, {{63, 32, 1}}}}).Chunk(16, {0, 0, 0});  // FLI_COPY of three pixels
  uint16_t width = 0, height = 0;
  const auto frames = PlayedFrames(b, &width, &height);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 200);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(std::vector<uint8_t>(frames[0].begin(), frames[0].begin() + 3),
            (std::vector<uint8_t>{255, 130, 4}));
}

// A header of 0 x 0 takes the size that the first full frame fills: a 640 x 480 picture is read
// whole, not cut at 320 x 200.
TEST(ReadAsPlayed, ASizeOfNothingIsTheSizeTheFirstFullFrameFills) {
  struct Case {
    uint16_t width, height;
    bool byte_run;
  } cases[] = {{640, 480, true}, {320, 200, true}, {640, 480, false}, {800, 600, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const auto picture = PatternFrame(c.width, c.height, 3);
    FlicBuilder b(c.width, c.height);
    if (c.byte_run) {
      b.Frame().Color256({FullPalette()}).ByteRun(picture);
    } else {
      b.Frame().Color256({FullPalette()}).FliCopy(picture);
    }
    auto bytes = b.Build();
    bytes[8] = bytes[9] = bytes[10] = bytes[11] = 0;  // the header's size: 0 x 0
    OpenFlic flic(bytes);
    flic.loader.SetReadAsPlayed(true);
    ASSERT_TRUE(flic.loader.ReadHeader().ok());
    EXPECT_EQ(flic.loader.State().Header.Width(), c.width);
    EXPECT_EQ(flic.loader.State().Header.Height(), c.height);
    ASSERT_TRUE(flic.loader.ReadFrame().ok());
    EXPECT_EQ(flic.loader.State().Frame, ToRgb(picture, kPalette));
  }
}

// Every frame chunk in the file is a frame, whatever the header counts and whatever type of
// frame it is; other chunks between frames are skipped, and the file's end is the last frame.
TEST(ReadAsPlayed, FramesAreTheFramesInTheFile) {
  FlicBuilder b(4, 2);
  b.Prefix();
  b.Frame().Color256({FullPalette()}).FliCopy({1, 1, 1, 1, 1, 1, 1, 1});
  // Neither a frame nor a known block; it has to be stepped over by its size without adding a
  // picture.
  b.Frame().Type(0x1234).Raw({9, 9});
  // A different type word, yet it counts as a frame and must be drawn.
  b.Frame().FliCopy({2, 2, 2, 2, 2, 2, 2, 2}).Type(0xF5FA);
  b.Frame().FliCopy({3, 3, 3, 3, 3, 3, 3, 3});
  b.FrameCount(1);  // no ring frame, and fewer frames than there are
  const auto frames = PlayedFrames(b);
  ASSERT_EQ(frames.size(), 3u);
  for (uint8_t k = 0; k < 3; ++k) {
    // Picture k is filled with index k + 1, so a frame lost or taken twice shows at once.
    EXPECT_EQ(frames[k], ToRgb(std::vector<uint8_t>(8, k + 1), kPalette)) << int{k};
  }
}

TEST(ReadAsPlayed, TellsWhatTheHeadersReadingStopsOn) {
  const auto frame = [](FlicBuilder& b, uint8_t k) -> FrameBuilder& {
    return b.Frame().FliCopy(std::vector<uint8_t>(8, k));
  };
  const auto ring = [](FlicBuilder& b) { b.RingFrame().FliCopy(std::vector<uint8_t>(8, 1)); };
  const struct {
    const char* name;
    std::function<void(FlicBuilder&)> build;
    std::string mends;
  } cases[] = {
      {"sound",
       [&](FlicBuilder& b) {
         frame(b, 1);
         frame(b, 2);
         ring(b);
       },
       ""},
      {"depth 0",
       [&](FlicBuilder& b) {
         frame(b, 1);
         ring(b);
         b.Depth(0);
       },
       "количество цветов не указано"},
      {"depth 16",
       [&](FlicBuilder& b) {
         frame(b, 1);
         ring(b);
         b.Depth(16);
       },
       ""},
      {"no ring frame",
       [&](FlicBuilder& b) {
         frame(b, 1);
         frame(b, 2);
       },
       "нет кольцевого кадра"},
      {"0xF5FA",
       [&](FlicBuilder& b) {
         frame(b, 1);
         frame(b, 2).Type(0xF5FA);
         ring(b);
       },
       "кадры типа 0xF5FA"},
      {"other chunk",
       [&](FlicBuilder& b) {
         frame(b, 1);
         frame(b, 2).Type(0x00F1);
         ring(b);
       },
       "между кадрами блок типа 0x00F1"},
      {"fewer frames, unfinished",
       [&](FlicBuilder& b) {
         frame(b, 1);
         b.FrameCount(4).Flags(0);
       },
       "кадров меньше, чем сказано в заголовке, не помечен как завершённый"},
      {"more frames, unfinished",
       [&](FlicBuilder& b) {
         frame(b, 1);
         frame(b, 2);  // the ring frame by the header's count
         frame(b, 3);
         b.FrameCount(1).Flags(0);
       },
       "кадров больше, чем сказано в заголовке, не помечен как завершённый"},
      {"something else after the ring frame",
       [&](FlicBuilder& b) {
         frame(b, 1);
         ring(b);
         b.Frame().Type(0x00F1).Raw({1, 2, 3, 4});
         b.FrameCount(1);
       },
       ""},
      {"unfinished alone",
       [&](FlicBuilder& b) {
         frame(b, 1);
         ring(b);
         b.Flags(0);
       },
       ""},
      {"cut inside a frame",
       [&](FlicBuilder& b) {
         frame(b, 1).Size(400);
         ring(b);
       },
       ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    FlicBuilder b(4, 2);
    c.build(b);
    testing::WriteFileBytes(dir.file("t.flc"), b.Build());
    EXPECT_EQ(ReadAsPlayedMends(dir.file("t.flc")).value, c.mends) << c.name;
  }
}

// The system's read error is the reader's answer, naming the file, at the header and in the
// players' reading's look at the file alike (this process's memory file fails its first read).
TEST(FlcLoader, ReadErrorIsAnsweredNamingTheFile) {
  const std::string path = "/proc/self/mem";
  for (const bool as_played : {false, true}) {
    TFLCLoader loader;
    loader.SetReadAsPlayed(as_played);
    ASSERT_TRUE(loader.Open(path));
    EXPECT_EQ(RefusalOf(loader.ReadHeader()), FlicRefusal::ReadFailed) << as_played;
    EXPECT_EQ(loader.ReadError().rfind("Ошибка чтения файла " + path + ": ", 0), 0u);
    const Status<ReadFault> frame = loader.ReadFrame();
    ASSERT_FALSE(frame.ok());
    EXPECT_TRUE(frame.error.system);
    EXPECT_EQ(frame.error.reason, loader.ReadError());
  }
  const Result<std::string> mends = ReadAsPlayedMends(path);
  ASSERT_FALSE(mends.ok());
  EXPECT_EQ(mends.error.rfind("Ошибка чтения файла " + path + ": ", 0), 0u);
}

}  // namespace
}  // namespace zorvan
