#include "cli/cli.h"

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <thread>

#include "cli/completion.h"
#include "cli/console_host.h"
#include "cli/kdx_commands.h"
#include "common/version.h"
#include "common/zorvan_error.h"
#include "conversion/convert_file.h"
#include "gif/gif_writer.h"
#include "settings/conversion_settings.h"
#include "settings/settings_file.h"

namespace zorvan::cli {

namespace {

const char kUsage[] =
    "usage: zorvan-cli <command> [options] ...\n"
    "\n"
    "commands:\n"
    "  convert [options] FILE...   convert FLIC, IMG, GIF and WebP animations and numbered\n"
    "                              pictures into KDX libraries\n"
    "  info LIB.KDX                show a library's header and directory\n"
    "  extract LIB.KDX DIR         write each frame of a library as a PNG file into DIR\n"
    "  extract LIB.KDX OUT.gif     write a library as one looping animated GIF\n"
    "\n"
    "options:\n"
    "  --version                   print the version\n"
    "  --completion bash           print the bash completion script of this tool\n"
    "\n"
    "'zorvan-cli <command> --help' tells more about a command.\n";

const char kInfoUsage[] =
    "usage: zorvan-cli info LIB.KDX\n"
    "Prints the header, every directory entry (index, name, code length, offset, whether its\n"
    "record is shared with an earlier entry) and the totals.\n";

const char kExtractUsage[] =
    "usage: zorvan-cli extract LIB.KDX DIR\n"
    "       zorvan-cli extract [--fps N] LIB.KDX OUT.gif\n"
    "Writes frame i of the library as DIR/<name>_<iiiii>.png in the 64-colour KDX palette.\n"
    "When the second argument ends in .gif, writes one looping animated GIF instead: a frame\n"
    "for every directory entry in directory order (an entry that shares its record is written\n"
    "again), every pixel exactly its KDX colour, N frames a second (1..50, default 10). The GIF\n"
    "appears whole or not at all; a library with an unreadable entry gives none.\n";

// The options a conversion reads, named after their fields: FrameSizeMode -> frame-size-mode.
std::string OptionName(const char* field) {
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
  return std::string(f.name) != "StayOnTop";
}

// The window program's settings file, found as the window program finds it: once installed,
// "zorvan" lives in the same folder as this tool.
std::filesystem::path WindowProgramSettingsFile() {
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
        std::fprintf(err, "zorvan-cli: --settings needs a file\n");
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
    std::fprintf(err, "zorvan-cli: cannot read the settings file '%s'\n",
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
  std::string line = "  " + names;
  if (line.size() + 2 > kColumn) {
    std::fprintf(out, "%s\n", line.c_str());
    line.clear();
  }
  line.resize(kColumn, ' ');
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (line.size() > kColumn && line.size() + 1 + word.size() > kWidth) {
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
  std::fprintf(out,
               "usage: zorvan-cli convert [options] FILE...\n"
               "Converts each FLIC file (.flc, .fli, any other extension), IMG animation (.img),\n"
               "animated GIF or WebP (.gif, .webp) or numbered picture sequence (the first\n"
               "picture, e.g. walk0000.png; .bmp, .png, .jpg, .jpeg, .tga, .tif, .tiff, and a\n"
               ".gif or .webp of one frame: the sequence runs while the numbers go on without\n"
               "a gap, in files of the first one's extension) into a KDX library beside it\n"
               "(same name, extension .KDX). With --save-bmp an IMG\n"
               "animation's frames are also written as numbered BMP files into the current\n"
               "folder. Status and messages go to stderr. The exit code is non-zero when\n"
               "any file failed.\n\n"
               "  -j N, --jobs N          convert N files at once (default 1; 0: one per\n"
               "                          processor); messages still come file by file, in\n"
               "                          the order of the files\n"
               "  --yes                   replace existing libraries without asking (otherwise\n"
               "                          the question is asked on a terminal, else declined)\n"
               "  --settings FILE         take the defaults below from FILE, a settings file of\n"
               "                          the window program's form, instead of the window\n"
               "                          program's own one (%s)\n"
               "  --no-settings           use the built-in defaults below, no settings file\n"
               "Options given here win over the settings file.\n",
               WindowProgramSettingsFile().string().c_str());
  ConversionSettings defaults;
  for (const SettingField& f : SettingFields()) {
    if (!IsConversionOption(f)) continue;
    const std::string name = "--" + OptionName(f.name);
    const int32_t value = f.get(defaults);
    if (f.is_bool) {
      PrintOptionHelp(out, name + " / --no-" + name.substr(2),
                      std::string(f.summary) + " (default: " + (value ? "on" : "off") + ")");
    } else {
      PrintOptionHelp(out, name + " N",
                      std::string(f.summary) + " (" + std::to_string(f.min) + ".." +
                          std::to_string(f.max) + ", default: " + std::to_string(value) + ")");
    }
  }
}

struct ConvertRequest {
  ReplacePolicy replace;
  std::vector<std::string> files;
  unsigned jobs = 1;  // files converted at once
};

// -j N, -jN, --jobs N, --jobs=N: the value's text in value, or false when a is none of them.
// needs_next: the value is the next argument.
bool IsJobsOption(const std::string& a, std::string& value, bool& needs_next) {
  for (const char* name : {"-j", "--jobs"}) {
    const std::string n = name;
    if (a == n) {
      needs_next = true;
      return true;
    }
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
    std::string jobs_text;
    bool needs_next = false;
    if (IsJobsOption(a, jobs_text, needs_next)) {
      if (needs_next) {
        if (i + 1 >= args.size()) {
          std::fprintf(err, "zorvan-cli: %s needs a number of files converted at once\n",
                       a.c_str());
          return false;
        }
        jobs_text = args[++i];
      }
      unsigned n = 0;
      auto [end, ec] = std::from_chars(jobs_text.data(), jobs_text.data() + jobs_text.size(), n);
      if (ec != std::errc() || end != jobs_text.data() + jobs_text.size() || n > 1024) {
        std::fprintf(err, "zorvan-cli: -j: '%s' is not a number of files from 0 to 1024\n",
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
      const std::string option = OptionName(f.name);
      if (f.is_bool && !has_value && (name == option || name == "no-" + option)) {
        f.set(settings, name == option ? 1 : 0);
        matched = true;
        break;
      }
      if (!f.is_bool && name == option) {
        if (!has_value) {
          if (i + 1 >= args.size()) {
            std::fprintf(err, "zorvan-cli: --%s needs a value (%d..%d)\n", option.c_str(), f.min,
                         f.max);
            return false;
          }
          value = args[++i];
        }
        long long v = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
        if (ec != std::errc() || end != value.data() + value.size()) {
          std::fprintf(err, "zorvan-cli: --%s: '%s' is not a whole number\n", option.c_str(),
                       value.c_str());
          return false;
        }
        if (v < f.min || v > f.max) {
          std::fprintf(err, "zorvan-cli: --%s: %lld is outside the range %d..%d\n", option.c_str(),
                       v, f.min, f.max);
          return false;
        }
        f.set(settings, static_cast<int32_t>(v));
        matched = true;
        break;
      }
    }
    if (!matched) {
      std::fprintf(err, "zorvan-cli: unknown option '%s' (see zorvan-cli convert --help)\n",
                   a.c_str());
      return false;
    }
  }
  return true;
}

// Converts one file through host, its messages on err; true when it failed.
bool ConvertOneFile(ConsoleHost& host, const std::string& file, std::FILE* err) {
  std::error_code ec;
  const std::string path = std::filesystem::absolute(file, ec).string();
  if (std::ifstream probe(path, std::ios::binary); !probe || std::filesystem::is_directory(path)) {
    std::fprintf(err, "%s: cannot open the file\n", file.c_str());
    return true;
  }
  const SourceKind kind = SourceKindOf(path);
  if (kind == SourceKind::Icon || kind == SourceKind::Metafile) {
    std::fprintf(err, "%s: a picture, not an animation: nothing to convert\n", file.c_str());
    return true;
  }
  if (kind == SourceKind::Kdx) {
    std::fprintf(err, "%s: a KDX library already (see zorvan-cli info and extract)\n",
                 file.c_str());
    return true;
  }
  host.BeginFile(path);
  ConversionResult result;
  try {
    result = ConvertFile(host);
  } catch (const std::bad_alloc&) {
    result = {ConversionEnd::Failed, 0, {}, "not enough memory"};
  } catch (const std::exception& e) {
    result = {ConversionEnd::Failed, 0, {}, e.what()};
  }
  if (result.ok()) return false;
  std::fputs(EndingMessage(file, result).c_str(), err);
  return true;
}

// The files one after another; returns how many failed.
int ConvertInTurn(const ConvertRequest& request, ConversionSettings& settings, std::FILE* err,
                  std::FILE* in) {
  ConsoleHost host(settings, request.replace, err, in);
  int failures = 0;
  for (const std::string& file : request.files) failures += ConvertOneFile(host, file, err);
  return failures;
}

// The files on request.jobs threads. Each file's messages are gathered and written whole, in the
// order the files were given, as soon as the files before it are done; a replace question is
// asked at once, alone on the terminal. Returns how many failed.
int ConvertAtOnce(const ConvertRequest& request, const ConversionSettings& settings, std::FILE* err,
                  std::FILE* in) {
  struct Outcome {
    std::string messages;
    bool failed = false;
    bool done = false;
  };
  const size_t count = request.files.size();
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
      if (messages == nullptr) {
        outcome.messages = request.files[i] + ": error: " + std::strerror(errno) + "\n";
        outcome.failed = true;
      } else {
        ConversionSettings own = settings;  // the writer links its start position into it
        ConsoleHost host(own, request.replace, messages, in, err, &terminal);
        outcome.failed = ConvertOneFile(host, request.files[i], messages);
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
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < std::min<size_t>(request.jobs, count); ++t) threads.emplace_back(work);

  int failures = 0;
  for (size_t i = 0; i < count; ++i) {
    std::unique_lock<std::mutex> hold(outcomes_lock);
    finished.wait(hold, [&] { return outcomes[i].done; });
    const std::string messages = std::move(outcomes[i].messages);
    failures += outcomes[i].failed;
    hold.unlock();
    std::lock_guard<std::mutex> own_terminal(terminal);
    std::fputs(messages.c_str(), err);
    std::fflush(err);
  }
  for (std::thread& t : threads) t.join();
  return failures;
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
  ConvertRequest request{isatty(fileno(in)) ? ReplacePolicy::Ask : ReplacePolicy::Decline, {}};
  if (!ParseConvertOptions(options, settings, request, err)) return 2;
  if (request.files.empty()) {
    std::fprintf(err, "zorvan-cli: convert needs at least one file\n");
    return 2;
  }
  const int failures = request.jobs > 1 && request.files.size() > 1
                           ? ConvertAtOnce(request, settings, err, in)
                           : ConvertInTurn(request, settings, err, in);
  return failures == 0 ? 0 : 1;
}

bool EndsWithGif(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".gif";
}

int RunExtractCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  std::vector<std::string> files;
  int fps = kGifDefaultFps;
  bool fps_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") return std::fputs(kExtractUsage, out), 0;
    std::string value;
    if (a == "--fps") {
      if (i + 1 >= args.size()) {
        std::fprintf(err, "zorvan-cli: --fps needs a value (%d..%d)\n", kGifMinFps, kGifMaxFps);
        return 2;
      }
      value = args[++i];
    } else if (a.rfind("--fps=", 0) == 0) {
      value = a.substr(6);
    } else if (a.rfind("--", 0) == 0 && a.size() > 2) {
      std::fprintf(err, "zorvan-cli: unknown option '%s'\n\n%s", a.c_str(), kExtractUsage);
      return 2;
    } else {
      files.push_back(a);
      continue;
    }
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), fps);
    if (ec != std::errc() || end != value.data() + value.size() || fps < kGifMinFps ||
        fps > kGifMaxFps) {
      std::fprintf(err, "zorvan-cli: --fps: '%s' is not a whole number in %d..%d\n", value.c_str(),
                   kGifMinFps, kGifMaxFps);
      return 2;
    }
    fps_given = true;
  }
  if (files.size() != 2) return std::fputs(kExtractUsage, err), 2;
  if (EndsWithGif(files[1])) return RunExtractGif(files[0], files[1], fps, out, err);
  if (fps_given) {
    std::fprintf(err, "zorvan-cli: --fps applies to a GIF (OUT.gif), not to a folder of PNGs\n");
    return 2;
  }
  return RunExtract(files[0], files[1], out, err);
}

}  // namespace

std::string EndingMessage(const std::string& file, const ConversionResult& result) {
  if (result.ok() || result.reason_shown) return {};
  std::string line = file + ": ";
  switch (result.end) {
    case ConversionEnd::Refused:
      line += "no library was written: " + result.reason;
      break;
    case ConversionEnd::Failed:
      line += "error: " + result.reason;
      break;
    default:
      line += result.reason + "; " + std::to_string(result.frames_stored) + " frames stored in " +
              result.library_path;
      break;
  }
  return line + "\n";
}

int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, std::FILE* in) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kUsage, args.empty() ? err : out);
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--version") {
    std::fprintf(out, "zorvan-cli %s\n", kVersion);
    return 0;
  }
  if (args[0] == "--completion") {
    if (args.size() != 2 || args[1] != "bash") {
      std::fprintf(err, "zorvan-cli: --completion knows only 'bash'\n");
      return 2;
    }
    std::fputs(BashCompletion().c_str(), out);
    return 0;
  }
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  const bool help = !rest.empty() && (rest[0] == "--help" || rest[0] == "-h");
  if (command == "convert") return RunConvert(rest, out, err, in);
  if (command == "info") {
    if (help) return std::fputs(kInfoUsage, out), 0;
    if (rest.size() != 1) return std::fputs(kInfoUsage, err), 2;
    return RunInfo(rest[0], out, err);
  }
  if (command == "extract") return RunExtractCommand(rest, out, err);
  std::fprintf(err, "zorvan-cli: unknown command '%s'\n\n%s", command.c_str(), kUsage);
  return 2;
}

}  // namespace zorvan::cli
