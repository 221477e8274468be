#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace zorvan {

// Why a reader gave no frame: what the bytes hold (a bad frame, the rest of the file may still be
// read by another reading), or, with system set, the system's error in reading them, which names
// the file and ends the work on it.
struct ReadFault {
  std::string reason;
  bool system = false;
};

// A file of outside bytes, read as raw bytes with 64-bit positions, for every reader of such
// files. A read that delivers fewer bytes than asked (the end of the file, or a system error)
// is a result, not an exception; a system error also sticks, so that a reader can look once, at
// a boundary of its own, and answer it as a ReadFault.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // False when the file cannot be opened for reading (a folder cannot either).
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  // Reads up to size bytes; returns how many came.
  size_t Read(void* dest, size_t size);
  // True when all size bytes came.
  bool ReadAll(void* dest, size_t size) { return Read(dest, size) == size; }
  // One byte, or -1 at the end of the file or on an error.
  int ReadByte();
  // False, with the error kept, when the system refuses the position.
  bool Seek(uint64_t offset);
  // Bytes left after the current position, as far as the file's size is known when it is opened;
  // the largest value for a file without a size (a pipe). Lets a reader refuse a size it could
  // never fill before it allocates for it.
  uint64_t Remaining() const;
  // Where the next read begins.
  uint64_t Position() const { return position_; }
  // The size the file had when it was opened; 0 when it has none (a pipe).
  uint64_t Size() const { return size_; }

  // The system error of a read or seek since the file was opened, if any, naming the file.
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }

 private:
  void Fail(const char* what);

  std::FILE* file_ = nullptr;
  std::string path_;
  uint64_t position_ = 0;
  uint64_t size_ = 0;
  bool size_known_ = false;
  std::string error_;
};

}  // namespace zorvan
