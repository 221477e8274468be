#include "ui/path_watcher.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <QSocketNotifier>

#include "ui/native_path.h"

namespace zorvan::ui {

namespace {

constexpr uint32_t kFileEvents = IN_ATTRIB | IN_MODIFY | IN_MOVE | IN_MOVE_SELF | IN_DELETE_SELF;
constexpr uint32_t kFolderEvents = IN_ATTRIB | IN_MOVE | IN_CREATE | IN_DELETE | IN_DELETE_SELF;
// After these the watch is gone, or follows a file that is no longer at its path.
constexpr uint32_t kWatchEnds = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

}  // namespace

PathWatcher::PathWatcher(QObject* parent) : QObject(parent) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return;
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &PathWatcher::ReadEvents);
}

PathWatcher::~PathWatcher() {
  delete notifier_;  // before the descriptor it listens on goes
  if (fd_ >= 0) ::close(fd_);
}

bool PathWatcher::Add(const QString& path) {
  if (fd_ < 0 || path.isEmpty()) return false;
  if (Watches(path)) return true;
  const std::string bytes = PathBytes(path);
  struct stat st {};
  if (::stat(bytes.c_str(), &st) != 0) return false;
  const int watch =
      ::inotify_add_watch(fd_, bytes.c_str(), S_ISDIR(st.st_mode) ? kFolderEvents : kFileEvents);
  if (watch < 0) return false;
  watches_[path] = watch;
  return true;
}

void PathWatcher::Remove(const QString& path) {
  const auto it = watches_.find(path);
  if (it == watches_.end()) return;
  const int watch = it->second;
  watches_.erase(it);
  // Two paths of one file share its watch: it goes with the last of them.
  for (const auto& [other, w] : watches_) {
    if (w == watch) return;
  }
  ::inotify_rm_watch(fd_, watch);
}

void PathWatcher::Clear() {
  for (const auto& [path, watch] : watches_) ::inotify_rm_watch(fd_, watch);
  watches_.clear();
}

QStringList PathWatcher::Paths() const {
  QStringList paths;
  for (const auto& [path, watch] : watches_) paths << path;
  return paths;
}

void PathWatcher::Forget(int watch) {
  for (auto it = watches_.begin(); it != watches_.end();) {
    it = it->second == watch ? watches_.erase(it) : std::next(it);
  }
}

void PathWatcher::ReadEvents() {
  alignas(inotify_event) char buffer[16 * 1024];
  QStringList touched;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      at += ssize_t(sizeof event) + ssize_t(event.len);
      if (event.mask & IN_Q_OVERFLOW) {  // events were dropped: anything may have changed
        for (const auto& [path, watch] : watches_)
          if (!touched.contains(path)) touched << path;
        continue;
      }
      for (const auto& [path, watch] : watches_) {
        if (watch == event.wd && !touched.contains(path) && event.mask != IN_IGNORED)
          touched << path;
      }
      if (event.mask & kWatchEnds) {
        if (!(event.mask & IN_IGNORED)) ::inotify_rm_watch(fd_, event.wd);
        Forget(event.wd);
      }
    }
  }
  // Told once each, after the watches are up to date, so a receiver may watch again at once.
  for (const QString& path : touched) emit changed(path);
}

}  // namespace zorvan::ui
