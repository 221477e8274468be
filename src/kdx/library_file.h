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
  virtual bool Close() = 0;
  // The system's words for the last failure, empty when it has none to give.
  virtual std::string FailureReason() const { return {}; }
};

// Creates (or empties) the file at path for writing; null when it cannot be created.
using LibraryFileFactory = std::function<std::unique_ptr<LibraryFile>(const std::string& path)>;
std::unique_ptr<LibraryFile> CreateDiskLibraryFile(const std::string& path);

}  // namespace zorvan
