#include "readers/aseprite_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/aseprite_builder.h"

namespace zorvan {
namespace {

using testing::AseCelKind;
using testing::AseCelSpec;
using testing::AseLayerSpec;
using testing::AseSprite;
using testing::AseTagSpec;
using testing::BuildAseprite;
using testing::Rgba;
using Pixel = std::array<uint8_t, 4>;

// The file opened and every frame composed; a failure names what went wrong.
struct Opened {
  std::vector<uint8_t> bytes;
  AsepriteFile file;
  Status<> status;
};

std::unique_ptr<Opened> Open(const AseSprite& sprite) {
  auto o = std::make_unique<Opened>();
  o->bytes = BuildAseprite(sprite);
  o->status = o->file.Open(AseBytesInMemory(o->bytes));
  return o;
}

std::vector<Pixel> Compose(AsepriteFile& file, int32_t frame) {
  std::vector<uint8_t> rgba(size_t(file.Width()) * file.Height() * 4);
  const Status<> composed = file.ComposeFrame(frame, rgba);
  EXPECT_TRUE(composed.ok()) << composed.error;
  std::vector<Pixel> pixels;
  for (size_t i = 0; i < rgba.size(); i += 4)
    pixels.push_back({rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]});
  return pixels;
}

// Two layers of one pixel each: bottom below top, top with the blend mode and opacities given.
AseSprite TwoPixels(Pixel bottom, Pixel top, uint16_t blend, uint8_t layer_opacity = 255,
                    uint8_t cel_opacity = 255) {
  AseSprite s;
  s.layers = {{"bottom"}, {"top", 3, 0, 0, blend, layer_opacity}};
  s.frames = {{100,
               {AseCelSpec::Image(0, 0, 0, 1, 1, Rgba({bottom})),
                AseCelSpec::Image(1, 0, 0, 1, 1, Rgba({top}), cel_opacity)}}};
  return s;
}

struct BlendCase {
  AseBlendMode mode;
  Pixel want;
};

// An opaque backdrop (200, 100, 50) under an opaque (100, 150, 200): the result is the mode's own
// formula, worked out by hand in 8 bits (products and quotients rounded, soft light and the
// non-separable modes in real numbers, those truncated).
class AsepriteBlend : public ::testing::TestWithParam<BlendCase> {};

TEST_P(AsepriteBlend, OpaquePixelsGiveTheModesFormula) {
  const BlendCase& c = GetParam();
  auto o = Open(TwoPixels({200, 100, 50, 255}, {100, 150, 200, 255}, uint16_t(c.mode)));
  ASSERT_TRUE(o->status.ok()) << o->status.error;
  EXPECT_EQ(Compose(o->file, 0)[0], c.want);
}

INSTANTIATE_TEST_SUITE_P(EveryMode, AsepriteBlend,
                         ::testing::Values(BlendCase{AseBlendMode::Normal, {100, 150, 200, 255}},
                                           BlendCase{AseBlendMode::Multiply, {78, 59, 39, 255}},
                                           BlendCase{AseBlendMode::Screen, {222, 191, 211, 255}},
                                           BlendCase{AseBlendMode::Overlay, {188, 118, 78, 255}},
                                           BlendCase{AseBlendMode::Darken, {100, 100, 50, 255}},
                                           BlendCase{AseBlendMode::Lighten, {200, 150, 200, 255}},
                                           BlendCase{AseBlendMode::ColorDodge,
                                                     {255, 243, 232, 255}},
                                           BlendCase{AseBlendMode::ColorBurn, {115, 0, 0, 255}},
                                           BlendCase{AseBlendMode::HardLight, {157, 127, 167, 255}},
                                           BlendCase{AseBlendMode::SoftLight, {191, 111, 86, 255}},
                                           BlendCase{AseBlendMode::Difference, {100, 50, 150, 255}},
                                           BlendCase{AseBlendMode::Exclusion, {144, 132, 172, 255}},
                                           BlendCase{AseBlendMode::Hue, {63, 138, 213, 255}},
                                           BlendCase{AseBlendMode::Saturation, {174, 108, 74, 255}},
                                           BlendCase{AseBlendMode::Color, {83, 133, 183, 255}},
                                           BlendCase{AseBlendMode::Luminosity, {216, 116, 66, 255}},
                                           BlendCase{AseBlendMode::Addition, {255, 250, 250, 255}},
                                           BlendCase{AseBlendMode::Subtract, {100, 0, 0, 255}},
                                           BlendCase{AseBlendMode::Divide, {255, 170, 64, 255}}));

TEST(AsepriteBlendAlpha, AModeActsOnlyAsFarAsThereIsABackdrop) {
  // A pixel of Aseprite's own screen export: a backdrop of alpha 10 takes little of the mode.
  auto screen = Open(TwoPixels({245, 65, 48, 10}, {42, 41, 227, 209}, 2));
  EXPECT_EQ(Compose(screen->file, 0)[0], (Pixel{58, 46, 225, 211}));
  // Over nothing, any mode is normal.
  auto empty = Open(TwoPixels({9, 9, 9, 0}, {42, 41, 227, 209}, 1));
  EXPECT_EQ(Compose(empty->file, 0)[0], (Pixel{42, 41, 227, 209}));
}

TEST(AsepriteOpacity, LayerTimesCelAndOnlyWhenTheHeaderSaysItIsValid) {
  // White at layer 128 x cel 128 (a quarter, 64) over opaque black.
  auto both = Open(TwoPixels({0, 0, 0, 255}, {255, 255, 255, 255}, 0, 128, 128));
  EXPECT_EQ(Compose(both->file, 0)[0], (Pixel{64, 64, 64, 255}));
  AseSprite sprite = TwoPixels({0, 0, 0, 255}, {255, 255, 255, 255}, 0, 128, 128);
  sprite.flags = 0;  // the layers' opacity is not valid: only the cel's counts
  auto cel_only = Open(sprite);
  EXPECT_EQ(Compose(cel_only->file, 0)[0], (Pixel{128, 128, 128, 255}));
}

TEST(AsepriteLayers, HiddenLayersAndEverythingInHiddenGroupsAreNotDrawn) {
  AseSprite s{3, 1};
  s.flags = 1 | 2;  // group opacity valid too
  s.layers = {{"base"},
              {"hidden group", 0, 1},
              {"in hidden group", 3, 0, 1},
              {"half group", 3, 1, 0, 0, 128},
              {"in half group", 3, 0, 1},
              {"hidden", 2},
              {"reference", 3 | 64}};
  const Pixel white{255, 255, 255, 255};
  s.frames = {
      {100,
       {AseCelSpec::Image(0, 0, 0, 3, 1, Rgba({{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}})),
        AseCelSpec::Image(2, 0, 0, 1, 1, Rgba({white})),
        AseCelSpec::Image(4, 1, 0, 1, 1, Rgba({white})),
        AseCelSpec::Image(5, 2, 0, 1, 1, Rgba({white})),
        AseCelSpec::Image(6, 2, 0, 1, 1, Rgba({white}))}}};
  auto o = Open(s);
  ASSERT_TRUE(o->status.ok()) << o->status.error;
  const std::vector<Pixel> got = Compose(o->file, 0);
  EXPECT_EQ(got[0], (Pixel{0, 0, 0, 255}));        // its group is hidden
  EXPECT_EQ(got[1], (Pixel{128, 128, 128, 255}));  // its group's opacity carries down
  EXPECT_EQ(got[2], (Pixel{0, 0, 0, 255}));        // hidden; a reference layer is never drawn
  EXPECT_EQ(o->file.HiddenLayers(), (std::vector<std::string>{"in hidden group", "hidden"}));
}

TEST(AsepriteLayers, AGroupIsComposedApartOnlyWhereTheHeaderSaysSo) {
  // Over (200, 100, 50): a multiplying group of two opaque layers, the upper (100, 150, 200).
  AseSprite s(1, 1);
  s.flags = 1 | 2;
  s.layers = {{"base"}, {"group", 3, 1, 0, 1, 255}, {"under", 3, 0, 1}, {"over", 3, 0, 1}};
  s.frames = {{100,
               {AseCelSpec::Image(0, 0, 0, 1, 1, Rgba({{200, 100, 50, 255}})),
                AseCelSpec::Image(2, 0, 0, 1, 1, Rgba({{9, 9, 9, 255}})),
                AseCelSpec::Image(3, 0, 0, 1, 1, Rgba({{100, 150, 200, 255}}))}}};
  auto apart = Open(s);
  ASSERT_TRUE(apart->status.ok()) << apart->status.error;
  // The group's picture is its upper layer, multiplied onto the base.
  EXPECT_EQ(Compose(apart->file, 0)[0], (Pixel{78, 59, 39, 255}));
  s.flags = 1;  // the group only gathers its layers: they are drawn straight on
  auto gathered = Open(s);
  EXPECT_EQ(Compose(gathered->file, 0)[0], (Pixel{100, 150, 200, 255}));
}

TEST(AsepriteCels, LinkedCelsShowTheirFramesPixelsAtTheirPlace) {
  AseSprite s{2, 1};
  s.layers = {{"a"}};
  s.frames = {{100, {AseCelSpec::Image(0, 1, 0, 1, 1, Rgba({{1, 2, 3, 255}}))}},
              {100, {AseCelSpec::Link(0, 0)}},
              {100, {AseCelSpec::Link(0, 1)}},   // a link to a link
              {100, {AseCelSpec::Link(0, 9)}}};  // to no frame: nothing drawn
  auto o = Open(s);
  ASSERT_TRUE(o->status.ok()) << o->status.error;
  for (int32_t f = 0; f < 3; ++f) {
    EXPECT_EQ(Compose(o->file, f), (std::vector<Pixel>{{0, 0, 0, 0}, {1, 2, 3, 255}}))
        << "frame " << f + 1;
  }
  EXPECT_EQ(Compose(o->file, 3), (std::vector<Pixel>{{0, 0, 0, 0}, {0, 0, 0, 0}}));
}

TEST(AsepriteCels, RawCelsCelsPastTheCanvasAndZIndexOrder) {
  AseSprite s{2, 2};
  s.layers = {{"low"}, {"high"}};
  AseCelSpec raw = AseCelSpec::Image(0, -1, -1, 3, 3,
                                     Rgba({{9, 9, 9, 255},
                                           {9, 9, 9, 255},
                                           {9, 9, 9, 255},
                                           {9, 9, 9, 255},
                                           {1, 1, 1, 255},
                                           {2, 2, 2, 255},
                                           {9, 9, 9, 255},
                                           {3, 3, 3, 255},
                                           {4, 4, 4, 255}}));
  raw.kind = AseCelKind::Raw;
  AseCelSpec high = AseCelSpec::Image(1, 1, 1, 1, 1, Rgba({{7, 7, 7, 255}}));
  s.frames = {{100, {raw, high}}};
  // The same frame with the high layer's cel moved below the low one.
  AseCelSpec sunk = high;
  sunk.z_index = -1;
  s.frames.push_back({100, {raw, sunk}});
  auto o = Open(s);
  ASSERT_TRUE(o->status.ok()) << o->status.error;
  EXPECT_EQ(Compose(o->file, 0),
            (std::vector<Pixel>{{1, 1, 1, 255}, {2, 2, 2, 255}, {3, 3, 3, 255}, {7, 7, 7, 255}}));
  EXPECT_EQ(Compose(o->file, 1)[3], (Pixel{4, 4, 4, 255}));
}

TEST(AsepriteDepths, IndexedTransparencyAndPalettesGrayscale) {
  AseSprite s{2, 1};
  s.depth = 8;
  s.transparent_index = 1;
  s.palette = {{10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 255}};
  s.layers = {{"background", 3 | 8}, {"top"}};
  s.frames = {{100,
               {AseCelSpec::Image(0, 0, 0, 2, 1, {1, 1}),     // the background draws index 1
                AseCelSpec::Image(1, 0, 0, 2, 1, {1, 2})}}};  // elsewhere it is no colour
  auto o = Open(s);
  ASSERT_TRUE(o->status.ok()) << o->status.error;
  EXPECT_EQ(Compose(o->file, 0), (std::vector<Pixel>{{40, 50, 60, 255}, {70, 80, 90, 255}}));

  // Without a new palette chunk, the old one (six bits a channel scaled to eight).
  s.palette.clear();
  s.old_palette = {{0, 0, 0}, {63, 32, 1}, {0, 0, 0}};
  s.old_palette_six_bit = true;
  auto old = Open(s);
  EXPECT_EQ(Compose(old->file, 0)[0], (Pixel{255, 130, 4, 255}));
  // With both, the new one counts.
  s.palette = {{10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 255}};
  auto both = Open(s);
  EXPECT_EQ(Compose(both->file, 0)[0], (Pixel{40, 50, 60, 255}));

  AseSprite gray{1, 1};
  gray.depth = 16;
  gray.layers = {{"g"}};
  gray.frames = {{100, {AseCelSpec::Image(0, 0, 0, 1, 1, {77, 200})}}};
  auto g = Open(gray);
  EXPECT_EQ(Compose(g->file, 0)[0], (Pixel{77, 77, 77, 200}));
}

TEST(AsepriteTilemaps, TilesAreDrawnFlippedAsTheirBitsSayAndTileZeroIsEmpty) {
  AseSprite s{4, 2};
  s.layers = {{"map", 3, 2, 0, 0, 255, 0}};
  const Pixel a{1, 0, 0, 255}, b{2, 0, 0, 255}, c{3, 0, 0, 255}, d{4, 0, 0, 255};
  const Pixel none{0, 0, 0, 0};
  // Tile 0 is the empty one; tile 1 is [a b / c d].
  s.tilesets = {{0, 2 | 4, 2, 2, 2, Rgba({none, none, none, none, a, b, c, d})}};
  AseCelSpec map;
  map.kind = AseCelKind::Tilemap;
  map.width = 2;
  map.height = 1;
  const uint32_t tiles[] = {1 | 0x20000000, 0};  // x-flipped, then empty
  for (uint32_t t : tiles)
    for (int i = 0; i < 4; ++i) map.pixels.push_back(uint8_t(t >> (8 * i)));
  s.frames = {{100, {map}}};
  auto o = Open(s);
  ASSERT_TRUE(o->status.ok()) << o->status.error;
  EXPECT_EQ(Compose(o->file, 0), (std::vector<Pixel>{b, a, none, none, d, c, none, none}));

  // A tileset kept in another file is refused by the layer's name.
  s.tilesets[0].flags = 1;
  auto external = Open(s);
  ASSERT_FALSE(external->status.ok());
  EXPECT_NE(external->status.error.find("map"), std::string::npos) << external->status.error;
}

TEST(AsepriteChunks, UnknownChunksUserDataAndSlicesAreSkipped) {
  auto s = TwoPixels({0, 0, 0, 255}, {5, 6, 7, 255}, 0);
  s.frames[0].extra = {{0x2020, {1, 0, 0, 0, 2, 0, 'h', 'i'}},  // user data
                       {0x2022, {0, 0, 0, 0}},                  // a slice, cut short
                       {0x7777, {1, 2, 3}},
                       {0x2007, {}}};
  auto o = Open(s);
  ASSERT_TRUE(o->status.ok()) << o->status.error;
  EXPECT_EQ(Compose(o->file, 0)[0], (Pixel{5, 6, 7, 255}));
}

// A chunk of a kind that is read, with nothing after its header: a damaged file, read without
// handing an empty buffer to a copy.
TEST(AsepriteChunks, AnEmptyLayerOrTagsChunkIsDamage) {
  for (uint16_t type : {uint16_t{0x2004}, uint16_t{0x2018}}) {
    AseSprite s(1, 1);  // no palette and no layer: the empty chunk is the first one read
    s.palette.clear();
    s.layers.clear();
    s.frames = {testing::AseFrameSpec(100, {}, {{type, {}}})};
    auto o = Open(s);
    EXPECT_FALSE(o->status.ok()) << type;
  }
}

TEST(AsepriteTags, EachDirectionAndRepeatInTheOrderAsepriteExportsThem) {
  struct Case {
    AseTagDirection direction;
    uint16_t repeat;
    std::vector<int32_t> frames;
  };
  const Case cases[] = {
      {AseTagDirection::Forward, 0, {7, 8, 9}},
      {AseTagDirection::Forward, 2, {7, 8, 9, 7, 8, 9}},
      {AseTagDirection::Reverse, 0, {9, 8, 7}},
      {AseTagDirection::Reverse, 2, {9, 8, 7, 9, 8, 7}},
      {AseTagDirection::PingPong, 0, {7, 8, 9, 8, 7}},
      {AseTagDirection::PingPong, 1, {7, 8, 9}},
      {AseTagDirection::PingPong, 3, {7, 8, 9, 8, 7, 8, 9}},
      {AseTagDirection::PingPongReverse, 0, {9, 8, 7, 8, 9}},
      {AseTagDirection::PingPongReverse, 1, {9, 8, 7}},
  };
  for (const Case& c : cases) {
    AseTag tag{7, 9, c.direction, c.repeat, "t"};
    EXPECT_EQ(TagFrameOrder(tag), c.frames)
        << "direction " << int(c.direction) << " repeat " << c.repeat;
    EXPECT_EQ(TagFrameCount(tag), c.frames.size());
  }
  AseSprite s = TwoPixels({0, 0, 0, 255}, {5, 6, 7, 255}, 0);
  s.frames.push_back(s.frames[0]);
  s.tags = {{0, 1, 2, 0, "walk"}, {1, 1, 0, 0, "idle"}};
  auto o = Open(s);
  ASSERT_TRUE(o->status.ok()) << o->status.error;
  ASSERT_EQ(o->file.Tags().size(), 2u);
  EXPECT_EQ(o->file.Tags()[0].name, "walk");
  EXPECT_EQ(o->file.Tags()[0].direction, AseTagDirection::PingPong);
  // A tag past the last frame is damage.
  s.tags = {{0, 5, 0, 0, "far"}};
  auto far = Open(s);
  EXPECT_FALSE(far->status.ok());
}

TEST(AsepriteDamage, ADamagedFileIsRefusedNamingTheFrameAndTheChunk) {
  AseSprite s = TwoPixels({0, 0, 0, 255}, {5, 6, 7, 255}, 0);
  s.frames.push_back(s.frames[0]);
  const std::vector<uint8_t> whole = BuildAseprite(s);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  std::vector<uint8_t> cut(whole.begin(), whole.end() - 5);
  std::vector<uint8_t> bad_chunk = whole;
  // The second frame's first chunk (a cel) claims to be longer than its frame.
  const size_t second = 128 + (whole[128] | whole[129] << 8 | whole[130] << 16);
  bad_chunk[second + 16] = 0xFF;
  bad_chunk[second + 17] = 0xFF;
  std::vector<uint8_t> not_ase = whole;
  not_ase[4] = 0;
  std::vector<uint8_t> depth = whole;
  depth[12] = 24;
  const Case cases[] = {
      {"cut", cut, "кадр 2 из 2"},
      {"chunk", bad_chunk, "кадр 2, блок 1"},
      {"magic", not_ase, "не файл Aseprite"},
      {"depth", depth, "глубина цвета 24"},
      {"header", std::vector<uint8_t>(whole.begin(), whole.begin() + 100), "короче заголовка"},
  };
  for (const Case& c : cases) {
    AsepriteFile file;
    const Status<> opened = file.Open(AseBytesInMemory(c.bytes));
    ASSERT_FALSE(opened.ok()) << c.what;
    EXPECT_NE(opened.error.find(c.reason), std::string::npos) << c.what << ": " << opened.error;
  }
}

TEST(AsepriteDamage, DeflateBombsAreRefusedAtOnceNamingTheCel) {
  // A cel that declares 65535 x 65535 pixels from a few bytes could never hold them: refused
  // when the file is opened, before anything is inflated.
  AseSprite huge{4, 4};
  huge.layers = {{"bomb"}};
  AseCelSpec big = AseCelSpec::Image(0, 0, 0, 65535, 65535, {});
  big.data = testing::Deflate(std::vector<uint8_t>(1 << 20, 0));
  big.has_data = true;
  huge.frames = {{100, {big}}};
  auto h = Open(huge);
  ASSERT_FALSE(h->status.ok());
  EXPECT_NE(h->status.error.find("кадр 1, блок 2: ячейка слоя bomb"), std::string::npos)
      << h->status.error;
  EXPECT_NE(h->status.error.find("65535 x 65535"), std::string::npos) << h->status.error;

  // A small cel whose stream gives 16 MB: inflated no further than the cel declares.
  AseSprite small{4, 4};
  small.layers = {{"bomb"}};
  AseCelSpec cel = AseCelSpec::Image(0, 0, 0, 4, 4, {});
  cel.data = testing::Deflate(std::vector<uint8_t>(size_t{16} << 20, 0));
  cel.has_data = true;
  // And one whose stream ends before its pixels do.
  AseCelSpec short_cel = AseCelSpec::Image(0, 0, 0, 4, 4, {});
  short_cel.data = testing::Deflate(std::vector<uint8_t>(10, 0));
  short_cel.has_data = true;
  small.frames = {{100, {cel}}, {100, {short_cel}}};
  auto o = Open(small);
  ASSERT_TRUE(o->status.ok()) << o->status.error;
  std::vector<uint8_t> rgba(4 * 4 * 4);
  const auto since = std::chrono::steady_clock::now();
  for (int32_t f = 0; f < 2; ++f) {
    const Status<> composed = o->file.ComposeFrame(f, rgba);
    ASSERT_FALSE(composed.ok());
    // The first frame's first chunk is the layer.
    const std::string where = f == 0 ? "кадр 1, блок 2" : "кадр 2, блок 1";
    EXPECT_NE(composed.error.find(where + ": ячейка слоя bomb"), std::string::npos)
        << composed.error;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - since, std::chrono::milliseconds(100));
}

// Files whose structure asks for work or memory far past their size: each is held to what its
// size allows, the frames before the one that asks too much kept.
TEST(AsepriteBombs, GroupsNestedThousandsDeepAreComposedWithoutACallForEach) {
  // 60000 groups one inside the other, composed apart, with one pixel at the bottom: each level
  // was a call deeper (the stack ran out) and looked at every layer (a square of them).
  AseSprite s{2, 1};
  s.flags = 1 | 2;
  constexpr uint16_t kLevels = 60000;
  for (uint16_t level = 0; level < kLevels; ++level)
    s.layers.push_back({"g" + std::to_string(level), 3, 1, level});
  s.layers.push_back({"deep", 3, 0, kLevels});
  s.frames = {{100, {AseCelSpec::Image(kLevels, 1, 0, 1, 1, Rgba({{9, 8, 7, 255}}))}}};
  auto o = Open(s);
  ASSERT_TRUE(o->status.ok()) << o->status.error;
  const auto since = std::chrono::steady_clock::now();
  EXPECT_EQ(Compose(o->file, 0), (std::vector<Pixel>{{0, 0, 0, 0}, {9, 8, 7, 255}}));
  EXPECT_LT(std::chrono::steady_clock::now() - since, std::chrono::seconds(2));
}

TEST(AsepriteBombs, GroupsAndLinkedCelsCostNoMoreThanTheFileAllows) {
  // 8000 groups composed apart over a canvas of 2048 x 2048, all but one empty: each cleared and
  // blended a canvas of 16 MB of its own.
  AseSprite groups{2048, 2048};
  groups.flags = 1 | 2;
  for (int g = 0; g < 8000; ++g) groups.layers.push_back({"g" + std::to_string(g), 3, 1, 0});
  groups.layers.push_back({"dot", 3, 0, 1});
  groups.frames = {{100, {AseCelSpec::Image(8000, 5, 6, 1, 1, Rgba({{1, 2, 3, 255}}))}}};
  auto g = Open(groups);
  ASSERT_TRUE(g->status.ok()) << g->status.error;
  const auto since = std::chrono::steady_clock::now();
  const std::vector<Pixel> composed = Compose(g->file, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - since, std::chrono::seconds(2));
  EXPECT_EQ(composed[6 * 2048 + 5], (Pixel{1, 2, 3, 255}));

  // A frame of 5000 cels linked to one of 512 x 512 pixels in the frame before: each a few bytes,
  // each inflating and drawing the whole cel again.
  AseSprite links{512, 512};
  links.layers = {{"img"}};
  std::vector<uint8_t> grey(size_t{512} * 512 * 4, 128);
  std::vector<AseCelSpec> linked(5000, AseCelSpec::Link(0, 0));
  links.frames = {{100, {AseCelSpec::Image(0, 0, 0, 512, 512, grey)}}, {100, linked}};
  auto l = Open(links);
  ASSERT_TRUE(l->status.ok()) << l->status.error;
  std::vector<uint8_t> rgba(grey.size());
  ASSERT_TRUE(l->file.ComposeFrame(0, rgba).ok());
  const Status<> second = l->file.ComposeFrame(1, rgba);
  ASSERT_FALSE(second.ok());
  // Named by the linked cel where the bound was reached, in the frame that asked too much.
  EXPECT_EQ(second.error.rfind("кадр 2, блок ", 0), 0u) << second.error;
  EXPECT_NE(second.error.find(": ячейка слоя img: кадры требуют больше работы"), std::string::npos)
      << second.error;
}

TEST(AsepriteBombs, TilesetsTogetherAreHeldToTheBudget) {
  // Two tilesets of 640 KB each, under a budget of 1 MB: each would fit alone.
  AseSprite s{4, 4};
  s.layers = {{"map", 3, 2, 0, 0, 255, 0}};
  std::vector<uint8_t> tiles(size_t{640} << 10, 7);
  s.tilesets = {{0, 2, 40, 64, 64, tiles}, {1, 2, 40, 64, 64, tiles}};
  s.frames = {{100}};
  const std::vector<uint8_t> bytes = BuildAseprite(s);
  AsepriteFile one_mb;
  const Status<> opened = one_mb.Open(AseBytesInMemory(bytes), uint64_t{1} << 20);
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.error.find("набор плиток"), std::string::npos) << opened.error;
  AsepriteFile two_mb;
  ASSERT_TRUE(two_mb.Open(AseBytesInMemory(bytes), uint64_t{2} << 20).ok());
  EXPECT_EQ(two_mb.HeldBytes(), uint64_t{1280} << 10);
}

}  // namespace
}  // namespace zorvan
