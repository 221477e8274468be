#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/result.h"

namespace zorvan {

// The library's file access. It sits behind this interface so that a test can make any seek,
// write or the close fail and watch what the conversion does about it. A failure answers with the
// system's words for it, empty when it has none to give.
class LibraryFile {
 public:
  virtual ~LibraryFile() = default;
  virtual Status<> Seek(uint32_t offset) = 0;
  virtual Status<> Write(const void* data, size_t size) = 0;
  // Writes first and then second behind it, as two Writes do (and as two Writes fail: the first
  // failure answers). A file may take both at once, with one call to the system.
  virtual Status<> WriteTwo(const void* first, size_t first_size, const void* second,
                            size_t second_size) {
    Status<> written = Write(first, first_size);
    if (written.ok()) written = Write(second, second_size);
    return written;
  }
  // Puts the library in its place; an error when it is not there whole.
  virtual Status<> Close() = 0;
  // Drops what was written; whatever lay under the library's name before stays as it was.
  virtual void Discard() = 0;
};

// Starts the library file at path (see WholeFile: nothing appears under path before Close), or
// says why it cannot be created.
using LibraryFileFactory =
    std::function<Result<std::unique_ptr<LibraryFile>>(const std::string& path)>;
Result<std::unique_ptr<LibraryFile>> CreateDiskLibraryFile(const std::string& path);

}  // namespace zorvan
