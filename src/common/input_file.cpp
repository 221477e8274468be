/*
 * Reads a file through C stdio and keeps its own 64-bit position beside the stream. Open measures
 * regular files, Read and Seek move the position, and their stream errors go to Fail, whose
 * message stays until the next successful Open.
 */
#include "common/input_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

#include "common/translation.h"

namespace zorvan {

InputFile::~InputFile() {
  Close();
}

bool InputFile::Open(const std::string& path) {
  Close();
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // Refused beforehand because fopen in read mode can succeed on a folder.
  if (std::filesystem::is_directory(status)) return false;
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) return false;
  path_ = path;
  position_ = 0;
  error_.clear();
  size_known_ = std::filesystem::is_regular_file(status);
  size_ = 0;
  if (size_known_) {
    size_ = std::filesystem::file_size(path, error);
    size_known_ = !error;
    if (error) size_ = 0;
  }
  return true;
}

void InputFile::Close() {
  if (file_ != nullptr) std::fclose(file_);  // read-only: nothing is lost if closing fails
  file_ = nullptr;
}

size_t InputFile::Read(void* dest, size_t size) {
  if (file_ == nullptr || size == 0) return 0;
  const size_t got = std::fread(dest, 1, size, file_);
  position_ += got;
  // A short count alone may just be the end of the file; ferror tells the two apart.
  if (got < size && std::ferror(file_)) Fail(Tr("Ошибка чтения файла "));
  return got;
}

int InputFile::ReadByte() {
  uint8_t byte = 0;
  return Read(&byte, 1) == 1 ? byte : -1;
}

bool InputFile::Seek(uint64_t offset) {
  if (file_ == nullptr) return false;
#ifdef _WIN32
  const bool failed = _fseeki64(file_, static_cast<long long>(offset), SEEK_SET) != 0;
#else
  const bool failed = fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0;
#endif
  if (failed) {
    Fail(Tr("Ошибка позиционирования в файле "));
    return false;
  }
  position_ = offset;
  return true;
}

uint64_t InputFile::Remaining() const {
  if (!size_known_) return std::numeric_limits<uint64_t>::max();
  // A seek may go past the measured size, or the file may have grown; the subtraction would then
  // wrap.
  return size_ > position_ ? size_ - position_ : 0;
}

void InputFile::Fail(const char* what) {
  // The first error is the one kept. The stream's flag is cleared so that a later short read is
  // not taken for this error again.
  if (error_.empty()) error_ = what + path_ + ": " + std::strerror(errno);
  std::clearerr(file_);
}

}  // namespace zorvan
