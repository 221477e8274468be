#include <cstdint>
#include <limits>
#include <string>

#include "readers/bmp_loader.h"

// A chosen file name is outside input: whatever it holds, the split must lie inside it and every
// name handed out must be the stem, the number and the extension, with nothing taken as a format.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  zorvan::TBMPLoader loader(1, 1);
  loader.SplitName(name);
  if (loader.DigitStart > loader.ExtensionStart || loader.ExtensionStart > name.size() ||
      loader.DigitCount != loader.ExtensionStart - loader.DigitStart || loader.FirstNumber < 0) {
    __builtin_trap();
  }
  const std::string stem = name.substr(0, loader.DigitStart);
  const std::string extension = name.substr(loader.ExtensionStart);
  if (loader.NameFormat != stem + "%." + std::to_string(loader.DigitCount) + "d" + extension)
    __builtin_trap();
  if (loader.CurrentName() != name) __builtin_trap();

  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  for (int32_t number : {loader.FirstNumber == kMax ? 0 : loader.FirstNumber + 1, 0, 7, kMax, -1,
                         std::numeric_limits<int32_t>::min()}) {
    if (number == loader.FirstNumber) continue;
    loader.CurrentNumber = number;
    const std::string next = loader.CurrentName();
    if (next.size() < stem.size() + extension.size() + loader.DigitCount ||
        next.compare(0, stem.size(), stem) != 0 ||
        next.compare(next.size() - extension.size(), extension.size(), extension) != 0) {
      __builtin_trap();
    }
    const std::string digits =
        next.substr(stem.size(), next.size() - stem.size() - extension.size());
    if (std::stoll(digits) != number) __builtin_trap();
  }
  return 0;
}
