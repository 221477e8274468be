#include "common/memory_limit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/zorvan_error.h"

namespace zorvan {
namespace {

class FrameBudgetOf {
 public:
  explicit FrameBudgetOf(int32_t megabytes) : previous_(FrameBudget()) {
    SetFrameBudget(megabytes);
  }
  ~FrameBudgetOf() { SetFrameBudget(previous_); }

 private:
  int32_t previous_;
};

// A frame the machine could hold is still refused past the budget the user set.
TEST(FrameMemory, AFramePastTheBudgetIsRefused) {
  const FrameBudgetOf budget(16);
  EXPECT_NO_THROW(CheckFrameMemory(uint64_t{2000} * 2000 * 4, 2000, 2000));
  try {
    CheckFrameMemory(uint64_t{2100} * 2000 * 4, 2100, 2000);
    FAIL() << "no error";
  } catch (const ZorvanError& e) {
    EXPECT_STREQ(e.what(), "Кадр 2100 x 2000 слишком велик: больше 16 МБ");
  }
}

// Jobs at once share one budget: a job whose frames do not fit beside another's waits for them;
// a job's own later grants never wait, so two jobs never wait for each other.
TEST(FrameMemory, JobsShareOneBudget) {
  const FrameBudgetOf budget(16);
  const uint64_t ten = uint64_t{10} << 20;
  std::atomic<bool> second_granted{false};
  std::atomic<int> notices{0};  // the waiting job says so, once
  std::thread second;
  {
    const FrameMemoryGrant first(ten);
    const FrameMemoryGrant own_more(ten);  // over the budget, but the same job's
    second = std::thread([&] {
      FrameMemoryGrant::SetWaitNotice([&] { ++notices; });
      const FrameMemoryGrant grant(ten);
      second_granted = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(second_granted);
  }
  second.join();
  EXPECT_TRUE(second_granted);
  EXPECT_EQ(notices, 1);
  // Alone, a grant over the whole budget gets its turn.
  std::thread alone([&] { const FrameMemoryGrant grant(ten * 4); });
  alone.join();
}

}  // namespace
}  // namespace zorvan
