#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

namespace zorvan {

inline bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}

// The single-byte code pages that outside files carry their texts in.
enum class CodePage { Windows1251, Windows1252, Dos866 };

// One rule in both directions: what the other side cannot hold (a byte the code page leaves
// undefined, a character it lacks, a broken UTF-8 sequence) becomes '?', and the text goes on.
// ASCII passes through unchanged.

// The UTF-8 text of bytes in a code page.
std::string ToUtf8(std::span<const uint8_t> bytes, CodePage page);
inline std::string ToUtf8(std::string_view bytes, CodePage page) {
  return ToUtf8(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), page);
}

// Up to `limit` code-page bytes for the leading characters of a UTF-8 text.
std::string FromUtf8(std::string_view utf8, CodePage page,
                     size_t limit = std::numeric_limits<size_t>::max());

// The length of the well-formed UTF-8 character at text[i]; 0 when the byte there starts none (a
// continuation byte, a cut sequence, an overlong form, a surrogate, a value past U+10FFFF).
size_t Utf8CharLength(std::string_view text, size_t i);

}  // namespace zorvan
