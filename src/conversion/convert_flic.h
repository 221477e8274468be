#pragma once

#include "conversion/conversion_host.h"
#include "conversion/conversion_job.h"
#include "conversion/conversion_result.h"

namespace zorvan {

// Converts the job's FLIC file into a KDX library beside it, showing every frame and
// obeying the host's conversion-control fields, and tells how it ended. Errors raised by a callee
// leave as exceptions after the library's header has been made to count the frames really stored.
ConversionResult ConvertFlic(ConversionHost& host, const ConversionJob& job);

}  // namespace zorvan
