#pragma once

#include <cstdint>
#include <vector>

namespace zorvan {

// A side x side blue-noise threshold mask made by Ulichney's void-and-cluster method on a torus:
// every position gets a rank 0 .. side*side-1, and the positions of the lowest ranks, at any
// count, lie as evenly spread as the method can place them. The energies are integers, so the
// same mask comes out on every machine. The dither's mask table in src/kdx is this one, side 64.
std::vector<uint16_t> MakeBlueNoiseMask(int side);

}  // namespace zorvan
