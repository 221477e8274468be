#include <QThreadPool>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "pictures/picture_module.h"

namespace {

// The name Qt gives the threads of its pool (the kernel's copy of it, which ends with the thread).
constexpr const char* kPoolThreadName = "Thread (pooled)";

bool PoolThreadsLeft() {
  std::error_code ec;
  for (const std::filesystem::directory_entry& task :
       std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == kPoolThreadName) return true;
  }
  return false;
}

// Qt converts and scales a large picture in slices on the threads of its global pool, and only a
// QCoreApplication ends that pool; this module has none, so the idle threads would live on to the
// process's last moment, each with the thread-local block it was given for Qt. The leak checker
// scans every live thread's blocks at exit, and the sanitizer runtime of GCC 13 and older takes a
// block that lies 16 bytes past a page for an old glibc's and reads its bounds from the two words
// before it: with a dozen pool threads one such block is likely, and the checker dies on the
// bounds it read. So the pool is ended at exit, before the checker runs: waitForDone only tells
// that each thread has done its work, and Qt's threads are detached, so the wait goes on until the
// system has let each of them go (bounded, so that a thread that never leaves cannot hold the
// exit).
void EndPoolThreads() {
  QThreadPool* pool = QThreadPool::globalInstance();
  if (pool == nullptr || !pool->waitForDone(10000)) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (PoolThreadsLeft() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

// The only symbol the module file exports (it is built with every other symbol hidden).
extern "C" __attribute__((visibility("default"))) const zorvan::pictures::PictureModule*
ZorvanPictureModule() {
  // Qt takes the first thread that asks for its own data for its main thread, the one its image
  // plugins' objects belong to for the rest of the process: let that be the thread that loads the
  // module (a program loads it on its own thread, before it starts others), not a passing one.
  QThread::currentThread();
  // Registered after the program's own exit work and Qt's, so it runs before them.
  static const bool ends_pool_at_exit = std::atexit(EndPoolThreads) == 0;
  static_cast<void>(ends_pool_at_exit);
  return &zorvan::pictures::LinkedPictureModule();
}
