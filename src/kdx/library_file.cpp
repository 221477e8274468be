#include "kdx/library_file.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "common/whole_file.h"
#include "kdx/kdx_format.h"

namespace zorvan {

namespace {

// The library on disk: written beside NAME.KDX and put in its place by the close, so that a
// conversion that is killed or crashes never leaves a half-written library under that name.
class DiskLibraryFile final : public LibraryFile {
 public:
  // The room for joining is taken here, so that storing frames allocates nothing.
  explicit DiskLibraryFile(std::unique_ptr<WholeFile> file) : file_(std::move(file)) {
    joined_.reserve(kJoinAtMost);
  }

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
  // A record's head and codes: one write to the system, not two. Nothing of them counts as
  // written unless both are.
  Status<> WriteTwo(const void* first, size_t first_size, const void* second,
                    size_t second_size) override {
    if (!file_) return Gone();
    if (first_size + second_size > kJoinAtMost) {
      return LibraryFile::WriteTwo(first, first_size, second, second_size);
    }
    joined_.resize(first_size + second_size);
    std::memcpy(joined_.data(), first, first_size);
    std::memcpy(joined_.data() + first_size, second, second_size);
    Status<> written = file_->WriteAt(position_, joined_.data(), joined_.size());
    if (written.ok()) position_ += joined_.size();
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

  // A record is at most a head and 65535 bytes of codes; anything longer is written as it is.
  static constexpr size_t kJoinAtMost = kKdxRecordHeadSize + kKdxMaxCount;

  std::unique_ptr<WholeFile> file_;
  uint64_t position_ = 0;
  std::vector<uint8_t> joined_;  // the pieces of WriteTwo, joined
};

}  // namespace

Result<std::unique_ptr<LibraryFile>> CreateDiskLibraryFile(const std::string& path) {
  using Created = Result<std::unique_ptr<LibraryFile>>;
  Result<std::unique_ptr<WholeFile>> file = WholeFile::Create(path);
  if (!file.ok()) return Created::Error(file.error);
  return Created::Ok(std::make_unique<DiskLibraryFile>(std::move(*file.value)));
}

}  // namespace zorvan
