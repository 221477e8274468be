#include "common/whole_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>

namespace zorvan {

namespace {

// More writers of one target at once than anybody runs; past them Create gives up.
constexpr int kMaxTemporaries = 16;

Status<> SystemFailure(int error) {
  return Status<>::Error(std::strerror(error));
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Why the target may not be replaced (an errno value), or 0 when it may.
int TargetRefusal(const std::string& target) {
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0) return 0;  // nothing there (yet)
  if (S_ISLNK(st.st_mode)) return 0;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EINVAL;  // a device, a pipe: not a file to replace
  if (::access(target.c_str(), W_OK) != 0) return errno;
  return 0;
}

// Sends the folder's new entry (the rename) to the disk as well; without it the rename itself
// may be lost at a power failure. Not every system can sync a folder, and the file is in place
// either way, so a failure here is no failure of the write.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The folders whose syncs a FolderSyncBatch holds back, while one lives.
std::mutex g_batch_lock;
bool g_batching = false;
std::set<std::string> g_unsynced_folders;

// The longest name the target's folder takes (one question to the file system per target).
size_t NameMax(const std::string& target) {
  const long limit = ::pathconf(FolderOf(target).c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : 255;
}

std::string UnfinishedPathWithin(const std::string& target, int n, size_t name_max);

}  // namespace

FolderSyncBatch::FolderSyncBatch() {
  std::lock_guard<std::mutex> hold(g_batch_lock);
  g_batching = true;
}

FolderSyncBatch::~FolderSyncBatch() {
  std::set<std::string> folders;
  {
    std::lock_guard<std::mutex> hold(g_batch_lock);
    g_batching = false;
    folders.swap(g_unsynced_folders);
  }
  for (const std::string& folder : folders) SyncFolder(folder);
}

namespace {

// Deletes the temporaries of target from the n-th on whose writers are gone (nobody holds their
// lock): the first free name is taken by a new writer, so without this a stale "-2" left by a
// kill during two writes would lie there for ever.
void RemoveStaleTemporaries(const std::string& target, int from, size_t name_max) {
  for (int n = from; n <= kMaxTemporaries; ++n) {
    const std::string path = UnfinishedPathWithin(target, n, name_max);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat opened, named;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
        S_ISREG(opened.st_mode) && ::lstat(path.c_str(), &named) == 0 && SameFile(opened, named)) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
}

std::string UnfinishedPathWithin(const std::string& target, int n, size_t name_max) {
  std::string suffix = ".zorvan-unfinished";
  if (n > 1) {
    // Appended piece by piece: "-" + std::to_string(n) makes GCC 12 at -O3 report a false
    // -Wrestrict overlap inside std::string (its bug 105651).
    suffix += '-';
    suffix += std::to_string(n);
  }
  const size_t slash = target.rfind('/');
  const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  const std::string_view name = std::string_view(target).substr(name_at);
  if (name.size() + suffix.size() <= name_max) return target + suffix;
  // Too long for the folder with the suffix: the start of the name, a mark of the whole name
  // (so that two long names with one start keep apart) and the suffix.
  uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  char mark[10];
  std::snprintf(mark, sizeof mark, "~%08x", static_cast<unsigned>(hash));
  size_t keep = name_max > suffix.size() + 9 ? name_max - suffix.size() - 9 : 0;
  keep = std::min(keep, name.size());
  // Not in the middle of a UTF-8 character.
  while (keep > 0 && keep < name.size() && (static_cast<uint8_t>(name[keep]) & 0xC0) == 0x80) {
    --keep;
  }
  return target.substr(0, name_at) + std::string(name.substr(0, keep)) + mark + suffix;
}

}  // namespace

std::string UnfinishedPath(const std::string& target, int n) {
  return UnfinishedPathWithin(target, n, NameMax(target));
}

Result<std::unique_ptr<WholeFile>> WholeFile::Create(const std::string& target) {
  using Created = Result<std::unique_ptr<WholeFile>>;
  auto refuse = [](int error) { return Created::Error(std::strerror(error)); };
  if (const int error = TargetRefusal(target); error != 0) return refuse(error);

  // Whoever holds the lock on a temporary owns it; its name alone proves nothing, since a stale
  // one lies there unlocked and a new one is unlocked for a moment after its creation. So every
  // temporary is locked and then checked to be still the one under its name.
  const size_t name_max = NameMax(target);
  int n = 1;
  for (int attempts = 0; attempts < 8 * kMaxTemporaries && n <= kMaxTemporaries; ++attempts) {
    const std::string path = UnfinishedPathWithin(target, n, name_max);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    const bool created = fd >= 0;
    if (!created) {
      if (errno != EEXIST) return refuse(errno);
      fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        if (errno != ENOENT) ++n;  // a link or something else we cannot take: leave it be
        continue;                  // ENOENT: gone meanwhile, try the name again
      }
    }
    bool locked = true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) {  // being written by another writer
        ::close(fd);
        ++n;
        continue;
      }
      locked = false;  // a file system without locks: a temporary of ours is then never stale
    }
    struct stat opened, named;
    if (::fstat(fd, &opened) != 0 || ::lstat(path.c_str(), &named) != 0 ||
        !SameFile(opened, named)) {
      ::close(fd);  // renamed or deleted by its owner before we locked it
      continue;
    }
    if (!created) {
      // Left by a writer that is gone (killed, crashed): delete it, and create the name anew
      // so that the new temporary gets fresh permissions.
      if (locked && S_ISREG(opened.st_mode)) ::unlink(path.c_str());
      ::close(fd);
      if (!locked || !S_ISREG(opened.st_mode)) ++n;
      continue;
    }
    RemoveStaleTemporaries(target, n + 1, name_max);
    return Created::Ok(std::unique_ptr<WholeFile>(new WholeFile(target, path, fd)));
  }
  return refuse(EEXIST);  // that many unfinished copies: something is wrong here
}

WholeFile::~WholeFile() {
  Discard();
}

Status<> WholeFile::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (fd_ < 0) return SystemFailure(EBADF);
  const auto* bytes = static_cast<const char*>(data);
  uint64_t at = offset;
  while (size > 0) {
    const ssize_t n = ::pwrite(fd_, bytes, size, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemFailure(errno);
    }
    if (n == 0) return SystemFailure(ENOSPC);
    bytes += n;
    at += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  if (at > end_) end_ = at;
  return Status<>::Ok();
}

Status<> WholeFile::Append(const void* data, size_t size) {
  return WriteAt(end_, data, size);
}

Status<> WholeFile::Commit() {
  if (fd_ < 0) return SystemFailure(EBADF);
  // Renamed while still locked: a writer that came now would otherwise take the closed temporary
  // for a stale one and delete it under us.
  if (::fsync(fd_) != 0 || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    Discard();
    return SystemFailure(error);
  }
  {
    std::unique_lock<std::mutex> hold(g_batch_lock);
    if (g_batching) {
      g_unsynced_folders.insert(FolderOf(target_));
    } else {
      hold.unlock();
      SyncFolder(FolderOf(target_));
    }
  }
  ::close(fd_);  // after fsync a close loses nothing
  fd_ = -1;
  return Status<>::Ok();
}

void WholeFile::Discard() {
  if (fd_ < 0) return;
  ::unlink(temporary_.c_str());
  ::close(fd_);
  fd_ = -1;
}

Status<> WriteWholeFile(const std::string& target, const void* data, size_t size) {
  Result<std::unique_ptr<WholeFile>> file = WholeFile::Create(target);
  if (!file.ok()) return Status<>::Error(file.error);
  WholeFile& whole = **file.value;
  if (Status<> written = whole.WriteAt(0, data, size); !written.ok()) return written;
  return whole.Commit();
}

}  // namespace zorvan
