#include "support/depfile_model.h"

#include <vector>

namespace zorvan::testing {

namespace {

// What Ninja takes as part of a name without an escape; every other byte ends the name.
bool NinjaPlain(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80 ||
         std::string_view("+,/_:.~(){}%@[]!-=").find(static_cast<char>(c)) !=
             std::string_view::npos;
}

// Make reads "lib(member)" as a member of the archive lib.
bool ArchiveMember(std::string_view name) {
  const size_t open = name.find('(');
  return open != std::string_view::npos && open > 0 && name.size() >= open + 3 &&
         name.back() == ')';
}

// Make expands a bracket expression as a wildcard over the files there are.
bool Wildcard(std::string_view name) {
  const size_t open = name.find('[');
  return open != std::string_view::npos && name.find(']', open + 1) != std::string_view::npos;
}

// Bytes that end a name in Ninja unless a backslash comes before them, which both tools then keep
// with the backslash: control characters but the tab and the line ends, quotes, shell characters,
// DEL; "|" only in a target (in a prerequisite Make takes it for the order-only ones).
bool KeptAfterBackslash(unsigned char c, bool target) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != 0) || c == 0x7F ||
         std::string_view("\"&'<>^`").find(static_cast<char>(c)) != std::string_view::npos ||
         (c == '|' && target);
}

bool Glob(unsigned char c) {
  return c == '*' || c == '?';
}

}  // namespace

bool DepfileMisreadElsewhere(std::string_view name, bool target) {
  return (!name.empty() && name[0] == '~') || Wildcard(name) ||
         name.find_first_of("*?=") != std::string_view::npos || (target && ArchiveMember(name));
}

std::optional<std::string> DepfileReadBack(std::string_view text, bool target) {
  // Make reads a "~" that begins a name as a home folder (the user's, or the named user's).
  if (text.empty() || text[0] == '~') return std::nullopt;
  std::string name;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      size_t k = 0;
      while (i + k < text.size() && text[i + k] == '\\') ++k;
      const auto next = static_cast<unsigned char>(i + k < text.size() ? text[i + k] : '\0');
      const bool last = i + k + 1 == text.size();
      if (next == ' ') {
        // 2N+1 backslashes and a space are N backslashes and a space; 2N end the name.
        if (k % 2 == 0) return std::nullopt;
        name.append(k / 2, '\\');
        name += ' ';
        i += k + 1;
      } else if (next == '#') {
        if (k != 1) return std::nullopt;  // Ninja keeps one backslash fewer than Make
        name += '#';
        i += 2;
      } else if (next == ':') {
        // A target's last colon has the rule's own after it: both read "\\:" as "\:" there. A
        // prerequisite's at its end has a blank after it, and Ninja keeps the backslashes.
        if (k == 2 && last && target) {
          name += '\\';
        } else if (k != 1 || (last && !target)) {
          return std::nullopt;
        }
        name += ':';
        i += k + 1;
      } else if (next == '$' && text.substr(i + k) == "$$") {
        // Both take "\$" and drop the lone "$" after it, when nothing follows.
        name.append(k, '\\');
        name += '$';
        i = text.size();
      } else if (next == 0 || next == '$' || next == '\t' || next == '\r' || next == '\n' ||
                 Glob(next)) {
        // The end joins the next line; Ninja takes "\$" as text and then a lone "$"; the blanks
        // and line ends end it; Make reads a wildcard.
        return std::nullopt;
      } else if (KeptAfterBackslash(next, target)) {
        name.append(k, '\\');
        name += static_cast<char>(next);
        i += k + 1;
      } else {
        name.append(k, '\\');
        i += k;
      }
    } else if (c == '$') {
      // "$$" is a "$"; a lone one begins a variable's value in Make, and ends a name in Ninja.
      if (i + 1 >= text.size() || text[i + 1] != '$') return std::nullopt;
      name += '$';
      i += 2;
    } else if (c == ':') {
      return std::nullopt;  // Make ends the targets there
    } else if (c == '=') {
      return std::nullopt;  // Make reads a variable
    } else if (c == '%' && target) {
      return std::nullopt;  // Make reads a pattern rule
    } else if (!NinjaPlain(c)) {
      return std::nullopt;  // Ninja ends the name there, or Make does (";", "|", a blank)
    } else {
      name += static_cast<char>(c);
      ++i;
    }
  }
  // Make drops the blanks at the end of a line, the escaped one too: the last prerequisite's.
  if (name.back() == ' ' && !target) return std::nullopt;
  if (ArchiveMember(name) || Wildcard(name)) return std::nullopt;
  return name;
}

bool DepfileExpressible(std::string_view name, bool target) {
  if (name.empty() || name[0] == '~' || (name.back() == ' ' && !target) || ArchiveMember(name) ||
      Wildcard(name))
    return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const char previous = i > 0 ? name[i - 1] : '\0';
    const char next = i + 1 < name.size() ? name[i + 1] : '\0';
    bool readable;
    if (KeptAfterBackslash(c, target)) {
      readable = previous == '\\';
    } else if (c == '\\') {
      // Before a target's last colon, one backslash; before a "$", only at the end.
      const bool last_colon = target && next == ':' && i + 2 == name.size() && previous != '\\';
      const bool last_dollar = next == '$' && i + 2 == name.size();
      readable =
          (next != '\0' && next != '#' && next != '$' && next != ':') || last_colon || last_dollar;
    } else if (c == ':') {
      readable = target || next != '\0';  // the colon itself; the backslash before it above
    } else {
      readable =
          c == ' ' || c == '#' || c == '$' || (NinjaPlain(c) && c != '=' && !(target && c == '%'));
    }
    if (!readable) return false;
  }
  return true;
}

std::string MakeSpelling(std::string_view name) {
  while (name.size() > 2 && name[0] == '.' && name[1] == '/') {
    name.remove_prefix(2);
    while (name.size() > 1 && name[0] == '/') name.remove_prefix(1);
  }
  return std::string(name);
}

std::string NinjaSpelling(std::string_view name) {
  const bool absolute = !name.empty() && name[0] == '/';
  std::vector<std::string> parts;
  for (size_t at = 0; at <= name.size();) {
    size_t end = name.find('/', at);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
      continue;
    }
    parts.emplace_back(part);
  }
  std::string spelled = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) spelled += (i ? "/" : "") + parts[i];
  if (spelled == "/") return "";  // Ninja keeps nothing of the root alone
  return spelled.empty() ? "." : spelled;
}

}  // namespace zorvan::testing
