#include "common/native_name.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvan {
namespace {

std::string Hex(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes)
    out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15];
  return out;
}

// What each kind of byte string becomes, and that it comes back whole.
TEST(NativeName, ValidUtf8IsTextAndEveryOtherByteIsEscaped) {
  struct Case {
    std::string bytes;
    std::u16string text;
    std::u16string shown;
  };
  const Case cases[] = {
      {"walk.flc", u"walk.flc", u"walk.flc"},
      {"", u"", u""},
      {"Ходьба.flc", u"Ходьба.flc", u"Ходьба.flc"},
      {"\xF0\x9F\x99\x82", u"\U0001F642", u"\U0001F642"},              // a pair
      {"ok\xFF.flc", u"ok\xDCFF.flc", u"ok\uFFFD.flc"},                // a byte no UTF-8 has
      {"b\xE9.KDX", u"b\xDCE9.KDX", u"b\uFFFD.KDX"},                   // Latin-1, cut short
      {"\xD0", u"\xDCD0", u"\uFFFD"},                                  // cut at the end
      {"\xC0\xAF", u"\xDCC0\xDCAF", u"\uFFFD\uFFFD"},                  // overlong
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // > 10FFFF
      {"\x80\xD0\x96", u"\xDC80Ж", u"\uFFFDЖ"},  // a stray continuation, then a whole letter
      // Bytes that, escaped, spell an escape's own UTF-8 (ED B3 BF is U+DCFF): still bytes.
      {"\xED\xB3\xBF", u"\xDCED\xDCB3\xDCBF", u"\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.bytes));
    EXPECT_EQ(NameToUtf16(c.bytes), c.text);
    EXPECT_EQ(NameFromUtf16(c.text), c.bytes);
    EXPECT_EQ(NameForDisplay(c.text), c.shown);
    EXPECT_EQ(HoldsEscapedBytes(c.text), c.text != c.shown);
  }
  // UTF-16 that no name gives: a lone surrogate that is no escape is written as U+FFFD.
  EXPECT_EQ(NameFromUtf16(u"a\xD800z"), "a\xEF\xBF\xBDz");
  EXPECT_EQ(NameFromUtf16(u"\xDC41"), "\xEF\xBF\xBD");
}

// Every byte string of up to two bytes, and every one of up to four made of the bytes where UTF-8
// draws its lines, comes back exactly; the text of a valid one holds no escape, and its shown
// form no lone surrogate.
TEST(NativeName, EveryShortByteStringComesBackExactly) {
  const auto check = [](const std::string& bytes) {
    const std::u16string text = NameToUtf16(bytes);
    if (NameFromUtf16(text) != bytes) {
      ADD_FAILURE() << Hex(bytes);
      return false;
    }
    const std::u16string shown = NameForDisplay(text);
    for (size_t i = 0; i < shown.size(); ++i) {
      const bool high = shown[i] >= 0xD800 && shown[i] <= 0xDBFF;
      if (high)
        ++i;
      else if (shown[i] >= 0xDC00 && shown[i] <= 0xDFFF) {
        ADD_FAILURE() << Hex(bytes) << " shown with a lone surrogate";
        return false;
      }
    }
    return true;
  };
  std::string bytes;
  for (int a = 0; a < 256; ++a) {
    if (!check(std::string(1, char(a)))) return;
    for (int b = 0; b < 256; ++b) {
      if (!check(std::string{char(a), char(b)})) return;
    }
  }
  const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                 0xC2, 0xDF, 0xE0, 0xED, 0xEE, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  for (unsigned char a : edges)
    for (unsigned char b : edges)
      for (unsigned char c : edges)
        for (unsigned char d : edges) {
          if (!check(std::string{char(a), char(b), char(c), char(d)})) return;
          if (!check(std::string{char(a), char(b), char(c)})) return;
        }
  // Every single UTF-16 unit: an escape or a character comes back as itself, any other lone
  // surrogate as U+FFFD.
  for (char32_t unit = 0; unit < 0x10000; ++unit) {
    const std::u16string text(1, char16_t(unit));
    const bool foreign = unit >= 0xD800 && unit <= 0xDFFF && !(unit >= 0xDC80 && unit <= 0xDCFF);
    EXPECT_EQ(NameToUtf16(NameFromUtf16(text)), foreign ? u"\uFFFD" : text) << unsigned(unit);
  }
}

}  // namespace
}  // namespace zorvan
