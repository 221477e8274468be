#pragma once

#include <cstdint>
#include <vector>

namespace zorvan::testing {

// The run-length coding rule taken literally, one pixel at a time, over the colour bits of each
// byte: the reference the fast coder is held to in the tests and checked against in the
// benchmarks.
std::vector<uint8_t> ReferenceCodes(const std::vector<uint8_t>& pixels);

}  // namespace zorvan::testing
