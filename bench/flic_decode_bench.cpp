// The FLIC frame decoder, one chunk type at a time, on a 640 x 480 frame of the synthetic scene;
// the baseline is memcpy of the RgbFrame that the decoder writes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <span>
#include <vector>

#include "bench_support.h"
#include "readers/flc_loader.h"

namespace zorvan {
namespace {

constexpr uint16_t kWidth = 640;
constexpr uint16_t kHeight = 480;
// The cast comes first so that the product is computed in size_t; 640 * 480 * 3 gives 921,600
// bytes.
constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 3;

void BM_FrameMemcpy(benchmark::State& state) {
  std::vector<uint8_t> from(kFrameBytes, 1), to(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kFrameBytes);
    benchmark::DoNotOptimize(to.data());
    // Makes the compiler treat the copied bytes as read, so the memcpy cannot be dropped as a dead
    // store.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_FrameMemcpy);

void BM_DecodeChunk(benchmark::State& state) {
  const auto type = static_cast<uint16_t>(state.range(0));
  const std::vector<uint8_t> record = bench::SceneFrameRecord(kWidth, kHeight, 5, type);
  FlicHeader header;
  // Fields are stored low byte first: 0x12, 0xAF reads as 0xAF12, the width 640 = 0x0280 becomes
  // 0x80, 0x02 and the height 480 = 0x01E0 becomes 0xE0, 0x01.
  header.Bytes[4] = 0x12;
  header.Bytes[5] = 0xAF;
  header.Bytes[8] = kWidth & 0xFF;
  header.Bytes[9] = kWidth >> 8;
  header.Bytes[10] = kHeight & 0xFF;
  header.Bytes[11] = kHeight >> 8;
  header.Bytes[12] = 8;
  FlicFrameHeader frame_header;
  // The record begins with its frame header; DecodeFrame takes that and the bytes after it
  // separately.
  std::memcpy(frame_header.Bytes.data(), record.data(), frame_header.Bytes.size());
  const auto body = std::span<const uint8_t>(record).subspan(frame_header.Bytes.size());
  bench::Scene scene(kWidth, kHeight);
  // Filled from scene frame 5, the number the record is built with, so the colours belong to the
  // picture.
  FlicPalette palette{};
  const auto colours = scene.Palette(5);
  for (size_t i = 0; i < 256; ++i) {
    palette[3 * i] = colours[i].r;
    palette[3 * i + 1] = colours[i].g;
    palette[3 * i + 2] = colours[i].b;
  }
  // Lives across the iterations: from the second on, the record is decoded over its own result.
  std::vector<uint8_t> frame(kFrameBytes);
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeFrame(frame_header, body, frame, palette, header));
    benchmark::ClobberMemory();
  }
  // Counts the frame's bytes, not the encoded ones, so that the rate compares with the memcpy;
  // body_bytes shows the encoded size.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
  state.counters["body_bytes"] = static_cast<double>(body.size());
}
// 15 BYTE_RUN, 16 FLI_COPY, 12 DELTA_FLI, 7 DELTA_FLC, 4 COLOR_256, 13 BLACK.
BENCHMARK(BM_DecodeChunk)->ArgName("type")->Arg(15)->Arg(16)->Arg(12)->Arg(7)->Arg(4)->Arg(13);

}  // namespace
}  // namespace zorvan
