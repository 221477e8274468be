#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace zorvan {

// A settings file of "[Section]" lines and "Key=Value" lines. Every line is kept in its order,
// the ones this program does not know or understand included, so rewriting a key leaves the rest
// of the file as the user (or another version of the program) left it. Names of sections and keys
// match without regard to (ASCII) case; the first section of a name, and the first key of a name
// within it, are the ones that count.
class IniFile {
 public:
  // The longest string ReadString gives, in characters.
  static constexpr size_t kMaxString = 2047;
  // A settings file is a few kilobytes. Of a larger one (another file named by mistake, or one
  // made to cost) only the first megabyte and the first lines are read, and only they are kept
  // when the file is written again.
  static constexpr size_t kMaxFileBytes = size_t{1} << 20;
  static constexpr size_t kMaxLines = 16384;

  IniFile() = default;
  explicit IniFile(std::string_view text);

  // A file that is missing or cannot be read gives an empty one; see kMaxFileBytes.
  static IniFile Load(const std::filesystem::path& file);
  // Writes the whole text, whole or not at all (WholeFile); "Unable to write to <file>" when it
  // cannot, and the file is then as it was.
  Status<> Save(const std::filesystem::path& file) const;
  std::string Text() const;

  // The value as written after "=", without the blanks around it (and without one pair of quotes
  // around it); nothing when the section or key is missing.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback) const;
  // A missing key, or one that does not read as an integer, gives the fallback.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const;
  // True for any non-zero integer.
  bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

  // Replaces the key's value where it stands; a new key goes after the last line of its section,
  // a new section at the end of the file.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

 private:
  enum class Kind : uint8_t { Other, Section, Key };
  struct Line {
    std::string text;  // as it stands in the file
    Kind kind = Kind::Other;
    std::string name;   // the section's or the key's name
    std::string value;  // a key's value as read
  };
  static Line Parse(std::string text);
  // Index of the section's header line, or lines_.size().
  size_t FindSection(std::string_view section) const;
  // Index of the key's line within the section that starts at header, or lines_.size().
  size_t FindKey(size_t header, std::string_view key) const;

  std::vector<Line> lines_;
};

// An integer as the settings file may hold it: decimal, or hexadecimal after "0x", "0X" or "$",
// with an optional sign in front. A number beyond 32 bits is held at the nearest 32-bit limit.
// Nothing when the text is not an integer.
std::optional<int32_t> ParseIniInteger(std::string_view text);

}  // namespace zorvan
