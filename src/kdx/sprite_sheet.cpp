/*
 * Lays frames of a library out on a grid of equal cells and builds the JSON that gives each
 * frame's rectangle. MakeSpriteSheet settles the cell size and the columns first, then goes
 * through the places once, copying pixels and adding JSON in the same step so that the two agree.
 * It returns colour numbers, not an encoded picture: the writing function takes finished picture
 * bytes and the JSON text as separate arguments. The functions share no state, and failures come
 * back as error results.
 */
#include "kdx/sprite_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "common/path_parts.h"
#include "common/text.h"
#include "common/translation.h"
#include "common/whole_file.h"

namespace zorvan {

namespace {

// A JSON string is UTF-8: a byte of the text that is none (a picture's name need not be) becomes
// U+FFFD, as the window shows such a name.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The whole character's length, so that a multi-byte one is copied in one piece and its later
    // bytes are not tested by themselves.
    const size_t n = Utf8CharLength(text, i);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out.append(text, i, n);
    }
    i += n;
  }
  return out + "\"";
}

std::string Size(int64_t w, int64_t h) {
  return "{\"w\": " + std::to_string(w) + ", \"h\": " + std::to_string(h) + "}";
}

}  // namespace

std::string SpriteSheetFrameKey(const KdxDirectoryEntry& entry, size_t place) {
  // The name field is read at its full size, so zero bytes at its end are dropped as well as
  // spaces; a name of nothing else leaves just the place, such as _00009.
  std::string name =
      ToUtf8(std::span<const uint8_t>(entry.Name, sizeof entry.Name), CodePage::Windows1251);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  char number[16];
  std::snprintf(number, sizeof number, "_%05zu", place);
  return name + number;
}

std::string SpriteSheetJsonPath(const std::string& picture_path) {
  const size_t dot = ExtensionDot(picture_path);
  return (dot == std::string::npos ? picture_path : picture_path.substr(0, dot)) + ".json";
}

Result<SpriteSheet> MakeSpriteSheet(const KdxLibrary& library, const std::vector<size_t>& places,
                                    const SpriteSheetRequest& request) {
  using Made = Result<SpriteSheet>;
  // Must come before the layout: with no frames the column count would be cut to 0 and then
  // divided by.
  if (places.empty()) return Made::Error(TrEn("no frame to lay out"));
  int64_t cell_w = 0, cell_h = 0;
  for (size_t place : places) {
    cell_w = std::max<int64_t>(cell_w, library.Entries()[place].width);
    cell_h = std::max<int64_t>(cell_h, library.Entries()[place].height);
  }
  const int64_t n = static_cast<int64_t>(places.size());
  const int64_t pad = std::max(0, request.padding);
  struct Layout {
    int64_t columns, width, height;
    bool fits;
  };
  auto layout = [&](int64_t columns) {
    columns = std::min(columns, n);
    // Rounded up so that a part-filled last row counts: 10 frames in 4 columns take (10 + 3) / 4 =
    // 3 rows. Padding lies only between cells, so 4 columns of 32 with padding 2 are 4 * 32 + 3 *
    // 2 = 134 wide.
    const int64_t rows = (n + columns - 1) / columns;
    const int64_t width = columns * cell_w + (columns - 1) * pad;
    const int64_t height = rows * cell_h + (rows - 1) * pad;
    return Layout{columns, width, height,
                  width > 0 && height > 0 && width <= 65535 && height <= 65535 &&
                      uint64_t(width) * uint64_t(height) <= kSpriteSheetMaxPixels};
  };
  const int64_t square = static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(n))));
  Layout chosen = layout(request.columns > 0 ? request.columns : square);
  // Frames far wider than high (or higher than wide) may not fit a square's layout but fit another:
  // the one nearest the square that fits. Columns the user gave are kept.
  if (!chosen.fits && request.columns <= 0) {
    // For 100 unpadded frames of 10000 x 10 the square's 10 columns are too wide; 1 to 6 fit, and
    // 6 is kept as nearest to 10. Of two equally near counts the smaller stays, being met first.
    for (int64_t c = 1; c <= n; ++c) {
      const Layout other = layout(c);
      if (!other.fits) continue;
      if (!chosen.fits || std::abs(c - square) < std::abs(chosen.columns - square)) chosen = other;
    }
    if (!chosen.fits) chosen = layout(square);
  }
  const int64_t columns = chosen.columns, width = chosen.width, height = chosen.height;
  if (!chosen.fits) {
    return Made::Error(FormatText(
        TrEn("the sheet would be %llu x %llu pixels, more than a sheet may have"),
        static_cast<unsigned long long>(width), static_cast<unsigned long long>(height)));
  }
  SpriteSheet sheet;
  sheet.width = static_cast<int32_t>(width);
  sheet.height = static_cast<int32_t>(height);
  // Filled beforehand because the loop below writes only the frames' own rectangles.
  sheet.pixels.assign(static_cast<size_t>(width * height), SpriteSheet::kNothing);

  std::string frames;
  for (int64_t i = 0; i < n; ++i) {
    const size_t place = places[static_cast<size_t>(i)];
    Result<KdxFrame> frame = library.Frame(place);
    if (!frame.ok()) return Made::Error("frame " + std::to_string(place) + ": " + frame.error);
    // With 4 columns, cells of 32 x 24 and padding 2, frame 6 is in column 2 of row 1: x = 2 * 34
    // = 68, y = 1 * 26 = 26.
    const int64_t x = i % columns * (cell_w + pad), y = i / columns * (cell_h + pad);
    const KdxFrame& f = *frame.value;
    for (int64_t row = 0; row < f.Height; ++row) {
      // Copied row by row because the frame's rows are f.Width apart and the sheet's are width
      // apart.
      std::copy_n(f.Pixels.data() + row * f.Width, f.Width,
                  sheet.pixels.data() + (y + row) * width + x);
    }
    const std::string w = std::to_string(f.Width), h = std::to_string(f.Height);
    // The comma goes before each entry but the first, so none trails the last, which JSON forbids.
    frames += std::string(i ? ",\n" : "\n") + "    " +
              JsonString(SpriteSheetFrameKey(library.Entries()[place].entry, place)) +
              ": {\"frame\": {\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) +
              ", \"w\": " + w + ", \"h\": " + h +
              "}, \"rotated\": false, \"trimmed\": false, \"spriteSourceSize\": {\"x\": 0, "
              "\"y\": 0, \"w\": " +
              w + ", \"h\": " + h + "}, \"sourceSize\": " + Size(f.Width, f.Height) +
              ", \"duration\": " + std::to_string(request.duration) + "}";
  }
  sheet.json = "{\n  \"frames\": {" + frames + "\n  },\n  \"meta\": {\n    \"app\": \"zorvan\",\n" +
               "    \"version\": " + JsonString(request.app_version) + ",\n" +
               "    \"image\": " + JsonString(request.image) + ",\n" + "    \"format\": \"I8\",\n" +
               "    \"size\": " + Size(width, height) + ",\n" + "    \"scale\": \"1\"\n  }\n}\n";
  return Made::Ok(std::move(sheet));
}

Status<> WriteSpriteSheetFiles(const std::string& picture_path,
                               const std::vector<uint8_t>& picture_bytes,
                               const std::string& json_path, const std::string& json) {
  Result<std::unique_ptr<WholeFile>> picture = WholeFile::Create(picture_path);
  if (!picture.ok()) return Status<>::Error(picture_path + ": " + picture.error);
  Result<std::unique_ptr<WholeFile>> text = WholeFile::Create(json_path);
  if (!text.ok()) return Status<>::Error(json_path + ": " + text.error);
  if (Status<> s = (*picture.value)->Append(picture_bytes.data(), picture_bytes.size()); !s.ok())
    return Status<>::Error(picture_path + ": " + s.error);
  if (Status<> s = (*text.value)->Append(json.data(), json.size()); !s.ok())
    return Status<>::Error(json_path + ": " + s.error);
  // Reached only when both files have been created and filled; each return above leaves with
  // neither committed.
  if (Status<> s = (*text.value)->Commit(); !s.ok())
    return Status<>::Error(json_path + ": " + s.error);
  if (Status<> s = (*picture.value)->Commit(); !s.ok())
    return Status<>::Error(picture_path + ": " + s.error);
  return Status<>::Ok();
}

}  // namespace zorvan
