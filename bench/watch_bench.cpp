// zorvan-cli convert --watch as an artist meets it: the time from a save (the rename that ends
// it) to the library renamed into place, against the quiet time plus twice the conversion's own
// time (the report's milliseconds, in the same run), for a 64 x 40 sequence of 12 pictures and a
// 320 x 200 FLIC of 120 frames; and the resident memory of the watching tool after 1,000
// rebuilds against that after the first 50.
//
// Usage: zorvan-bench-watch ZORVAN-CLI [REBUILDS]    (REBUILDS default 1000)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "bench_support.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kQuiet = 150;  // the tool's default
constexpr int kSaves = 20;

double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The watching tool, its report read line by line.
class Watcher {
 public:
  Watcher(const std::string& cli, std::vector<std::string> args) {
    args.insert(args.begin(), cli);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::exit(1);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    fd_ = out[0];
  }
  ~Watcher() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    ::close(fd_);
  }

  // The next report line; exits the program when none comes within a minute.
  std::string NextLine() {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    size_t end;
    while ((end = text_.find('\n')) == std::string::npos) {
      pollfd p{fd_, POLLIN, 0};
      char buffer[4096];
      ssize_t n = 0;
      if (Clock::now() > deadline || ::poll(&p, 1, 1000) < 0 ||
          ((p.revents & POLLIN) && (n = ::read(fd_, buffer, sizeof buffer)) <= 0)) {
        std::fprintf(stderr, "watch bench: the tool stopped reporting\n");
        std::exit(1);
      }
      text_.append(buffer, static_cast<size_t>(n));
    }
    std::string line = text_.substr(0, end);
    text_.erase(0, end + 1);
    return line;
  }

  // The conversion's own milliseconds in a report line.
  static double Milliseconds(const std::string& line) {
    const size_t at = line.find("\"milliseconds\":");
    return at == std::string::npos ? 0 : std::atof(line.c_str() + at + 15);
  }

  long ResidentKb() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string text_;
};

// Waits for the library to be renamed into its folder.
class RenameSeen {
 public:
  explicit RenameSeen(const std::string& library) : name_(fs::path(library).filename()) {
    fd_ = ::inotify_init1(IN_CLOEXEC);
    ::inotify_add_watch(fd_, fs::path(library).parent_path().c_str(), IN_MOVED_TO);
  }
  ~RenameSeen() { ::close(fd_); }
  void Wait() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->len > 0 && name_ == e->name) return;
      }
    }
  }

 private:
  std::string name_;
  int fd_;
};

void WritePicture(const std::string& path, int k, int version) {
  QImage picture(64, 40, QImage::Format_RGB32);
  picture.fill(qRgb(40 * (k % 6), 120, 255 - 20 * version));
  for (int x = 0; x < 64; ++x) picture.setPixel(x, (k + x + version * 7) % 40, qRgb(255, 255, 0));
  if (!picture.save(QString::fromStdString(path), "PNG")) std::exit(1);
}

struct Figure {
  double latency, conversion;
};

// Saves kSaves times (the new content written under a temporary name beside it, then renamed
// over it, as painting programs save) and measures each.
Figure Measure(const std::string& cli, const std::string& source, const std::string& library,
               const std::function<void(const std::string& temporary, int version)>& save,
               const std::string& saved) {
  Watcher tool(cli, {"convert", "--no-settings", "--yes", "--report", "json", "--watch",
                     "--img-width", "64", "--img-height", "40", source});
  tool.NextLine();  // the first pass
  RenameSeen renamed(library);
  std::vector<double> latencies, conversions;
  for (int i = 0; i < kSaves; ++i) {
    const std::string temporary = saved + ".saving";
    save(temporary, i % 2 + 1);
    const auto start = Clock::now();
    fs::rename(temporary, saved);
    renamed.Wait();
    latencies.push_back(Since(start));
    conversions.push_back(Watcher::Milliseconds(tool.NextLine()));
  }
  return {Median(latencies), Median(conversions)};
}

bool Report(const char* what, const Figure& f) {
  const double bound = kQuiet + 2 * f.conversion;
  const bool pass = f.latency <= bound;
  std::printf(
      "watch: %s: save to library %.1f ms (median of %d), at most %d + 2 x %.1f (the "
      "conversion) = %.1f ms: %s\n",
      what, f.latency, kSaves, kQuiet, f.conversion, bound, pass ? "PASS" : "FALL SHORT");
  return pass;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zorvan-bench-watch ZORVAN-CLI [REBUILDS]\n");
    return 2;
  }
  const std::string cli = argv[1];
  const int rebuilds = argc > 2 ? std::atoi(argv[2]) : 1000;
  zorvan::testing::TempDir dir;
  bool pass = true;

  const std::string first = dir.file("walk0000.png");
  for (int k = 0; k < 12; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "walk%04d.png", k);
    WritePicture(dir.file(name), k, 0);
  }
  pass &= Report(
      "sequence of 12 pictures of 64 x 40",
      Measure(
          cli, first, dir.file("walk0000.KDX"),
          [](const std::string& t, int v) { WritePicture(t, 5, v); }, dir.file("walk0005.png")));

  const std::string flic = dir.file("scene.flc");
  const std::vector<uint8_t> scene[] = {zorvan::bench::SyntheticFlic(320, 200, 120),
                                        zorvan::bench::SyntheticFlic(320, 200, 119)};
  zorvan::testing::WriteFileBytes(flic, scene[0]);
  pass &= Report(
      "FLIC of 120 frames of 320 x 200",
      Measure(
          cli, flic, dir.file("scene.KDX"),
          [&](const std::string& t, int v) { zorvan::testing::WriteFileBytes(t, scene[v - 1]); },
          flic));

  // Memory: the same save again and again, with a short quiet time so that a thousand rebuilds
  // take seconds, not minutes.
  {
    Watcher tool(cli, {"convert", "--no-settings", "--yes", "--report", "json", "--watch",
                       "--watch-quiet", "10", "--img-width", "64", "--img-height", "40", first});
    tool.NextLine();
    long after_50 = 0;
    for (int i = 1; i <= rebuilds; ++i) {
      const std::string temporary = dir.file("walk0005.png.saving");
      WritePicture(temporary, 5, i % 2 + 1);
      fs::rename(temporary, dir.file("walk0005.png"));
      tool.NextLine();
      if (i == 50) after_50 = tool.ResidentKb();
    }
    const long after_all = tool.ResidentKb();
    const bool flat = after_all - after_50 <= 2048;
    std::printf(
        "watch: resident memory after 50 rebuilds %ld kB, after %d %ld kB: %+ld kB (at most "
        "+2048): %s\n",
        after_50, rebuilds, after_all, after_all - after_50, flat ? "PASS" : "FALL SHORT");
    pass &= flat;
  }
  return pass ? 0 : 1;
}
