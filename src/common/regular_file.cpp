/*
 * Tells regular files from folders, pipes, devices and sockets, and reads a regular file whole up
 * to a size limit. NotRegularKindOf sorts the mode bits for both uses: the path check, which words
 * a refusal for the user, and ReadRegularFile, which checks the descriptor it has already opened.
 * Failures come back as values with a reason.
 */
#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/translation.h"

namespace zorvan {

namespace {

Status<> Regular(mode_t mode) {
  const std::optional<NotRegularKind> kind = NotRegularKindOf(mode);
  if (!kind) return Status<>::Ok();
  return Status<>::Error(std::string("is ") + kind->english + ", not a file");
}

// Takes the reason from errno, so nothing that may change errno should come between the failed
// call and this one.
std::string SystemReason(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

std::optional<NotRegularKind> NotRegularKindOf(unsigned mode) {
  if (S_ISREG(mode)) return std::nullopt;
  if (S_ISDIR(mode)) return NotRegularKind{Tr("папка"), TrEn("a folder")};
  if (S_ISFIFO(mode)) return NotRegularKind{Tr("канал (FIFO)"), TrEn("a FIFO (named pipe)")};
  if (S_ISCHR(mode)) return NotRegularKind{Tr("символьное устройство"), TrEn("a character device")};
  if (S_ISBLK(mode)) return NotRegularKind{Tr("блочное устройство"), TrEn("a block device")};
  if (S_ISSOCK(mode)) return NotRegularKind{Tr("сокет"), TrEn("a socket")};
  return NotRegularKind{Tr("файл особого вида"), TrEn("not a regular file")};
}

// Follows symbolic links, so the target's kind counts. A failing stat also gives nullopt: no
// answer here does not mean that the path exists or can be opened.
std::optional<NotRegularKind> NotRegularFileKind(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return NotRegularKindOf(info.st_mode);
}

std::string NotRegularFileText(const std::string& path, const NotRegularKind& kind) {
  return FormatText(Tr("Файл %s не является обычным файлом: %s"), path.c_str(), kind.russian);
}

std::optional<std::string> NotRegularFileRefusal(const std::string& path) {
  const std::optional<NotRegularKind> kind = NotRegularFileKind(path);
  if (!kind) return std::nullopt;
  return NotRegularFileText(path, *kind);
}

Result<std::vector<uint8_t>> ReadRegularFile(const std::string& path, uint64_t max_bytes) {
  using R = Result<std::vector<uint8_t>>;
  // Without O_NONBLOCK, opening a FIFO that has no writer would wait for one, before the kind
  // could be checked.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return R::Error(SystemReason(TrEn("cannot open")));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Asks about the open descriptor rather than the path, so the file checked is the file read even
  // if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) return R::Error(SystemReason(TrEn("cannot read")));
  if (Status<> regular = Regular(st.st_mode); !regular.ok()) return R::Error(regular.error);
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  // Compared before the buffer is allocated; a file of exactly max_bytes is still read.
  if (size > max_bytes) {
    return R::Error(FormatText(TrEn("holds %llu bytes, more than the %llu read from such a file"),
                               static_cast<unsigned long long>(size),
                               static_cast<unsigned long long>(max_bytes)));
  }
  // The measured size also bounds the reading: bytes appended to the file later are left out, so
  // the result cannot exceed max_bytes.
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    // A signal interrupted the read before any data came, so it is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return R::Error(SystemReason(TrEn("cannot read")));
    if (got == 0) break;  // the file shrank since it was measured: what is there is what it holds
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return R::Ok(std::move(bytes));
}

}  // namespace zorvan
