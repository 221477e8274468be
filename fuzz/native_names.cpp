#include <cstdint>
#include <string>

#include "common/native_name.h"

// A file name is outside input: any bytes at all must come back from their UTF-16 form exactly,
// and their shown form must hold no lone surrogate; the form the window shows holds, besides, no
// character that acts on the text around it (a control, a line or paragraph separator, a turn of
// direction), line feeds aside where asked. Read as UTF-16 as well, whatever bytes that gives must
// come back the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string text = zorvan::NameToUtf16(bytes);
  if (zorvan::NameFromUtf16(text) != bytes) __builtin_trap();
  const std::u16string shown = zorvan::NameForDisplay(text);
  if (shown.size() != text.size() || zorvan::HoldsEscapedBytes(shown)) __builtin_trap();
  for (size_t i = 0; i < shown.size(); ++i) {
    const char16_t unit = shown[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < shown.size() && shown[i + 1] >= 0xDC00 &&
        shown[i + 1] <= 0xDFFF) {
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      __builtin_trap();
    }
  }
  if (zorvan::HoldsEscapedBytes(text) != (shown != text)) __builtin_trap();
  for (const bool keep_line_feeds : {false, true}) {
    for (const char16_t c : zorvan::TextForDisplay(text, keep_line_feeds)) {
      if (c == u'\n' && keep_line_feeds) continue;
      if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
          c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
          (c >= 0x2066 && c <= 0x2069))
        __builtin_trap();
    }
  }

  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  const std::string written = zorvan::NameFromUtf16(units);
  if (zorvan::NameFromUtf16(zorvan::NameToUtf16(written)) != written) __builtin_trap();
  return 0;
}
