#pragma once

#include "conversion/conversion_host.h"
#include "conversion/conversion_job.h"
#include "conversion/conversion_result.h"

namespace zorvan {

// Runs a job: clears a cancel left over from before and runs the conversion its kind asks for,
// telling how it ended. Icons, metafiles and libraries are not conversions; the window program
// handles them itself, and here they are refused.
ConversionResult ConvertFile(ConversionHost& host, const ConversionJob& job);

}  // namespace zorvan
