#include "kdx/library_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/whole_file.h"

namespace zorvan {

namespace {

// The library on disk: written beside NAME.KDX and put in its place by the close, so that a
// conversion that is killed or crashes never leaves a half-written library under that name.
class DiskLibraryFile final : public LibraryFile {
 public:
  explicit DiskLibraryFile(std::unique_ptr<WholeFile> file) : file_(std::move(file)) {}

  Status<> Seek(uint32_t offset) override {
    if (!file_) return Gone();
    position_ = offset;
    return Status<>::Ok();
  }
  Status<> Write(const void* data, size_t size) override {
    if (!file_) return Gone();
    Status<> written = file_->WriteAt(position_, data, size);
    if (written.ok()) position_ += size;
    return written;
  }
  Status<> Close() override {
    if (!file_) return Gone();
    const std::unique_ptr<WholeFile> file = std::move(file_);
    return file->Commit();
  }
  void Discard() override { file_.reset(); }

 private:
  static Status<> Gone() { return Status<>::Error(std::strerror(EBADF)); }

  std::unique_ptr<WholeFile> file_;
  uint64_t position_ = 0;
};

}  // namespace

Result<std::unique_ptr<LibraryFile>> CreateDiskLibraryFile(const std::string& path) {
  using Created = Result<std::unique_ptr<LibraryFile>>;
  Result<std::unique_ptr<WholeFile>> file = WholeFile::Create(path);
  if (!file.ok()) return Created::Error(file.error);
  return Created::Ok(std::make_unique<DiskLibraryFile>(std::move(*file.value)));
}

}  // namespace zorvan
