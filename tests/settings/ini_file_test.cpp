#include "settings/ini_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

#include "common/zorvan_error.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

// A number too large for 32 bits stops at the nearest limit instead of wrapping: 0xFFFFFFFFFFFF
// gives the maximum, not -1. Text that is no number gives nullopt, which is not the same as 0.
TEST(IniInteger, ReadsDecimalAndHexadecimalAndHoldsPast32Bits) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  // The sign goes before the hexadecimal prefix, so "-$10" is -16 but "$-1" is no number. Leading
  // zeros do not mean octal, and blanks are allowed around the digits but not between them.
  const struct {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {
      {"300", 300},
      {"-40", -40},
      {"+5", 5},
      {" 7 ", 7},
      {"0x10", 16},
      {"0X1f", 31},
      {"$10", 16},
      {"-$10", -16},
      {"$FF", 255},
      {"007", 7},
      {"2147483647", kMax},
      {"-2147483648", kMin},
      {"99999999999999999999999", kMax},
      {"-99999999999999999999999", kMin},
      {"0xFFFFFFFFFFFF", kMax},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"12abc", std::nullopt},
      {"1 2", std::nullopt},
      {"0xG1", std::nullopt},
      {"$-1", std::nullopt},
      {"1.5", std::nullopt},
      {"--1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseIniInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(IniFile, ReadsKeysOfTheirSectionWithoutRegardToCase) {
  // The text mixes the three kinds of line break and starts with a UTF-8 byte order mark. Blanks
  // around section names, keys and values are dropped; quotes keep those inside a value.
  const IniFile ini(
      "\xEF\xBB\xBF"
      "Stray=1\r\n"
      "; Comment=5\r\n"
      "[ KDX ]\r\n"
      "  FrameKDX =  3  \r\n"
      "Name=\"  padded  \"\r"
      "Empty=\n"
      "novalue\n"
      "[kdx]\n"
      "Width=9\n"
      "[Colors]\n"
      "Ir=0x10\n"
      "Ig=abc\n"
      "Write=2\n"
      "FrameKDX=1");
  EXPECT_EQ(ini.ReadInteger("kdx", "framekdx", 0), 3);
  EXPECT_EQ(ini.ReadString("KDX", "Name", ""), "  padded  ");
  // A key with nothing after "=" exists and holds an empty string, unlike a missing key. Read as
  // an integer it still gives the fallback, since "" is no number.
  EXPECT_EQ(ini.Value("KDX", "Empty"), "");
  EXPECT_EQ(ini.ReadInteger("KDX", "Empty", 42), 42);
  // Only the first section of a name counts.
  EXPECT_EQ(ini.ReadInteger("KDX", "Width", 64), 64);
  // Keys before the first section, comments and lines without "=" are no keys.
  EXPECT_FALSE(ini.Value("", "Stray"));
  EXPECT_FALSE(ini.Value("KDX", "; Comment"));
  EXPECT_FALSE(ini.Value("KDX", "novalue"));
  EXPECT_EQ(ini.ReadInteger("Colors", "Ir", 1), 16);
  EXPECT_EQ(ini.ReadInteger("Colors", "Ig", 1), 1);
  // A flag is read as a number, and 2 counts as true. "abc" is no number, so the next two checks
  // get back whichever fallback they pass.
  EXPECT_TRUE(ini.ReadBool("Colors", "Write", false));
  EXPECT_FALSE(ini.ReadBool("Colors", "Ig", false));
  EXPECT_TRUE(ini.ReadBool("Colors", "Ig", true));
  EXPECT_EQ(ini.ReadInteger("Colors", "FrameKDX", 0), 1);  // the last line needs no line break
  EXPECT_EQ(ini.ReadInteger("Missing", "Ir", -7), -7);
}

TEST(IniFile, StringsStopAt2047Characters) {
  const std::string cyrillic = "Ж";  // two bytes a character
  std::string long_value;
  for (int i = 0; i < 3000; ++i) long_value += cyrillic;
  IniFile ini;
  ini.WriteString("ImageForm", "LastDir", long_value);
  const std::string read = ini.ReadString("ImageForm", "LastDir", "");
  // The limit counts characters, not bytes: 3000 letters take 6000 bytes, and 2047 of them come
  // back as 4094, with no letter cut in half.
  EXPECT_EQ(read.size(), IniFile::kMaxString * cyrillic.size());
  EXPECT_EQ(read, long_value.substr(0, read.size()));
  // A fallback comes back as given.
  EXPECT_EQ(ini.ReadString("ImageForm", "Missing", long_value), long_value);
}

TEST(IniFile, WritesKeepEveryOtherLineInItsPlace) {
  IniFile ini(
      "; kept comment\n"
      "[KDX]\n"
      "write=0\n"
      "Unknown=keep me\n"
      "\n"
      "[Other]\n"
      "X=1\n");
  ini.WriteBool("KDX", "Write", true);    // replaced where it stands, in its own spelling
  ini.WriteInteger("KDX", "Left", 12);    // after the section's last line, before the gap
  ini.WriteString("Colors", "Ir", "-3");  // a new section at the end
  ini.WriteInteger("Colors", "Ig", 4);
  // The whole text is compared, so a line that moved, vanished or changed its spelling would fail.
  // The new section gets a blank line before it, and the second key written to it joins it instead
  // of opening another.
  EXPECT_EQ(ini.Text(),
            "; kept comment\n"
            "[KDX]\n"
            "write=1\n"
            "Unknown=keep me\n"
            "Left=12\n"
            "\n"
            "[Other]\n"
            "X=1\n"
            "\n"
            "[Colors]\n"
            "Ir=-3\n"
            "Ig=4\n");
}

TEST(IniFile, ValuesComeBackAsWrittenAndCannotBreakTheirLine) {
  const std::string values[] = {"plain", "  blanks around  ", "\"quoted\"", "'single'",
                                "",      "a=b;c[d]",          "\""};
  IniFile ini;
  for (const std::string& v : values) {
    ini.WriteString("S", "K", v);
    // The text is parsed afresh, so the value has to survive its written form. Blanks at the ends
    // and quotes are the hard ones, since reading strips both. The fallback is not empty, so a
    // lost "" would show.
    EXPECT_EQ(IniFile(ini.Text()).ReadString("S", "K", "fallback"), v) << v;
  }
  // A line break would start a section of its own; the value ends there instead.
  ini.WriteString("S", "K", "folder\n[KDX]\nFrameKDX=3");
  const IniFile reread(ini.Text());
  EXPECT_EQ(reread.ReadString("S", "K", ""), "folder");
  EXPECT_FALSE(reread.Value("KDX", "FrameKDX"));
}

TEST(IniFile, SavesAndLoadsAFileAndNamesOneItCannotWrite) {
  testing::TempDir dir;
  IniFile ini(std::string("[A]\r\nB=1\r\n"));
  ASSERT_TRUE(ini.Save(dir.file("x.INI")).ok());
  EXPECT_EQ(IniFile::Load(dir.file("x.INI")).Text(), "[A]\nB=1\n");
  EXPECT_EQ(IniFile::Load(dir.file("missing.INI")).Text(), "");

  testing::WriteFileBytes(dir.file("plain"), {'x'});
  const std::string bad = dir.file("plain") + "/x.INI";  // under a file, not a folder
  const Status<> saved = ini.Save(bad);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error, "Unable to write to " + bad);
}

// A file of megabytes of newlines took seconds and gigabytes, a line object for every one: the
// settings are read from its start, within a bound, and what lies past the bound is not kept.
TEST(IniFile, AHugeFileIsReadWithinBounds) {
  testing::TempDir dir;
  {
    std::ofstream out(dir.file("huge.INI"), std::ios::binary);
    out << "[KDX]\nWidth=77\n" << std::string(8 << 20, '\n') << "[IMG]\nWidth=5\n";
  }
  const auto started = std::chrono::steady_clock::now();
  const IniFile ini = IniFile::Load(dir.file("huge.INI"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(ini.ReadInteger("KDX", "Width", 0), 77);
  EXPECT_EQ(ini.ReadInteger("IMG", "Width", 0), 0);  // past the bound
  EXPECT_LE(ini.Text().size(), IniFile::kMaxLines + 32);

  // Lines past the bound of a text are not read either.
  const IniFile lines(std::string(IniFile::kMaxLines, '\n') + "[IMG]\nWidth=5\n");
  EXPECT_EQ(lines.ReadInteger("IMG", "Width", 0), 0);
}

}  // namespace
}  // namespace zorvan
