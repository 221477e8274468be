// zorvan-cli palette, each format read back by a parser of its own, and art drawn in those
// colours converting unchanged.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <QImage>

#include "cli/cli_run.h"
#include "kdx/kdx_library.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

using testing::RunTool;

// The defaulted equality compares all three channels, so two whole lists of colours can be checked
// with one EXPECT_EQ, order and length included.
struct Colour {
  int r, g, b;
  friend bool operator==(const Colour&, const Colour&) = default;
};

// Colour number k as the format defines it: two bits a channel, red lowest, 85 a level.
Colour Expected(int k) {
  // Number 27 is 01 10 11 in binary: red 3, green 2, blue 1, so {255, 170, 85}.
  return {(k & 3) * 85, ((k >> 2) & 3) * 85, ((k >> 4) & 3) * 85};
}

std::string ReadAll(const std::string& path) {
  // Binary, so the bytes come as stored: ParseJasc looks for carriage returns and ParseAct counts
  // the exact size.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // With the carriage return dropped, CRLF and LF files give the same lines. Blank lines stay in
    // the list, which keeps line numbers true for ParseJasc.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<Colour> ParseGpl(const std::string& text) {
  // A file too short for its header makes at() throw, which gtest reports as a failure of the
  // case.
  const std::vector<std::string> lines = Lines(text);
  EXPECT_EQ(lines.at(0), "GIMP Palette");
  EXPECT_EQ(lines.at(1), "Name: Zorvan KDX 64");
  std::vector<Colour> colours;
  for (const std::string& line : lines) {
    // What is left after blank lines, comments, "key: value" headers and the title must be a
    // colour line.
    if (line.empty() || line[0] == '#' || line.find(':') != std::string::npos ||
        line == "GIMP Palette")
      continue;
    std::istringstream in(line);
    Colour c{};
    std::string name;
    in >> c.r >> c.g >> c.b;
    std::getline(in >> std::ws, name);
    // The count of colours read so far is the number expected in the name: the first must be "KDX
    // 0". A colour missing or out of order shows here by name.
    EXPECT_EQ(name, "KDX " + std::to_string(colours.size()));
    colours.push_back(c);
  }
  return colours;
}

std::vector<Colour> ParseJasc(const std::string& text) {
  EXPECT_NE(text.find("\r\n"), std::string::npos);
  const std::vector<std::string> lines = Lines(text);
  EXPECT_EQ(lines.at(0), "JASC-PAL");
  EXPECT_EQ(lines.at(1), "0100");
  const int count = std::stoi(lines.at(2));
  std::vector<Colour> colours;
  for (int i = 0; i < count; ++i) {
    // Colours start on the fourth line, after title, version and count. A count larger than the
    // lines present makes at() throw.
    std::istringstream in(lines.at(3 + i));
    Colour c{};
    in >> c.r >> c.g >> c.b;
    colours.push_back(c);
  }
  return colours;
}

std::vector<Colour> ParseAct(const std::string& bytes) {
  // 768 bytes for 256 colours of three bytes, then two 16-bit numbers, high byte first: the count
  // and the transparent index.
  EXPECT_EQ(bytes.size(), 772u);
  // Through unsigned char, because a plain char may be signed and would turn 255 into -1.
  const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes.at(i)); };
  // For 64 colours the two bytes are 0 and 64.
  const int count = at(768) * 256 + at(769);
  EXPECT_EQ(at(770) * 256 + at(771), 0xFFFF);  // no transparent entry
  std::vector<Colour> colours;
  for (int i = 0; i < count; ++i) colours.push_back({at(3 * i), at(3 * i + 1), at(3 * i + 2)});
  // The unused places must be zero: with 64 colours, bytes 192 to 767.
  for (size_t i = 3 * count; i < 768; ++i) EXPECT_EQ(at(i), 0) << i;
  return colours;
}

std::vector<Colour> ParseHex(const std::string& text) {
  std::vector<Colour> colours;
  for (const std::string& line : Lines(text)) {
    EXPECT_EQ(line.size(), 6u) << line;
    // "FFAA55" splits into 255, 170 and 85.
    const unsigned long v = std::stoul(line, nullptr, 16);
    colours.push_back({int(v >> 16), int((v >> 8) & 255), int(v & 255)});
  }
  return colours;
}

std::vector<Colour> ParsePng(const std::string& path, int width, int height) {
  const QImage image(QString::fromStdString(path));
  EXPECT_EQ(image.format(), QImage::Format_Indexed8);
  EXPECT_EQ(image.size(), QSize(width, height));
  std::vector<Colour> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      // pixel() looks the index up in the image's table, so this compares the colours seen. Read
      // row by row, colour k of the 8 x 8 grid is at column k % 8, row k / 8.
      const QRgb c = image.pixel(x, y);
      colours.push_back({qRed(c), qGreen(c), qBlue(c)});
    }
  return colours;
}

TEST(Palette, EveryFormatHoldsTheSixtyFourColoursInOrder) {
  testing::TempDir dir;
  struct Case {
    const char* file;
    std::vector<std::string> options;
    // Takes the path and not the contents, since ParsePng leaves the reading to Qt.
    std::function<std::vector<Colour>(const std::string& path)> parse;
  };
  // The capitals in KDX.ACT check that the format is chosen whatever the case of the extension.
  const std::vector<Case> cases = {
      {"kdx.gpl", {}, [](const std::string& p) { return ParseGpl(ReadAll(p)); }},
      {"kdx.pal", {}, [](const std::string& p) { return ParseJasc(ReadAll(p)); }},
      {"KDX.ACT", {}, [](const std::string& p) { return ParseAct(ReadAll(p)); }},
      {"kdx.hex", {}, [](const std::string& p) { return ParseHex(ReadAll(p)); }},
      {"strip.png", {}, [](const std::string& p) { return ParsePng(p, 64, 1); }},
      {"grid.png", {"--grid"}, [](const std::string& p) { return ParsePng(p, 8, 8); }},
  };
  std::vector<Colour> expected;
  for (int k = 0; k < 64; ++k) expected.push_back(Expected(k));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> args{"palette", dir.file(c.file)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const testing::CliRun run = RunTool(args);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(c.parse(dir.file(c.file)), expected);
  }
}

TEST(Palette, RefusesWhatItCannotWriteAndLeavesNothing) {
  testing::TempDir dir;
  const testing::CliRun unknown = RunTool({"palette", dir.file("kdx.txt")});
  // A command line that cannot be carried out ends with 2; a file that cannot be written, as in
  // the missing folder below, ends with 1.
  EXPECT_EQ(unknown.code, 2);
  EXPECT_NE(unknown.err.find(".gpl, .pal, .act, .hex, .png"), std::string::npos) << unknown.err;
  EXPECT_EQ(RunTool({"palette", dir.file("kdx.gpl"), "--grid"}).code, 2);
  const testing::CliRun missing = RunTool({"palette", dir.file("no/such/kdx.gpl")});
  EXPECT_EQ(missing.code, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.file("kdx.txt")));
  // This name was asked for with --grid, so the refusal must come before the file is created.
  EXPECT_FALSE(std::filesystem::exists(dir.file("kdx.gpl")));
}

// A picture drawn only in the palette's colours (each colour in a block, beside every other)
// becomes a library of exactly those colour numbers, dithered or not.
TEST(Palette, ArtInThePaletteConvertsUnchanged) {
  testing::TempDir dir;
  QImage art(32, 16, QImage::Format_RGB32);
  std::vector<uint8_t> numbers;
  for (int y = 0; y < art.height(); ++y)
    for (int x = 0; x < art.width(); ++x) {
      // Each 2 x 2 cell starts from its own base number, and its four pixels add 0, 5, 19 and 24
      // to it, so no two in a cell are alike. At x 3, y 1 the number is 1 + 0 + 5 + 19 = 25. The
      // bases run from 0 to 71, so after the remainder all 64 numbers occur.
      const int k = (x / 2 + 8 * (y / 2) + x % 2 * 5 + y % 2 * 19) % 64;
      const Colour c = Expected(k);
      art.setPixel(x, y, qRgb(c.r, c.g, c.b));
      // Pushed row by row, the order in which the frame's Pixels are compared below.
      numbers.push_back(static_cast<uint8_t>(k));
    }
  for (const char* dither : {"--no-dither", "--dither"}) {
    SCOPED_TRACE(dither);
    // The option is part of the name, so each run has its own picture and its own library.
    const std::string picture = dir.file(std::string("art") + dither + "0000.png");
    ASSERT_TRUE(art.save(QString::fromStdString(picture)));
    const testing::CliRun run = RunTool(
        {"convert", "--no-settings", "--img-width", "32", "--img-height", "16", dither, picture});
    ASSERT_EQ(run.code, 0) << run.err;
    Result<KdxLibrary> library =
        KdxLibrary::Open(dir.file(std::string("art") + dither + "0000.KDX"), KdxOpening::Strict);
    ASSERT_TRUE(library.ok()) << library.error;
    Result<KdxFrame> frame = library.value->Frame(0);
    ASSERT_TRUE(frame.ok());
    // The sizes are settled before the pixels, since a different width would shift every index
    // after the first row.
    ASSERT_EQ(frame.value->Width, art.width());
    ASSERT_EQ(frame.value->Height, art.height());
    for (size_t i = 0; i < numbers.size(); ++i)
      ASSERT_EQ(int{frame.value->Pixels[i]}, int{numbers[i]}) << "pixel " << i;
  }
}

}  // namespace
}  // namespace zorvan
