#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvan {
namespace {

// Each code page both ways, and the one rule for what the other side cannot hold.
TEST(CodePageText, ConvertsBothWaysAndMarksWhatCannotBeHeld) {
  struct Case {
    CodePage page;
    std::string bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {CodePage::Windows1251, "\xCF\xF0\xE8\xE2\xE5\xF2 \xA8", "Привет Ё"},
      {CodePage::Dos866, "\x8F\xE0\xA8\xA2\xA5\xE2 \xF0", "Привет Ё"},
      {CodePage::Windows1252, "caf\xE9 \x80", "café €"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToUtf8(c.bytes, c.page), c.utf8);
    EXPECT_EQ(FromUtf8(c.utf8, c.page), c.bytes);
  }
  // A byte the code page leaves undefined, a character it lacks, a broken or overlong sequence.
  EXPECT_EQ(ToUtf8(std::string("a\x98z"), CodePage::Windows1251), "a?z");
  EXPECT_EQ(ToUtf8(std::string("\x81"), CodePage::Windows1252), "?");
  EXPECT_EQ(FromUtf8("a€日z", CodePage::Dos866), "a??z");
  EXPECT_EQ(FromUtf8("\xD0 \xE0\x90\x90 \xD0\x90", CodePage::Windows1251), "? ? \xC0");
}

TEST(CodePageText, StopsAtTheLimitOnAWholeCharacter) {
  EXPECT_EQ(FromUtf8("ЖУРАВЛИНЫЙ", CodePage::Windows1251, 8), "\xC6\xD3\xD0\xC0\xC2\xCB\xC8\xCD");
  EXPECT_EQ(FromUtf8("ab", CodePage::Windows1251, 8), "ab");
}

}  // namespace
}  // namespace zorvan
