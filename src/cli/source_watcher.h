#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/source_tree.h"

namespace zorvan::cli {

// What a watch follows: the arguments and tree options of the run, as GatherSources takes them.
struct WatchedRun {
  std::vector<std::string> args;
  bool recurse = false;
  OutputPlace place;
  FrameCounter frames;
  std::string depfile;           // written by the run itself: no change of a source
  int quiet_milliseconds = 150;  // how long a burst of changes must have gone quiet
  bool sheets = false;           // pictures are cut as sprite sheets, each a source of its own
};

// What the watch asks of its run after a burst of changes.
struct WatchActions {
  // Looks at the sources found after a burst before anything is done with them.
  std::function<void(std::vector<Source>&)> prepare;
  // Converts these sources, in their order, reporting each as the first pass does.
  std::function<void(const std::vector<Source>&)> convert;
  // Tells that a source is one no more (its file removed, or claimed by a sequence): its library
  // stays as it is.
  std::function<void(const Source&)> gone;
  // Every source after a burst that changed anything, for the depfile.
  std::function<void(const std::vector<Source>&)> sources;
};

// Watches the folders of a conversion run through inotify and, after each burst of changes has
// gone quiet, converts exactly the sources that the changes touch: a source whose file, or a
// picture of whose numbered sequence, was written, replaced, touched, added or removed, and the
// sources of a folder that appeared in a tree. Events are gathered until none has come for the
// quiet time, so that a painting program's several writes, or its temporary renamed over the
// picture, make one conversion.
class SourceWatcher {
 public:
  static constexpr int kDefaultQuietMilliseconds = 150;
  // A tree that never goes quiet (a log written beside the pictures) is still served.
  static constexpr int kLongestBurstMilliseconds = 2000;

  // sources: what the first pass converted, as GatherSources gave them.
  SourceWatcher(WatchedRun run, std::vector<Source> sources, std::FILE* err);
  ~SourceWatcher();
  SourceWatcher(const SourceWatcher&) = delete;
  SourceWatcher& operator=(const SourceWatcher&) = delete;

  // Watches every folder of the run. False, with the reason on err, when inotify cannot be used
  // at all; a folder past the system's limit on watches is told and left unwatched.
  bool Start();
  // Waits for bursts of changes and acts on each, until stop_fd becomes readable (the run was
  // told to end) or an error of inotify's own; a conversion under way always ends first.
  void Run(const WatchActions& actions, int stop_fd);

  size_t WatchedFolders() const { return folders_.size(); }
  // The system call that adds a watch; tests put the system's limit in its place.
  std::function<int(int fd, const char* path, uint32_t mask)> add_watch;

 private:
  struct Folder {
    std::string path;   // spelled as the sources under it are
    bool tree = false;  // its new folders are watched too
  };
  struct Burst {
    std::set<std::string> changed;   // files written, replaced, touched, added or removed
    std::set<std::string> appeared;  // files of folders that appeared
    bool folders_changed = false;    // a folder appeared or vanished
    bool overflow = false;           // the kernel dropped events: look at everything
    bool Empty() const {
      return changed.empty() && appeared.empty() && !folders_changed && !overflow;
    }
  };

  // Watches folder (and with tree its folders, never the output folder); appeared collects the
  // files found in them when they are new.
  void WatchFolder(const std::string& path, bool tree, std::set<std::string>* appeared);
  void ForgetFolder(const std::string& path);
  // Reads what is waiting on the inotify descriptor into burst; false on an error.
  bool ReadEvents(Burst& burst);
  void Apply(Burst& burst, const WatchActions& actions);
  bool Ignored(const std::string& path) const;
  void TellRootLost(const std::string& path, const char* how) const;

  WatchedRun run_;
  std::vector<Source> sources_;
  std::FILE* err_;
  int fd_ = -1;
  std::map<int, Folder> folders_;        // by watch descriptor
  std::map<std::string, int> watch_of_;  // by the folder's normal path
  bool limit_told_ = false;
};

// While one lives, SIGINT and SIGTERM end the run gently instead of killing it: they set a flag,
// which the run reads before it starts each conversion, and make a descriptor readable, which
// wakes the watch. One at a time in a process.
class StopOnSignals {
 public:
  StopOnSignals();
  ~StopOnSignals();
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

  int Descriptor() const;
  static const std::atomic<bool>& Stopped();

 private:
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

// The normal form of a path, by which the watch compares what it is told with the sources.
std::string NormalPath(const std::string& path);

}  // namespace zorvan::cli
