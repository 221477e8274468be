#include "support/blue_noise.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvan {

namespace {

// The points set so far and, for every position, the Gaussian-weighted closeness of them all
// (the wrapped distance, sigma 1.5 as Ulichney proposes): a cluster's centre has the most, a
// void's the least.
class Energy {
 public:
  explicit Energy(int side) : side_(side), weight_(Cells()), energy_(Cells()), set_(Cells()) {
    for (int dy = 0; dy < side; ++dy) {
      for (int dx = 0; dx < side; ++dx) {
        const int wx = std::min(dx, side - dx), wy = std::min(dy, side - dy);
        weight_[Cell(dx, dy)] =
            std::llround(std::ldexp(std::exp(-(wx * wx + wy * wy) / (2 * 1.5 * 1.5)), 24));
      }
    }
  }

  size_t Cells() const { return static_cast<size_t>(side_) * side_; }
  bool IsSet(size_t c) const { return set_[c]; }

  void Toggle(size_t c) {
    set_[c] = !set_[c];
    const int64_t sign = set_[c] ? 1 : -1;
    const int cx = static_cast<int>(c % side_), cy = static_cast<int>(c / side_);
    for (int y = 0; y < side_; ++y) {
      for (int x = 0; x < side_; ++x) {
        const int dx = (x - cx + side_) % side_, dy = (y - cy + side_) % side_;
        energy_[Cell(x, y)] += sign * weight_[Cell(dx, dy)];
      }
    }
  }

  // The set point with the most energy (tightest cluster) or the unset one with the least
  // (largest void); the first such position on a tie.
  size_t TightestCluster() const { return Extreme(true); }
  size_t LargestVoid() const { return Extreme(false); }

 private:
  size_t Cell(int x, int y) const { return static_cast<size_t>(y) * side_ + x; }
  size_t Extreme(bool among_set) const {
    size_t best = Cells();
    for (size_t c = 0; c < Cells(); ++c) {
      if (set_[c] != among_set) continue;
      if (best == Cells() || (among_set ? energy_[c] > energy_[best] : energy_[c] < energy_[best]))
        best = c;
    }
    return best;
  }

  int side_;
  std::vector<int64_t> weight_;
  std::vector<int64_t> energy_;
  std::vector<bool> set_;
};

}  // namespace

std::vector<uint16_t> MakeBlueNoiseMask(int side) {
  Energy prototype(side);
  const size_t cells = prototype.Cells();
  // A tenth of the positions set at random (a fixed linear congruential sequence), then spread
  // out: the tightest cluster's point moves to the largest void until that puts it back.
  uint32_t state = 12345;
  size_t ones = 0;
  while (ones < cells / 10) {
    state = state * 1664525u + 1013904223u;
    const size_t c = (state >> 8) % cells;
    if (!prototype.IsSet(c)) {
      prototype.Toggle(c);
      ++ones;
    }
  }
  for (;;) {
    const size_t cluster = prototype.TightestCluster();
    prototype.Toggle(cluster);
    const size_t void_cell = prototype.LargestVoid();
    prototype.Toggle(void_cell);
    if (void_cell == cluster) break;
  }

  std::vector<uint16_t> rank(cells);
  // The prototype's points ranked from the top down, the tightest cluster removed first.
  Energy pattern = prototype;
  for (size_t r = ones; r-- > 0;) {
    const size_t c = pattern.TightestCluster();
    pattern.Toggle(c);
    rank[c] = static_cast<uint16_t>(r);
  }
  // Then up from the prototype: each next rank fills the largest void. Past half the positions
  // the voids are found among the unset ones as the clusters of the inverted pattern, which is
  // the same energy with its sign turned, so the one search serves both halves.
  pattern = prototype;
  for (size_t r = ones; r < cells; ++r) {
    const size_t c = pattern.LargestVoid();
    pattern.Toggle(c);
    rank[c] = static_cast<uint16_t>(r);
  }
  return rank;
}

}  // namespace zorvan
