/*
 * Converts file names between bytes and UTF-16, and prepares such text for showing. NameToUtf16
 * decodes strictly and turns each byte it cannot decode into a lone low surrogate, which
 * NameFromUtf16 turns back into that byte. The display functions go one way only: TextForDisplay
 * first has NameForDisplay replace lone surrogates, then spells out control and direction
 * characters as hex.
 */
#include "common/native_name.h"

#include <cstdint>

namespace zorvan {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;
constexpr char16_t kReplacement = 0xFFFD;

// Escapes start at 0x80 because a byte below that is a valid character by itself and is never
// escaped.
bool IsEscape(char16_t unit) {
  return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF;
}

// The length of the valid UTF-8 sequence at the start of bytes and its code point, or 0 when
// there is none (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF, or cut
// short).
size_t Utf8Sequence(std::string_view bytes, char32_t& code) {
  // Bytes must not be empty, as the lead byte is read unchecked. The cast matters where char is
  // signed: 0xC3 would otherwise turn negative.
  const auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  const uint8_t lead = at(0);
  size_t length;
  char32_t min;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, code = lead & 0x07;
  } else {
    // Continuation bytes land here, and so do C0 and C1, which could only begin overlong forms,
    // and F5 and up, which would pass U+10FFFF.
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((at(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (at(i) & 0x3F);
  }
  // E0 80 80 decodes to 0, below the minimum 0x800 for three bytes, so it is overlong. Refusing
  // surrogates keeps the form reversible: ED B2 80 would decode to U+DC80, the very unit that
  // stands for a lone byte 0x80.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::u16string NameToUtf16(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    char32_t code = 0;
    const size_t length = Utf8Sequence(bytes, code);
    if (length == 0) {
      // Only one byte is escaped before decoding is tried again, so good text after a broken
      // sequence survives: E2 82 41 becomes U+DCE2, U+DC82 and "A".
      text += static_cast<char16_t>(kEscapeBase + static_cast<uint8_t>(bytes[0]));
      bytes.remove_prefix(1);
      continue;
    }
    if (code < 0x10000) {
      text += static_cast<char16_t>(code);
    } else {
      // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D and its lower ten bits 0x200
      // give DE00.
      text += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      text += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
    bytes.remove_prefix(length);
  }
  return text;
}

std::string NameFromUtf16(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // The low half of a valid pair never gets here, since the pair branch steps over it; an escape
    // is therefore a low surrogate with no high one before it.
    if (IsEscape(unit)) {
      bytes += static_cast<char>(unit - kEscapeBase);
    } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      AppendUtf8(bytes, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(bytes, kReplacement);
    } else {
      AppendUtf8(bytes, unit);
    }
  }
  return bytes;
}

// Pairs must be skipped whole: U+1F480 is D83D DC80, and its second half alone would look like an
// escaped byte.
bool HoldsEscapedBytes(std::u16string_view text) {
  // A valid pair's second half is a low surrogate too, but only after a high one.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (IsEscape(text[i])) {
      return true;
    }
  }
  return false;
}

// Replaces unit for unit, so the length stays the same. Lone surrogates outside the escape range
// are replaced as well.
std::u16string NameForDisplay(std::u16string_view text) {
  std::u16string shown(text);
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] >= 0xD800 && shown[i] <= 0xDBFF && i + 1 < shown.size() &&
        shown[i + 1] >= 0xDC00 && shown[i + 1] <= 0xDFFF) {
      ++i;
    } else if (shown[i] >= 0xD800 && shown[i] <= 0xDFFF) {
      shown[i] = kReplacement;
    }
  }
  return shown;
}

namespace {

bool ActsOnTheTextAround(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::u16string TextForDisplay(std::u16string_view text, bool keep_line_feeds) {
  const std::u16string replaced = NameForDisplay(text);
  std::u16string shown;
  shown.reserve(replaced.size());
  constexpr char16_t kDigits[] = u"0123456789abcdef";
  for (const char16_t c : replaced) {
    if (!ActsOnTheTextAround(c) || (keep_line_feeds && c == u'\n')) {
      shown += c;
      continue;
    }
    // Each of these is one BMP character: its UTF-8 bytes, as the terminal would be sent them.
    for (const uint8_t byte : NameFromUtf16(std::u16string_view(&c, 1))) {
      shown += u"\\x";
      shown += kDigits[byte >> 4];
      shown += kDigits[byte & 0xF];
    }
  }
  return shown;
}

}  // namespace zorvan
