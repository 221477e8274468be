#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "conversion/source_kind.h"

namespace zorvan::cli {

// One source of a conversion run: the file a conversion opens, every file its library is made
// from, and where the library goes. Paths are spelled as the user spelled them (a file found in
// a folder: the folder as given, then its place in it), so that they match a build system's.
struct Source {
  std::string path;
  std::vector<std::string> inputs;  // the source itself; every picture of a numbered sequence
  std::string library;
  bool placed = false;  // the library goes to an output place the user chose, not beside path
  std::string refused;  // not converted, and why (another source makes the same library)
  // An Aseprite file's tag whose frames alone make the library; unset: every frame.
  std::optional<std::string> tag = std::nullopt;
  // What it is, decided once from the table of sniffers when the source is gathered.
  SourceKind kind = SourceKind::Flic;
};

// Where libraries go: a file for the one source (-o), or a folder under which a tree's folders
// are made again (--output-dir); both empty: beside each source.
struct OutputPlace {
  std::string file;
  std::string folder;
};

// How many frames an animated picture file (GIF, WebP) has; 0 when it cannot be read.
using FrameCounter = std::function<int(const std::string& path)>;

// The sources the arguments name, in the order given: a file as it is, whatever it holds; a
// folder's files that the converter takes, in the order of their names (with recurse, those of
// its folders too, never those of the output folder): FLIC (.flc, .fli or the FLIC magic number),
// IMG, GIF, WebP and Aseprite animations (.aseprite, .ase or the Aseprite magic number), and a
// numbered picture sequence once, by its first picture; with sheets (pictures are cut as sprite
// sheets), every picture on its own, numbered or not. False, with the reason on err, when a
// folder cannot be read.
bool GatherSources(const std::vector<std::string>& args, bool recurse, const OutputPlace& place,
                   const FrameCounter& frames, std::vector<Source>& sources, std::FILE* err,
                   bool sheets = false);

// The files a source's library is made from, as its conversion reads them: a sprite sheet's
// (with sheets), the picture alone.
std::vector<std::string> InputsOf(const std::string& path, const FrameCounter& frames,
                                  bool sheets = false);

// One key for every spelling of a file (relative, through links, with "..").
std::filesystem::path SameFileKey(const std::string& path);

// True when the library exists, its conversion finished, it is newer than every one of the
// inputs (their contents and their places), and it was made from the sequence's pictures as they
// are now: it holds a frame for each, or carries the mark of the very pictures (MarkSequence).
bool UpToDate(const Source& source);

// Marks a finished library of a sequence whose header cannot tell the pictures it was made from
// (frames not written, --no-write-frames): an extended attribute of the file records how many
// pictures there were and which, so that --newer finds a picture added or removed since. Nothing
// in the library's bytes changes; a file system without extended attributes keeps no mark, and
// such a library is converted again every time, as it would be without one.
void MarkSequence(const Source& source, const std::string& library);

// The frame count in a library's header; nothing when it cannot be read.
std::optional<uint32_t> LibraryFrameCount(const std::string& path);

// Marks a library that its conversion left unfinished (a bad frame, a failed write, a cut): its
// modification time becomes 0 (1970), so that neither --newer nor Make takes it for up to date.
void MarkUnfinished(const std::string& library);

}  // namespace zorvan::cli
