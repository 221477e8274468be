#include "support/tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "kdx/kdx_reader.h"
#include "support/temp_dir.h"

extern char** environ;

namespace zorvan::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

ToolProcess::ToolProcess(const std::vector<std::string>& args, bool capture, const Hold& hold)
    : hold_at_(hold.at) {
  std::vector<std::string> all = args;
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2] = {-1, -1}, err[2] = {-1, -1};
  if (capture && (::pipe(out) != 0 || ::pipe(err) != 0)) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (capture) {
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) env_strings.push_back(*e);
  if (!hold.at.empty()) {
    env_strings.push_back("LD_PRELOAD=" + hold.library);
    env_strings.push_back("ZORVAN_HOLD_OPEN=" + hold.at);
  }
  std::vector<char*> env;
  for (std::string& e : env_strings) env.push_back(e.data());
  env.push_back(nullptr);
  pid_t pid = -1;
  spawned_ = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) == 0;
  pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  if (capture) {
    ::close(out[1]);
    ::close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
    out_closed_ = err_closed_ = false;
  }
}

ToolProcess::~ToolProcess() {
  if (running()) Kill();
  if (out_fd_ >= 0) ::close(out_fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
}

void ToolProcess::Reap() {
  int status = 0;
  if (running() && ::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
}

bool ToolProcess::WaitHeld(std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  while (Clock::now() < deadline) {
    if (fs::exists(hold_at_ + ".held")) return true;
    if (out_fd_ >= 0) {
      Pump(5);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Reap();
    if (!running()) return fs::exists(hold_at_ + ".held");
  }
  return false;
}

void ToolProcess::Release() {
  WriteFileBytes(hold_at_ + ".release", {});
}

void ToolProcess::Signal(int signal) {
  if (running()) ::kill(pid_, signal);
}

void ToolProcess::Kill() {
  Signal(SIGKILL);
  Wait();
}

int ToolProcess::Wait() {
  while (Pump()) {
  }
  if (running()) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = status;
  }
  return status_.value_or(-1);
}

std::optional<std::string> ToolProcess::NextLine(std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  size_t end;
  while ((end = out_.find('\n', read_)) == std::string::npos)
    if (Clock::now() > deadline || !Pump()) return std::nullopt;
  const std::string line = out_.substr(read_, end - read_);
  read_ = end + 1;
  return line;
}

bool ToolProcess::WaitForErr(const std::string& text, std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  while (err_.find(text) == std::string::npos)
    if (Clock::now() > deadline || !Pump()) return false;
  return true;
}

bool ToolProcess::Pump(int timeout_ms) {
  if (out_closed_ && err_closed_) return false;
  pollfd fds[2] = {{out_closed_ ? -1 : out_fd_, POLLIN, 0},
                   {err_closed_ ? -1 : err_fd_, POLLIN, 0}};
  if (::poll(fds, 2, timeout_ms) <= 0) return true;
  for (int i = 0; i < 2; ++i) {
    if (fds[i].revents == 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
    if (n <= 0) {
      (i == 0 ? out_closed_ : err_closed_) = true;
    } else {
      (i == 0 ? out_ : err_).append(buffer, static_cast<size_t>(n));
    }
  }
  return !(out_closed_ && err_closed_);
}

void Touch(const std::string& path) {
  fs::last_write_time(path, fs::file_time_type::clock::now());
}

int AcceptedFrames(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  const auto lib = ReadKdxLibrary(bytes);
  if (!lib.ok()) return -1;
  for (const KdxDirectoryEntry& entry : lib.value->Entries)
    if (!ReadKdxFrame(bytes, entry).ok()) return -1;
  return lib.value->FrameCount;
}

}  // namespace zorvan::testing
