#include "common/memory_limit.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

#include "common/translation.h"
#include "common/zorvan_error.h"

namespace zorvan {

namespace {

constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();
// Buffers up to this size are granted without asking the system: any machine that runs the
// program has that much, and a reader that opens many small files pays nothing for the check.
constexpr uint64_t kNotWorthAsking = uint64_t{16} << 20;

std::atomic<uint64_t> g_ceiling{kNone};
std::atomic<int32_t> g_frame_budget_megabytes{512};

uint64_t PageSize() {
  const long size = sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<uint64_t>(size) : 4096;
}

// The first field of a file as a number, kNone when the file is missing or holds none (cgroup
// limits say "max" for none).
uint64_t FirstNumber(const std::string& path) {
  std::ifstream in(path);
  uint64_t value = 0;
  return in >> value ? value : kNone;
}

// The number after `key` on the line that starts with it ("MemAvailable:  1234 kB",
// "inactive_file 5678"); kNone when there is no such line.
uint64_t KeyedNumber(const std::string& path, std::string_view key) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0) continue;
    const char after = line[key.size()];
    if (after != ' ' && after != '\t') continue;
    try {
      return std::stoull(line.substr(key.size()));
    } catch (const std::exception&) {
      return kNone;
    }
  }
  return kNone;
}

uint64_t SystemMemory() {
  const uint64_t available = KeyedNumber("/proc/meminfo", "MemAvailable:");
  if (available != kNone) {
    const uint64_t swap = KeyedNumber("/proc/meminfo", "SwapFree:");
    return available * 1024 + (swap == kNone ? 0 : swap * 1024);
  }
#ifdef _SC_AVPHYS_PAGES
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  if (pages > 0) return static_cast<uint64_t>(pages) * PageSize();
#endif
  return kNone;
}

uint64_t AddressSpaceLeft() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kNone;
  const uint64_t pages = FirstNumber("/proc/self/statm");
  const uint64_t used = pages == kNone ? 0 : pages * PageSize();
  return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

// Room left in one cgroup folder: its limit less what it uses, page cache that can be dropped not
// counted as used.
uint64_t CgroupRoom(const std::string& folder, const char* limit_file, const char* usage_file,
                    const char* inactive_key) {
  const uint64_t limit = FirstNumber(folder + "/" + limit_file);
  if (limit == kNone) return kNone;
  uint64_t used = FirstNumber(folder + "/" + usage_file);
  if (used == kNone) return kNone;
  const uint64_t inactive = KeyedNumber(folder + "/memory.stat", inactive_key);
  if (inactive != kNone) used -= std::min(used, inactive);
  return limit > used ? limit - used : 0;
}

// The least room in the process's memory cgroup and those above it (v2, or v1's memory
// controller).
uint64_t CgroupMemory() {
  std::ifstream in("/proc/self/cgroup");
  uint64_t room = kNone;
  for (std::string line; std::getline(in, line);) {
    const size_t first = line.find(':');
    const size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string_view controllers =
        std::string_view(line).substr(first + 1, second - first - 1);
    const bool v2 = line.compare(0, first, "0") == 0 && controllers.empty();
    const bool v1 = controllers == "memory";
    if (!v1 && !v2) continue;
    const std::string mount = v2 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory";
    for (std::string path = line.substr(second + 1); !path.empty();) {
      room = std::min(
          room, v2 ? CgroupRoom(mount + path, "memory.max", "memory.current", "inactive_file")
                   : CgroupRoom(mount + path, "memory.limit_in_bytes", "memory.usage_in_bytes",
                                "total_inactive_file"));
      path.erase(path.rfind('/'));
    }
  }
  return room;
}

}  // namespace

uint64_t AvailableMemory() {
  return std::min({SystemMemory(), AddressSpaceLeft(), CgroupMemory()});
}

std::optional<std::string> FrameMemoryRefusal(uint64_t bytes, int64_t width, int64_t height) {
  const uint64_t ceiling = g_ceiling.load();
  // Half of what is available: the frame's buffers are not all a conversion holds (the other
  // side's buffers and the preview picture come on top), and they must leave room for the rest.
  char text[128];
  if (bytes <= ceiling && (bytes <= kNotWorthAsking || bytes <= AvailableMemory() / 2)) {
    // The machine could hold it; the budget is what the user allows one source.
    const uint64_t pixels =
        uint64_t(std::max<int64_t>(width, 0)) * uint64_t(std::max<int64_t>(height, 0));
    const int32_t budget = g_frame_budget_megabytes.load();
    if (pixels <= (uint64_t(budget) << 20) / 4) return std::nullopt;
    std::snprintf(text, sizeof text, Tr("Кадр %lld x %lld слишком велик: больше %d МБ"),
                  static_cast<long long>(width), static_cast<long long>(height), budget);
    return std::string(text);
  }
  std::snprintf(text, sizeof text, Tr("Недостаточно памяти для кадра %lld x %lld"),
                static_cast<long long>(width), static_cast<long long>(height));
  return std::string(text);
}

void CheckFrameMemory(uint64_t bytes, int64_t width, int64_t height) {
  if (auto refusal = FrameMemoryRefusal(bytes, width, height)) throw ZorvanError(*refusal);
}

void SetFrameBudget(int32_t megabytes) {
  g_frame_budget_megabytes.store(std::max(1, megabytes));
}

int32_t FrameBudget() {
  return g_frame_budget_megabytes.load();
}

namespace {
std::mutex g_grants_lock;
std::condition_variable g_grant_returned;
uint64_t g_granted = 0;
thread_local int t_grants = 0;  // grants this thread holds
thread_local std::function<void()> t_wait_notice;
}  // namespace

void FrameMemoryGrant::SetWaitNotice(std::function<void()> notice) {
  t_wait_notice = std::move(notice);
}

FrameMemoryGrant::FrameMemoryGrant(uint64_t bytes) : bytes_(bytes) {
  if (bytes == 0) return;
  std::unique_lock<std::mutex> hold(g_grants_lock);
  const uint64_t budget = uint64_t(g_frame_budget_megabytes.load()) << 20;
  if (t_grants == 0) {
    const auto fits = [&] { return g_granted == 0 || g_granted + bytes <= budget; };
    if (!fits() && t_wait_notice) t_wait_notice();
    g_grant_returned.wait(hold, fits);
  }
  g_granted += bytes;
  ++t_grants;
}

FrameMemoryGrant::FrameMemoryGrant(FrameMemoryGrant&& other) noexcept
    : bytes_(std::exchange(other.bytes_, 0)) {}

FrameMemoryGrant& FrameMemoryGrant::operator=(FrameMemoryGrant&& other) noexcept {
  if (this != &other) {
    Release();
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

FrameMemoryGrant::~FrameMemoryGrant() {
  Release();
}

void FrameMemoryGrant::Release() {
  if (bytes_ == 0) return;
  {
    std::lock_guard<std::mutex> hold(g_grants_lock);
    g_granted -= bytes_;
    --t_grants;
  }
  bytes_ = 0;
  g_grant_returned.notify_all();
}

std::optional<uint64_t> SetMemoryCeiling(std::optional<uint64_t> ceiling) {
  const uint64_t previous = g_ceiling.exchange(ceiling.value_or(kNone));
  if (previous == kNone) return std::nullopt;
  return previous;
}

}  // namespace zorvan
