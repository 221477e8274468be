#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace zorvan {

// Only regular files are read: a device (/dev/zero) never ends, a FIFO may block its reader for
// ever, a folder holds no bytes. What a path is instead, in the words of the messages that name
// it: the conversions' own ("канал (FIFO)") and the library commands' ("a FIFO (named pipe)").
struct NotRegularKind {
  const char* russian;
  const char* english;
};
// The kind of a file the system has described (st_mode); nothing for a regular file.
std::optional<NotRegularKind> NotRegularKindOf(unsigned mode);
// The kind of the file at path; nothing for a regular file, a missing one, or a link to a
// regular file.
std::optional<NotRegularKind> NotRegularFileKind(const std::string& path);
// "Файл PATH не является обычным файлом: KIND".
std::string NotRegularFileText(const std::string& path, const NotRegularKind& kind);
// That text for a path that is not a regular file; nothing otherwise.
std::optional<std::string> NotRegularFileRefusal(const std::string& path);

// The bytes of the regular file at path, refused (before anything is read) when it is not a
// regular file or holds more than max_bytes. The file is opened without blocking, so a FIFO
// put in its place after a check cannot hold the caller either.
Result<std::vector<uint8_t>> ReadRegularFile(const std::string& path, uint64_t max_bytes);

}  // namespace zorvan
