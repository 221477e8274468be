#include "settings/ini_file.h"

#include <fstream>
#include <iterator>
#include <limits>

#include "common/whole_file.h"

namespace zorvan {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool IsQuote(char c) {
  return c == '"' || c == '\'';
}

bool Quoted(std::string_view s) {
  return s.size() >= 2 && IsQuote(s.front()) && s.front() == s.back();
}

// A value keeps its outer blanks, and a value that looks quoted its quotes, only inside a pair of
// quotes, since reading drops both.
std::string EncodeValue(std::string_view value) {
  // A line break would end the line and let the rest pose as keys or sections of its own.
  value = value.substr(0, value.find_first_of("\r\n"));
  if (value.empty()) return {};
  if (IsBlank(value.front()) || IsBlank(value.back()) || Quoted(value))
    return '"' + std::string(value) + '"';
  return std::string(value);
}

// The first max characters of a UTF-8 string; a character is its lead byte with the continuation
// bytes that follow it.
std::string_view FirstCharacters(std::string_view s, size_t max) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (count == max) return s.substr(0, i);
    ++count;
  }
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<int32_t> ParseIniInteger(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  // Past 2^31 the magnitude only saturates, so it cannot overflow however long the digits run.
  constexpr uint64_t kCap = uint64_t{1} << 31;
  uint64_t magnitude = 0;
  for (char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0 || digit >= base) return std::nullopt;
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (magnitude > kCap) magnitude = kCap;
  }
  if (negative) return static_cast<int32_t>(-static_cast<int64_t>(magnitude));
  if (magnitude >= kCap) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(magnitude);
}

IniFile::Line IniFile::Parse(std::string text) {
  Line line;
  const std::string_view body = Trim(text);
  if (!body.empty() && body.front() == '[') {
    const std::string_view inner = body.substr(1);
    line.kind = Kind::Section;
    line.name = Trim(inner.substr(0, inner.find(']')));
  } else if (!body.empty() && body.front() != ';') {
    const size_t eq = body.find('=');
    if (eq != std::string_view::npos && !Trim(body.substr(0, eq)).empty()) {
      line.kind = Kind::Key;
      line.name = Trim(body.substr(0, eq));
      std::string_view value = Trim(body.substr(eq + 1));
      if (Quoted(value)) value = value.substr(1, value.size() - 2);
      line.value = value;
    }
  }
  line.text = std::move(text);
  return line;
}

IniFile::IniFile(std::string_view text) {
  // Byte order marks are dropped, all of them, so that the text written back reads the same.
  while (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  bool in_section = false;
  while (!text.empty() && lines_.size() < kMaxLines) {
    const size_t end = std::min(text.find_first_of("\r\n"), text.size());
    Line line = Parse(std::string(text.substr(0, end)));
    // Keys before the first section belong to no section and are only carried along.
    if (line.kind == Kind::Section) in_section = true;
    if (line.kind == Kind::Key && !in_section) line.kind = Kind::Other;
    lines_.push_back(std::move(line));
    size_t next = end;
    if (next < text.size() && text[next] == '\r') ++next;
    if (next < text.size() && text[next] == '\n') ++next;
    text.remove_prefix(next);
  }
}

IniFile IniFile::Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return IniFile();
  std::string text(kMaxFileBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) return IniFile();
  text.resize(static_cast<size_t>(in.gcount()));
  return IniFile(text);
}

std::string IniFile::Text() const {
  std::string text;
  for (const Line& line : lines_) {
    text += line.text;
    text += '\n';
  }
  return text;
}

Status<> IniFile::Save(const std::filesystem::path& file) const {
  const std::string text = Text();
  if (!WriteWholeFile(file.string(), text.data(), text.size()).ok())
    // untranslated: the system's own words, English as they stand
    return Status<>::Error("Unable to write to " + file.string());
  return Status<>::Ok();
}

size_t IniFile::FindSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == Kind::Section && SameName(lines_[i].name, section)) return i;
  return lines_.size();
}

size_t IniFile::FindKey(size_t header, std::string_view key) const {
  for (size_t i = header + 1; i < lines_.size() && lines_[i].kind != Kind::Section; ++i)
    if (lines_[i].kind == Kind::Key && SameName(lines_[i].name, key)) return i;
  return lines_.size();
}

std::optional<std::string> IniFile::Value(std::string_view section, std::string_view key) const {
  const size_t header = FindSection(section);
  if (header == lines_.size()) return std::nullopt;
  const size_t at = FindKey(header, key);
  if (at == lines_.size()) return std::nullopt;
  return lines_[at].value;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
  const std::optional<std::string> value = Value(section, key);
  if (!value) return std::string(fallback);
  return std::string(FirstCharacters(*value, kMaxString));
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                             int32_t fallback) const {
  const std::optional<std::string> value = Value(section, key);
  if (!value) return fallback;
  return ParseIniInteger(*value).value_or(fallback);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
  return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const std::string encoded = EncodeValue(value);
  size_t header = FindSection(section);
  if (header == lines_.size()) {
    if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back(Parse(""));
    lines_.push_back(Parse('[' + std::string(section) + ']'));
    lines_.push_back(Parse(std::string(key) + '=' + encoded));
    return;
  }
  if (const size_t at = FindKey(header, key); at != lines_.size()) {
    // The key keeps the spelling it has in the file.
    lines_[at] = Parse(lines_[at].name + '=' + encoded);
    return;
  }
  // After the section's last line that is not blank, so the blank lines that part it from the
  // next section stay where they are.
  size_t last = header;
  for (size_t i = header + 1; i < lines_.size() && lines_[i].kind != Kind::Section; ++i)
    if (!Trim(lines_[i].text).empty()) last = i;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(last + 1),
                Parse(std::string(key) + '=' + encoded));
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace zorvan
