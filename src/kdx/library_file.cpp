#include "kdx/library_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zorvan {

namespace {

// The library on disk, written without a buffer so that a failure shows at the write that meets
// it and not at some later flush.
class DiskLibraryFile final : public LibraryFile {
 public:
  explicit DiskLibraryFile(std::FILE* f) : f_(f) {}
  ~DiskLibraryFile() override { Close(); }

  bool Seek(uint32_t offset) override {
    if (f_ == nullptr) return false;
#ifdef _WIN32
    return Checked(_fseeki64(f_, static_cast<long long>(offset), SEEK_SET) == 0);
#else
    return Checked(fseeko(f_, static_cast<off_t>(offset), SEEK_SET) == 0);
#endif
  }
  bool Write(const void* data, size_t size) override {
    if (f_ == nullptr) return false;
    return Checked(size == 0 || std::fwrite(data, 1, size, f_) == size);
  }
  bool Close() override {
    if (f_ == nullptr) return false;
    const bool ok = Checked(std::fclose(f_) == 0);
    f_ = nullptr;
    return ok;
  }
  std::string FailureReason() const override {
    return reason_;
  }

 private:
  // Keeps the system's reason of a failure: the message the user gets should say whether the
  // disk is full or the file went away.
  bool Checked(bool ok) {
    if (!ok) reason_ = std::strerror(errno);
    return ok;
  }

  std::FILE* f_;
  std::string reason_;
};

}  // namespace

std::unique_ptr<LibraryFile> CreateDiskLibraryFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return nullptr;
  std::setvbuf(f, nullptr, _IONBF, 0);
  return std::make_unique<DiskLibraryFile>(f);
}

}  // namespace zorvan
