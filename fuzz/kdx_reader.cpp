#include <cstdint>
#include <span>

#include "kdx/kdx_reader.h"

// Every directory entry is decoded; the pixel budget keeps an input of many entries that all
// point at one busy record from measuring time instead of the reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  const zorvan::KdxResult<zorvan::KdxLibraryInfo> info = zorvan::ReadKdxLibrary(file);
  if (!info.ok()) return 0;
  uint64_t budget = 16u << 20;
  for (const zorvan::KdxDirectoryEntry& entry : info.value->Entries) {
    const zorvan::KdxResult<zorvan::KdxFrame> frame = zorvan::ReadKdxFrame(file, entry);
    if (!frame.ok()) continue;
    if (frame.value->Pixels.size() != size_t{frame.value->Width} * frame.value->Height)
      __builtin_trap();
    if (frame.value->Pixels.size() >= budget) break;
    budget -= frame.value->Pixels.size();
  }
  return 0;
}
