#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/outside_text.h"

// Any bytes as a file name on its way into a depfile, a JSON report and a terminal. A name the
// depfile writer takes is read back whole by the rules Make and Ninja read a rule's names with
// (the tests run both tools on the hostile names); a report line is valid UTF-8 without a raw
// control character; a terminal line has no control character but its line feeds.
namespace {

bool NinjaPlain(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80 ||
         std::string_view("+,/_:.~(){}%@[]!-").find(static_cast<char>(c)) != std::string_view::npos;
}

// One name of a rule as both tools read it: 2N+1 backslashes and a space are N backslashes and a
// space, "\#" a "#", backslashes and "\:" those backslashes and a ":", "$$" a "$"; an unescaped
// space, a lone "$" or a character Ninja does not take in a name end it (nothing here).
std::optional<std::string> ReadBack(std::string_view rule) {
  std::string name;
  for (size_t i = 0; i < rule.size();) {
    const auto c = static_cast<unsigned char>(rule[i]);
    if (c == '\\') {
      size_t k = 0;
      while (i + k < rule.size() && rule[i + k] == '\\') ++k;
      const char next = i + k < rule.size() ? rule[i + k] : '\0';
      if (next == ' ') {
        if (k % 2 == 0) return std::nullopt;
        name.append(k / 2, '\\');
        name += ' ';
        i += k + 1;
      } else if (next == '#') {
        if (k != 1) return std::nullopt;
        name += '#';
        i += 2;
      } else if (next == ':') {
        // Ninja keeps the backslash at a name's end; Make reads a backslash before it.
        if (k != 1 || i + k + 1 == rule.size()) return std::nullopt;
        name += ':';
        i += k + 1;
      } else if (next == '\0') {
        return std::nullopt;  // joins the next line
      } else {
        name.append(k, '\\');
        i += k;
      }
    } else if (c == '$') {
      if (i + 1 >= rule.size() || rule[i + 1] != '$') return std::nullopt;
      name += '$';
      i += 2;
    } else if (c == ':') {
      return std::nullopt;  // Make ends the targets there
    } else if (!NinjaPlain(c) || c == '=') {
      return std::nullopt;
    } else {
      name += static_cast<char>(c);
      ++i;
    }
  }
  return name;
}

// The text of a JSON string as this program writes them (\", \\ and \uXXXX escapes below
// U+0800), in UTF-8; nothing for anything else.
std::optional<std::string> JsonText(std::string_view json) {
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') return std::nullopt;
  std::string text;
  for (size_t i = 1; i + 1 < json.size(); ++i) {
    if (json[i] != '\\') {
      text += json[i];
      continue;
    }
    if (++i + 1 >= json.size()) return std::nullopt;
    if (json[i] == '"' || json[i] == '\\') {
      text += json[i];
    } else if (json[i] == 'u' && i + 4 < json.size()) {
      const unsigned code = std::stoul(std::string(json.substr(i + 1, 4)), nullptr, 16);
      if (code < 0x80) {
        text += static_cast<char>(code);
      } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | code >> 6);
        text += static_cast<char>(0x80 | (code & 0x3F));
      } else {
        text += static_cast<char>(0xE0 | code >> 12);
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
      }
      i += 4;
    } else {
      return std::nullopt;
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  using zorvan::cli::DepfilePath;
  for (const bool target : {false, true}) {
    std::string why;
    const std::optional<std::string> rule = DepfilePath(name, target, &why);
    if (rule) {
      if (ReadBack(*rule) != std::string(name)) __builtin_trap();
      if (target && name.find('%') != std::string_view::npos) __builtin_trap();
    } else {
      if (why.empty()) __builtin_trap();
      // Only a name with something the tools cannot read is refused.
      bool plain = true;
      for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        plain = plain &&
                ((NinjaPlain(c) && c != '=' && c != ':' && !(target && c == '%')) || c == ' ' ||
                 c == '$' || (c == '#' && (i == 0 || name[i - 1] != '\\')) ||
                 (c == ':' && i + 1 < name.size()) ||
                 (c == '\\' && i + 1 < name.size() && name[i + 1] != '#' && name[i + 1] != ':'));
      }
      if (plain) __builtin_trap();
    }
  }

  const std::string json = zorvan::cli::JsonString(name);
  if (!zorvan::cli::IsUtf8(json)) __builtin_trap();
  for (const char c : json)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) __builtin_trap();
  // Valid UTF-8 comes back whole from the JSON string.
  if (zorvan::cli::IsUtf8(name) && JsonText(json) != std::string(name)) __builtin_trap();
  if (zorvan::cli::HexBytes(name).size() != name.size() * 2) __builtin_trap();

  const std::string shown = zorvan::cli::Shown(name);
  for (size_t i = 0; i < shown.size(); ++i) {
    const auto c = static_cast<unsigned char>(shown[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7F) __builtin_trap();
    if (c == 0xC2 && i + 1 < shown.size() && static_cast<unsigned char>(shown[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(shown[i + 1]) <= 0x9F)
      __builtin_trap();
  }
  return 0;
}
