#include "cli/kdx_commands.h"

#include <filesystem>
#include <set>

#include "cli/picture_access.h"
#include "gif/gif_writer.h"
#include "kdx/kdx_reader.h"

namespace zorvan::cli {

namespace {

std::string EntryName(const KdxDirectoryEntry& e) {
  std::string name(reinterpret_cast<const char*>(e.Name), sizeof e.Name);
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  return name;
}

// Reads the library and its directory, or says on err why it cannot.
bool LoadLibrary(const std::string& path, std::vector<uint8_t>& bytes, KdxLibraryInfo& info,
                 std::FILE* err) {
  auto file = ReadKdxFileBytes(path);
  if (!file.ok()) {
    std::fprintf(err, "%s: %s\n", path.c_str(), file.error.c_str());
    return false;
  }
  bytes = std::move(*file.value);
  auto lib = ReadKdxLibrary(bytes);
  if (!lib.ok()) {
    std::fprintf(err, "%s: %s\n", path.c_str(), lib.error.c_str());
    return false;
  }
  info = std::move(*lib.value);
  return true;
}

}  // namespace

int RunInfo(const std::string& library, std::FILE* out, std::FILE* err) {
  std::vector<uint8_t> bytes;
  KdxLibraryInfo info;
  if (!LoadLibrary(library, bytes, info, err)) return 1;

  std::fprintf(out, "library:  %s\nsize:     %zu bytes\nframes:   %u\n", library.c_str(),
               bytes.size(), unsigned{info.FrameCount});
  std::fprintf(out, "%7s  %-8s  %11s  %10s  %s\n", "index", "name", "code length", "offset",
               "record");
  std::set<uint32_t> offsets;
  uint64_t code_bytes = 0;
  int bad = 0;
  uint16_t width = 0, height = 0;
  for (const KdxDirectoryEntry& e : info.Entries) {
    const bool shared = !offsets.insert(e.DataOffset).second;
    if (!shared) code_bytes += e.CodeLength;
    auto frame = ReadKdxFrame(bytes, e);
    std::string note = shared ? "shared with an earlier entry" : "own";
    if (!frame.ok()) {
      note += " (unreadable: " + frame.error + ")";
      ++bad;
    } else if (width == 0) {
      width = frame.value->Width;
      height = frame.value->Height;
    }
    std::fprintf(out, "%7u  %-8s  %11u  %10u  %s\n", unsigned{e.FrameIndex}, EntryName(e).c_str(),
                 unsigned{e.CodeLength}, e.DataOffset, note.c_str());
  }
  std::fprintf(out,
               "total:    %zu entries, %zu frame records, %llu code bytes, frame size %u x %u\n",
               info.Entries.size(), offsets.size(), static_cast<unsigned long long>(code_bytes),
               unsigned{width}, unsigned{height});
  if (bad) {
    std::fprintf(err, "%s: %d frame record(s) cannot be read\n", library.c_str(), bad);
    return 1;
  }
  return 0;
}

int RunExtract(const std::string& library, const std::string& folder, std::FILE* out,
               std::FILE* err) {
  std::vector<uint8_t> bytes;
  KdxLibraryInfo info;
  if (!LoadLibrary(library, bytes, info, err)) return 1;
  const Result<const pictures::PictureModule*> module = Pictures();
  if (!module.ok()) {
    std::fprintf(err, "%s: %s\n", library.c_str(), module.error.c_str());
    return 1;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder)) {
    std::fprintf(err, "%s: cannot create the folder\n", folder.c_str());
    return 1;
  }
  std::string stem = std::filesystem::path(library).stem().string();
  int failures = 0;
  for (const KdxDirectoryEntry& e : info.Entries) {
    auto frame = ReadKdxFrame(bytes, e);
    if (!frame.ok()) {
      std::fprintf(err, "%s: frame %u: %s\n", library.c_str(), unsigned{e.FrameIndex},
                   frame.error.c_str());
      ++failures;
      continue;
    }
    char name[32];
    std::snprintf(name, sizeof name, "_%05u.png", unsigned{e.FrameIndex});
    const std::string path = (std::filesystem::path(folder) / (stem + name)).string();
    const Status<> saved = (*module.value)->write_frame_png(*frame.value, path);
    if (!saved.ok()) {
      std::fprintf(err, "%s: cannot write: %s\n", path.c_str(), saved.error.c_str());
      ++failures;
    }
  }
  std::fprintf(out, "%zu frame(s) written to %s\n", info.Entries.size() - failures, folder.c_str());
  return failures ? 1 : 0;
}

int RunExtractGif(const std::string& library, const std::string& gif, int fps, std::FILE* out,
                  std::FILE* err) {
  std::vector<uint8_t> bytes;
  KdxLibraryInfo info;
  if (!LoadLibrary(library, bytes, info, err)) return 1;
  // A GIF with a frame missing would play as if it were whole, so a damaged library gives none.
  const Status<> written = WriteLibraryGif(bytes, info.Entries, gif, fps);
  if (!written.ok()) {
    std::fprintf(err, "%s: %s; no GIF written\n", library.c_str(), written.error.c_str());
    return 1;
  }
  std::fprintf(out, "%zu frame(s) written to %s at %d frames a second\n", info.Entries.size(),
               gif.c_str(), fps);
  return 0;
}

}  // namespace zorvan::cli
