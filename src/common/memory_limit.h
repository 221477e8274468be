#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zorvan {

// Bytes this process can still be given and use: the least of the memory the system has
// available (RAM that can be freed plus free swap), the address space left under RLIMIT_AS and
// the room left in the process's memory cgroup. On Linux a large allocation is granted whatever
// the machine holds and the process is killed only once it touches the pages, so a size that comes
// from a file must be held against this before it is allocated. The largest value where the
// system cannot be asked.
uint64_t AvailableMemory();

// "Недостаточно памяти для кадра W x H" when the buffers for a frame of width x height, `bytes` in
// all, would take more than half of what the process can be given (the rest is for everything
// else a conversion holds), or more than the ceiling below; "Кадр W x H слишком велик: ..." when
// the frame at 4 bytes a pixel is over the frame budget; nothing when it fits.
std::optional<std::string> FrameMemoryRefusal(uint64_t bytes, int64_t width, int64_t height);
// The same refusal raised as ZorvanError, for a reader that allocates its frame as it reads: it
// stands for the allocation failure that would follow.
void CheckFrameMemory(uint64_t bytes, int64_t width, int64_t height);

// The most a frame may take at 4 bytes a pixel, in megabytes (MaxPictureMegabytes): a FLIC's
// canvas, an IMG's or a sequence's frame, a library's frame, like any picture. 512 until set; the
// picture module holds its own copy, set with the picture budget.
void SetFrameBudget(int32_t megabytes);
int32_t FrameBudget();

// Memory that one conversion holds for its frames, counted against the frame budget together with
// what every other conversion of the process holds (zorvan-cli -j N runs N at once). The first
// grant a thread takes waits while the others hold so much that it would not fit beside them
// (it is taken at once when nothing is held: a frame within the budget always gets its turn); a
// thread's later grants, for the same conversion, are taken at once, so no two jobs wait for each
// other. Given back when destroyed.
class FrameMemoryGrant {
 public:
  // Told on this thread, once, when a grant must wait: a host says so beside the file.
  static void SetWaitNotice(std::function<void()> notice);
  FrameMemoryGrant() = default;
  explicit FrameMemoryGrant(uint64_t bytes);
  FrameMemoryGrant(FrameMemoryGrant&& other) noexcept;
  FrameMemoryGrant& operator=(FrameMemoryGrant&& other) noexcept;
  FrameMemoryGrant(const FrameMemoryGrant&) = delete;
  FrameMemoryGrant& operator=(const FrameMemoryGrant&) = delete;
  ~FrameMemoryGrant();

 private:
  void Release();
  uint64_t bytes_ = 0;
};

// A ceiling below what the system gives, for tests that must not depend on the machine they run
// on; nullopt removes it. Returns the ceiling in force before.
std::optional<uint64_t> SetMemoryCeiling(std::optional<uint64_t> ceiling);

}  // namespace zorvan
