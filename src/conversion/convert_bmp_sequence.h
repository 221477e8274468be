#pragma once

#include "conversion/conversion_host.h"
#include "conversion/conversion_job.h"
#include "conversion/conversion_result.h"

namespace zorvan {

// Converts the numbered picture files that follow the job's one (walk0005.bmp,
// walk0006.bmp, ...; any picture format the host loads, the sequence keeping the chosen file's
// extension) into one KDX library named after it, one frame per picture. Each picture is
// loaded into the preview by the host and read back at the IMG frame size of the settings. A
// picture that cannot be loaded ends the conversion with a ZorvanError, after the library's
// header has been made to count the frames stored before it. Tells how it ended.
ConversionResult ConvertBmpSequence(ConversionHost& host, const ConversionJob& job);

}  // namespace zorvan
