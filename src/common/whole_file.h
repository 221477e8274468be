#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "common/result.h"

namespace zorvan {

// A file that appears whole or not at all, the way careful tools (SQLite, git, editors) write.
// It is written under a temporary name beside its target, NAME.zorvan-unfinished, flushed to the
// disk and renamed over the target only by Commit. Until then the target stays byte for byte as
// it was; a crash or a kill leaves the old target (or none) and at most that temporary.
//
// The temporary is locked for as long as it is written, so the next writer of the same target
// tells a stale one (its writer is gone) from one that is being written: it deletes the stale one
// and takes its name, and moves on to NAME.zorvan-unfinished-2 (and so on) past a live one. Two
// programs writing one target at once therefore each write their own temporary, and the target
// ends as one of them, whole.
//
// The target is replaced, never written through: a target that is a symbolic link becomes a
// plain file and what the link pointed at stays as it was. The new file gets the permissions that
// any new file gets (the umask), not those of the file it replaces.
class WholeFile {
 public:
  // The temporary for target, created empty. The system's words for why not when it cannot be
  // created, when the target is something else than a plain file or a link (a folder, a device),
  // or when it is a plain file that we may not write: a library protected by its permissions is
  // not replaced behind the user's back.
  static Result<std::unique_ptr<WholeFile>> Create(const std::string& target);
  ~WholeFile();  // discards the temporary unless it was committed
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // Writes at offset of the temporary (a gap reads as zeros); the system's words when not every
  // byte was written.
  Status<> WriteAt(uint64_t offset, const void* data, size_t size);
  // Writes behind the furthest byte written so far.
  Status<> Append(const void* data, size_t size);
  // Flushes the temporary to the disk and renames it over the target; the system's words when
  // either fails: the temporary is then deleted and the target left as it was.
  Status<> Commit();
  // Deletes the temporary; the target stays as it was. Nothing happens after a Commit.
  void Discard();

  const std::string& Target() const { return target_; }
  const std::string& TemporaryPath() const { return temporary_; }

 private:
  WholeFile(std::string target, std::string temporary, int fd)
      : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd) {}

  std::string target_;
  std::string temporary_;
  int fd_;
  uint64_t end_ = 0;
};

// While one lives, Commit leaves the sync of a file's folder (which makes the rename itself
// survive a power failure) to the batch's end, where every folder is synced once, instead of
// syncing it after each file: a run over a tree writes thousands of libraries into a few folders,
// and where a folder's sync is a synchronous write (ext4 without a journal), parallel writers
// would otherwise queue on each other's syncs of one folder. Each file is still flushed before
// its rename, so a crash before the end leaves every target whole, old or new. One batch per
// process at a time (the command-line tool's run); Commit outside one syncs at once.
class FolderSyncBatch {
 public:
  FolderSyncBatch();
  ~FolderSyncBatch();  // syncs the folders of the files committed meanwhile
  FolderSyncBatch(const FolderSyncBatch&) = delete;
  FolderSyncBatch& operator=(const FolderSyncBatch&) = delete;
};

// The name of the n-th temporary for target (n from 1): NAME.zorvan-unfinished, then -2, -3 ...
std::string UnfinishedPath(const std::string& target, int n = 1);

// Writes the whole file at once through a WholeFile; the system's words when it could not.
Status<> WriteWholeFile(const std::string& target, const void* data, size_t size);

}  // namespace zorvan
