// A whole FLIC conversion (640 x 480, 100 frames of the synthetic scene, from a temporary file to
// a library beside it), against reading and decoding the same file alone.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "conversion/convert_flic.h"
#include "readers/flc_loader.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

// Times two paths over one generated FLIC: decoding its frames in memory, and the full ConvertFlic
// run with the preview off and on. Both get the file from FlicFile and count the same items per
// iteration, so their rates compare directly.
constexpr uint16_t kFrames = 100;

// The file is written once, on the first call. dir is declared before path and lives until the
// program exits, so the file stays available to both benchmarks.
const std::string& FlicFile() {
  static testing::TempDir dir;
  static const std::string path = [] {
    const std::string p = dir.file("SCENE.FLC");
    testing::WriteFileBytes(p, bench::SyntheticFlic(640, 480, kFrames));
    return p;
  }();
  return path;
}

void BM_DecodeFile(benchmark::State& state) {
  for (auto _ : state) {
    TFLCLoader reader;
    if (!reader.Open(FlicFile()) || !reader.ReadHeader().ok()) {
      state.SkipWithError("cannot read the file");
      return;
    }
    for (unsigned i = 0; i <= reader.State().Header.Frames(); ++i) {
      if (!reader.ReadFrame().ok()) break;
    }
    benchmark::DoNotOptimize(reader.State().Frame.data());
  }
  // The ring frame counts too: 101 items per iteration.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (kFrames + 1)));
}
BENCHMARK(BM_DecodeFile)->Unit(benchmark::kMillisecond);

void BM_ConvertFlic(benchmark::State& state) {
  for (auto _ : state) {
    bench::BenchHost host(FlicFile());
    // The benchmark argument, 0 or 1, selects the preview.
    host.settings.SetPreviewInWindow(state.range(0) != 0);
    ConvertFlic(host, host.Job());
    if (host.boxes != 0) {
      state.SkipWithError("the conversion reported a problem");
      return;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (kFrames + 1)));
}
BENCHMARK(BM_ConvertFlic)->ArgName("preview")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorvan
