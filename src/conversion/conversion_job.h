#pragma once

#include <optional>
#include <string>

#include "conversion/source_kind.h"
#include "readers/sheet_source.h"
#include "settings/conversion_settings.h"

namespace zorvan {

// What a job asks beyond the live ConversionSettings, fixed when the job is made: a choice that
// belongs to one file rather than to every conversion goes here.
struct ConversionOptions {
  // A picture (of the PictureSequence kind) is cut into the cells of this grid and converted as
  // an animation of them, when the grid is set.
  SheetGrid sheet;
  // An Aseprite file's tag whose frames alone make the library; empty: every frame. Unset: as
  // the settings' SplitTags says (every frame, or each tag its own library).
  std::optional<std::string> aseprite_tag;
};

// The options the settings give a job for a source of kind: the sprite sheet's grid for a
// picture.
ConversionOptions OptionsFor(const ConversionSettings& settings, SourceKind kind);

// One conversion, as the edge that starts it (the command line, the window, the walk over a
// tree) has decided it: the conversions are told what to convert, they never ask.
struct ConversionJob {
  std::string source;  // the source file, full path; empty when nothing was chosen
  SourceKind kind = SourceKind::Flic;
  // Where the library goes when the user chose an output place (a folder, a file); empty: beside
  // the source, as NAME.KDX. An IMG animation's BMP pictures then go into the library's folder.
  std::string library_target;
  ConversionOptions options;
};

}  // namespace zorvan
