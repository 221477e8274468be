#include <cstdint>
#include <vector>

#include "kdx/kdx_library.h"

// The library model, opened as the viewer and zorvan-cli open it; every readable entry is
// decoded. The pixel budget keeps an input of many entries that all point at one busy record
// from measuring time instead of the reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zorvan::Result<zorvan::KdxLibrary> library = zorvan::KdxLibrary::FromBytes(
      std::vector<uint8_t>(data, data + size), zorvan::KdxOpening::Tolerant);
  if (!library.ok()) return 0;
  uint64_t budget = 16u << 20;
  for (size_t place = 0; place < library.value->Entries().size(); ++place) {
    const zorvan::KdxLibraryEntry& entry = library.value->Entries()[place];
    const zorvan::Result<zorvan::KdxFrame> frame = library.value->Frame(place);
    // The walk at opening and the decoding agree on every entry.
    if (frame.ok() != entry.Readable()) __builtin_trap();
    if (!frame.ok()) continue;
    if (frame.value->Pixels.size() != size_t{frame.value->Width} * frame.value->Height)
      __builtin_trap();
    if (frame.value->Pixels.size() >= budget) break;
    budget -= frame.value->Pixels.size();
  }
  return 0;
}
