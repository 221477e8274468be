#include "common/text.h"

#include <array>

#if __has_include(<iconv.h>)
#include <iconv.h>
#define ZORVAN_HAVE_ICONV 1
#endif

namespace zorvan {

namespace {

// The UTF-8 form of each byte 0x80-0xFF of a code page; empty where the page defines none.
using UpperHalf = std::array<std::string, 128>;

// Asked of iconv once per code page, so that both directions use the same table and a system
// without the converter differs only in showing '?' for the upper half.
UpperHalf LoadUpperHalf(const char* name) {
  UpperHalf half;
#ifdef ZORVAN_HAVE_ICONV
  iconv_t cd = iconv_open("UTF-8", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return half;
  for (size_t i = 0; i < half.size(); ++i) {
    char in = static_cast<char>(0x80 + i);
    char out[8];
    char* in_ptr = &in;
    size_t in_left = 1;
    char* out_ptr = out;
    size_t out_left = sizeof out;
    if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<size_t>(-1) &&
        in_left == 0) {
      half[i].assign(out, static_cast<size_t>(out_ptr - out));
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  }
  iconv_close(cd);
#else
  (void)name;
#endif
  return half;
}

const UpperHalf& Table(CodePage page) {
  static const UpperHalf cp1251 = LoadUpperHalf("CP1251");
  static const UpperHalf cp1252 = LoadUpperHalf("CP1252");
  static const UpperHalf cp866 = LoadUpperHalf("CP866");
  switch (page) {
    case CodePage::Windows1251:
      return cp1251;
    case CodePage::Windows1252:
      return cp1252;
    case CodePage::Dos866:
      break;
  }
  return cp866;
}

// The length of the UTF-8 sequence that starts at s[i], or 0 when none does.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  const auto lead = static_cast<uint8_t>(s[i]);
  size_t n = lead < 0x80   ? 1
             : lead < 0xC0 ? 0
             : lead < 0xE0 ? 2
             : lead < 0xF0 ? 3
             : lead < 0xF8 ? 4
                           : 0;
  if (n == 0 || n > s.size() - i) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

}  // namespace

std::string ToUtf8(std::span<const uint8_t> bytes, CodePage page) {
  const UpperHalf& half = Table(page);
  std::string out;
  out.reserve(bytes.size());
  for (uint8_t b : bytes) {
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      const std::string& character = half[b - 0x80];
      out += character.empty() ? std::string_view("?") : std::string_view(character);
    }
  }
  return out;
}

std::string FromUtf8(std::string_view utf8, CodePage page, size_t limit) {
  const UpperHalf& half = Table(page);
  std::string out;
  for (size_t i = 0; i < utf8.size() && out.size() < limit;) {
    const size_t n = Utf8SequenceLength(utf8, i);
    if (n == 1) {
      out += utf8[i++];
      continue;
    }
    char converted = '?';
    // Only the one canonical sequence of a character matches: an overlong form stays '?'.
    const std::string_view sequence = utf8.substr(i, n);
    for (size_t k = 0; n != 0 && k < half.size(); ++k) {
      if (half[k] == sequence) {
        converted = static_cast<char>(0x80 + k);
        break;
      }
    }
    out += converted;
    i += n == 0 ? 1 : n;
  }
  return out;
}

size_t Utf8CharLength(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
  if (i >= text.size()) return 0;
  const unsigned char c = byte(0);
  if (c < 0x80) return 1;
  size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) low = 0xA0;   // overlong below
    if (c == 0xED) high = 0x9F;  // surrogates above
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;  // past U+10FFFF above
  } else {
    return 0;
  }
  if (i + n > text.size() || byte(1) < low || byte(1) > high) return 0;
  for (size_t k = 2; k < n; ++k)
    if ((byte(k) & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace zorvan
