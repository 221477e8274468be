#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zorvan {

// The library's file access. It sits behind this interface so that a test can make any seek,
// write or the close fail and watch what the conversion does about it.
class LibraryFile {
 public:
  virtual ~LibraryFile() = default;
  virtual bool Seek(uint32_t offset) = 0;
  virtual bool Write(const void* data, size_t size) = 0;
  // Puts the library in its place; false when it is not there whole.
  virtual bool Close() = 0;
  // Drops what was written; whatever lay under the library's name before stays as it was.
  virtual void Discard() = 0;
  // The system's words for the last failure, empty when it has none to give.
  virtual std::string FailureReason() const { return {}; }
};

// Starts the library file at path (see WholeFile: nothing appears under path before Close); null,
// with errno set, when it cannot be created.
using LibraryFileFactory = std::function<std::unique_ptr<LibraryFile>(const std::string& path)>;
std::unique_ptr<LibraryFile> CreateDiskLibraryFile(const std::string& path);

}  // namespace zorvan
