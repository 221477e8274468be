#pragma once

#include <string>

#include "conversion/conversion_host.h"
#include "conversion/conversion_result.h"

namespace zorvan {

// What opening a file does, by its upper-cased extension. A picture sequence is numbered files of
// any picture format the host reads (BMP, PNG, JPEG, TGA, TIFF); an animation (GIF, WebP) of one
// frame is a picture of such a sequence too. A KDX library is what the conversions make, not a
// source: the window program shows it in its library viewer.
enum class SourceKind { Flic, Img, PictureSequence, Animation, Icon, Metafile, Kdx };
SourceKind SourceKindOf(const std::string& path);

// Opens the host's selected file as a conversion source: clears a cancel left over from before
// and runs the conversion its extension asks for, telling how it ended. Icons, metafiles and
// libraries are not conversions; the window program handles them itself, and here they are
// refused.
ConversionResult ConvertFile(ConversionHost& host);

}  // namespace zorvan
