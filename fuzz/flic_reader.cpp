#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/zorvan_error.h"
#include "readers/flc_loader.h"

// The warnings go to standard output; keep them out of the fuzzer's own output.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return std::freopen("/dev/null", "w", stdout) == nullptr;
}

// Whether the frame's changes name every pixel that differs from the frame before.
bool ChangesCoverTheFrame(const zorvan::TFLCLoader& loader, const std::vector<uint8_t>& before) {
  const zorvan::FrameChanges& changes = loader.State().Changes;
  if (changes.all) return true;
  const size_t width = loader.State().Header.Width();
  for (size_t i = 0; i < before.size() / 3; ++i) {
    if (std::memcmp(&before[3 * i], &loader.State().Frame[3 * i], 3) == 0) continue;
    bool named = false;
    for (const zorvan::FrameChanges::Span& span : changes.Row(i / width)) {
      named = named || (i % width >= span.begin && i % width < span.end);
    }
    if (!named) return false;
  }
  return true;
}

// The reading that walks every chunk of the file and colours each frame at its end: it must hand
// out no frame beyond the ones it counted, and name what it mends without reading past the file.
void ReadAsPlayersDo(const std::string& path) {
  zorvan::TFLCLoader played;
  int32_t palette_change = 0;
  played.SetPaletteChange(&palette_change);
  played.SetReadAsPlayed(true);
  try {
    static_cast<void>(zorvan::ReadAsPlayedMends(path));
    if (!played.Open(path) || !played.ReadHeader().ok()) return;
    // A damaged frame may end the reading early, but no read may find a frame beyond the count.
    for (uint32_t frame = 0; frame < 64 && played.ReadFrame().ok(); ++frame) {
      if (frame >= played.State().PlayedFrames) __builtin_trap();
      if (frame % 2 == 0) played.RgbFrame();
    }
  } catch (const zorvan::ZorvanError&) {
  }
}

// The reader takes a file name, so each input goes through an in-memory file of this process.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The frame is width x height x 3 bytes, allocated and cleared for every input; past 1 M
  // pixels (beyond every sample) a bigger frame finds nothing new and only slows the run down.
  if (size >= 12 &&
      static_cast<uint64_t>(zorvan::GetU16(data + 8)) * zorvan::GetU16(data + 10) > (1u << 20)) {
    return 0;
  }
  static const int fd = memfd_create("flic_reader", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
    return 0;
  }
  zorvan::TFLCLoader loader;
  int32_t palette_change = 0;
  loader.SetPaletteChange(&palette_change);
  loader.SetAcceptUnfinished(true);
  // A depth other than 8 still makes the buffers: decode anyway, for the decoder's sake.
  const auto decodable = [](const zorvan::Status<zorvan::FlicRefusal>& header) {
    return header.ok() || header.error == zorvan::FlicRefusal::NotEightBit;
  };
  if (!loader.Open(path) || !decodable(loader.ReadHeader())) return 0;
  // A second reader keeps the frame as indices where it can: its frames must be the same.
  zorvan::TFLCLoader indexed;
  indexed.SetAcceptUnfinished(true);
  indexed.SetKeepIndices(true);
  if (!indexed.Open(path) || !decodable(indexed.ReadHeader())) __builtin_trap();
  try {
    std::vector<uint8_t> before = loader.State().Frame;
    for (int frame = 0; frame < 64 && loader.ReadFrame().ok(); ++frame) {
      if (palette_change != 0 && palette_change != 4 && palette_change != 11) __builtin_trap();
      if (!ChangesCoverTheFrame(loader, before)) __builtin_trap();
      before = loader.State().Frame;
      // Every other frame is compared, so that the indices also run on over frames whose
      // red-green-blue form was never made.
      if (!indexed.ReadFrame().ok()) __builtin_trap();
      // A frame 0 pixels wide has no buffer to compare (and memcmp must not see a null one).
      if (frame % 2 == 0 && !loader.State().Frame.empty() &&
          std::memcmp(indexed.RgbFrame(), loader.State().Frame.data(),
                      loader.State().Frame.size()) != 0) {
        __builtin_trap();
      }
    }
  } catch (const zorvan::ZorvanError&) {
  }
  ReadAsPlayersDo(path);
  return 0;
}
