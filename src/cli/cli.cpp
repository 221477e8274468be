#include "cli/cli.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "cli/completion.h"
#include "cli/console_host.h"
#include "cli/kdx_commands.h"
#include "cli/outside_text.h"
#include "cli/picture_access.h"
#include "cli/source_tree.h"
#include "cli/source_watcher.h"
#include "common/memory_limit.h"
#include "common/path_parts.h"
#include "common/regular_file.h"
#include "common/text.h"
#include "common/translation.h"
#include "common/version.h"
#include "common/whole_file.h"
#include "common/zorvan_error.h"
#include "conversion/convert_aseprite.h"
#include "conversion/convert_file.h"
#include "conversion/convert_img.h"
#include "gif/gif_writer.h"
#include "settings/conversion_settings.h"
#include "settings/settings_file.h"

namespace zorvan::cli {

namespace {

const char kUsage[] = ZORVAN_TEXT_EN(
    "usage: zorvan-cli <command> [options] ...\n"
    "\n"
    "commands:\n"
    "  convert [options] FILE...   convert FLIC, IMG, GIF, WebP and Aseprite animations and\n"
    "                              numbered pictures into KDX libraries\n"
    "  info LIB.KDX                show a library's header and directory\n"
    "  extract LIB.KDX DIR         write each frame of a library as a PNG file into DIR\n"
    "  extract LIB.KDX OUT.gif     write a library as one looping animated GIF\n"
    "  palette FILE                write the 64 KDX colours as a palette file for drawing\n"
    "                              programs (.gpl, .pal, .act, .hex, .png)\n"
    "\n"
    "options:\n"
    "  --language ru|en|auto       the language of every text the tool prints (auto: the\n"
    "                              locale's, English where it is not Russian)\n"
    "  --version                   print the version\n"
    "  --completion bash           print the bash completion script of this tool\n"
    "\n"
    "'zorvan-cli <command> --help' tells more about a command.\n");

const char kInfoUsage[] = ZORVAN_TEXT_EN(
    "usage: zorvan-cli info LIB.KDX\n"
    "Prints the header, every directory entry (index, name, code length, offset, whether its\n"
    "record is shared with an earlier entry) and the totals.\n");

const char kExtractUsage[] = ZORVAN_TEXT_EN(
    "usage: zorvan-cli extract LIB.KDX DIR [--skip-unreadable] [--yes]\n"
    "       zorvan-cli extract [--fps N] LIB.KDX OUT.gif [--skip-unreadable] [--yes]\n"
    "       zorvan-cli extract --sheet [--columns N] [--padding P] [--fps N] LIB.KDX SHEET.png\n"
    "Writes the frame of directory entry i as DIR/<name>_<iiiii>.png in the 64-colour KDX\n"
    "palette, one file for every entry (the library viewer saves frames under the same names).\n"
    "When the second argument ends in .gif, writes one looping animated GIF instead: a frame\n"
    "for every directory entry in directory order (an entry that shares its record is written\n"
    "again), every pixel exactly its KDX colour, N frames a second (1..50, default 10). The GIF\n"
    "appears whole or not at all.\n"
    "With --sheet, writes one sprite sheet: an indexed PNG holding every directory entry in a\n"
    "grid (cells of the largest frame's size, left to right, top to bottom; the 64 KDX colours\n"
    "as its palette, nothing dithered or blended, and transparent where no frame is), and\n"
    "SHEET.json beside it in the JSON hash form that TexturePacker and Aseprite write and\n"
    "Phaser, PixiJS and Godot's importers read: frames keyed NAME_<iiiii> with frame {x, y, w,\n"
    "h}, sourceSize and duration (1000 / N milliseconds); meta with image, size, format, app\n"
    "and version. Both appear whole or not at all. Cut again with convert --sheet-cell W H\n"
    "--sheet-spacing P, the sheet gives back the library's frames.\n"
    "A damaged library (a cut directory, an entry whose record cannot be read) is refused and\n"
    "nothing is written; with --skip-unreadable the frames that can be read are written, after\n"
    "naming those that cannot. A folder of PNGs meets frames of no pixels, which a PNG cannot\n"
    "hold, the same way.\n"
    "A file it would write that is there (a frame's PNG, the GIF, the sheet or its JSON) is\n"
    "replaced only with --yes, and then every one of them: otherwise nothing is written.\n"
    "\n"
    "  --sheet                 write one sprite sheet SHEET.png and SHEET.json\n"
    "  --columns N             cells a row of the sheet (default: as near a square as the\n"
    "                          frames allow)\n"
    "  --padding P             pixels between the sheet's cells (default 0)\n"
    "  --fps N                 frames a second of the GIF, or of the sheet's durations\n"
    "  --skip-unreadable       write the frames of a damaged library that can be read\n"
    "  --yes                   replace existing files without asking (otherwise the\n"
    "                          question is asked on a terminal, else declined)\n");

const char kPaletteUsage[] = ZORVAN_TEXT_EN(
    "usage: zorvan-cli palette FILE [--grid] [--yes]\n"
    "Writes the 64 KDX colours, in colour-number order, in the format FILE's extension names:\n"
    ".gpl (GIMP palette, read by GIMP, Krita, Inkscape and Aseprite), .pal (JASC-PAL, Paint\n"
    "Shop Pro and Aseprite), .act (Adobe Color Table, Photoshop), .hex (one rrggbb a line, as\n"
    "Lospec's palettes are) or .png (an indexed swatch of 64 x 1 pixels). Art drawn only in\n"
    "these colours converts unchanged. The file appears whole or not at all; one that is\n"
    "there is replaced only with --yes.\n"
    "\n"
    "  --grid                  the PNG swatch as 8 x 8 pixels, eight colours a row\n"
    "  --yes                   replace an existing file without asking (otherwise the\n"
    "                          question is asked on a terminal, else declined)\n");

// The options a conversion reads, named after their fields (FrameSizeMode -> frame-size-mode)
// unless the table names them.
std::string OptionName(const SettingField& f) {
  // A name from the table wins. Otherwise each capital becomes a dash and its small letter, except
  // that the first gets no dash: FrameSizeMode gives frame-size-mode, and a run of capitals such
  // as KDX would give k-d-x.
  if (f.option) return f.option;
  const char* field = f.name;
  std::string name;
  for (const char* p = field; *p; ++p) {
    if (*p >= 'A' && *p <= 'Z') {
      if (p != field) name += '-';
      name += static_cast<char>(*p - 'A' + 'a');
    } else {
      name += *p;
    }
  }
  return name;
}

bool IsConversionOption(const SettingField& f) {
  // StayOnTop has no part in a conversion, so neither the help nor the parser offers it. Wrapping
  // the name in std::string compares the characters; two bare pointers would compare addresses.
  return std::string(f.name) != "StayOnTop";
}

// The window program's settings file, found as the window program finds it: once installed,
// "zorvan" lives in the same folder as this tool.
std::filesystem::path WindowProgramSettingsFile() {
  // The link names the running program itself, whatever folder it was started from. If it cannot
  // be read, the current folder stands in.
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path folder = ec ? std::filesystem::path(".") : self.parent_path();
  return SettingsFilePath(folder / "zorvan");
}

// Where a conversion's defaults come from: the window program's settings file, another file of
// the same form (--settings FILE), or none (--no-settings). The options on the command line are
// applied over them.
struct SettingsSource {
  std::filesystem::path file;  // empty for none
  bool named = false;          // given with --settings, so it must be readable
};

// Takes --settings and --no-settings (the last one given counts) out of args; false, with the
// reason on err, when --settings has no file.
bool TakeSettingsOptions(std::vector<std::string>& args, SettingsSource& source, std::FILE* err) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      rest.insert(rest.end(), args.begin() + static_cast<long>(i), args.end());
      break;
    }
    if (a == "--no-settings") {
      source = SettingsSource{};
    } else if (a == "--settings") {
      if (i + 1 >= args.size()) {
        std::fprintf(err, TrEn("zorvan-cli: --settings needs a file\n"));
        return false;
      }
      source = SettingsSource{args[++i], true};
    } else if (a.rfind("--settings=", 0) == 0) {
      source = SettingsSource{a.substr(std::string("--settings=").size()), true};
    } else {
      rest.push_back(a);
    }
  }
  args = std::move(rest);
  return true;
}

// A missing settings file of the window program leaves the built-in defaults, as it does for the
// window program; a file named on the command line must be there.
bool ReadSettingsFile(const SettingsSource& source, ConversionSettings& settings, std::FILE* err) {
  if (source.file.empty()) return true;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(source.file, ec) || !std::ifstream(source.file)) {
    if (!source.named) return true;
    std::fprintf(err, TrEn("zorvan-cli: cannot read the settings file '%s'\n"),
                 source.file.string().c_str());
    return false;
  }
  ReadSettings(IniFile::Load(source.file), settings);
  return true;
}

// One option in a help text: its names, then what it does, wrapped to the width of a terminal
// in a column of its own (below the names when they are too wide for the gap).
void PrintOptionHelp(std::FILE* out, const std::string& names, const std::string& text) {
  constexpr size_t kColumn = 26, kWidth = 79;
  // Columns on a terminal: characters, not the bytes of their UTF-8.
  auto width = [](const std::string& text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
  };
  std::string line = "  " + names;
  if (width(line) + 2 > kColumn) {
    std::fprintf(out, "%s\n", line.c_str());
    line.clear();
  }
  line.resize(kColumn, ' ');
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (width(line) > kColumn && width(line) + 1 + width(word) > kWidth) {
      std::fprintf(out, "%s\n", line.c_str());
      line.assign(kColumn, ' ');
    }
    if (line.size() > kColumn) line += ' ';
    line += word;
    start = end + 1;
  }
  std::fprintf(out, "%s\n", line.c_str());
}

void PrintConvertUsage(std::FILE* out) {
  std::fprintf(
      out,
      TrEn("usage: zorvan-cli convert [options] FILE|FOLDER...\n"
           "Converts each FLIC file (.flc, .fli, any other extension), IMG animation (.img),\n"
           "animated GIF or WebP (.gif, .webp), Aseprite file (.aseprite, .ase: the sprite\n"
           "as Aseprite exports it, its visible layers composed) or numbered picture\n"
           "sequence (the first picture, e.g. walk0000.png; .bmp, .png, .jpg, .jpeg, .tga,\n"
           ".tif, .tiff, and a .gif or .webp of one frame: the sequence runs while the\n"
           "numbers go on without a gap, in files of the first one's extension) into a KDX\n"
           "library beside it (same name, extension .KDX). A folder converts the sources in\n"
           "it, in the order of their names: FLIC files (.flc, .fli, or a FLIC's magic\n"
           "number), IMG, GIF, WebP and Aseprite animations, and each numbered sequence\n"
           "once, by its first picture. With --save-bmp an IMG animation's frames are also\n"
           "written as numbered BMP files beside its library (replaced only with --yes).\n"
           "No library, depfile or picture is written over a file the run reads.\n"
           "Status and messages go to stderr. Exit code: 0 when every file was converted\n"
           "or up to date, 1 when any failed or was refused, 2 on bad usage.\n\n"
           "  -o FILE, --output FILE  write the library of the one source to FILE\n"
           "  --output-dir DIR        write the libraries into DIR; the folders of a tree\n"
           "                          given are made again under it (default: the output\n"
           "                          folder picked in the window program, if any)\n"
           "  -r, --recursive         convert the sources in the folders of a folder too\n"
           "  --newer                 skip a source whose library is newer than it (than\n"
           "                          every picture of a sequence) and whole: up to date\n"
           "                          (a library left unfinished has the time 0)\n"
           "  --watch                 then wait for changes and convert again the sources\n"
           "                          they touch (a source saved, a picture of a sequence\n"
           "                          changed, added or removed, a new folder of a -r\n"
           "                          tree), until Ctrl+C or SIGTERM (exit code 0);\n"
           "                          implies --newer; a library made or up to date in\n"
           "                          the run is then replaced without asking\n"
           "  --watch-quiet MS        with --watch: convert once the changes have been\n"
           "                          quiet for MS milliseconds (10..10000, default 150):\n"
           "                          a save's writes and renames make one conversion\n"
           "  --tag NAME              an Aseprite file's tag NAME alone, its frames in the\n"
           "                          order Aseprite's export of the tag gives them, into\n"
           "                          FILE_NAME.KDX (see also --split-tags below)\n"
           "  --depfile FILE          write the files each library is made from into FILE,\n"
           "                          as Make and Ninja read them (LIB: SOURCE...); a\n"
           "                          source whose names they cannot read is refused\n"
           "  --report json           one JSON object a line on stdout for every source, in\n"
           "                          the order of the sources: source, library, result\n"
           "                          (done, cancelled, failed, up-to-date, refused;\n"
           "                          with --watch also gone),\n"
           "                          frames, frame_width, frame_height, reason (in the\n"
           "                          tool's language), code (the kind of failure, never\n"
           "                          translated: bad-frame, bad-source, unfinished,\n"
           "                          not-a-source, write-failed, ...), milliseconds;\n"
           "                          source_bytes and library_bytes (hex)\n"
           "                          for a name that is no UTF-8; for an Aseprite file\n"
           "                          also tag, durations_ms (each frame's) and\n"
           "                          hidden_layers\n"
           "  -j N, --jobs N          convert N files at once (default 1; 0: one per\n"
           "                          processor); messages still come file by file, in\n"
           "                          the order of the files\n"
           "  --yes                   replace existing libraries without asking (otherwise\n"
           "                          the question is asked on a terminal, else declined)\n"
           "  --settings FILE         take the defaults below from FILE, a settings file of\n"
           "                          the window program's form, instead of the window\n"
           "                          program's own one (%s)\n"
           "  --no-settings           use the built-in defaults below, no settings file\n"
           "  --sheet-cell W H        cut each picture as a sprite sheet into cells of W x H\n"
           "                          pixels, read left to right, top to bottom, and\n"
           "                          convert them as an animation (the same as\n"
           "                          --sheet-cell-width W --sheet-cell-height H)\n"
           "Options given here win over the settings file.\n"),
      WindowProgramSettingsFile().string().c_str());
  ConversionSettings defaults;
  for (const SettingField& f : SettingFields()) {
    if (!IsConversionOption(f)) continue;
    const std::string name = "--" + OptionName(f);
    const int32_t value = f.get(defaults);
    if (f.is_bool) {
      PrintOptionHelp(out, name + " / --no-" + name.substr(2),
                      FormatText(value ? TrEn("%s (default: on)") : TrEn("%s (default: off)"),
                                 TrEn(f.summary)));
    } else {
      PrintOptionHelp(out, name + " N",
                      FormatText(TrEn("%s (%d..%d, default: %d)"), TrEn(f.summary), int{f.min},
                                 int{f.max}, int{value}));
    }
  }
}

struct ConvertRequest {
  ReplacePolicy replace = ReplacePolicy::Decline;
  std::vector<std::string> files;
  unsigned jobs = 1;  // files converted at once
  OutputPlace place;
  bool recurse = false;
  bool newer = false;
  std::string depfile;
  std::optional<std::string> tag;  // --tag: an Aseprite file's tag alone
  bool report_json = false;
  bool watch = false;
  int watch_quiet = SourceWatcher::kDefaultQuietMilliseconds;
  const std::atomic<bool>* stop = nullptr;  // set: start no further conversion
};

// An option that takes a value, as "--name VALUE" or "--name=VALUE" (short ones only the first
// way): false when a is not it; otherwise value holds it, or ok is false (the reason on err) when
// it is missing.
bool TakeValue(const std::vector<std::string>& args, size_t& i,
               std::initializer_list<const char*> names, std::string& value, bool& ok,
               std::FILE* err) {
  const std::string& a = args[i];
  for (const char* n : names) {
    const std::string name = n;
    if (a == name) {
      ok = i + 1 < args.size();
      if (ok) {
        value = args[++i];
      } else {
        std::fprintf(err, TrEn("zorvan-cli: %s needs a value\n"), a.c_str());
      }
      return true;
    }
    if (name.rfind("--", 0) == 0 && a.rfind(name + "=", 0) == 0) {
      value = a.substr(name.size() + 1);
      ok = true;
      return true;
    }
  }
  return false;
}

// The options of a run over many sources; true when a was one of them (ok false when it was
// wrong, the reason on err).
bool TakeTreeOption(const std::vector<std::string>& args, size_t& i, ConvertRequest& request,
                    bool& ok, std::FILE* err) {
  const std::string& a = args[i];
  ok = true;
  if (a == "-r" || a == "--recursive") return request.recurse = true;
  if (a == "--newer") return request.newer = true;
  if (a == "--watch") return request.watch = true;
  std::string value;
  if (TakeValue(args, i, {"-o", "--output"}, request.place.file, ok, err)) return true;
  if (TakeValue(args, i, {"--output-dir"}, request.place.folder, ok, err)) return true;
  if (TakeValue(args, i, {"--depfile"}, request.depfile, ok, err)) return true;
  if (TakeValue(args, i, {"--tag"}, value, ok, err)) {
    if (ok && value.empty()) {
      std::fprintf(err, TrEn("zorvan-cli: --tag needs the name of a tag\n"));
      ok = false;
    }
    request.tag = value;
    return true;
  }
  if (TakeValue(args, i, {"--watch-quiet"}, value, ok, err)) {
    int ms = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), ms);
    if (ok && (ec != std::errc() || end != value.data() + value.size() || ms < 10 || ms > 10000)) {
      std::fprintf(err,
                   TrEn("zorvan-cli: --watch-quiet: '%s' is not a number of milliseconds from 10 "
                        "to 10000\n"),
                   value.c_str());
      ok = false;
    }
    request.watch_quiet = ms;
    return true;
  }
  if (TakeValue(args, i, {"--report"}, value, ok, err)) {
    if (ok && value != "json") {
      std::fprintf(err, TrEn("zorvan-cli: --report knows only 'json'\n"));
      ok = false;
    }
    request.report_json = true;
    return true;
  }
  return false;
}

// -j N, -jN, --jobs N, --jobs=N: the value's text in value, or false when a is none of them.
// needs_next: the value is the next argument.
bool IsJobsOption(const std::string& a, std::string& value, bool& needs_next) {
  for (const char* name : {"-j", "--jobs"}) {
    const std::string n = name;
    if (a == n) {
      needs_next = true;
      return true;
    }
    // The short form joins its number directly and the long one with an equals sign: -j4 and
    // --jobs=4 both give "4". With nothing after the equals sign the size test fails, and the
    // argument ends up reported as an unknown option.
    const std::string joined = n == "-j" ? n : n + "=";
    if (a.size() > joined.size() && a.rfind(joined, 0) == 0) {
      value = a.substr(joined.size());
      needs_next = false;
      return true;
    }
  }
  return false;
}

// Parses convert's options into settings; returns false (with the reason on err) on a bad one.
bool ParseConvertOptions(const std::vector<std::string>& args, ConversionSettings& settings,
                         ConvertRequest& request, std::FILE* err) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--yes") {
      request.replace = ReplacePolicy::Yes;
      continue;
    }
    bool ok = true;
    if (TakeTreeOption(args, i, request, ok, err)) {
      if (!ok) return false;
      continue;
    }
    std::string jobs_text;
    bool needs_next = false;
    if (IsJobsOption(a, jobs_text, needs_next)) {
      if (needs_next) {
        if (i + 1 >= args.size()) {
          std::fprintf(err, TrEn("zorvan-cli: %s needs a number of files converted at once\n"),
                       a.c_str());
          return false;
        }
        jobs_text = args[++i];
      }
      unsigned n = 0;
      auto [end, ec] = std::from_chars(jobs_text.data(), jobs_text.data() + jobs_text.size(), n);
      if (ec != std::errc() || end != jobs_text.data() + jobs_text.size() || n > 1024) {
        std::fprintf(err, TrEn("zorvan-cli: -j: '%s' is not a number of files from 0 to 1024\n"),
                     jobs_text.c_str());
        return false;
      }
      request.jobs = n != 0 ? n : std::max(1u, std::thread::hardware_concurrency());
      continue;
    }
    if (a == "--") {
      request.files.insert(request.files.end(), args.begin() + static_cast<long>(i) + 1,
                           args.end());
      break;
    }
    if (a.rfind("--", 0) != 0) {
      request.files.push_back(a);
      continue;
    }
    if (a == "--sheet-cell") {
      // Two values: the cell's width, then its height.
      int32_t sides[2] = {0, 0};
      for (int32_t& side : sides) {
        const std::string text = i + 1 < args.size() ? args[++i] : std::string();
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), side);
        if (ec != std::errc() || end != text.data() + text.size() || side < 1 || side > 65535) {
          std::fprintf(
              err, TrEn("zorvan-cli: --sheet-cell needs a width and a height, each 1..65535\n"));
          return false;
        }
      }
      settings.SetSheetCellWidth(sides[0]);
      settings.SetSheetCellHeight(sides[1]);
      continue;
    }
    std::string name = a.substr(2);
    std::string value;
    bool has_value = false;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    bool matched = false;
    for (const SettingField& f : SettingFields()) {
      if (!IsConversionOption(f)) continue;
      const std::string option = OptionName(f);
      if (f.is_bool && !has_value && (name == option || name == "no-" + option)) {
        f.set(settings, name == option ? 1 : 0);
        matched = true;
        break;
      }
      if (!f.is_bool && name == option) {
        if (!has_value) {
          if (i + 1 >= args.size()) {
            std::fprintf(err, TrEn("zorvan-cli: --%s needs a value (%d..%d)\n"), option.c_str(),
                         f.min, f.max);
            return false;
          }
          value = args[++i];
        }
        long long v = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
        if (ec != std::errc() || end != value.data() + value.size()) {
          std::fprintf(err, TrEn("zorvan-cli: --%s: '%s' is not a whole number\n"), option.c_str(),
                       value.c_str());
          return false;
        }
        if (v < f.min || v > f.max) {
          std::fprintf(err, TrEn("zorvan-cli: --%s: %lld is outside the range %d..%d\n"),
                       option.c_str(), v, f.min, f.max);
          return false;
        }
        f.set(settings, static_cast<int32_t>(v));
        matched = true;
        break;
      }
    }
    if (!matched) {
      std::fprintf(err, TrEn("zorvan-cli: unknown option '%s' (see zorvan-cli convert --help)\n"),
                   a.c_str());
      return false;
    }
  }
  return true;
}

// How one source ended, for the summary, the exit code and the JSON report.
struct FileReport {
  const char* result = "done";  // done, cancelled, failed, up-to-date, refused
  uint32_t frames = 0;
  uint32_t frame_width = 0;
  uint32_t frame_height = 0;
  std::string reason;
  double milliseconds = 0;
  std::optional<SourceDetails> details = std::nullopt;  // an Aseprite file's tag, durations ...
  // The kind of failure, for scripts: the reason is in the user's language, this never changes.
  const char* code = nullptr;

  // The comparison is made as std::string, by content. Cancelled and refused sources are not ok
  // and lead to exit code 1, just like failed ones.
  bool ok() const { return result == std::string("done") || result == std::string("up-to-date"); }
};

// The report's stable name of a conversion's kind of failure; nothing when it ended as it should or
// was cancelled by the user (a conversion cut at the library's room has its kind).
const char* FailureCode(const ConversionResult& r) {
  if (r.ok() || (r.end == ConversionEnd::Cancelled && r.kind == FailureKind::None)) return nullptr;
  switch (r.kind) {
    case FailureKind::None:
      break;
    case FailureKind::NotStarted:
      return "not-started";
    case FailureKind::CannotOpen:
      return "cannot-open";
    case FailureKind::BadSource:
      // Frames before it were stored: the source broke off in a frame.
      return r.end == ConversionEnd::Refused ? "bad-source" : "bad-frame";
    case FailureKind::Declined:
      return "declined";
    case FailureKind::LibraryNotCreated:
      return "cannot-create";
    case FailureKind::LibraryWrite:
      return "write-failed";
    case FailureKind::LibraryLimit:
      return "library-full";
    case FailureKind::OutputWrite:
      return "picture-write-failed";
    case FailureKind::SourceRead:
      return "read-failed";
    case FailureKind::TooLarge:
      return "too-large";
  }
  return "failed";
}

FileReport ReportOf(const ConversionResult& r) {
  static constexpr const char* kResults[] = {"done", "cancelled", "refused", "failed", "failed"};
  FileReport report{kResults[static_cast<int>(r.end)],
                    r.frames_stored,
                    r.frame_width,
                    r.frame_height,
                    r.ok() ? std::string() : r.reason,
                    0};
  report.details = r.details;
  report.code = FailureCode(r);
  return report;
}

FileReport Refuse(const std::string& file, const std::string& why, std::FILE* err,
                  const char* code) {
  std::fprintf(err, "%s\n", Shown(file + ": " + why).c_str());
  FileReport report{"refused", 0, 0, 0, why, 0};
  report.code = code;
  return report;
}

// Which file lies at a path, and when it was written: a file written in its place (a library
// renamed over the one before) is another.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  int64_t seconds;
  int64_t nanoseconds;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

// Converts one source through host, its messages on err.
FileReport ConvertSource(ConsoleHost& host, const Source& source, const ConvertRequest& request,
                         std::FILE* err) {
  const std::string& file = source.path;
  if (!source.refused.empty()) return Refuse(file, source.refused, err, "output-conflict");
  const SourceKind kind = source.kind;
  if (kind == SourceKind::Icon || kind == SourceKind::Metafile)
    return Refuse(file, TrEn("a picture, not an animation: nothing to convert"), err,
                  "not-a-source");
  if (kind == SourceKind::Kdx)
    return Refuse(file, TrEn("a KDX library already (see zorvan-cli info and extract)"), err,
                  "not-a-source");
  // Before the file is opened: a run over a tree that is up to date only looks at the times.
  if (request.newer && UpToDate(source)) {
    FileReport up_to_date;
    up_to_date.result = "up-to-date";
    return up_to_date;
  }
  std::error_code ec;
  const std::string path = std::filesystem::absolute(file, ec).string();
  // Before the probe: opening a FIFO to look at it would wait for a writer for ever.
  if (const auto kind = NotRegularFileKind(path); kind && !std::filesystem::is_directory(path, ec))
    return Refuse(file, FormatText(Tr("не является обычным файлом: %s"), kind->russian), err,
                  "not-a-regular-file");
  if (std::ifstream probe(path, std::ios::binary); !probe || std::filesystem::is_directory(path))
    return Refuse(file, TrEn("cannot open the file"), err, "cannot-open");
  std::string target;
  // An IMG animation's pictures go beside its library, never into whatever folder the tool runs in.
  if (source.placed || (kind == SourceKind::Img && host.Settings().SaveBmp())) {
    target = std::filesystem::absolute(source.library, ec).lexically_normal().string();
    // A tree's folders are made again under the output folder; what cannot be made is told when
    // the library cannot be created in it.
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
  }
  host.BeginFile(path);
  const std::string library = source.placed ? target : source.library;
  const std::optional<FileIdentity> library_before = IdentityOf(library);
  ConversionResult result;
  try {
    ConversionOptions options = OptionsFor(host.Settings(), kind);
    // What an Aseprite file makes was decided when the sources were gathered, one tag a source;
    // one left whole (it could not be read then) is split, or not, as the settings say.
    options.aseprite_tag = source.tag;
    result = ConvertFile(host, ConversionJob{path, kind, target, options});
  } catch (const std::bad_alloc&) {
    result = {ConversionEnd::Failed, 0, {}, TrEn("not enough memory")};
  } catch (const std::exception& e) {
    result = {ConversionEnd::Failed, 0, {}, e.what()};
  }
  // A library this conversion finished is marked with its pictures where its header cannot tell
  // them; one it wrote but did not finish never counts as up to date.
  if (result.ok()) MarkSequence(source, library);
  if (!result.ok() && result.end != ConversionEnd::Refused) {
    const std::optional<FileIdentity> after = IdentityOf(library);
    if (after && after != library_before) {
      MarkUnfinished(library);
      // An error tells no frames of its own; the report counts those the library keeps.
      if (result.end == ConversionEnd::Error)
        result.frames_stored = LibraryFrameCount(library).value_or(0);
    }
  }
  // The note that came with a refusal is part of its reason, on stderr and in the report alike.
  if (!result.ok() && !host.Note().empty()) result.reason += "; " + host.Note();
  // A replace declined without asking was told in its own words: the report says the same.
  if (result.end == ConversionEnd::Refused && host.ReplaceDeclined() &&
      !host.DeclinedReason().empty())
    result.reason = host.DeclinedReason();
  // A declined replace was told with its question.
  if (!(result.end == ConversionEnd::Refused && host.ReplaceDeclined()))
    std::fputs(Shown(EndingMessage(file, result)).c_str(), err);
  FileReport report = ReportOf(result);
  if (!result.ok() && !host.Note().empty()) report.code = "unfinished";
  return report;
}

FileReport ConvertOneFile(ConsoleHost& host, const Source& source, const ConvertRequest& request,
                          std::FILE* err) {
  // The clock runs around all of ConvertSource, so refused and up-to-date sources get a time as
  // well. The steady clock is not moved by changes to the system time.
  const auto started = std::chrono::steady_clock::now();
  FileReport report = ConvertSource(host, source, request, err);
  report.milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  return report;
}

using ReportFn = std::function<void(size_t index, const FileReport& report)>;

// The sources one after another, each reported as it ends.
void ConvertInTurn(const ConvertRequest& request, const std::vector<Source>& sources,
                   ConversionSettings& settings, std::FILE* err, std::FILE* in,
                   const ReportFn& report) {
  ConsoleHost host(settings, request.replace, err, in);
  for (size_t i = 0; i < sources.size(); ++i) {
    if (request.stop != nullptr && *request.stop) break;
    report(i, ConvertOneFile(host, sources[i], request, err));
  }
}

// The sources on request.jobs threads. Each source's messages are gathered and written whole, and
// it is reported, in the order of the sources, as soon as the ones before it are done; a replace
// question is asked at once, alone on the terminal.
void ConvertAtOnce(const ConvertRequest& request, const std::vector<Source>& sources,
                   const ConversionSettings& settings, std::FILE* err, std::FILE* in,
                   const ReportFn& report) {
  struct Outcome {
    std::string messages;
    FileReport report;
    bool done = false;
    bool started = true;
  };
  const size_t count = sources.size();
  std::vector<Outcome> outcomes(count);
  std::mutex outcomes_lock;
  std::condition_variable finished;
  std::mutex terminal;  // held while a question waits for its answer, and while output is written
  std::atomic<size_t> next{0};

  const auto work = [&] {
    for (size_t i; (i = next++) < count;) {
      char* text = nullptr;
      size_t length = 0;
      std::FILE* messages = open_memstream(&text, &length);
      Outcome outcome;
      if (request.stop != nullptr && *request.stop) {
        if (messages != nullptr) std::fclose(messages);
        std::free(text);
        outcome.started = false;
      } else if (messages == nullptr) {
        outcome.report = {"failed", 0, 0, 0, std::strerror(errno), 0};
        outcome.messages = FormatText(TrEn("%s: error: %s\n"), sources[i].path.c_str(),
                                      outcome.report.reason.c_str());
      } else {
        ConversionSettings own = settings;  // the writer links its start position into it
        ConsoleHost host(own, request.replace, messages, in, err, &terminal);
        outcome.report = ConvertOneFile(host, sources[i], request, messages);
        std::fclose(messages);
        outcome.messages.assign(text, length);
        std::free(text);
      }
      outcome.done = true;
      {
        std::lock_guard<std::mutex> hold(outcomes_lock);
        outcomes[i] = std::move(outcome);
      }
      finished.notify_all();
    }
  };
  // Qt takes the first thread that uses it for its main thread, and the objects of its image
  // plugins live there: loaded on a job's thread, they outlive it and are freed twice at exit.
  // So the picture module is loaded here, on the program's own thread, before any job starts (a
  // module that is missing is named by the job that needs it).
  static_cast<void>(Pictures());
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < std::min<size_t>(request.jobs, count); ++t) threads.emplace_back(work);

  for (size_t i = 0; i < count; ++i) {
    std::unique_lock<std::mutex> hold(outcomes_lock);
    finished.wait(hold, [&] { return outcomes[i].done; });
    Outcome outcome = std::move(outcomes[i]);
    hold.unlock();
    if (!outcome.started) continue;
    std::lock_guard<std::mutex> own_terminal(terminal);
    std::fputs(outcome.messages.c_str(), err);
    std::fflush(err);
    report(i, outcome.report);
  }
  for (std::thread& t : threads) t.join();
}

std::string JsonLine(const Source& source, const FileReport& r) {
  const bool sized = r.frame_width != 0 || r.frame_height != 0;
  char numbers[160];
  std::snprintf(numbers, sizeof numbers, "\"frames\":%u,", r.frames);
  std::string line = "{\"source\":" + JsonString(source.path);
  // A name that is no UTF-8 is shown with U+FFFD in its place; its exact bytes follow.
  if (!IsUtf8(source.path)) line += ",\"source_bytes\":\"" + HexBytes(source.path) + "\"";
  line += ",\"library\":" + JsonString(source.library);
  if (!IsUtf8(source.library)) line += ",\"library_bytes\":\"" + HexBytes(source.library) + "\"";
  line += ",\"result\":\"" + std::string(r.result) + "\"," + numbers;
  if (sized) {
    std::snprintf(numbers, sizeof numbers, "\"frame_width\":%u,\"frame_height\":%u,", r.frame_width,
                  r.frame_height);
    line += numbers;
  } else {
    line += "\"frame_width\":null,\"frame_height\":null,";
  }
  line += "\"reason\":" + (r.reason.empty() ? std::string("null") : JsonString(r.reason));
  line += std::string(",\"code\":") + (r.code ? "\"" + std::string(r.code) + "\"" : "null");
  if (r.details) {
    // What the library cannot hold: the tag it was made from, how long each frame shows.
    line += ",\"tag\":" + (r.details->tag ? JsonString(*r.details->tag) : std::string("null"));
    line += ",\"durations_ms\":[";
    for (size_t i = 0; i < r.details->durations_ms.size(); ++i)
      line += (i ? "," : "") + std::to_string(r.details->durations_ms[i]);
    line += "],\"hidden_layers\":[";
    for (size_t i = 0; i < r.details->hidden_layers.size(); ++i)
      line += (i ? "," : "") + JsonString(r.details->hidden_layers[i]);
    line += "]";
  }
  std::snprintf(numbers, sizeof numbers, ",\"milliseconds\":%.1f}\n", r.milliseconds);
  return line + numbers;
}

bool WriteDepfile(const std::string& file, const std::vector<Source>& sources, std::FILE* err) {
  std::string rules;
  for (const Source& s : sources) {
    if (!s.refused.empty()) continue;
    // Every name was found expressible before the run began.
    rules += DepfilePath(s.library, true).value_or(std::string()) + ":";
    for (const std::string& input : s.inputs) rules += " " + DepfilePath(input, false).value_or("");
    rules += "\n";
  }
  const Status<> written = WriteWholeFile(file, rules.data(), rules.size());
  if (written.ok()) return true;
  std::fprintf(err, TrEn("zorvan-cli: cannot write the depfile '%s' (%s)\n"), Shown(file).c_str(),
               Shown(written.error).c_str());
  return false;
}

// With --save-bmp, an IMG animation's pictures (PREFIXnnnn.bmp beside its library) are written
// over nothing the run reads, nor over another animation's pictures, nor without --yes over a
// picture that is there: a source that would is refused before anything is written.
void CheckBmpTargets(std::vector<Source>& sources, bool replace, const std::string& bmp_format) {
  std::map<std::string, std::string> written_by;  // folder and prefix, by the source
  std::map<std::string, std::string> read_by;     // every input, by the source
  for (const Source& s : sources)
    for (const std::string& input : s.inputs) read_by.emplace(SameFileKey(input).string(), s.path);
  for (Source& s : sources) {
    if (!s.refused.empty() || s.kind != SourceKind::Img) continue;
    const std::filesystem::path library = SameFileKey(s.library);
    const std::string prefix = ImgBmpPrefix(library.filename().string());
    const std::string pictures = (library.parent_path() / prefix).string() + bmp_format;
    const auto [first, added] =
        written_by.emplace((library.parent_path() / prefix).string(), s.path);
    if (!added) {
      s.refused = FormatText(TrEn("the pictures %s would be written over those of %s"),
                             pictures.c_str(), first->second.c_str());
      continue;
    }
    for (const auto& [input, reader] : read_by) {
      const std::filesystem::path in(input);
      const std::string name = in.filename().string();
      if (in.parent_path() != library.parent_path() || name.size() != prefix.size() + 8 ||
          name.compare(0, prefix.size(), prefix) != 0 || name.substr(prefix.size() + 4) != ".bmp" ||
          !std::all_of(name.begin() + static_cast<long>(prefix.size()),
                       name.begin() + static_cast<long>(prefix.size()) + 4, IsDigit))
        continue;
      s.refused = reader == s.path
                      ? FormatText(TrEn("the pictures %s would be written over %s"),
                                   pictures.c_str(), input.c_str())
                      : FormatText(TrEn("the pictures %s would be written over %s, a file that %s "
                                        "is made from"),
                                   pictures.c_str(), input.c_str(), reader.c_str());
      break;
    }
    std::error_code ec;
    const std::string first_picture = (library.parent_path() / (prefix + "0000.bmp")).string();
    if (s.refused.empty() && !replace && std::filesystem::exists(first_picture, ec))
      s.refused = FormatText(TrEn("the picture %s exists; not replaced (use --yes to replace it)"),
                             first_picture.c_str());
  }
}

// The depfile is written at the end, over nothing the run reads or writes (false, naming both,
// when it would be); a source whose names no depfile can carry is refused before it is converted.
bool CheckDepfile(const std::string& depfile, std::vector<Source>& sources, std::FILE* err) {
  const auto key = SameFileKey(depfile);
  for (const Source& s : sources) {
    const bool library = SameFileKey(s.library) == key;
    bool input = false;
    for (const std::string& i : s.inputs) input = input || SameFileKey(i) == key;
    if (!library && !input) continue;
    const std::string text =
        library
            ? FormatText(TrEn("the depfile %s would be written over the library %s of %s"),
                         depfile.c_str(), s.library.c_str(), s.path.c_str())
            : FormatText(TrEn("the depfile %s would be written over a file that %s is made from"),
                         depfile.c_str(), s.path.c_str());
    std::fprintf(err, "zorvan-cli: %s\n", Shown(text).c_str());
    return false;
  }
  for (Source& s : sources) {
    if (!s.refused.empty()) continue;
    std::string why;
    if (!DepfilePath(s.library, true, &why)) {
      s.refused = why;
      continue;
    }
    for (const std::string& input : s.inputs) {
      if (!DepfilePath(input, false, &why)) {
        s.refused = why;
        break;
      }
    }
  }
  return true;
}

// How many frames an animated GIF or WebP has, through the picture module.
int AnimationFrameCount(const std::string& path) {
  const Result<const pictures::PictureModule*> module = Pictures();
  if (!module.ok()) return 0;
  const Result<std::unique_ptr<FrameSource>> animation =
      (*module.value)->open_animation(path, ColourKey{});
  return animation.ok() ? (*animation.value)->FrameCount() : 0;
}

using SourceReportFn = std::function<void(const Source& source, const FileReport& report)>;

// Each Aseprite source becomes one source a library: with --tag, that tag's (NAME_TAG.KDX unless
// -o names it); with SplitTags, one a tag, the tags that would make one library refused naming
// both. A file that cannot be read is left whole, for its conversion to say why.
void ExpandAsepriteTags(const ConvertRequest& request, const ConversionSettings& settings,
                        std::vector<Source>& sources) {
  std::vector<Source> expanded;
  for (Source& s : sources) {
    if (!s.refused.empty() || s.kind != SourceKind::Aseprite) {
      expanded.push_back(std::move(s));
      continue;
    }
    if (request.tag) {
      if (request.place.file.empty()) s.library = TagLibraryPath(s.library, *request.tag);
      s.placed = true;
      s.tag = request.tag;
      expanded.push_back(std::move(s));
      continue;
    }
    AsepriteFile file;
    if (!settings.SplitTags() || !OpenAsepriteFile(s.path, settings, file).ok() ||
        file.Tags().empty()) {
      expanded.push_back(std::move(s));
      continue;
    }
    const Result<std::vector<TagLibrary>> libraries = TagLibraries(file, s.library);
    if (!libraries.ok()) {
      s.refused = libraries.error;
      expanded.push_back(std::move(s));
      continue;
    }
    for (const TagLibrary& l : *libraries.value) {
      Source one = s;
      one.library = l.library;
      one.placed = true;
      one.tag = l.tag;
      expanded.push_back(std::move(one));
    }
  }
  sources = std::move(expanded);
}

// The sources one after another, or request.jobs of them at once.
void ConvertSources(const ConvertRequest& request, const std::vector<Source>& sources,
                    ConversionSettings& settings, std::FILE* err, std::FILE* in,
                    const SourceReportFn& report) {
  const ReportFn each = [&](size_t i, const FileReport& r) { report(sources[i], r); };
  if (request.jobs > 1 && sources.size() > 1) {
    ConvertAtOnce(request, sources, settings, err, in, each);
  } else {
    ConvertInTurn(request, sources, settings, err, in, each);
  }
}

std::string ClockTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// After the first pass: converts again what each burst of changes touches, until stop_fd is
// readable. A library made or found up to date in this run is the run's own, and replaced
// without asking; any other is asked about as in the first pass.
void Watch(SourceWatcher& watcher, const ConvertRequest& request, ConversionSettings& settings,
           std::set<std::string>& made, int stop_fd, std::FILE* out, std::FILE* err,
           std::FILE* in) {
  std::fprintf(err, TrEn("zorvan-cli: watching for changes (folders watched: %zu; Ctrl+C ends)\n"),
               watcher.WatchedFolders());
  std::fflush(err);
  const auto json = [&](const Source& s, const FileReport& r) {
    if (!request.report_json) return;
    std::fputs(JsonLine(s, r).c_str(), out);
    std::fflush(out);
  };
  const SourceReportFn rebuilt = [&](const Source& s, const FileReport& r) {
    if (r.ok()) made.insert(NormalPath(s.library));
    if (r.ok()) {
      std::fprintf(err,
                   TrEnN("zorvan-cli: %s %s made from %s: %u frame, %.0f ms\n",
                         "zorvan-cli: %s %s made from %s: %u frames, %.0f ms\n", r.frames),
                   ClockTime().c_str(), Shown(s.library).c_str(), Shown(s.path).c_str(), r.frames,
                   r.milliseconds);
    } else {
      std::fprintf(err, TrEn("zorvan-cli: %s %s: %s; converted again at its next change\n"),
                   ClockTime().c_str(), Shown(s.path).c_str(), r.result);
    }
    std::fflush(err);
    json(s, r);
  };
  WatchActions actions;
  actions.convert = [&](const std::vector<Source>& touched) {
    std::vector<Source> own, others;
    for (const Source& s : touched) (made.count(NormalPath(s.library)) ? own : others).push_back(s);
    ConvertRequest again = request;
    again.newer = false;  // the change says it is out of date, whatever the clocks say
    const FolderSyncBatch folder_syncs;
    again.replace = ReplacePolicy::Yes;
    ConvertSources(again, own, settings, err, in, rebuilt);
    again.replace = request.replace;
    ConvertSources(again, others, settings, err, in, rebuilt);
  };
  actions.gone = [&](const Source& s) {
    std::error_code ec;
    const bool kept = std::filesystem::exists(s.library, ec);
    const std::string why =
        kept ? TrEn("no longer a source; its library is kept") : TrEn("no longer a source");
    std::fprintf(err, TrEn("zorvan-cli: %s %s: %s%s%s\n"), ClockTime().c_str(),
                 Shown(s.path).c_str(), why.c_str(), kept ? ": " : "",
                 kept ? Shown(s.library).c_str() : "");
    std::fflush(err);
    json(s, FileReport{"gone", 0, 0, 0, why, 0});
  };
  // As in the first pass: a source whose names no depfile carries is refused, and the depfile
  // is never written over a file the run reads or writes.
  bool depfile_fits = true;
  // Gathered again, an Aseprite file is split into its tags' libraries as in the first pass, so
  // that every message, report line and depfile rule names the library really written.
  actions.prepare = [&](std::vector<Source>& now) {
    ExpandAsepriteTags(request, settings, now);
    if (!request.depfile.empty()) depfile_fits = CheckDepfile(request.depfile, now, err);
  };
  actions.sources = [&](const std::vector<Source>& now) {
    if (!request.depfile.empty() && depfile_fits) WriteDepfile(request.depfile, now, err);
  };
  watcher.Run(actions, stop_fd);
}

// Every command replaces a file as convert does a library: with --yes; else asked on a terminal,
// and declined without asking when nobody is there to answer.
ReplacePolicy ReplaceAsked(bool yes, std::FILE* in) {
  if (yes) return ReplacePolicy::Yes;
  return isatty(fileno(in)) ? ReplacePolicy::Ask : ReplacePolicy::Decline;
}

int RunConvert(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
               std::FILE* in) {
  for (const auto& a : args)
    if (a == "--help" || a == "-h") {
      PrintConvertUsage(out);
      return 0;
    }
  std::vector<std::string> options = args;
  SettingsSource source{WindowProgramSettingsFile()};
  ConversionSettings settings;
  if (!TakeSettingsOptions(options, source, err) || !ReadSettingsFile(source, settings, err))
    return 2;
  ConvertRequest request;
  request.replace = ReplaceAsked(false, in);
  if (!ParseConvertOptions(options, settings, request, err)) return 2;
  if (request.files.empty()) {
    std::fprintf(err, TrEn("zorvan-cli: convert needs at least one file\n"));
    return 2;
  }
  if (!request.place.file.empty() && !request.place.folder.empty()) {
    std::fprintf(err, TrEn("zorvan-cli: -o and --output-dir do not go together\n"));
    return 2;
  }
  // The window program's output folder, when one was picked there, unless one is given here.
  if (request.place.file.empty() && request.place.folder.empty())
    request.place.folder = settings.OutputFolder();
  // Once for the whole run, before any picture is looked at: every job reads pictures under the
  // same budget.
  SetPictureBudget(settings.MaxPictureMegabytes());
  SetFrameBudget(settings.MaxPictureMegabytes());
  std::vector<Source> sources;
  const bool sheets = OptionsFor(settings, SourceKind::PictureSequence).sheet.IsSet();
  if (!GatherSources(request.files, request.recurse, request.place, AnimationFrameCount, sources,
                     err, sheets))
    return 2;
  ExpandAsepriteTags(request, settings, sources);
  if (!request.place.file.empty() && sources.size() != 1) {
    std::fprintf(err,
                 TrEn("zorvan-cli: -o names the library of one source, and %zu were given (see "
                      "--output-dir)\n"),
                 sources.size());
    return 2;
  }
  // Ctrl+C in a watch ends it after the conversions under way, not in their middle.
  std::optional<StopOnSignals> signals;
  if (request.watch) {
    signals.emplace();
    request.stop = &StopOnSignals::Stopped();
    request.newer = true;
  }
  if (!request.depfile.empty() && !CheckDepfile(request.depfile, sources, err)) return 2;
  if (settings.SaveBmp())
    CheckBmpTargets(sources, request.replace == ReplacePolicy::Yes, "nnnn.bmp");
  // Watched from before the first pass: a save while it runs is converted after it.
  std::optional<SourceWatcher> watcher;
  if (request.watch) {
    watcher.emplace(WatchedRun{request.files, request.recurse, request.place, AnimationFrameCount,
                               request.depfile, request.watch_quiet, sheets},
                    sources, err);
    if (!watcher->Start()) return 1;
  }
  int failures = 0, up_to_date = 0, report_error = 0;
  std::set<std::string> made;  // libraries made or up to date in this run
  const SourceReportFn report = [&](const Source& s, const FileReport& r) {
    failures += !r.ok();
    up_to_date += r.result == std::string("up-to-date");
    if (r.ok()) made.insert(NormalPath(s.library));
    if (!request.report_json) return;
    // A report that cannot be written fails the run: a build reading it would find nothing.
    if ((std::fputs(JsonLine(s, r).c_str(), out) < 0 || std::fflush(out) != 0) && report_error == 0)
      report_error = errno != 0 ? errno : EIO;
  };
  {
    // Every library is flushed before it is renamed; the folders' syncs wait for the run's end.
    const FolderSyncBatch folder_syncs;
    ConvertSources(request, sources, settings, err, in, report);
  }
  if (up_to_date > 0)
    std::fprintf(err, TrEn("zorvan-cli: %d of %zu up to date\n"), up_to_date, sources.size());
  if (!request.depfile.empty() && !WriteDepfile(request.depfile, sources, err)) ++failures;
  if (report_error != 0) {
    std::fprintf(err, TrEn("zorvan-cli: cannot write the report (%s)\n"),
                 std::strerror(report_error));
    ++failures;
  }
  if (!request.watch) return failures == 0 ? 0 : 1;
  if (!*request.stop) Watch(*watcher, request, settings, made, signals->Descriptor(), out, err, in);
  return 0;
}

// The extension of path, lower-cased, without its dot.
std::string ExtensionOf(const std::string& path) {
  const size_t dot = ExtensionDot(path);
  std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool EndsWithGif(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  // tolower needs a value in the range of unsigned char; a plain char from a non-ASCII name may be
  // negative.
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".gif";
}

int RunExtractCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
                      std::FILE* in) {
  std::vector<std::string> files;
  ExtractRequest request;
  int& fps = request.fps;
  fps = kGifDefaultFps;
  bool fps_given = false;
  bool layout_given = false;
  bool yes = false;
  request.version = kVersion;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") return std::fputs(TrEn(kExtractUsage), out), 0;
    std::string value;
    if (a == "--skip-unreadable") {
      request.skip_unreadable = true;
      continue;
    }
    if (a == "--yes") {
      yes = true;
      continue;
    }
    if (a == "--sheet") {
      request.sheet = true;
      continue;
    }
    if (a == "--columns" || a == "--padding") {
      int& field = a == "--columns" ? request.columns : request.padding;
      const std::string text = i + 1 < args.size() ? args[++i] : std::string();
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), field);
      if (ec != std::errc() || end != text.data() + text.size() || field < (a == "--columns") ||
          field > 65535) {
        std::fprintf(err, TrEn("zorvan-cli: %s: '%s' is not a whole number in %d..65535\n"),
                     a.c_str(), text.c_str(), a == "--columns" ? 1 : 0);
        return 2;
      }
      layout_given = true;
      continue;
    }
    if (a == "--fps") {
      if (i + 1 >= args.size()) {
        std::fprintf(err, TrEn("zorvan-cli: --fps needs a value (%d..%d)\n"), kGifMinFps,
                     kGifMaxFps);
        return 2;
      }
      value = args[++i];
    } else if (a.rfind("--fps=", 0) == 0) {
      value = a.substr(6);
    } else if (a.rfind("--", 0) == 0 && a.size() > 2) {
      std::fprintf(err, TrEn("zorvan-cli: unknown option '%s'\n\n%s"), a.c_str(),
                   TrEn(kExtractUsage));
      return 2;
    } else {
      files.push_back(a);
      continue;
    }
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), fps);
    if (ec != std::errc() || end != value.data() + value.size() || fps < kGifMinFps ||
        fps > kGifMaxFps) {
      std::fprintf(err, TrEn("zorvan-cli: --fps: '%s' is not a whole number in %d..%d\n"),
                   value.c_str(), kGifMinFps, kGifMaxFps);
      return 2;
    }
    fps_given = true;
  }
  if (files.size() != 2) return std::fputs(TrEn(kExtractUsage), err), 2;
  request.library = files[0];
  request.target = files[1];
  request.gif = EndsWithGif(files[1]) && !request.sheet;
  if (layout_given && !request.sheet) {
    std::fprintf(err, TrEn("zorvan-cli: --columns and --padding lay out a sheet (--sheet)\n"));
    return 2;
  }
  if (request.sheet && ExtensionOf(files[1]) != "png") {
    std::fprintf(err, TrEn("zorvan-cli: --sheet writes a PNG picture (SHEET.png)\n"));
    return 2;
  }
  if (fps_given && !request.gif && !request.sheet) {
    std::fprintf(err,
                 TrEn("zorvan-cli: --fps applies to a GIF (OUT.gif), not to a folder of PNGs\n"));
    return 2;
  }
  request.replace = ReplaceAsked(yes, in);
  return RunExtract(request, out, err, in);
}

int RunPaletteCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
                      std::FILE* in) {
  std::vector<std::string> files;
  bool grid = false;
  bool yes = false;
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") return std::fputs(TrEn(kPaletteUsage), out), 0;
    if (a == "--grid") {
      grid = true;
    } else if (a == "--yes") {
      yes = true;
    } else if (a.rfind("--", 0) == 0 && a.size() > 2) {
      std::fprintf(err, TrEn("zorvan-cli: unknown option '%s'\n\n%s"), a.c_str(),
                   TrEn(kPaletteUsage));
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 1) return std::fputs(TrEn(kPaletteUsage), err), 2;
  return RunPalette(files[0], grid, ReplaceAsked(yes, in), out, err, in);
}

}  // namespace

std::string EndingMessage(const std::string& file, const ConversionResult& result) {
  // The library is as asked; what makes it useless is said, but does not fail the file.
  const std::string warning =
      result.warning.empty()
          ? std::string()
          : FormatText(TrEn("%s: warning: %s\n"), file.c_str(), result.warning.c_str());
  const auto frames = static_cast<unsigned long long>(result.frames_stored);
  const char* library = result.library_path.c_str();
  const char* reason = result.reason.c_str();
  // Joined to what was stored by a semicolon, the reason's own full stop would be a stray one.
  const std::string joined_text = result.reason.ends_with('.')
                                      ? result.reason.substr(0, result.reason.size() - 1)
                                      : result.reason;
  const char* joined = joined_text.c_str();
  std::string line;
  if (result.ok()) {
    // As the window's status line closes a conversion.
    line = FormatText(TrEnN("%s: %llu frame stored\n", "%s: %llu frames stored\n", frames), library,
                      frames);
  } else if (result.end == ConversionEnd::Refused) {
    line = FormatText(TrEn("%s: no library was written: %s\n"), file.c_str(), reason);
  } else if (result.end == ConversionEnd::Failed || result.end == ConversionEnd::Error) {
    line = result.library_path.empty()
               ? FormatText(TrEn("%s: error: %s\n"), file.c_str(), reason)
               : FormatText(TrEnN("%s: error: %s; %llu frame stored in %s\n",
                                  "%s: error: %s; %llu frames stored in %s\n", frames),
                            file.c_str(), joined, frames, library);
  } else {
    line = FormatText(
        TrEnN("%s: %s; %llu frame stored in %s\n", "%s: %s; %llu frames stored in %s\n", frames),
        file.c_str(), joined, frames, library);
  }
  return line + warning;
}

bool ChooseLanguage(std::vector<std::string>& args, std::FILE* err) {
  std::optional<std::string> named;
  SettingsSource source{WindowProgramSettingsFile(), false};
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      rest.insert(rest.end(), args.begin() + static_cast<long>(i), args.end());
      break;
    }
    if (a == "--language") {
      named = i + 1 < args.size() ? args[++i] : std::string();
      continue;
    }
    if (a.rfind("--language=", 0) == 0) {
      named = a.substr(std::string("--language=").size());
      continue;
    }
    // The settings options stay for the conversion; here they only say where the setting is.
    if (a == "--no-settings") source = SettingsSource{};
    if (a == "--settings" && i + 1 < args.size()) source = SettingsSource{args[i + 1], true};
    if (a.rfind("--settings=", 0) == 0) source = SettingsSource{a.substr(11), true};
    rest.push_back(a);
  }
  LanguageChoice choice = LanguageChoice::Auto;
  if (named) {
    const std::optional<LanguageChoice> parsed = ParseLanguageChoice(*named);
    if (!parsed) {
      UseLanguage(DecideLanguage(choice, Program::Cli), "zorvan-cli");
      std::fprintf(err, TrEn("zorvan-cli: --language takes ru, en or auto, not '%s'\n"),
                   named->c_str());
      return false;
    }
    choice = *parsed;
  } else if (!source.file.empty()) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(source.file, ec))
      choice = ReadLanguageChoice(IniFile::Load(source.file));
  }
  args = std::move(rest);
  UseLanguage(DecideLanguage(choice, Program::Cli), "zorvan-cli");
  return true;
}

int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, std::FILE* in) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(TrEn(kUsage), args.empty() ? err : out);
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--version") {
    std::fprintf(out, "zorvan-cli %s\n", kVersion);
    return 0;
  }
  if (args[0] == "--completion") {
    if (args.size() != 2 || args[1] != "bash") {
      std::fprintf(err, TrEn("zorvan-cli: --completion knows only 'bash'\n"));
      return 2;
    }
    // The script is read from the help, whose option names and values are those of the English
    // one in every language; its words are not, so it is made from the English help.
    const std::optional<Language> chosen = LanguageInUse();
    if (chosen && *chosen != Language::English) UseLanguage(Language::English, "zorvan-cli");
    const std::string script = BashCompletion();
    if (chosen && *chosen != Language::English) UseLanguage(*chosen, "zorvan-cli");
    std::fputs(script.c_str(), out);
    return 0;
  }
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  const bool help = !rest.empty() && (rest[0] == "--help" || rest[0] == "-h");
  if (command == "convert") return RunConvert(rest, out, err, in);
  if (command == "info") {
    if (help) return std::fputs(TrEn(kInfoUsage), out), 0;
    if (rest.size() != 1) return std::fputs(TrEn(kInfoUsage), err), 2;
    return RunInfo(rest[0], out, err);
  }
  if (command == "extract") return RunExtractCommand(rest, out, err, in);
  if (command == "palette") return RunPaletteCommand(rest, out, err, in);
  std::fprintf(err, TrEn("zorvan-cli: unknown command '%s'\n\n%s"), command.c_str(), TrEn(kUsage));
  return 2;
}

}  // namespace zorvan::cli
