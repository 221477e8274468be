/*
 * Gathers equal neighbouring pixels into runs in a single pass and emits each run when the colour
 * changes, the run is full or the input ends.
 */
#include "support/reference_codes.h"

namespace zorvan::testing {

std::vector<uint8_t> ReferenceCodes(const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> codes;
  auto emit = [&](uint8_t colour, unsigned n) {
    if (n == 1) codes.push_back(colour);
    if (n == 2) codes.push_back(0x40 | colour);
    if (n == 3) codes.push_back(0xC0 | colour);
    if (n >= 4) codes.insert(codes.end(), {static_cast<uint8_t>(0x80 | colour), uint8_t(n)});
  };
  uint8_t colour = 0;
  unsigned run = 0;
  for (uint8_t p : pixels) {
    const uint8_t c = p & 0x3F;
    // A long code's count is one byte, so 300 equal pixels become runs of 255 and 45.
    if (run != 0 && c == colour && run < 255) {
      ++run;
    } else {
      if (run != 0) emit(colour, run);
      colour = c;
      run = 1;
    }
  }
  if (run != 0) emit(colour, run);
  return codes;
}

}  // namespace zorvan::testing
