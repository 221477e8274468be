// Colour reduction of a 1024 x 768 frame, against the plain per-pixel rule and against memcpy of
// the same source bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "conversion/settings_for_writer.h"
#include "kdx/colour_reduction.h"
#include "kdx/kdx_saver.h"

namespace zorvan {
namespace {

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;
constexpr size_t kPixels = size_t{kWidth} * kHeight;
constexpr ColourOffsets kOffsets{-37, 5, 200};

// The work does not depend on the pixels; random ones keep every branchy variant honest.
const std::vector<uint8_t>& SourceFrame() {
  static const std::vector<uint8_t> frame = [] {
    std::vector<uint8_t> f(kPixels * 3);
    std::mt19937 rng(7);
    for (uint8_t& b : f) b = static_cast<uint8_t>(rng());
    return f;
  }();
  return frame;
}

ColourOffsets OffsetsFor(const benchmark::State& state) {
  return state.range(0) != 0 ? kOffsets : ColourOffsets{};
}

void Account(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPixels * 3));
}

void BM_Memcpy(benchmark::State& state) {
  const std::vector<uint8_t>& rgb = SourceFrame();
  std::vector<uint8_t> copy(rgb.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), rgb.data(), rgb.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  Account(state);
}
BENCHMARK(BM_Memcpy);

// The rule exactly as written: each channel moved by its offset, held within 0..255, its top two
// bits taken.
void BM_ReduceReference(benchmark::State& state) {
  const std::vector<uint8_t>& rgb = SourceFrame();
  std::vector<uint8_t> out(kPixels);
  const ColourOffsets o = OffsetsFor(state);
  auto level = [](uint8_t v, int32_t offset) {
    return static_cast<unsigned>(std::clamp(int32_t{v} + offset, 0, 255)) >> 6;
  };
  for (auto _ : state) {
    const uint8_t* p = rgb.data();
    for (size_t i = 0; i < kPixels; ++i, p += 3) {
      out[i] = static_cast<uint8_t>(level(p[0], o.red) | (level(p[1], o.green) << 2) |
                                    (level(p[2], o.blue) << 4));
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Account(state);
}
BENCHMARK(BM_ReduceReference)->ArgName("offsets")->Arg(1)->Arg(0);

// What a conversion calls: the writer's ReduceFrame, with the kernel chosen for this machine.
void ReduceFrame(benchmark::State& state, bool dither) {
  const std::vector<uint8_t>& rgb = SourceFrame();
  ConversionSettings settings;
  SettingsForWriter writer_settings{settings};
  settings.SetDither(dither);
  const ColourOffsets o = OffsetsFor(state);
  settings.SetUseColourOffsets(state.range(0) != 0);
  settings.SetOffsetRed(o.red);
  settings.SetOffsetGreen(o.green);
  settings.SetOffsetBlue(o.blue);
  TKDXSaver writer(writer_settings, nullptr, 1, kWidth, kHeight);
  for (auto _ : state) {
    writer.ReduceFrame(rgb.data());
    benchmark::DoNotOptimize(writer.FrameBuffer().data());
    benchmark::ClobberMemory();
  }
  Account(state);
}

void BM_ReduceFrame(benchmark::State& state) {
  ReduceFrame(state, false);
}
BENCHMARK(BM_ReduceFrame)->ArgName("offsets")->Arg(1)->Arg(0);

// The same with the dither on.
void BM_DitherFrame(benchmark::State& state) {
  ReduceFrame(state, true);
}
BENCHMARK(BM_DitherFrame)->ArgName("offsets")->Arg(1)->Arg(0);

// Each kernel this machine can run, with offsets.
void BM_ReduceKernel(benchmark::State& state) {
  const auto kernel = static_cast<ReduceKernel>(state.range(0));
  const auto available = AvailableReduceKernels();
  if (std::find(available.begin(), available.end(), kernel) == available.end()) {
    state.SkipWithError("not available on this machine");
    return;
  }
  const std::vector<uint8_t>& rgb = SourceFrame();
  std::vector<uint8_t> out(kPixels);
  for (auto _ : state) {
    ReduceRgbWith(kernel, rgb.data(), kPixels, out.data(), kOffsets);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Account(state);
}
BENCHMARK(BM_ReduceKernel)
    ->ArgName("kernel")
    ->Arg(static_cast<int>(ReduceKernel::Portable))
    ->Arg(static_cast<int>(ReduceKernel::Sse2))
    ->Arg(static_cast<int>(ReduceKernel::Ssse3))
    ->Arg(static_cast<int>(ReduceKernel::Avx2))
    ->Arg(static_cast<int>(ReduceKernel::Avx512Vbmi));

// The table lookup of a frame of palette indices, with each kernel this machine can run.
void BM_LookUpKernel(benchmark::State& state) {
  const auto kernel = static_cast<ReduceKernel>(state.range(0));
  const auto available = AvailableReduceKernels();
  if (std::find(available.begin(), available.end(), kernel) == available.end()) {
    state.SkipWithError("not available on this machine");
    return;
  }
  ColourTable table;
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 37 % 64);
  std::vector<uint8_t> indices(kPixels);
  for (size_t i = 0; i < kPixels; ++i) indices[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
  std::vector<uint8_t> out(kPixels);
  for (auto _ : state) {
    LookUpColoursWith(kernel, table, indices.data(), kPixels, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Account(state);
}
BENCHMARK(BM_LookUpKernel)
    ->ArgName("kernel")
    ->Arg(static_cast<int>(ReduceKernel::Portable))
    ->Arg(static_cast<int>(ReduceKernel::Avx2))
    ->Arg(static_cast<int>(ReduceKernel::Avx512Vbmi));

}  // namespace
}  // namespace zorvan
