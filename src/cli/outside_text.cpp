#include "cli/outside_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "common/translation.h"

namespace zorvan::cli {

namespace {

std::string Hex(unsigned char c) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02x", c);
  return text;
}

}  // namespace

std::string Shown(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7F) {
      shown += Hex(c);
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      shown += Hex(c) + Hex(static_cast<unsigned char>(text[++i]));
    } else if (c >= 0x80) {
      // A byte that is no UTF-8 is a control of its own to a terminal that is not in UTF-8
      // (0x9B starts a sequence as ESC [ does); a whole character passes.
      const size_t n = Utf8CharLength(text, i);
      if (n == 0) {
        shown += Hex(c);
      } else {
        shown.append(text, i, n);
        i += n - 1;
      }
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8CharLength(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t n = Utf8CharLength(text, i);
    if (n == 0) {
      json += "\\ufffd";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      json += escaped;
    } else {
      json.append(text, i, n);
    }
    i += n;
  }
  return json + "\"";
}

std::string HexBytes(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char b : bytes) {
    hex += kDigits[static_cast<unsigned char>(b) >> 4];
    hex += kDigits[static_cast<unsigned char>(b) & 15];
  }
  return hex;
}

std::optional<std::string> DepfilePath(std::string_view path, bool target, std::string* why) {
  // Names that Make reads as something else whatever their escapes: a home folder, a member of an
  // archive, a wildcard over the files there are.
  const size_t open = path.find('(');
  const size_t bracket = path.find('[');
  const char* make_reads = nullptr;
  if (!path.empty() && path[0] == '~') {
    make_reads = TrEn("a leading '~' (a home folder)");
  } else if (open != std::string_view::npos && open > 0 && path.size() >= open + 3 &&
             path.back() == ')') {
    make_reads = TrEn("a name ending in '(...)' (a member of an archive)");
  } else if (bracket != std::string_view::npos &&
             path.find(']', bracket + 1) != std::string_view::npos) {
    make_reads = TrEn("'[' and ']' (a wildcard)");
  } else if (!target && !path.empty() && path.back() == ' ') {
    make_reads = TrEn("a space at its end");  // a line's last blanks are dropped, escaped or not
  }
  if (make_reads != nullptr) {
    if (why != nullptr)
      *why = FormatText(
          TrEn("the name '%s' cannot be written in a depfile: %s would not read %s in it back"),
          Shown(path).c_str(), "Make", make_reads);
    return std::nullopt;
  }
  // Ninja reads only these (and the escapes below) as part of a name; everything else ends one.
  static const char kPlain[] = "+,/_:.~(){}%@[]!-";
  std::string escaped;
  for (size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       c >= 0x80 || (c != 0 && std::strchr(kPlain, c) != nullptr);
    const char next = i + 1 < path.size() ? path[i + 1] : '\0';
    // What ends a name in Ninja is kept, with the backslash before it, by both tools: control
    // characters but the blanks and line ends, quotes, shell characters, DEL, and in a target
    // (Make reads the order-only prerequisites in a prerequisite) "|".
    const bool kept = i > 0 && path[i - 1] == '\\' &&
                      ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F ||
                       std::strchr("\"&'<>^`", c) != nullptr || (c == '|' && target));
    // A backslash that ends the name would join the next line; before "#" Ninja keeps one
    // backslash too many; before "$" Ninja ends the name, but where nothing follows; before ":"
    // Make takes the colon for the rule's, but for a target's last, which has the rule's after it.
    const bool last = i + 2 == path.size();
    const bool bad_backslash =
        c == '\\' && (next == '\0' || next == '#' || (next == '$' && !last) ||
                      (next == ':' && !(target && last && (i == 0 || path[i - 1] != '\\'))));
    // Ninja reads an escaped colon before the blank that ends a name as a backslash and a colon.
    const bool last_colon = c == ':' && next == '\0' && !target;
    if (!kept && (bad_backslash || last_colon || c == '=' || (target && c == '%') ||
                  (!plain && c != ' ' && c != '#' && c != '$' && c != '\\'))) {
      if (why != nullptr) {
        const bool control = c < 0x20 || c == 0x7F;
        const std::string which = c == '\n'   ? TrEn("a newline")
                                  : c == '\t' ? TrEn("a tab")
                                  : control
                                      ? FormatText(TrEn("the control character %s"), Hex(c).c_str())
                                      : "'" + std::string(1, static_cast<char>(c)) + "'";
        // The blanks and line ends neither reads in a name; other control characters Ninja
        // ends a name at.
        const bool blank = c == '\n' || c == '\t' || c == '\r';
        const char* reader = blank                  ? TrEn("Make and Ninja")
                             : control              ? "Ninja"
                             : c == '=' || c == '%' ? "Make"
                             : c == '\\'            ? TrEn("Make or Ninja")
                                                    : "Ninja";
        *why = FormatText(
            TrEn("the name '%s' cannot be written in a depfile: %s would not read %s in it back"),
            Shown(path).c_str(), reader, which.c_str());
      }
      return std::nullopt;
    }
    if (c == ' ' || c == '#') {
      // The backslashes before it are doubled, so that they stay backslashes.
      for (size_t k = i; k > 0 && path[k - 1] == '\\'; --k) escaped += '\\';
      escaped += '\\';
    } else if (c == '$') {
      escaped += '$';
    } else if (c == ':') {
      escaped += '\\';
    }
    escaped += static_cast<char>(c);
  }
  return escaped;
}

}  // namespace zorvan::cli
