#pragma once

#include <string>

#include "conversion/conversion_host.h"
#include "conversion/conversion_result.h"

namespace zorvan {

// What opening a file does, by its upper-cased extension.
enum class SourceKind { Flic, Img, BmpSequence, Icon, Metafile };
SourceKind SourceKindOf(const std::string& path);

// Opens the host's selected file as a conversion source: clears a cancel left over from before
// and runs the conversion its extension asks for, telling how it ended. Icons and metafiles are
// not conversions; the window program handles them itself, and here they are refused.
ConversionResult ConvertFile(ConversionHost& host);

}  // namespace zorvan
