// Run-length coding of the window, on 640 x 480 frame buffers of three kinds; the baseline is
// memcpy of the frame buffer's bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench_support.h"
#include "kdx/colour_reduction.h"
#include "kdx/run_coder.h"
#include "support/reference_codes.h"

namespace zorvan {
namespace {

constexpr uint16_t kWidth = 640;
constexpr uint16_t kHeight = 480;
constexpr size_t kPixels = size_t{kWidth} * kHeight;

// The values are passed as benchmark arguments and cast back in BM_CodeWindow, so their order has
// to match the argument comment there.
enum Content { kScene, kFlat, kBusy };

std::vector<uint8_t> FrameBuffer(Content content) {
  std::vector<uint8_t> fb(kPixels);
  switch (content) {
    case kScene: {
      bench::Scene scene(kWidth, kHeight);
      // The palette of time 0 also fits the picture of time 5, because the hues first turn at 100.
      const auto palette = scene.Palette(0);
      const auto& indices = scene.Render(5);
      for (size_t i = 0; i < kPixels; ++i) {
        const auto c = palette[indices[i]];
        fb[i] = ReducePixelReference(c.r, c.g, c.b, ColourOffsets{1, 1, 1});
      }
      break;
    }
    case kFlat:
      std::fill(fb.begin(), fb.end(), uint8_t{21});
      break;
    case kBusy: {
      // The fixed seed gives each run the same noise; % 64 keeps it within the colour numbers.
      std::mt19937 rng(3);
      for (uint8_t& b : fb) b = static_cast<uint8_t>(rng() % 64);
      break;
    }
  }
  return fb;
}

void BM_FrameBufferMemcpy(benchmark::State& state) {
  std::vector<uint8_t> from(kPixels, 1), to(kPixels);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kPixels);
    // Together with ClobberMemory this makes the compiler treat the copy as used, or it could drop
    // it.
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPixels));
}
BENCHMARK(BM_FrameBufferMemcpy);

// content: 0 scene, 1 flat, 2 busy; shifted: the window starts in the middle of the frame, so
// that its right and bottom halves lie outside the source.
void BM_CodeWindow(benchmark::State& state) {
  const std::vector<uint8_t> fb = FrameBuffer(static_cast<Content>(state.range(0)));
  const bool shifted = state.range(1) != 0;
  // Window coordinates count from 1, so the shifted window starts at 321, 241.
  const int32_t x = shifted ? kWidth / 2 + 1 : 1;
  const int32_t y = shifted ? kHeight / 2 + 1 : 1;
  // One byte per pixel; the coder must not write more than that.
  std::vector<uint8_t> codes(kPixels);
  // The codes are checked once, outside the timed loop, and with the unshifted window even in the
  // shifted case, because the reference codes the whole frame buffer.
  size_t length = CodeWindow(fb.data(), kWidth, kHeight, 1, 1, kWidth, kHeight, codes.data());
  if (std::vector<uint8_t>(codes.begin(), codes.begin() + static_cast<long>(length)) !=
      testing::ReferenceCodes(fb)) {
    state.SkipWithError("the codes differ from the coding rule");
    return;
  }
  for (auto _ : state) {
    length = CodeWindow(fb.data(), kWidth, kHeight, x, y, kWidth, kHeight, codes.data());
    benchmark::DoNotOptimize(length);
    benchmark::ClobberMemory();
  }
  // Throughput counts window pixels rather than code bytes, so it compares directly with the
  // memcpy baseline.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPixels));
  // Set against the 307200 pixels of the window, this shows how well the content compresses.
  state.counters["code_bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_CodeWindow)
    ->ArgNames({"content", "shifted"})
    ->Args({kScene, 0})
    ->Args({kFlat, 0})
    ->Args({kBusy, 0})
    ->Args({kScene, 1});

}  // namespace
}  // namespace zorvan
