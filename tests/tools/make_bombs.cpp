// Writes small files that declare huge pictures or endless work (a hostile sender's files), for
// scripts/bench to time the programs on: every one is under 1 MB. Usage: zorvan-make-bombs DIR;
// zorvan-make-bombs --draw FILE.wmf draws a metafile as the window's preview does.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include "pictures/picture_file.h"
#include "support/aseprite_builder.h"
#include "support/flic_builder.h"
#include "support/gif_builder.h"
#include "support/temp_dir.h"
#include "support/wmf_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zorvan::testing::WriteFileBytes;

void PutBe16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}
void PutBe32(Bytes& b, size_t at, uint32_t v) {
  PutBe16(b, at, v >> 16);
  PutBe16(b, at + 2, v & 0xFFFF);
}
void PutLe(Bytes& b, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

Bytes Encoded(const QImage& image, const char* format, int quality = -1) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (quality >= 0) writer.setQuality(quality);
  if (!writer.write(image)) {
    std::fprintf(stderr, "cannot encode %s: %s\n", format, qPrintable(writer.errorString()));
    std::exit(1);
  }
  return Bytes(bytes.begin(), bytes.end());
}

QImage Small() {
  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(qRgb(200, 40, 40));
  return image;
}

// A JPEG whose frame header says width x height; its data is that of a 16 x 16 picture.
Bytes Jpeg(int width, int height) {
  Bytes b = Encoded(Small(), "jpeg");
  for (size_t i = 2; i + 9 < b.size(); ++i) {
    if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
      PutBe16(b, i + 5, uint32_t(height));
      PutBe16(b, i + 7, uint32_t(width));
      break;
    }
  }
  return b;
}

uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A PNG whose header says width x height (its check sum made again); the data is 16 x 16.
Bytes Png(int width, int height) {
  Bytes b = Encoded(Small(), "png");
  PutBe32(b, 16, uint32_t(width));
  PutBe32(b, 20, uint32_t(height));
  PutBe32(b, 29, Crc32(&b[12], 17));
  return b;
}

// A real TIFF of width x height in one colour, LZW-coded: a few hundred kilobytes.
Bytes Tiff(int width, int height) {
  QImage image(width, height, QImage::Format_Mono);
  image.fill(0);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "tiff");
  writer.setCompression(1);
  writer.write(image);
  return Bytes(bytes.begin(), bytes.end());
}

// An uncompressed true-colour TGA header for width x height and a few bytes of pixels.
Bytes Tga(int width, int height) {
  // Made at its full length at once: GCC 12 at -O3 takes a resize of a vector it has just made
  // for a write out of bounds (-Warray-bounds), which fails the optimised -Werror build.
  Bytes b(44, 0x40);
  std::fill(b.begin(), b.begin() + 18, uint8_t{0});
  b[2] = 2;
  b[12] = uint8_t(width);
  b[13] = uint8_t(width >> 8);
  b[14] = uint8_t(height);
  b[15] = uint8_t(height >> 8);
  b[16] = 24;
  b[17] = 0x20;
  return b;
}

Bytes Gif(int width, int height, int frames) {
  std::vector<zorvan::testing::GifFrame> list;
  for (int i = 0; i < frames; ++i) list.push_back(zorvan::testing::FullGifFrame(1, 1, i % 2));
  return zorvan::testing::EncodeGif(width, height, {{0, 0, 0}, {255, 255, 255}}, list);
}

void Chunk(Bytes& out, const char* fourcc, const Bytes& payload) {
  out.insert(out.end(), fourcc, fourcc + 4);
  PutLe(out, payload.size(), 4);
  out.insert(out.end(), payload.begin(), payload.end());
  if (payload.size() % 2) out.push_back(0);
}

// An animated WebP of a width x height canvas and `frames` frames of 1 x 1 (lossless).
Bytes AnimatedWebp(int width, int height, int frames) {
  const Bytes one = Encoded(QImage(1, 1, QImage::Format_RGB32), "webp", 100);
  // The picture's own chunk (VP8L or VP8) after "RIFF....WEBP".
  const Bytes frame_data(one.begin() + 12, one.end());
  Bytes vp8x;
  vp8x.push_back(0x02);  // animation
  PutLe(vp8x, 0, 3);
  PutLe(vp8x, uint64_t(width - 1), 3);
  PutLe(vp8x, uint64_t(height - 1), 3);
  Bytes anim;
  PutLe(anim, 0xFF000000u, 4);
  PutLe(anim, 0, 2);
  Bytes body = {'W', 'E', 'B', 'P'};
  Chunk(body, "VP8X", vp8x);
  Chunk(body, "ANIM", anim);
  for (int i = 0; i < frames; ++i) {
    Bytes anmf;
    PutLe(anmf, uint64_t(i % 100), 3);  // x / 2
    PutLe(anmf, 0, 3);                  // y / 2
    PutLe(anmf, 0, 3);                  // width - 1
    PutLe(anmf, 0, 3);                  // height - 1
    PutLe(anmf, 40, 3);                 // duration
    anmf.push_back(0);
    anmf.insert(anmf.end(), frame_data.begin(), frame_data.end());
    Chunk(body, "ANMF", anmf);
  }
  Bytes file = {'R', 'I', 'F', 'F'};
  PutLe(file, body.size(), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// A placeable metafile of side x side pixels with `count` ellipses over all of it.
Bytes Metafile(int16_t side, int count) {
  auto wmf = zorvan::testing::WmfBuilder::Placeable(0, 0, side, side, 96);
  wmf.Pen(0, 50, 0, 0, 255).Select(0).Brush(2, 255, 0, 0, 5).Select(1);
  for (int i = 0; i < count; ++i) {
    const int16_t d = int16_t(i % 64);
    wmf.Record(0x0418, {int16_t(side - d), int16_t(side - d), d, d});
  }
  return wmf.Bytes();
}

// A FLIC of width x height whose one frame is BLACK chunks, `chunks` of them: 6 bytes each, and
// each clears the whole canvas.
Bytes BlackFlic(uint16_t width, uint16_t height, int chunks) {
  zorvan::testing::FlicBuilder b(width, height);
  auto& frame = b.Frame();
  for (int i = 0; i < chunks; ++i) frame.Black();
  b.RingFrame();
  return b.Build();
}

// Numbered 1 x 1 pictures, for a frame size given on the command line.
Bytes Dot() {
  return Encoded(QImage(1, 1, QImage::Format_RGB32), "png");
}

// Aseprite files whose structure asks for far more work or memory than their size: groups
// composed apart (flags 1 | 2) by the thousand, empty or nested, cels linked by the thousand to one
// large cel, and tilesets that each fit the budget but not together.
using zorvan::testing::AseCelSpec;
using zorvan::testing::AseSprite;

Bytes AseEmptyGroups(int groups) {
  AseSprite s{2048, 2048};
  s.flags = 1 | 2;
  for (int g = 0; g < groups; ++g) s.layers.push_back({"g" + std::to_string(g), 3, 1, 0});
  s.layers.push_back({"dot", 3, 0, 1});
  s.frames = {{100, {AseCelSpec::Image(uint16_t(groups), 0, 0, 1, 1, {255, 0, 0, 255})}}};
  return zorvan::testing::BuildAseprite(s);
}

Bytes AseNestedGroups(uint16_t levels) {
  AseSprite s{64, 64};
  s.flags = 1 | 2;
  for (uint16_t level = 0; level < levels; ++level) s.layers.push_back({"g", 3, 1, level});
  s.layers.push_back({"dot", 3, 0, levels});
  s.frames = {{100, {AseCelSpec::Image(levels, 0, 0, 1, 1, {255, 0, 0, 255})}}};
  return zorvan::testing::BuildAseprite(s);
}

// A cel of side x side in the first frame and `links` cels linked to it in each later frame.
Bytes AseLinks(uint16_t side, int frames, int links) {
  AseSprite s{side, side};
  s.layers = {{"img"}};
  std::vector<uint8_t> grey(size_t{side} * side * 4, 128);
  s.frames = {{100, {AseCelSpec::Image(0, 0, 0, side, side, grey)}}};
  for (int f = 1; f < frames; ++f)
    s.frames.push_back({100, std::vector<AseCelSpec>(size_t(links), AseCelSpec::Link(0, 0))});
  return zorvan::testing::BuildAseprite(s);
}

Bytes AseTilesets(int sets, uint32_t megabytes) {
  AseSprite s{64, 64};
  s.layers = {{"img"}};
  const std::vector<uint8_t> tiles(size_t{megabytes} << 20, 0);
  for (int k = 0; k < sets; ++k)
    s.tilesets.push_back({uint32_t(k), 2, (megabytes << 20) / (64 * 64 * 4), 64, 64, tiles});
  s.frames = {{100, {AseCelSpec::Image(0, 0, 0, 1, 1, {255, 0, 0, 255})}}};
  return zorvan::testing::BuildAseprite(s);
}

// A sheet of side x side pixels, transparent but for its first: cut into 1 x 1 cells.
Bytes TransparentSheet(int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(qRgba(0, 0, 0, 0));
  image.setPixel(0, 0, qRgba(255, 0, 0, 255));
  return Encoded(image, "png");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--draw") {
    const zorvan::Result<QImage> drawn =
        zorvan::pictures::ReadMetafile(QString::fromLocal8Bit(argv[2]));
    if (!drawn.ok()) {
      std::fprintf(stderr, "%s: %s\n", argv[2], drawn.error.c_str());
      return 1;
    }
    std::printf("drawn at %d x %d\n", drawn.value->width(), drawn.value->height());
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: zorvan-make-bombs DIR | --draw FILE.wmf\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  const auto put = [&dir](const std::string& name, const Bytes& bytes) {
    WriteFileBytes((dir / name).string(), bytes);
    std::printf("%-28s %7zu bytes\n", name.c_str(), bytes.size());
  };
  put("jpeg20000.jpg", Jpeg(20000, 20000));
  put("png20000.png", Png(20000, 20000));
  put("jpeg14000.jpg", Jpeg(14000, 14000));
  put("png14000.png", Png(14000, 14000));
  put("tiff14000.tif", Tiff(14000, 14000));
  put("gif14000.gif", Gif(14000, 14000, 1));
  put("gif14000-10frames.gif", Gif(14000, 14000, 10));
  put("gif14000-100frames.gif", Gif(14000, 14000, 100));
  put("gif4000-3000frames.gif", Gif(4000, 4000, 3000));
  put("tga8192.tga", Tga(8192, 8192));
  put("tga2000.tga", Tga(2000, 2000));
  put("webp4000-3000frames.webp", AnimatedWebp(4000, 4000, 3000));
  put("webp8000x5000-3frames.webp", AnimatedWebp(8000, 5000, 3));
  put("ellipses16384.wmf", Metafile(16384, 5000));
  // Converted with the options in NAME.args beside them (scripts/bench); files that only help
  // one (a sequence's later pictures, a FLIC for a settings file) lie in the folder "with".
  const auto put_with = [&](const std::string& name, const Bytes& bytes, const std::string& args) {
    put(name, bytes);
    WriteFileBytes((dir / (name + ".args")).string(), Bytes(args.begin(), args.end()));
  };
  std::filesystem::create_directories(dir / "with");
  put_with("flic-black-8000.flc", BlackFlic(8000, 8000, 4200), "--frame-size-mode 0");
  put_with("flic-65535x8192.flc", BlackFlic(65535, 8192, 1), "--max-picture-mb 16");
  put("webp16384x8192-2frames.webp", AnimatedWebp(16384, 8192, 2));
  put("gif8000-2frames.gif", Gif(8000, 8000, 2));
  put_with("dot0000.png", Dot(), "--img-width 16000 --img-height 16000");
  WriteFileBytes((dir / "dot0001.png").string(), Dot());
  WriteFileBytes((dir / "with/small.flc").string(), BlackFlic(16, 8, 1));
  // A settings file of 50 MB of line ends (above the 1 MB of the others): read with --settings
  // for a small FLIC.
  put_with("settings-50mb.ini", Bytes(50 << 20, '\n'), "--settings");
  put("ase-groups-20000.aseprite", AseEmptyGroups(20000));
  put("ase-nested-30000.aseprite", AseNestedGroups(30000));
  put("ase-links-20000.aseprite", AseLinks(2048, 2, 20000));
  put("ase-links-255frames.aseprite", AseLinks(1024, 256, 70));
  put_with("ase-tilesets-50x16mb.aseprite", AseTilesets(50, 16), "--max-picture-mb 16");
  put_with("sheet8000-1x1cells.png", TransparentSheet(8000), "--sheet-cell 1 1");
  return 0;
}
