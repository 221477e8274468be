#include "cli/kdx_commands.h"

#include "cli/outside_text.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "cli/picture_access.h"
#include "cli/source_tree.h"
#include "common/translation.h"
#include "common/whole_file.h"
#include "gif/gif_writer.h"
#include "kdx/kdx_library.h"
#include "kdx/kdx_saver.h"
#include "kdx/palette_file.h"
#include "kdx/sprite_sheet.h"

namespace zorvan::cli {

namespace {

// The name is a fixed field that need not end in a zero byte, so its full size is taken. Bytes
// outside printable ASCII become '?', zero padding too, which keeps control codes off the terminal
// and the length constant: "AB" and a zero byte give "AB?".
std::string EntryName(const KdxDirectoryEntry& e) {
  std::string name(reinterpret_cast<const char*>(e.Name), sizeof e.Name);
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  return name;
}

// The library at path, opened tolerantly so that every command sees the same entries; nullopt,
// with the reason said on err, when it cannot be.
std::optional<KdxLibrary> OpenLibrary(const std::string& path, std::FILE* err) {
  Result<KdxLibrary> library = KdxLibrary::Open(path, KdxOpening::Tolerant);
  if (!library.ok()) {
    std::fprintf(err, "%s: %s\n", Shown(path).c_str(), library.error.c_str());
    return std::nullopt;
  }
  return std::move(*library.value);
}

// "frame N of M" on a terminal, redrawn in place; nothing when err goes to a file or a pipe.
class ProgressLine {
 public:
  ProgressLine(std::FILE* err, size_t total)
      : err_(isatty(fileno(err)) ? err : nullptr), total_(total) {}
  ~ProgressLine() {
    if (err_ && drawn_) std::fputs("\r\033[K", err_);
  }
  void Show(size_t done) {
    if (!err_) return;
    std::fprintf(err_, "\r%s", FormatText(TrEn("frame %zu of %zu"), done, total_).c_str());
    std::fflush(err_);
    drawn_ = true;
  }

 private:
  std::FILE* err_;
  size_t total_;
  bool drawn_ = false;
};

// Whether the files paths are written over as replace allows: the first that is there (a dangling
// link too) is named in the question or the refusal, which tells how many more there are; every
// one is replaced, or none. A folder in a file's place is no file to replace: writing names it.
bool MayWriteOver(const std::vector<std::string>& paths, ReplacePolicy replace, std::FILE* err,
                  std::FILE* in) {
  std::vector<const std::string*> there;
  for (const std::string& path : paths) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
      there.push_back(&path);
  }
  if (there.empty()) return true;
  std::string text = ReplaceQuestionText(*there[0]);
  if (there.size() > 1)
    text += "\r\n" + FormatText(TrEnN("%zu more file that would be written is there too",
                                      "%zu more files that would be written are there too",
                                      there.size() - 1),
                                there.size() - 1);
  std::string declined;
  return ReplaceAllowed(replace, text, ReplaceQuestionCaption(), *there[0],
                        TrEn("the file exists; not replaced (use --yes to replace it)"), err, in,
                        err, nullptr, declined);
}

// Places as ranges, "2, 5-9", as the library names those it cannot read.
std::string PlaceRanges(const std::vector<size_t>& places) {
  std::string text;
  for (size_t i = 0; i < places.size();) {
    size_t j = i;
    while (j + 1 < places.size() && places[j + 1] == places[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += std::to_string(places[i]);
    if (j > i) text += "-" + std::to_string(places[j]);
    i = j + 1;
  }
  return text;
}

int WriteSheet(const KdxLibrary& library, const std::vector<size_t>& places,
               const ExtractRequest& request, std::FILE* out, std::FILE* err) {
  const std::string shown_library = Shown(request.library);  // for the terminal
  const char* library_path = shown_library.c_str();
  const Result<const pictures::PictureModule*> module = Pictures();
  if (!module.ok()) {
    std::fprintf(err, "%s: %s\n", library_path, module.error.c_str());
    return 1;
  }
  SpriteSheetRequest layout;
  layout.columns = request.columns;
  layout.padding = request.padding;
  layout.image = std::filesystem::path(request.target).filename().string();
  layout.duration = (1000 + request.fps / 2) / request.fps;
  layout.app_version = request.version;
  const Result<SpriteSheet> sheet = MakeSpriteSheet(library, places, layout);
  if (!sheet.ok()) {
    std::fprintf(err, TrEn("%s: %s; no sheet written\n"), library_path, sheet.error.c_str());
    return 1;
  }
  const Result<std::vector<uint8_t>> png = (*module.value)->encode_sheet_png(*sheet.value);
  if (!png.ok()) {
    std::fprintf(err, TrEn("%s: %s; no sheet written\n"), Shown(request.target).c_str(),
                 png.error.c_str());
    return 1;
  }
  const std::string json_path = SpriteSheetJsonPath(request.target);
  const Status<> written =
      WriteSpriteSheetFiles(request.target, *png.value, json_path, sheet.value->json);
  if (!written.ok()) {
    std::fprintf(err, TrEn("cannot write: %s; no sheet written\n"), written.error.c_str());
    return 1;
  }
  std::fprintf(out, TrEn("%zu frame(s) written to %s (%d x %d) and %s\n"), places.size(),
               Shown(request.target).c_str(), sheet.value->width, sheet.value->height,
               Shown(json_path).c_str());
  return 0;
}

}  // namespace

int RunInfo(const std::string& path, std::FILE* out, std::FILE* err) {
  const std::optional<KdxLibrary> library = OpenLibrary(path, err);
  if (!library) return 1;

  std::fprintf(out, TrEn("library:  %s\nsize:     %llu bytes\nframes:   %u\n"), Shown(path).c_str(),
               static_cast<unsigned long long>(library->FileSize()),
               unsigned{library->AnnouncedCount()});
  // The columns are as wide on a terminal in either language: padded by characters, not bytes.
  auto pad = [](const std::string& text, size_t width, bool left) {
    const size_t chars = static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
    const std::string fill(chars < width ? width - chars : 0, ' ');
    return left ? text + fill : fill + text;
  };
  std::fprintf(out, "%s  %s  %s  %s  %s\n", pad(TrEn("index"), 7, false).c_str(),
               pad(TrEn("name"), 8, true).c_str(), pad(TrEn("code length"), 11, false).c_str(),
               pad(TrEn("offset"), 10, false).c_str(), TrEn("record"));
  const std::vector<KdxLibraryEntry>& entries = library->Entries();
  for (size_t place = 0; place < entries.size(); ++place) {
    const KdxLibraryEntry& e = entries[place];
    std::string note = e.shares_with < 0
                           ? std::string(TrEn("own"))
                           : FormatText(TrEn("shared with entry %d"), int{e.shares_with});
    // Entries are known by their place; a damaged directory may store another index.
    if (e.entry.FrameIndex != place)
      note += FormatText(TrEn(" (stores index %u)"), unsigned{e.entry.FrameIndex});
    if (!e.Readable()) note += FormatText(TrEn(" (unreadable: %s)"), e.error.c_str());
    std::fprintf(out, "%7zu  %s  %11u  %10u  %s\n", place, pad(EntryName(e.entry), 8, true).c_str(),
                 unsigned{e.entry.CodeLength}, e.entry.DataOffset, note.c_str());
  }
  std::fprintf(
      out, TrEn("total:    %zu entries, %zu frame records, %llu code bytes, frame size %u x %u\n"),
      entries.size(), library->RecordCount(), static_cast<unsigned long long>(library->CodeBytes()),
      unsigned{library->FrameWidth()}, unsigned{library->FrameHeight()});
  if (!library->Damage().empty()) {
    std::fprintf(err, TrEn("%s: %s (frames that cannot be read: %s)\n"), Shown(path).c_str(),
                 library->Damage().c_str(), library->MissingPlaces().c_str());
    return 1;
  }
  return 0;
}

int RunExtract(const ExtractRequest& request, std::FILE* out, std::FILE* err, std::FILE* in) {
  const std::string shown_library = Shown(request.library);  // for the terminal
  const char* library_path = shown_library.c_str();
  const std::optional<KdxLibrary> library = OpenLibrary(request.library, err);
  if (!library) return 1;
  const std::vector<size_t> readable = library->ReadablePlaces();
  if (!library->Damage().empty()) {
    if (!request.skip_unreadable) {
      std::fprintf(
          err,
          TrEn("%s: %s; nothing written (--skip-unreadable writes the %zu frame(s) that can "
               "be read)\n"),
          library_path, library->Damage().c_str(), readable.size());
      return 1;
    }
    std::fprintf(err, TrEn("%s: %s; frames left out: %s\n"), library_path,
                 library->Damage().c_str(), library->MissingPlaces().c_str());
    // Skipping every frame extracts nothing: that is no success, in a folder as in a GIF.
    if (readable.empty()) {
      std::fprintf(err, TrEn("%s: no frame can be read; nothing written\n"), library_path);
      return 1;
    }
  }

  // A PNG holds no picture of no pixels: such an entry is known from the directory, so the
  // folder is refused, or the entry left out as an unreadable one is, before anything is written.
  std::vector<size_t> places = readable;
  if (!request.sheet && !request.gif) {
    std::vector<size_t> empty;
    places.clear();
    for (const size_t place : readable) {
      const KdxLibraryEntry& e = library->Entries()[place];
      (e.width == 0 || e.height == 0 ? empty : places).push_back(place);
    }
    if (!empty.empty() && !request.skip_unreadable) {
      std::fprintf(err,
                   TrEn("%s: frames of no pixels, which a PNG cannot hold: %s; nothing written "
                        "(--skip-unreadable writes the %zu frame(s) that can be)\n"),
                   library_path, PlaceRanges(empty).c_str(), places.size());
      return 1;
    }
    if (!empty.empty()) {
      std::fprintf(err, TrEn("%s: frames of no pixels left out: %s\n"), library_path,
                   PlaceRanges(empty).c_str());
      if (places.empty()) {
        std::fprintf(err, TrEn("%s: no frame can be written; nothing written\n"), library_path);
        return 1;
      }
    }
  }

  // The library is read whole before anything is written, but a GIF or a sheet written under its
  // name would leave the frames only in the picture: never over the file it is made from.
  std::vector<std::string> outputs;
  if (request.sheet) outputs = {request.target, SpriteSheetJsonPath(request.target)};
  if (request.gif) outputs = {request.target};
  for (const std::string& output : outputs) {
    if (SameFileKey(output) != SameFileKey(request.library)) continue;
    std::fprintf(err,
                 TrEn("zorvan-cli: %s would be written over the library %s; nothing written\n"),
                 Shown(output).c_str(), library_path);
    return 2;
  }

  // Frames retouched after an earlier extract are not lost to the next one without --yes.
  const std::string stem = std::filesystem::path(request.library).stem().string();
  if (!request.sheet && !request.gif) {
    for (const size_t place : places)
      outputs.push_back(
          (std::filesystem::path(request.target) / KdxFrameFileName(stem, place)).string());
  }
  if (!MayWriteOver(outputs, request.replace, err, in)) return 1;

  if (request.sheet) return WriteSheet(*library, places, request, out, err);

  if (request.gif) {
    ProgressLine progress(err, places.size());
    const Status<> made =
        WriteLibraryGif(*library, places, request.target, request.fps, [&](size_t done, size_t) {
          progress.Show(done);
          return true;
        });
    if (!made.ok()) {
      std::fprintf(err, TrEn("%s: %s; no GIF written\n"), library_path, made.error.c_str());
      return 1;
    }
    std::fprintf(out, TrEn("%zu frame(s) written to %s at %d frames a second\n"), places.size(),
                 Shown(request.target).c_str(), request.fps);
    return 0;
  }

  const Result<const pictures::PictureModule*> module = Pictures();
  if (!module.ok()) {
    std::fprintf(err, "%s: %s\n", library_path, module.error.c_str());
    return 1;
  }
  const std::string& folder = request.target;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder)) {
    // Without an error of its own the folder is something else by now: not a folder.
    const std::string why = ec ? ec.message() : std::strerror(ENOTDIR);
    std::fprintf(err, TrEn("%s: cannot create the folder (%s)\n"), Shown(folder).c_str(),
                 why.c_str());
    return 1;
  }
  size_t written = 0;
  int failures = 0;
  ProgressLine progress(err, places.size());
  // Entries sharing one record have it decoded once; each still gets its own file.
  library->ForEachFrame(places, [&](size_t place, const Result<KdxFrame>& frame) {
    if (!frame.ok()) {
      std::fprintf(err, "%s: frame %zu: %s\n", library_path, place, frame.error.c_str());
      ++failures;
      return true;
    }
    const std::string path =
        (std::filesystem::path(folder) / KdxFrameFileName(stem, place)).string();
    const Status<> saved = (*module.value)->write_frame_png(*frame.value, path);
    if (!saved.ok()) {
      std::fprintf(err, TrEn("%s: cannot write: %s\n"), Shown(path).c_str(), saved.error.c_str());
      ++failures;
    } else {
      ++written;
    }
    progress.Show(written + static_cast<size_t>(failures));
    return true;
  });
  std::fprintf(out, TrEn("%zu frame(s) written to %s\n"), written, Shown(folder).c_str());
  return failures ? 1 : 0;
}

int RunPalette(const std::string& path, bool grid, ReplacePolicy replace, std::FILE* out,
               std::FILE* err, std::FILE* in) {
  const std::optional<PaletteFormat> format = PaletteFormatOfName(path);
  if (!format) {
    std::fprintf(
        err,
        TrEn("zorvan-cli: %s: the extension names no palette format (.gpl, .pal, .act, .hex, "
             ".png)\n"),
        Shown(path).c_str());
    return 2;
  }
  if (grid && *format != PaletteFormat::Png) {
    std::fprintf(err, TrEn("zorvan-cli: --grid applies to a PNG swatch (.png)\n"));
    return 2;
  }
  if (!MayWriteOver({path}, replace, err, in)) return 1;
  Status<> written = Status<>::Ok();
  if (*format == PaletteFormat::Png) {
    const Result<const pictures::PictureModule*> module = Pictures();
    if (!module.ok()) {
      std::fprintf(err, "%s: %s\n", Shown(path).c_str(), module.error.c_str());
      return 1;
    }
    written = (*module.value)->write_frame_png(PaletteSwatch(grid), path);
  } else {
    const std::vector<uint8_t> bytes = PaletteFileBytes(*format);
    written = WriteWholeFile(path, bytes.data(), bytes.size());
  }
  if (!written.ok()) {
    std::fprintf(err, TrEn("%s: cannot write: %s\n"), Shown(path).c_str(), written.error.c_str());
    return 1;
  }
  std::fprintf(out, TrEn("64 colours written to %s\n"), Shown(path).c_str());
  return 0;
}

}  // namespace zorvan::cli
