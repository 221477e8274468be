#include "kdx/library_file.h"

#include <utility>

#include "common/whole_file.h"

namespace zorvan {

namespace {

// The library on disk: written beside NAME.KDX and put in its place by the close, so that a
// conversion that is killed or crashes never leaves a half-written library under that name.
class DiskLibraryFile final : public LibraryFile {
 public:
  explicit DiskLibraryFile(std::unique_ptr<WholeFile> file) : file_(std::move(file)) {}

  bool Seek(uint32_t offset) override {
    position_ = offset;
    return file_ != nullptr;
  }
  bool Write(const void* data, size_t size) override {
    if (!file_ || !file_->WriteAt(position_, data, size)) return false;
    position_ += size;
    return true;
  }
  bool Close() override {
    if (!file_) return false;
    const bool ok = file_->Commit();
    reason_ = file_->Reason();
    file_.reset();
    return ok;
  }
  void Discard() override { file_.reset(); }
  std::string FailureReason() const override { return file_ ? file_->Reason() : reason_; }

 private:
  std::unique_ptr<WholeFile> file_;
  uint64_t position_ = 0;
  std::string reason_;  // of the close, once the file is gone
};

}  // namespace

std::unique_ptr<LibraryFile> CreateDiskLibraryFile(const std::string& path) {
  std::unique_ptr<WholeFile> file = WholeFile::Create(path);
  if (!file) return nullptr;
  return std::make_unique<DiskLibraryFile>(std::move(file));
}

}  // namespace zorvan
