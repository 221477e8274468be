#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/outside_text.h"
#include "support/depfile_model.h"

// Any bytes as a file name on its way into a depfile, a JSON report and a terminal. A name the
// depfile writer takes is read back whole by the rules Make and Ninja read a rule's names with
// (the model in tests/support, which a test holds to both tools over a table of names), and only
// a name that no text reads back is refused; a report line is valid UTF-8 without a raw control
// character; a terminal line has no control character but its line feeds.
namespace {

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
  if (name.empty()) return 0;  // no file has it
  using zorvan::cli::DepfilePath;
  for (const bool target : {false, true}) {
    std::string why;
    const std::optional<std::string> rule = DepfilePath(name, target, &why);
    if (rule) {
      if (zorvan::testing::DepfileReadBack(*rule, target) != std::string(name)) __builtin_trap();
    } else {
      if (why.empty()) __builtin_trap();
      // Only a name with something the tools cannot read is refused.
      if (zorvan::testing::DepfileExpressible(name, target)) __builtin_trap();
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
