/*
 * Snapshots the sprite-sheet settings into a job's options when the job is made.
 */
#include "conversion/conversion_job.h"

namespace zorvan {

ConversionOptions OptionsFor(const ConversionSettings& settings, SourceKind kind) {
  ConversionOptions options;
  if (kind == SourceKind::PictureSequence) {
    options.sheet =
        SheetGrid{settings.SheetCellWidth(), settings.SheetCellHeight(), settings.SheetFrames(),
                  settings.SheetMargin(), settings.SheetSpacing()};
  }
  // aseprite_tag is still unset here for every kind, so SplitTags decides.
  return options;
}

}  // namespace zorvan
