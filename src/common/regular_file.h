#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"

namespace zorvan {

// Only regular files are read whole: a device (/dev/zero) never ends, a FIFO may block for ever,
// a folder holds no bytes. The reason names what the path is instead ("is a FIFO, not a file").
Status<> CheckRegularFile(const std::string& path);

// The bytes of the regular file at path, refused (before anything is read) when it is not a
// regular file or holds more than max_bytes. The file is opened without blocking, so a FIFO
// put in its place after a check cannot hold the caller either.
Result<std::vector<uint8_t>> ReadRegularFile(const std::string& path, uint64_t max_bytes);

}  // namespace zorvan
