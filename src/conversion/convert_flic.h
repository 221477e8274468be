#pragma once

#include "conversion/conversion_host.h"

namespace zorvan {

// Converts the host's selected FLIC file into a KDX library beside it, showing every frame and
// obeying the host's conversion-control fields. Errors raised by a callee leave as exceptions
// after the library's header has been made to count the frames really stored.
void ConvertFlic(ConversionHost& host);

}  // namespace zorvan
