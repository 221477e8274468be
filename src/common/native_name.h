#pragma once

#include <string>
#include <string_view>

namespace zorvan {

// File names are bytes on this system, and nothing obliges them to be UTF-8. A window toolkit
// holds text as UTF-16, so a name goes into it and comes back through this one reversible form
// (the "surrogate escape" Python uses for the same job): valid UTF-8 becomes its characters, and
// each byte of a sequence that is not valid UTF-8 becomes the lone surrogate U+DC00 + byte
// (U+DC80..U+DCFF), which no valid text holds. Back, each such surrogate is its byte again, so
// every byte string comes back exactly as it went in.

// The UTF-16 form of a name's bytes.
std::u16string NameToUtf16(std::string_view bytes);
// The bytes of a name's UTF-16 form. UTF-16 that no byte string gives (a lone surrogate outside
// U+DC80..U+DCFF) is written as U+FFFD, as any encoder does.
std::string NameFromUtf16(std::u16string_view text);
// Whether the name's UTF-16 form holds an escaped byte: it is not UTF-8 text.
bool HoldsEscapedBytes(std::u16string_view text);
// The form of a name to show a person: each escaped byte becomes U+FFFD, the character every
// program shows for bytes that are no text. It is not a name to open.
std::u16string NameForDisplay(std::u16string_view text);
// NameForDisplay's form of outside text (names, titles) in which no character acts on the text
// around it: every control character (C0, DEL, C1), the line and paragraph separators and the
// marks that turn the direction of the text (U+061C, U+200E, U+200F, U+202A..U+202E,
// U+2066..U+2069) are shown as \xNN of their UTF-8 bytes, as zorvan-cli shows controls on a
// terminal. A name then cannot break a line, hide behind a tab or show "gpj.flc" as "clf.jpg";
// a line feed stays one where keep_line_feeds (a message whose lines are its own).
std::u16string TextForDisplay(std::u16string_view text, bool keep_line_feeds);

}  // namespace zorvan
