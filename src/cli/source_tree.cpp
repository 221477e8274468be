#include "cli/source_tree.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "common/translation.h"
#include "conversion/source_kind.h"
#include "kdx/kdx_saver.h"
#include "readers/bmp_loader.h"

namespace zorvan::cli {

namespace fs = std::filesystem;

namespace {

// The files of a folder (and with recurse of its folders, but never of skip), relative to it,
// in the order of their names.
bool ListFolder(const std::string& root, bool recurse, const fs::path& skip,
                std::vector<std::string>& files, std::FILE* err) {
  std::error_code ec;
  fs::recursive_directory_iterator it(root, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_directory(type_ec)) {
      std::error_code same_ec;
      if (!recurse || (!skip.empty() && fs::equivalent(it->path(), skip, same_ec)))
        it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(type_ec))
      files.push_back(it->path().lexically_relative(root).generic_string());
  }
  if (ec) {
    std::fprintf(err, TrEn("zorvan-cli: cannot read the folder '%s' (%s)\n"), root.c_str(),
                 ec.message().c_str());
    return false;
  }
  std::sort(files.begin(), files.end());
  return true;
}

// The files of a folder that are sources: every picture of a numbered sequence is claimed by the
// first one, which alone is a source; an animated GIF or WebP is a source of its own.
std::set<std::string> SourcesAmong(const std::string& root, const std::vector<std::string>& files,
                                   const FrameCounter& frames, bool sheets) {
  std::set<std::string> sources;
  // Numbered pictures by stem and extension, each group in the order of its numbers.
  std::map<std::string, std::vector<std::pair<int32_t, std::string>>> groups;
  for (const std::string& rel : files) {
    const std::string path = (fs::path(root) / rel).string();
    // A file of unknown extension in a folder is taken as a FLIC only when it says so, by its
    // magic number: a notes file or a script beside the animations is left.
    const std::optional<SourceKind> claimed = ClaimedSourceKind(path);
    if (!claimed) continue;
    const SourceKind kind = *claimed;
    if (kind == SourceKind::Img || kind == SourceKind::Flic || kind == SourceKind::Aseprite) {
      sources.insert(rel);
      continue;
    }
    if (kind != SourceKind::PictureSequence && kind != SourceKind::Animation) continue;
    if (sheets && kind == SourceKind::PictureSequence) {
      sources.insert(rel);
      continue;
    }
    TBMPLoader name(0, 0);
    name.SplitName(rel);
    if (name.DigitCount == 0) {
      // A picture without a number is no animation; an animation file is one anyway.
      if (kind == SourceKind::Animation) sources.insert(rel);
      continue;
    }
    groups[rel.substr(0, name.DigitStart) + '\n' + rel.substr(name.ExtensionStart)].emplace_back(
        name.FirstNumber, rel);
  }
  std::set<std::string> claimed;
  for (auto& [key, pictures] : groups) {
    std::sort(pictures.begin(), pictures.end());
    for (const auto& [number, rel] : pictures) {
      const std::string path = (fs::path(root) / rel).string();
      const bool animation = SourceKindOf(path) == SourceKind::Animation;
      if (claimed.count(rel)) {
        if (animation && frames(path) > 1) sources.insert(rel);
        continue;
      }
      sources.insert(rel);
      const std::vector<std::string> inputs = InputsOf(path, frames);
      for (const std::string& input : inputs)
        claimed.insert(fs::path(input).lexically_relative(root).generic_string());
    }
  }
  return sources;
}

std::string LibraryOf(const std::string& path, const std::string& rel_folder,
                      const OutputPlace& place) {
  if (!place.file.empty()) return place.file;
  if (place.folder.empty()) return KdxLibraryPath(path);
  return KdxLibraryPath(path, (fs::path(place.folder) / rel_folder).string());
}

}  // namespace

std::vector<std::string> InputsOf(const std::string& path, const FrameCounter& frames,
                                  bool sheets) {
  const SourceKind kind = SourceKindOf(path);
  if (kind != SourceKind::PictureSequence && kind != SourceKind::Animation) return {path};
  if (sheets && kind == SourceKind::PictureSequence) return {path};
  TBMPLoader sequence(0, 0);
  if (!sequence.FindSequence(path) || sequence.Count == 1) return {path};
  // An animated GIF or WebP converts on its own; one of a single frame starts a sequence.
  if (kind == SourceKind::Animation && frames(path) > 1) return {path};
  std::vector<std::string> names;
  for (sequence.CurrentNumber = sequence.FirstNumber;
       names.size() < static_cast<size_t>(sequence.Count); ++sequence.CurrentNumber)
    names.push_back(sequence.CurrentName());
  return names;
}

bool GatherSources(const std::vector<std::string>& args, bool recurse, const OutputPlace& place,
                   const FrameCounter& frames, std::vector<Source>& sources, std::FILE* err,
                   bool sheets) {
  std::error_code ec;
  const fs::path output_folder = place.folder.empty() ? fs::path() : fs::path(place.folder);
  const bool placed = !place.file.empty() || !place.folder.empty();
  for (const std::string& arg : args) {
    if (!fs::is_directory(arg, ec)) {
      sources.push_back(
          {arg, InputsOf(arg, frames, sheets), LibraryOf(arg, "", place), placed, ""});
      sources.back().kind = SourceKindOf(arg);
      continue;
    }
    std::vector<std::string> files;
    if (!ListFolder(arg, recurse, output_folder, files, err)) return false;
    const std::set<std::string> chosen = SourcesAmong(arg, files, frames, sheets);
    for (const std::string& rel : files) {
      if (!chosen.count(rel)) continue;
      const std::string path = (fs::path(arg) / rel).string();
      // A folder's files lie under it, so their places never lead out of the output folder.
      const std::string rel_folder = fs::path(rel).parent_path().string();
      sources.push_back(
          {path, InputsOf(path, frames, sheets), LibraryOf(path, rel_folder, place), placed, ""});
      sources.back().kind = SourceKindOf(path);
    }
  }
  // A library is never written over a file that the run reads: the source itself (-o naming
  // it), a picture of a sequence, another source. A KDX library given as a source is refused as
  // one, and is no file that the run reads.
  std::map<fs::path, std::string> read_by;
  for (const Source& s : sources) {
    if (s.kind == SourceKind::Kdx) continue;
    for (const std::string& input : s.inputs) read_by.emplace(SameFileKey(input), s.path);
  }
  for (Source& s : sources) {
    if (s.kind == SourceKind::Kdx) continue;
    const auto read = read_by.find(SameFileKey(s.library));
    if (read == read_by.end()) continue;
    s.refused =
        read->second == s.path
            ? FormatText(TrEn("the library %s would be written over its source %s"),
                         s.library.c_str(), s.path.c_str())
            : FormatText(TrEn("the library %s would be written over a file that %s is made from"),
                         s.library.c_str(), read->second.c_str());
  }
  // Two sources that would make one library (walk.flc and walk.gif) would overwrite each other.
  std::map<fs::path, std::string> made_by;
  for (Source& s : sources) {
    if (!s.refused.empty() || s.kind == SourceKind::Kdx) continue;
    const auto [first, added] = made_by.emplace(SameFileKey(s.library), s.path);
    if (!added)
      s.refused = FormatText(TrEn("the library %s is made from %s"), s.library.c_str(),
                             first->second.c_str());
  }
  return true;
}

fs::path SameFileKey(const std::string& path) {
  std::error_code ec;
  // Through the links that exist: a link to a source is the source.
  fs::path key = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) key = fs::absolute(path, ec);
  return key.lexically_normal();
}

namespace {

// When a file last changed, its contents or its place: a picture moved over another keeps its
// old modification time, but not its old change time.
std::optional<timespec> ChangedAt(const std::string& path, bool with_place) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  timespec t = info.st_mtim;
  if (with_place && (info.st_ctim.tv_sec > t.tv_sec ||
                     (info.st_ctim.tv_sec == t.tv_sec && info.st_ctim.tv_nsec > t.tv_nsec)))
    t = info.st_ctim;
  return t;
}

bool Later(const timespec& a, const timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// The attribute a sequence's library carries when its header cannot name its pictures.
constexpr char kSequenceMark[] = "user.zorvan.pictures";

// The pictures of a sequence as the mark records them: their count, and a digest of the files
// (by the one key of every spelling), so that another sequence of as many pictures differs.
std::string SequenceMark(const std::vector<std::string>& inputs) {
  uint64_t digest = 14695981039346656037u;  // FNV-1a
  for (const std::string& input : inputs) {
    for (const unsigned char c : SameFileKey(input).string() + '\0') {
      digest ^= c;
      digest *= 1099511628211u;
    }
  }
  char text[64];
  // untranslated: a record for this program to read back, never shown
  std::snprintf(text, sizeof text, "%zu pictures %016llx", inputs.size(),
                static_cast<unsigned long long>(digest));
  return text;
}

bool CarriesMark(const std::string& library, const std::string& mark) {
  char value[64];
  const ssize_t n = ::getxattr(library.c_str(), kSequenceMark, value, sizeof value);
  return n >= 0 && std::string(value, static_cast<size_t>(n)) == mark;
}

}  // namespace

std::optional<uint32_t> LibraryFrameCount(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  unsigned char head[22];
  if (!file.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
  return uint32_t(head[20]) | uint32_t(head[21]) << 8;
}

bool UpToDate(const Source& source) {
  std::error_code ec;
  if (!fs::is_regular_file(source.library, ec)) return false;
  const std::optional<timespec> made = ChangedAt(source.library, false);
  // A library whose conversion did not finish carries the time 0 (see MarkUnfinished), older
  // than any source.
  if (!made || (made->tv_sec == 0 && made->tv_nsec == 0)) return false;
  for (const std::string& input : source.inputs) {
    const std::optional<timespec> changed = ChangedAt(input, true);
    // As Make counts it: a file of the same time as the library does not make it out of date
    // (a source written just before a fast conversion often has the very same time).
    if (!changed || Later(*changed, *made)) return false;
  }
  // A sequence stores a frame for each of its pictures: one that has lost or gained pictures
  // since is not the sequence its library was made from. A library without its frames says so
  // by its mark alone.
  if (source.inputs.size() > 1 && LibraryFrameCount(source.library) != source.inputs.size() &&
      !CarriesMark(source.library, SequenceMark(source.inputs)))
    return false;
  return true;
}

void MarkSequence(const Source& source, const std::string& library) {
  if (source.inputs.size() <= 1 || LibraryFrameCount(library) == source.inputs.size()) return;
  const std::string mark = SequenceMark(source.inputs);
  ::setxattr(library.c_str(), kSequenceMark, mark.data(), mark.size(), 0);
}

void MarkUnfinished(const std::string& library) {
  const timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
  ::utimensat(AT_FDCWD, library.c_str(), times, 0);
}

}  // namespace zorvan::cli
