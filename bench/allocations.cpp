// Counts heap allocations in the frame loop, through a replaced global operator new:
//   read     each ReadFrame may allocate only when it has to grow Body;
//   store    reducing and storing a frame allocates nothing;
//   convert  a whole conversion allocates as often for 2N frames as for N.
// Prints one line per check and exits non-zero when one fails.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "bench_support.h"
#include "conversion/convert_flic.h"
#include "conversion/settings_for_writer.h"
#include "kdx/kdx_saver.h"
#include "readers/flc_loader.h"
#include "support/temp_dir.h"

namespace {

// Replaces the global operator new and delete so that heap requests made through them pass through
// Allocate, which bumps a counter while a flag is set. Count raises that flag around one callable
// and returns the difference, so readers, writers and report strings can be set up without being
// charged. The first two checks run on the same FLIC, the last on files it generates, and main
// folds their results into the exit code.
bool counting = false;
long allocations = 0;

// Returns null on failure and leaves the reaction to the caller: the throwing operators turn null
// into bad_alloc, the nothrow ones pass it on.
void* Allocate(std::size_t size, std::size_t align = 0) {
  if (counting) ++allocations;
  // malloc(0) may return null, which the operators would take for exhausted memory.
  if (size == 0) size = 1;
  // malloc already satisfies alignments up to max_align_t. Beyond that aligned_alloc is used, with
  // the size rounded up to a multiple of the alignment: 100 bytes at 64 become 128.
  void* p = align > alignof(std::max_align_t)
                ? std::aligned_alloc(align, (size + align - 1) / align * align)
                : std::malloc(size);
  return p;
}

// Counts what happens inside f.
template <typename F>
long Count(F&& f) {
  // The counter is never reset, so the result is a difference. Calls must not nest, as the inner
  // one would switch counting off for the rest of the outer.
  const long before = allocations;
  counting = true;
  f();
  counting = false;
  return allocations - before;
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align) {
  if (void* p = Allocate(size, static_cast<std::size_t>(align))) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
  if (void* p = Allocate(size, static_cast<std::size_t>(align))) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
// Every delete form ends in free, which accepts blocks from both malloc and aligned_alloc, so the
// size and alignment arguments can be ignored.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}

namespace zorvan {
namespace {

bool Report(const char* check, bool ok, const std::string& text) {
  std::printf("%-8s %-66s %s\n", check, text.c_str(), ok ? "PASS" : "FALL SHORT");
  return ok;
}

// Each frame read allocates at most once, and only when Body had to grow.
bool CheckRead(const std::string& path) {
  TFLCLoader reader;
  reader.SetAcceptUnfinished(true);
  if (!reader.Open(path) || !reader.ReadHeader().ok()) {
    return Report("read", false, "cannot read " + path);
  }
  long total = 0, grown = 0, excess = 0;
  unsigned frames = 0;
  // Runs to Frames() inclusive, to take in the ring frame that follows the counted ones. A failed
  // read ends the loop early, and frames then holds the number of good reads.
  for (unsigned i = 0; i <= reader.State().Header.Frames(); ++i, ++frames) {
    // Taken before the read, since a changed capacity afterwards is the only sign that Body was
    // reallocated.
    const size_t capacity = reader.State().Body.capacity();
    bool read = false;
    const long n = Count([&] { read = reader.ReadFrame().ok(); });
    if (!read) break;
    const long allowed = reader.State().Body.capacity() != capacity ? 1 : 0;
    grown += allowed;
    total += n;
    // Excess is summed frame by frame, so a frame that stays under its allowance cannot offset
    // another. Three allocations in a read that grew Body add 2.
    if (n > allowed) excess += n - allowed;
  }
  return Report("read", excess == 0,
                std::to_string(frames) + " frames: " + std::to_string(total) +
                    " allocations, Body grew " + std::to_string(grown) + " times");
}

// Reducing and storing a frame allocates nothing.
bool CheckStore(const std::string& path, const testing::TempDir& dir) {
  TFLCLoader reader;
  reader.SetAcceptUnfinished(true);
  if (!reader.Open(path) || !reader.ReadHeader().ok()) {
    return Report("store", false, "cannot read " + path);
  }
  ConversionSettings settings;
  SettingsForWriter writer_settings{settings};
  TKDXSaver writer(writer_settings, nullptr, reader.State().Header.Frames() + 1,
                   reader.State().Header.Width(), reader.State().Header.Height());
  if (!writer.OpenLibrary(dir.file("STORE.FLC")).ok())
    return Report("store", false, "cannot create the library");
  long total = 0;
  unsigned frames = 0;
  for (unsigned i = 0; i <= reader.State().Header.Frames(); ++i, ++frames) {
    // Reading stays outside Count, so growth of the reader's Body is not charged to the store
    // check.
    if (!reader.ReadFrame().ok()) break;
    bool stored = false;
    total += Count([&] {
      writer.ReduceFrame(reader.State().Frame.data());
      stored = writer.Store(false).ok();
    });
    if (!stored) return Report("store", false, "frame " + std::to_string(i) + " not stored");
  }
  return Report("store", total == 0,
                std::to_string(frames) + " frames reduced and stored: " + std::to_string(total) +
                    " allocations");
}

// A whole conversion's allocations do not depend on how many frames it runs through.
bool CheckConversion(const testing::TempDir& dir) {
  long counts[2] = {};
  const uint16_t frames[2] = {100, 200};
  for (int k = 0; k < 2; ++k) {
    const std::string path = dir.file("CONV" + std::to_string(k) + ".FLC");
    testing::WriteFileBytes(path, bench::SyntheticFlic(320, 200, frames[k]));
    bench::BenchHost host(path);
    host.settings.SetPreviewInWindow(false);
    // The host and its job's file are prepared beforehand, but Job() itself runs inside the count.
    // Such fixed costs are the same in both runs and cancel out, while one stray allocation per
    // frame would set the counts 100 apart.
    counts[k] = Count([&] { ConvertFlic(host, host.Job()); });
    // BenchHost shows nothing and only counts message boxes, so a nonzero count is how a failed
    // conversion is noticed here.
    if (host.boxes != 0) return Report("convert", false, "the conversion reported a problem");
  }
  return Report("convert", counts[0] == counts[1],
                "whole conversion: " + std::to_string(frames[0] + 1) + " frames " +
                    std::to_string(counts[0]) + " allocations, " + std::to_string(frames[1] + 1) +
                    " frames " + std::to_string(counts[1]));
}

}  // namespace
}  // namespace zorvan

int main(int argc, char** argv) {
  using namespace zorvan;
  testing::TempDir dir;
  std::string path = argc > 1 ? argv[1] : "";
  if (path.empty()) {
    path = dir.file("ALLOC.FLC");
    testing::WriteFileBytes(path, bench::SyntheticFlic(1024, 768, 300));
  }
  bool ok = CheckRead(path);
  // The check stands left of && so that it runs even when an earlier one has failed.
  ok = CheckStore(path, dir) && ok;
  ok = CheckConversion(dir) && ok;
  return ok ? 0 : 1;
}
