/*
 * Finds out what kind of source a file is, by its extension first and by its first bytes only when
 * the extension settles nothing. A path goes through Claim, which may read the head of the file,
 * into SniffSourceKind, which walks the table's rows in order. The two public lookups differ in
 * when they let the file be read and in what they answer when no row matches.
 */
#include "conversion/source_kind.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/path_parts.h"

namespace zorvan {

namespace {

// Of two rows that both match, the earlier wins. The row with no extensions can be reached by its
// magic number alone.
constexpr SourceSniffer kSniffers[] = {
    {SourceKind::Flic, ".FLC .FLI", 4, "\x11\xAF"},
    {SourceKind::Flic, "", 4, "\x12\xAF"},
    {SourceKind::Img, ".IMG"},
    {SourceKind::PictureSequence, ".BMP .PNG .JPG .JPEG .TGA .TIF .TIFF"},
    {SourceKind::Animation, ".GIF .WEBP"},
    {SourceKind::Aseprite, ".ASEPRITE .ASE", 4, "\xE0\xA5"},
    {SourceKind::Icon, ".ICO"},
    {SourceKind::Metafile, ".WMF"},
    {SourceKind::Kdx, ".KDX"},
};

// The most bytes any row's magic number reaches into a file.
constexpr std::size_t kHeadBytes = 64;

// Compares whole entries, so ".JP" does not match ".JPG". Looking for ".FLI" in ".FLC .FLI", the
// first pass drops five characters and the second compares the rest. An empty list matches
// nothing.
bool ListsExtension(std::string_view extensions, std::string_view ext) {
  while (!extensions.empty()) {
    const std::size_t space = extensions.find(' ');
    if (extensions.substr(0, space) == ext) return true;
    if (space == std::string_view::npos) break;
    extensions.remove_prefix(space + 1);
  }
  return false;
}

bool HoldsMagic(const SourceSniffer& row, std::span<const uint8_t> head) {
  // The length is checked first because std::equal is not told where head ends: two bytes at
  // offset 4 need a head of at least 6.
  if (row.magic.empty() || head.size() < row.magic_offset + row.magic.size()) return false;
  return std::equal(row.magic.begin(), row.magic.end(), head.begin() + row.magic_offset,
                    [](char m, uint8_t b) { return static_cast<uint8_t>(m) == b; });
}

std::string UpperExtension(std::string_view path) {
  const std::size_t dot = ExtensionDot(path);
  std::string ext = dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
  UpperAsciiLetters(ext);
  return ext;
}

}  // namespace

std::span<const SourceSniffer> SourceSniffers() {
  return kSniffers;
}

std::optional<SourceKind> SniffSourceKind(std::string_view path, std::span<const uint8_t> head,
                                          std::span<const SourceSniffer> table) {
  const std::string ext = UpperExtension(path);
  if (!ext.empty()) {
    // The extensions of all rows are tried before any magic number, so a name listed in a late row
    // beats a magic number in an early one.
    for (const SourceSniffer& row : table)
      if (ListsExtension(row.extensions, ext)) return row.kind;
  }
  for (const SourceSniffer& row : table)
    if (HoldsMagic(row, head)) return row.kind;
  return std::nullopt;
}

namespace {

bool NamedByExtension(const std::string& path, std::span<const SourceSniffer> table) {
  const std::string ext = UpperExtension(path);
  return !ext.empty() && std::any_of(table.begin(), table.end(), [&](const SourceSniffer& row) {
    return ListsExtension(row.extensions, ext);
  });
}

// The claim on path, with its first bytes read (from a regular file only: looking into a FIFO
// would wait for ever) when read_head is set.
std::optional<SourceKind> Claim(const std::string& path, bool read_head) {
  std::array<uint8_t, kHeadBytes> head{};
  std::size_t got = 0;
  std::error_code ec;
  if (read_head && std::filesystem::is_regular_file(path, ec)) {
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    // A file shorter than the buffer makes the read fail, yet gcount still tells how many bytes
    // arrived; it is 0 when the file did not open.
    got = static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0));
  }
  return SniffSourceKind(path, std::span<const uint8_t>(head.data(), got));
}

}  // namespace

SourceKind SourceKindOf(const std::string& path) {
  const std::span<const SourceSniffer> table = SourceSniffers();
  // A FLIC's magic number makes it no more a FLIC than it is already.
  const bool other_magic = std::any_of(table.begin(), table.end(), [](const SourceSniffer& row) {
    return !row.magic.empty() && row.kind != SourceKind::Flic;
  });
  return Claim(path, other_magic && !NamedByExtension(path, table)).value_or(SourceKind::Flic);
}

std::optional<SourceKind> ClaimedSourceKind(const std::string& path) {
  // Unlike SourceKindOf, this must tell a FLIC that says so from a file nothing claims, so the
  // FLIC rows' magic numbers count here too.
  return Claim(path, !NamedByExtension(path, SourceSniffers()));
}

}  // namespace zorvan
