// Preloaded into zorvan-cli by the kill tests: an open of the file named in ZORVAN_HOLD_OPEN
// writes NAME.held and waits until NAME.release exists, then opens as usual. It lets a test stop
// the tool exactly as it opens one picture, now that a named pipe (which once did that) is refused
// as a source.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void HoldIfNamed(const char* path) {
  const char* held = std::getenv("ZORVAN_HOLD_OPEN");
  if (held == nullptr || path == nullptr || std::strcmp(held, path) != 0) return;
  const std::string marker = std::string(held) + ".held";
  const std::string release = std::string(held) + ".release";
  ::close(::creat(marker.c_str(), 0600));
  while (::access(release.c_str(), F_OK) != 0) ::usleep(1000);
}

template <typename Open>
int Forward(const char* name, const char* path, int flags, va_list args) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) mode = static_cast<mode_t>(va_arg(args, int));
  HoldIfNamed(path);
  static const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, name));
  return real(path, flags, mode);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = Forward<int (*)(const char*, int, ...)>("open", path, flags, args);
  va_end(args);
  return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = Forward<int (*)(const char*, int, ...)>("open64", path, flags, args);
  va_end(args);
  return fd;
}
