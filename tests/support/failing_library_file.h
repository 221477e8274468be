#pragma once

#include <memory>
#include <string>

#include "kdx/library_file.h"

namespace zorvan::testing {

// Which call of a library file fails, and what has been called so far. Shared between the test
// and the files its factory makes, so the test sees the counts after the writer took the file.
struct LibraryFileFaults {
  int fail_seek_at = 0;       // the n-th Seek (from 1) fails; 0: none
  int fail_write_at = 0;      // the n-th Write (from 1) fails, writing nothing; 0: none
  bool keep_failing = false;  // once one call failed, every later Seek and Write fails too
  bool fail_close = false;    // Close fails as a failed flush or rename does: nothing put in place
  bool fail_create = false;   // the factory makes no file at all

  int seeks = 0;
  int writes = 0;
  int closes = 0;
  int discards = 0;
  int creates = 0;
  bool failed = false;  // some call has failed
};

// A library file on disk whose seeks, writes and close fail as faults say, with kInjectedFault as
// their reason.
inline constexpr const char* kInjectedFault = "injected fault";
class FailingLibraryFile : public LibraryFile {
 public:
  FailingLibraryFile(std::unique_ptr<LibraryFile> inner, std::shared_ptr<LibraryFileFaults> faults);

  Status<> Seek(uint32_t offset) override;
  Status<> Write(const void* data, size_t size) override;
  Status<> Close() override;
  void Discard() override;

 private:
  bool Fails(int count, int fail_at);

  std::unique_ptr<LibraryFile> inner_;
  std::shared_ptr<LibraryFileFaults> faults_;
};

// A factory for TKDXSaver that creates the file on disk and wraps it.
LibraryFileFactory FailingLibraryFileFactory(std::shared_ptr<LibraryFileFaults> faults);

}  // namespace zorvan::testing
