/*
 * Follows the folders of a conversion run through inotify and turns what happens in them into
 * conversions. Start opens the descriptor and sets the watches, so it comes before Run, which
 * gathers events into a Burst and hands it to Apply once it is quiet or old enough. Apply gathers
 * the sources anew, compares them with the list kept from the last time, calls the run's actions
 * and keeps the new list. Two maps, by watch descriptor and by normal path, must change together.
 * The signal part shares a flag and a pipe at file scope with its handler.
 */
#include "cli/source_watcher.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cli/outside_text.h"
#include "common/translation.h"

namespace zorvan::cli {

namespace fs = std::filesystem;

namespace {

// Everything by which a file is written, replaced, touched, added or removed, and a folder made,
// moved or removed. IN_MODIFY keeps a burst open while a large file is still being written.
constexpr uint32_t kEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                             IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF | IN_ONLYDIR;

// The value stays text because it is only printed; a limit that cannot be read is shown as
// "unknown".
std::string SystemLimit(const char* name) {
  std::ifstream file(std::string("/proc/sys/fs/inotify/") + name);
  std::string value;
  if (!(file >> value)) value = "unknown";
  return value;
}

// Changes ASCII letters alone, so the locale has no say and the bytes of a UTF-8 name stay as they
// are.
std::string Lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The set must already hold normal paths; only the paths of the list are normalised here.
bool AnyIn(const std::vector<std::string>& paths, const std::set<std::string>& set) {
  if (set.empty()) return false;
  for (const std::string& p : paths)
    if (set.count(NormalPath(p))) return true;
  return false;
}

// Order counts: the same sources in another order are a different list.
bool SameSources(const std::vector<Source>& a, const std::vector<Source>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].path != b[i].path || a[i].inputs != b[i].inputs || a[i].library != b[i].library ||
        a[i].refused != b[i].refused)
      return false;
  }
  return true;
}

// A signal handler is given nothing but the signal's number, so what it touches has to live at
// file scope.
std::atomic<bool> stop_requested{false};
int stop_pipe[2] = {-1, -1};

void RequestStop(int) {
  // The handler may run between a failed call and the code that looks at its errno, so errno is
  // put back at the end.
  const int saved = errno;
  stop_requested = true;
  const char byte = 1;
  // The pipe does not block: when it is full the write fails, which does no harm, as the bytes
  // already in it keep the descriptor readable.
  [[maybe_unused]] const ssize_t written = ::write(stop_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

StopOnSignals::StopOnSignals() {
  // The flag outlives the object, so one set during an earlier object's life is cleared here.
  stop_requested = false;
  // Made before the handlers are installed, so that the first signal finds it. Without a pipe the
  // flag still works, and both ends are -1.
  if (::pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) stop_pipe[0] = stop_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes of a conversion resume instead of failing with EINTR. poll is not
  // resumed even so, and Run simply calls it again.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, &old_int_);
  ::sigaction(SIGTERM, &action, &old_term_);
}

StopOnSignals::~StopOnSignals() {
  ::sigaction(SIGINT, &old_int_, nullptr);
  ::sigaction(SIGTERM, &old_term_, nullptr);
  // Closed after the old handlers are back, so that a later signal does not write to a descriptor
  // number that may by then belong to another file.
  for (int& fd : stop_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

// -1 when the pipe could not be made; Run then waits on inotify alone.
int StopOnSignals::Descriptor() const {
  return stop_pipe[0];
}

const std::atomic<bool>& StopOnSignals::Stopped() {
  return stop_requested;
}

// Works on the text of the path: links are not followed and the file need not exist, so a deleted
// file still compares equal to its source. In /w, "a/../b/" becomes "/w/b/" and then "/w/b"; the
// root keeps its slash.
std::string NormalPath(const std::string& path) {
  std::error_code ec;
  std::string normal = fs::absolute(path, ec).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

SourceWatcher::SourceWatcher(WatchedRun run, std::vector<Source> sources, std::FILE* err)
    : add_watch(::inotify_add_watch),
      run_(std::move(run)),
      sources_(std::move(sources)),
      err_(err) {}

SourceWatcher::~SourceWatcher() {
  if (fd_ >= 0) ::close(fd_);
}

bool SourceWatcher::Start() {
  // Must not block, because ReadEvents reads until nothing is left.
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) {
    if (errno == EMFILE) {
      std::fprintf(
          err_,
          TrEn("zorvan-cli: cannot watch for changes: the system's limit on inotify instances "
               "is reached (fs.inotify.max_user_instances = %s)\n"),
          SystemLimit("max_user_instances").c_str());
    } else {
      std::fprintf(err_, TrEn("zorvan-cli: cannot watch for changes (%s)\n"), std::strerror(errno));
    }
    return false;
  }
  for (const std::string& arg : run_.args) {
    std::error_code ec;
    // An argument that does not exist yet counts as a file, so its folder is watched and its
    // creation is seen.
    if (fs::is_directory(arg, ec)) {
      WatchFolder(arg, run_.recurse, nullptr);
    } else {
      // A file is watched through its folder: a save that renames over it replaces its inode.
      const std::string folder = fs::path(arg).parent_path().string();
      // A bare "a.gif" has no parent path, hence ".".
      WatchFolder(folder.empty() ? "." : folder, false, nullptr);
    }
  }
  return true;
}

void SourceWatcher::WatchFolder(const std::string& path, bool tree,
                                std::set<std::string>* appeared) {
  // Returning here leaves out the folders below the output folder too, since the walk never enters
  // it.
  if (!run_.place.folder.empty() && NormalPath(path) == NormalPath(run_.place.folder)) return;
  // The watch first, then the look inside: a file made in between is seen by one or the other.
  const int wd = add_watch(fd_, path.c_str(), kEvents);
  if (wd < 0) {
    if (errno == ENOSPC) {
      if (!limit_told_) {
        std::fprintf(err_,
                     TrEn("zorvan-cli: the system's limit on inotify watches is reached "
                          "(fs.inotify.max_user_watches = %s): %s is not watched, nor are folders "
                          "after it; the others still are (raise the limit with sysctl to watch "
                          "them all)\n"),
                     SystemLimit("max_user_watches").c_str(), Shown(path).c_str());
        std::fflush(err_);
      }
      limit_told_ = true;
    } else if (errno != ENOENT && errno != ENOTDIR) {  // gone again already: nothing to watch
      std::fprintf(err_, TrEn("zorvan-cli: cannot watch the folder '%s' (%s)\n"),
                   Shown(path).c_str(), std::strerror(errno));
    }
    return;
  }
  // inotify gives the same descriptor for a folder already watched, so the entry may exist. It
  // keeps its first spelling, and tree can only be switched on: a folder first watched for the
  // sake of one file and then named with recurse has its folders walked now.
  const auto [at, added] = folders_.emplace(wd, Folder{path, tree});
  const bool newly_tree = tree && (added || !at->second.tree);
  at->second.tree = at->second.tree || tree;
  watch_of_[NormalPath(path)] = wd;
  if (!newly_tree && appeared == nullptr) return;
  std::error_code ec;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    const std::string child = it->path().string();
    // Linked folders are not entered, so a link to a parent cannot make the walk endless.
    if (it->is_directory(type_ec) && !it->is_symlink(type_ec)) {
      if (newly_tree) WatchFolder(child, true, appeared);
    } else if (appeared != nullptr && it->is_regular_file(type_ec)) {
      appeared->insert(NormalPath(child));
    }
  }
}

// Drops the folder and all below it. For "/w/a" that includes "/w/a/b" but not "/w/ab", since the
// character after the prefix must be a slash.
void SourceWatcher::ForgetFolder(const std::string& path) {
  const std::string normal = NormalPath(path);
  for (auto it = watch_of_.begin(); it != watch_of_.end();) {
    const std::string& folder = it->first;
    if (folder == normal ||
        (folder.size() > normal.size() && folder.compare(0, normal.size(), normal) == 0 &&
         folder[normal.size()] == '/')) {
      ::inotify_rm_watch(fd_, it->second);
      // Erased at once, so that the IN_IGNORED event which the removed watch still sends finds no
      // folder and is not told as a removal.
      folders_.erase(it->second);
      it = watch_of_.erase(it);
    } else {
      ++it;
    }
  }
}

// Without this the files a conversion writes beside its sources would start the next burst.
bool SourceWatcher::Ignored(const std::string& path) const {
  // What the run writes itself: libraries and their temporaries, and the depfile.
  const std::string name = fs::path(path).filename().string();
  if (name.find(".zorvan-unfinished") != std::string::npos) return true;
  if (Lowered(fs::path(name).extension().string()) == ".kdx") return true;
  return !run_.depfile.empty() && NormalPath(path) == NormalPath(run_.depfile);
}

void SourceWatcher::TellRootLost(const std::string& path, const char* how) const {
  // Only a folder named on the command line: one in a tree is told through its sources.
  const std::string normal = NormalPath(path);
  for (const std::string& arg : run_.args) {
    if (NormalPath(arg) != normal) continue;
    std::fprintf(err_, TrEn("zorvan-cli: the folder %s was %s; it is no longer watched\n"),
                 Shown(arg).c_str(), how);
    std::fflush(err_);
    return;
  }
}

bool SourceWatcher::ReadEvents(Burst& burst) {
  // Aligned because the events are read in place through a cast pointer.
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // EAGAIN means the queue is drained, the normal end; Run prints errno for anything else.
      return errno == EAGAIN;
    }
    if (n == 0) return true;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // len counts the name with its padding, so the next event starts right after it.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      // Tested before the lookup, because this event belongs to no watch.
      if (event->mask & IN_Q_OVERFLOW) {
        burst.overflow = true;
        continue;
      }
      const auto folder = folders_.find(event->wd);
      if (folder == folders_.end()) continue;
      // A copy, because the branches below erase the entry and still need its path.
      const Folder watched = folder->second;
      if (event->mask & IN_IGNORED) {  // the folder was removed
        watch_of_.erase(NormalPath(watched.path));
        folders_.erase(folder);
        TellRootLost(watched.path, "removed");
        burst.folders_changed = true;
        continue;
      }
      // An event without a name is about the watched folder itself.
      if (event->len == 0) {
        // The folder itself moved away: its sources are no longer where they were named.
        if (event->mask & IN_MOVE_SELF) {
          ForgetFolder(watched.path);
          TellRootLost(watched.path, TrEn("moved or renamed"));
          burst.folders_changed = true;
        }
        continue;
      }
      const std::string path = (fs::path(watched.path) / event->name).string();
      if (event->mask & IN_ISDIR) {
        if (!watched.tree) continue;
        if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
          // Files may have been put in before the watch was set; the walk collects them as
          // appeared.
          WatchFolder(path, true, &burst.appeared);
          burst.folders_changed = true;
        } else if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
          // A watch follows a moved folder to its new place, where its stored path would be wrong,
          // so it is removed.
          ForgetFolder(path);
          burst.folders_changed = true;
        }
        continue;
      }
      if (!Ignored(path)) burst.changed.insert(NormalPath(path));
    }
  }
}

void SourceWatcher::Run(const WatchActions& actions, int stop_fd) {
  using Clock = std::chrono::steady_clock;
  pollfd waits[2] = {{fd_, POLLIN, 0}, {stop_fd, POLLIN, 0}};
  Burst burst;
  Clock::time_point first;
  for (;;) {
    // With nothing gathered the wait has no end.
    int timeout = -1;
    if (!burst.Empty()) {
      const auto gathered =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - first).count();
      // With 150 ms of quiet and 1900 ms gathered the wait is 100 ms; at 2100 ms it is 0, and the
      // burst is applied even though events keep coming.
      timeout = static_cast<int>(std::max<long long>(
          0, std::min<long long>(run_.quiet_milliseconds, kLongestBurstMilliseconds - gathered)));
    }
    const int ready = ::poll(waits, stop_fd >= 0 ? 2 : 1, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      std::fprintf(err_, TrEn("zorvan-cli: watching stopped (%s)\n"), std::strerror(errno));
      return;
    }
    // Looked at before the burst, so a stop drops what was gathered but not yet applied.
    if (stop_fd >= 0 && waits[1].revents != 0) return;
    // At timeout 0 events may be waiting as well; they stay in the queue for the next burst.
    if (ready == 0 || (timeout == 0 && !burst.Empty())) {
      Apply(burst, actions);
      burst = Burst{};
      continue;
    }
    if (waits[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
    const bool was_empty = burst.Empty();
    if (!ReadEvents(burst)) {
      std::fprintf(err_, TrEn("zorvan-cli: watching stopped (%s)\n"), std::strerror(errno));
      return;
    }
    // The time runs from the first event that counts; ignored files leave the burst empty.
    if (was_empty && !burst.Empty()) first = Clock::now();
  }
}

void SourceWatcher::Apply(Burst& burst, const WatchActions& actions) {
  if (burst.overflow) {
    // Events were lost: watch again what may have appeared meanwhile, and look at every source.
    std::fprintf(err_,
                 TrEn("zorvan-cli: too many changes at once; every source is looked at again\n"));
    for (const std::string& arg : run_.args) {
      std::error_code ec;
      if (fs::is_directory(arg, ec)) WatchFolder(arg, run_.recurse, nullptr);
    }
  }
  std::vector<Source> now;
  if (!GatherSources(run_.args, run_.recurse, run_.place, run_.frames, now, err_, run_.sheets))
    return;
  if (actions.prepare) actions.prepare(now);

  // An Aseprite file split into its tags is a source a library: one file, several sources.
  std::map<std::string, std::vector<const Source*>> before;
  // These pointers, and those in gone, point into sources_, which must stay unchanged until the
  // actions have run.
  for (const Source& s : sources_) before[NormalPath(s.path)].push_back(&s);
  const auto library_of = [](const Source& s) {
    return NormalPath(s.path) + '\n' + NormalPath(s.library);
  };
  std::set<std::string> libraries_now;
  for (const Source& s : now) libraries_now.insert(library_of(s));
  std::vector<Source> convert;
  std::vector<const Source*> gone;
  const auto tell_gone = [&](const Source* s) {
    if (std::find(gone.begin(), gone.end(), s) == gone.end()) gone.push_back(s);
  };
  for (const Source& s : now) {
    const std::string key = NormalPath(s.path);
    const auto old = before.find(key);
    // The old inputs count too: when f3 is deleted from f1, f2, f3, the new list no longer names
    // it, and only the old one shows that the sequence was touched.
    bool touched = AnyIn(s.inputs, burst.changed);
    if (old != before.end())
      for (const Source* o : old->second) touched = touched || AnyIn(o->inputs, burst.changed);
    std::error_code ec;
    if (!fs::exists(s.path, ec)) {
      // A file named on the command line, removed: told when it goes (each library it made),
      // watched for its return.
      if (touched && old != before.end())
        for (const Source* o : old->second) tell_gone(o);
      continue;
    }
    // A folder that appeared (moved in with its libraries, say) is converted as the first pass
    // converts: what is up to date is left.
    const bool look = burst.overflow || AnyIn(s.inputs, burst.appeared);
    if (touched || (look && !UpToDate(s))) convert.push_back(s);
  }
  // Kept apart from libraries_now: if a file loses one of two tags its path is still listed, but
  // the pair of path and lost library is not.
  std::set<std::string> listed;
  for (const Source& s : now) listed.insert(NormalPath(s.path));
  for (const Source& s : sources_) {
    std::error_code ec;
    // Gone from the sources, or a library its file makes no more (a tag removed from it).
    if (listed.count(NormalPath(s.path)) == 0 ||
        (libraries_now.count(library_of(s)) == 0 && fs::exists(s.path, ec)))
      tell_gone(&s);
  }
  for (const Source* s : gone) actions.gone(*s);
  if (!convert.empty()) actions.convert(convert);
  // A changed list is passed on even when nothing was converted or lost, as when a source is now
  // refused.
  if (!convert.empty() || !gone.empty() || !SameSources(sources_, now)) actions.sources(now);
  sources_ = std::move(now);
}

}  // namespace zorvan::cli
