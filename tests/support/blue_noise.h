#pragma once

#include <cstdint>
#include <vector>

namespace zorvan {

// The dither's 64 x 64 threshold mask, made by Ulichney's void-and-cluster method on a torus:
// every position gets a rank 0-4095, and the positions of the lowest ranks, at any count, lie as
// evenly spread as the method can place them. The positions are ranked a dash at a time, a dash
// being two neighbouring places of a row (32 dashes a row): the run-length coder codes a dash of
// one colour as one byte where it pays a byte a place for dots. The even rows' first 3/8 dashes
// and the odd rows' last 3/8 are taken a place at a time instead (one place of each, then the
// other), so that the lowest and the highest ranks are lone dots. The even rows' dashes take the
// lower half of the ranks and the odd rows' the upper half, so that a value half-way between two
// levels comes out as every other row, the finest pattern there is and the cheapest to code. Within
// each half the dashes are spread by void-and-cluster with a Gaussian of sigma 1.5 pixels between
// their centres. The energies are integers, so the same mask comes out on every machine. The
// dither's mask table in src/kdx is this one.
std::vector<uint16_t> MakeDitherMask();

}  // namespace zorvan
