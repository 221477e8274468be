#include "support/blue_noise.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace zorvan {

namespace {

constexpr int kSide = 64;
// A row's dashes from its first column on: 32 of two places.
constexpr int kDashWidths[] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                               2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};

struct Dash {
  int x, y, width;  // x: the first column
};

// The dashes set so far and, for every dash, the Gaussian-weighted closeness of them all, each
// weighed by its width (the wrapped distance between the dashes' centres): a cluster's centre has
// the most, a void's the least.
class Energy {
 public:
  explicit Energy(const std::vector<Dash>& dashes)
      : dashes_(dashes), energy_(dashes.size()), all_(dashes.size()), set_(dashes.size()) {
    // By the distance between centres in half places across (0-127) and in rows (0-63).
    for (int dy = 0; dy < kSide; ++dy) {
      for (int dx2 = 0; dx2 < 2 * kSide; ++dx2) {
        const double wx = std::min(dx2, 2 * kSide - dx2) / 2.0;
        const double wy = std::min(dy, kSide - dy);
        weight_[dy][dx2] =
            std::llround(std::ldexp(std::exp(-(wx * wx + wy * wy) / (2 * 1.5 * 1.5)), 24));
      }
    }
    for (size_t d = 0; d < Count(); ++d) Toggle(d);
    all_ = energy_;
    for (size_t d = 0; d < Count(); ++d) Toggle(d);
  }

  size_t Count() const { return dashes_.size(); }
  bool IsSet(size_t d) const { return set_[d]; }

  void Toggle(size_t d) {
    set_[d] = !set_[d];
    set_count_ += set_[d] ? 1 : -1;
    const int64_t ink = (set_[d] ? 1 : -1) * int64_t{dashes_[d].width};
    const int centre = Centre2(dashes_[d]);
    for (size_t k = 0; k < dashes_.size(); ++k) {
      if (k == d) continue;  // a dash's own width weighs nothing on its place
      const int dx2 = (Centre2(dashes_[k]) - centre + 2 * kSide) % (2 * kSide);
      const int dy = (dashes_[k].y - dashes_[d].y + kSide) % kSide;
      energy_[k] += ink * weight_[dy][dx2];
    }
  }

  // The set dash with the most energy (tightest cluster) or the unset one with the least
  // (largest void); the first such dash on a tie. Past half the dashes, the largest void is the
  // tightest cluster of the unset ones: their own energy, which the dashes' uneven widths and
  // spacing keep from being the same search.
  size_t TightestCluster() const { return Extreme(true); }
  size_t LargestVoid() const {
    if (2 * set_count_ <= Count()) return Extreme(false);
    size_t best = Count();
    for (size_t d = 0; d < Count(); ++d) {
      if (!set_[d] && (best == Count() || all_[d] - energy_[d] > all_[best] - energy_[best])) {
        best = d;
      }
    }
    return best;
  }

 private:
  static int Centre2(const Dash& d) { return 2 * d.x + d.width - 1; }  // in half places

  size_t Extreme(bool among_set) const {
    size_t best = Count();
    for (size_t d = 0; d < Count(); ++d) {
      if (set_[d] != among_set) continue;
      if (best == Count() ||
          (among_set ? energy_[d] > energy_[best] : energy_[d] < energy_[best])) {
        best = d;
      }
    }
    return best;
  }

  std::vector<Dash> dashes_;
  int64_t weight_[kSide][2 * kSide];
  std::vector<int64_t> energy_;
  std::vector<int64_t> all_;  // each dash's energy were every dash set
  std::vector<bool> set_;
  size_t set_count_ = 0;
};

// The dashes in void-and-cluster order: the first is taken at the lowest fraction.
std::vector<size_t> Ranked(const std::vector<Dash>& dashes) {
  Energy prototype(dashes);
  const size_t count = prototype.Count();
  // A tenth of the dashes set at random (a fixed linear congruential sequence), then spread out:
  // the tightest cluster's dash moves to the largest void until that puts it back.
  uint32_t state = 12345;
  size_t ones = 0;
  while (ones < count / 10) {
    state = state * 1664525u + 1013904223u;
    const size_t d = (state >> 8) % count;
    if (!prototype.IsSet(d)) {
      prototype.Toggle(d);
      ++ones;
    }
  }
  for (;;) {
    const size_t cluster = prototype.TightestCluster();
    prototype.Toggle(cluster);
    const size_t void_dash = prototype.LargestVoid();
    prototype.Toggle(void_dash);
    if (void_dash == cluster) break;
  }
  std::vector<size_t> order(count);
  // The prototype's dashes ranked from the top down, the tightest cluster removed first.
  Energy pattern = prototype;
  for (size_t r = ones; r-- > 0;) {
    const size_t d = pattern.TightestCluster();
    pattern.Toggle(d);
    order[r] = d;
  }
  // Then up from the prototype: each next rank fills the largest void.
  pattern = prototype;
  for (size_t r = ones; r < count; ++r) {
    const size_t d = pattern.LargestVoid();
    pattern.Toggle(d);
    order[r] = d;
  }
  return order;
}

}  // namespace

std::vector<uint16_t> MakeDitherMask() {
  std::vector<uint16_t> rank(kSide * kSide);
  uint16_t next = 0;
  for (int parity = 0; parity < 2; ++parity) {
    std::vector<Dash> dashes;
    for (int y = parity; y < kSide; y += 2) {
      int x = 0;
      for (int width : kDashWidths) {
        dashes.push_back({x, y, width});
        x += width;
      }
    }
    // Of the even rows' dashes, the first 3/8 are taken a place at a time: lone dots where few
    // places go up, so a value just above a level gets the finest pattern (it costs the coder a
    // byte a dot, at densities where that is few bytes). The odd rows' last 3/8 are given up the
    // same way, so a value just below a level keeps lone dots of the lower one.
    const std::vector<size_t> order = Ranked(dashes);
    const size_t singles = order.size() * 3 / 8;
    const auto place = [&](size_t d, int i) {
      rank[dashes[d].y * kSide + dashes[d].x + i] = next++;
    };
    // Which place of a dash is taken first: in a checkerboard of dashes, so that the lone dots of
    // neighbouring dashes do not line up in columns.
    const auto first = [&](size_t d) { return (dashes[d].x / 2 + dashes[d].y / 2) % 2; };
    const size_t split = parity == 0 ? singles : order.size() - singles;
    const auto pairs = [&](size_t from, size_t to) {
      for (size_t j = from; j < to; ++j) place(order[j], 0), place(order[j], 1);
    };
    const auto dots = [&](size_t from, size_t to) {
      for (size_t j = from; j < to; ++j) place(order[j], first(order[j]));
      for (size_t j = from; j < to; ++j) place(order[j], 1 - first(order[j]));
    };
    if (parity == 0) {
      dots(0, split);
      pairs(split, order.size());
    } else {
      pairs(0, split);
      dots(split, order.size());
    }
  }
  return rank;
}

}  // namespace zorvan
