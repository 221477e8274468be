#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorvan::cli {

// Text that comes from outside (file names, IMG titles, chunk texts) on its way to a person or a
// program: a terminal must not take its bytes for commands, a JSON reader must find valid UTF-8,
// a build tool must read back the very name.

// The text with every control character (C0 but the line feed, DEL, and C1 written as UTF-8)
// shown as \xNN: an escape sequence in a name can neither retitle a terminal nor clear it.
std::string Shown(std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool IsUtf8(std::string_view text);

// A JSON string: quotes, backslashes and control characters escaped, and every byte that does
// not belong to a well-formed UTF-8 character written as U+FFFD, so that every line decodes.
std::string JsonString(std::string_view text);

// The bytes in lower-case hexadecimal, two digits a byte.
std::string HexBytes(std::string_view bytes);

// A path as a rule of a depfile spells it, escaped as GCC's -MD writes it and as Make and Ninja
// read it back (a space "\ ", "#" "\#", "$" "$$", ":" "\:", a backslash doubled only before a
// space or "#"); nothing, with the reason in why, for a name that one of them would read as
// another: a line's end or a blank, what Ninja ends a name at without a backslash before it, what
// Make reads as a wildcard, a home folder, an archive member, a variable or (in a target) a
// pattern, and the backslashes and colons neither reads back (the model in tests/support, held to
// both tools by a test, says which).
std::optional<std::string> DepfilePath(std::string_view path, bool target,
                                       std::string* why = nullptr);

}  // namespace zorvan::cli
