#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "conversion/conversion_host.h"
#include "conversion/conversion_job.h"
#include "conversion/conversion_result.h"
#include "readers/aseprite_file.h"

namespace zorvan {

// A tag's name as it may stand in a file name: what a file system or a shell would take for
// something else (separators, control characters, quotes, wildcards, spaces) becomes '_'.
std::string FileSafeTagName(const std::string& tag);
// The library of one tag: NAME.KDX (any path) becomes NAME_TAG.KDX beside it.
std::string TagLibraryPath(const std::string& library, const std::string& tag);

struct TagLibrary {
  std::string tag;
  std::string library;
};
// The library of each tag of file, in the file's order, for the libraries library would name
// otherwise; the refusal naming both tags when two give one name (letters' case aside).
Result<std::vector<TagLibrary>> TagLibraries(const AsepriteFile& file, const std::string& library);

// Opens path's structure with the settings' picture budget; the reason, naming the file, when it
// cannot be read as an Aseprite file.
Status<> OpenAsepriteFile(const std::string& path, const ConversionSettings& settings,
                          AsepriteFile& file);

// Converts an Aseprite file (.aseprite, .ase, or the 0xA5E0 magic) as a GIF is: each frame the
// visible layers composed as Aseprite exports the sprite, then through the colour key, the
// colour reduction and the window. One library of all frames in file order; with a tag in the
// job's options, that tag's frames in the order its export gives them (NAME_TAG.KDX unless the
// job names the library); with none and SplitTags set, one library per tag, one after another
// (a file without tags makes its one library of all frames). The result tells each library's
// tag, frame durations and the layers left hidden.
ConversionResult ConvertAseprite(ConversionHost& host, const ConversionJob& job);

}  // namespace zorvan
