#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/zorvan_error.h"
#include "readers/img_loader.h"

// The reader takes a file name, so each input goes through a file of this process's own.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/fuzz_img_reader_" + std::to_string(getpid()) + ".img";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  for (bool scan_always : {false, true}) {
    zorvan::TIMGLoader loader(13, 7);
    std::vector<uint8_t> frame(13 * 7);  // exactly the frame, so a write past it is caught
    if (!loader.Open(path) || !loader.Scan(scan_always).ok()) continue;
    if (loader.ImgInfo.Title.size() > zorvan::ImgScanInfo::kMaxTitle * 3) __builtin_trap();
    loader.Output = frame;
    try {
      loader.Rewind();
      for (int r = 0; r < loader.ImgInfo.RecordCount; ++r) {
        loader.ReadRecord();
        while (loader.RecordPos < loader.RecordLength) {
          const int32_t before = loader.RecordPos;
          loader.DecodeBlock();
          if (loader.RecordPos <= before) __builtin_trap();
        }
      }
    } catch (const zorvan::ZorvanError&) {
    }
  }
  std::remove(path.c_str());
  return 0;
}
