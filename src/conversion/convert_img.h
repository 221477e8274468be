#pragma once

#include <string>

#include "conversion/conversion_host.h"
#include "conversion/conversion_job.h"
#include "conversion/conversion_result.h"

namespace zorvan {

// Converts the job's IMG animation into a KDX library beside it, storing each picture
// as often as its hold count says, showing it, and with SaveBmp also saving every BmpPeriod-th
// output frame as a numbered BMP file in the current folder (in the library's folder when the
// host chose an output place). A file that is not a readable IMG
// animation is reported in the status line. Tells how it ended; errors raised by a callee leave
// as exceptions after the library's header has been made to count the frames really stored.
ConversionResult ConvertImg(ConversionHost& host, const ConversionJob& job);

// The four characters that begin the names of the BMP files written for a library (its file
// name without folder, a-z upper-cased): walk.KDX gives WALK, RUNNING.KDX RUNN, AB.KDX AB00.
std::string ImgBmpPrefix(const std::string& library_name);

}  // namespace zorvan
