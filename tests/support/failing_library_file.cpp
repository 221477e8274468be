/*
 * Wraps a real library file so that chosen calls fail, which lets a test drive a writer's error
 * paths. Seek and Write bump a counter in the shared LibraryFileFaults, then return kInjectedFault
 * or pass the call on to the inner file. The factory hands the same faults object to each file it
 * makes, so counts run on from one file to the next.
 */
#include "support/failing_library_file.h"

#include <utility>

namespace zorvan::testing {

FailingLibraryFile::FailingLibraryFile(std::unique_ptr<LibraryFile> inner,
                                       std::shared_ptr<LibraryFileFaults> faults)
    : inner_(std::move(inner)), faults_(std::move(faults)) {}

// The callers increment before they ask, so count starts at 1 and a fail_at of 0 matches no call.
// Without keep_failing only the chosen call fails and later ones go through again.
bool FailingLibraryFile::Fails(int count, int fail_at) {
  if (count == fail_at || (faults_->keep_failing && faults_->failed)) {
    faults_->failed = true;
    return true;
  }
  return false;
}

Status<> FailingLibraryFile::Seek(uint32_t offset) {
  if (Fails(++faults_->seeks, faults_->fail_seek_at)) return Status<>::Error(kInjectedFault);
  return inner_->Seek(offset);
}

Status<> FailingLibraryFile::Write(const void* data, size_t size) {
  if (Fails(++faults_->writes, faults_->fail_write_at)) return Status<>::Error(kInjectedFault);
  return inner_->Write(data, size);
}

Status<> FailingLibraryFile::Close() {
  ++faults_->closes;
  if (faults_->fail_close) {
    // Discarding the inner file leaves nothing in place, as after a real failed close. It bypasses
    // this class's Discard, so the discards counter does not move.
    inner_->Discard();
    return Status<>::Error(kInjectedFault);
  }
  return inner_->Close();
}

void FailingLibraryFile::Discard() {
  ++faults_->discards;
  inner_->Discard();
}

LibraryFileFactory FailingLibraryFileFactory(std::shared_ptr<LibraryFileFaults> faults) {
  return [faults](const std::string& path) {
    using Created = Result<std::unique_ptr<LibraryFile>>;
    ++faults->creates;
    if (faults->fail_create) return Created::Error(kInjectedFault);
    Created inner = CreateDiskLibraryFile(path);
    // A genuine disk error is passed on with its own reason, so it can be told from an injected
    // one.
    if (!inner.ok()) return inner;
    return Created::Ok(std::make_unique<FailingLibraryFile>(std::move(*inner.value), faults));
  };
}

}  // namespace zorvan::testing
