#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zorvan::testing {

// The sanitizer's runtime must come first in a sanitized program, so a preloaded hold cannot be.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kToolCanBeHeld = false;
#else
inline constexpr bool kToolCanBeHeld = true;
#endif

// A program run in the background with the test's environment, its stdin /dev/null, and its
// stdout and stderr read as they come (captured) or thrown away. Held, when a hold is given, by
// a preloaded library (support_preload/hold_open.cpp) as it opens that file: the hold marks
// FILE.held and waits for FILE.release. Killed, if it still runs, when it goes.
class ToolProcess {
 public:
  struct Hold {
    std::string library;  // the preloaded library
    std::string at;       // the file it holds the program at
  };
  ToolProcess(const std::vector<std::string>& argv, bool capture, const Hold& hold = {});
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  bool running() const { return spawned_ && !status_; }

  // Waits until the program is held at its file; false when it ended or took longer.
  bool WaitHeld(std::chrono::milliseconds patience);
  // Lets a held program go on.
  void Release();
  void Signal(int signal);
  void Kill();
  // The exit status, after reading what is left of the output.
  int Wait();

  // Captured: the next line of stdout; none when it did not come within patience.
  std::optional<std::string> NextLine(std::chrono::milliseconds patience);
  // Captured: waits until stderr holds text.
  bool WaitForErr(const std::string& text, std::chrono::milliseconds patience);
  const std::string& err() const { return err_; }

 private:
  // Reads what the program wrote within timeout_ms; false once both streams are closed.
  bool Pump(int timeout_ms = 200);
  // Notes the status of a program that has ended, without waiting for it.
  void Reap();

  std::string hold_at_;
  int pid_ = -1;
  bool spawned_ = false;
  std::optional<int> status_;
  int out_fd_ = -1, err_fd_ = -1;
  bool out_closed_ = true, err_closed_ = true;
  std::string out_, err_;
  size_t read_ = 0;
};

// Makes a file changed after every library made so far: the system stamps files with a clock
// that lags behind this one.
void Touch(const std::string& path);

// The frame count of a library the reader accepts whole, every frame read; -1 otherwise.
int AcceptedFrames(const std::string& path);

}  // namespace zorvan::testing
