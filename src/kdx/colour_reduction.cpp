#include "kdx/colour_reduction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "common/cpu_features.h"

namespace zorvan {

namespace {

// An offset beyond +-255 saturates every channel value just as +-255 does.
int32_t HeldOffset(int32_t offset) {
  return std::clamp(offset, -255, 255);
}

unsigned Level(uint8_t value, int32_t offset) {
  return static_cast<unsigned>(std::clamp(int32_t{value} + HeldOffset(offset), 0, 255)) >> 6;
}

void ReduceTail(const uint8_t* rgb, size_t pixels, uint8_t* out, const ColourOffsets& offsets) {
  for (size_t i = 0; i < pixels; ++i, rgb += 3) {
    out[i] = ReducePixelReference(rgb[0], rgb[1], rgb[2], offsets);
  }
}

void ReducePortable(const uint8_t* rgb, size_t pixels, uint8_t* out, const ColourOffsets& offsets) {
  // Each channel's contribution to the colour number, by channel value.
  std::array<uint8_t, 256> red, green, blue;
  for (unsigned v = 0; v < 256; ++v) {
    const auto value = static_cast<uint8_t>(v);
    red[v] = static_cast<uint8_t>(Level(value, offsets.red));
    green[v] = static_cast<uint8_t>(Level(value, offsets.green) << 2);
    blue[v] = static_cast<uint8_t>(Level(value, offsets.blue) << 4);
  }
  for (size_t i = 0; i < pixels; ++i, rgb += 3) {
    out[i] = static_cast<uint8_t>(red[rgb[0]] | green[rgb[1]] | blue[rgb[2]]);
  }
}

void LookUpPortable(const uint8_t* table, const uint8_t* in, size_t n, uint8_t* out) {
  for (size_t i = 0; i < n; ++i) out[i] = table[in[i]];
}

#ifdef ZORVAN_X86_SIMD

// A lookup in a table of 256 bytes, 64 indices at a time: a two-table byte permutation looks up
// 128 entries by an index's low seven bits, once in each half of the table, and the index's top
// bit picks between the two.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void LookUpAvx512Vbmi(const uint8_t* table,
                                                                             const uint8_t* in,
                                                                             size_t n,
                                                                             uint8_t* out) {
  const __m512i t0 = _mm512_loadu_si512(table);
  const __m512i t1 = _mm512_loadu_si512(table + 64);
  const __m512i t2 = _mm512_loadu_si512(table + 128);
  const __m512i t3 = _mm512_loadu_si512(table + 192);
  size_t i = 0;
  for (; n - i >= 64; i += 64) {
    const __m512i x = _mm512_loadu_si512(in + i);
    const __m512i low = _mm512_permutex2var_epi8(t0, x, t1);
    const __m512i high = _mm512_permutex2var_epi8(t2, x, t3);
    _mm512_storeu_si512(out + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high));
  }
  LookUpPortable(table, in + i, n - i, out + i);
}

// The same lookup 32 indices at a time with byte shuffles of 16 entries: each sixteenth of the
// table is looked up by the indices' low four bits, and kept where their top four bits name it.
__attribute__((target("avx2"))) void LookUpAvx2(const uint8_t* table, const uint8_t* in, size_t n,
                                                uint8_t* out) {
  __m256i part[16];
  for (unsigned k = 0; k < 16; ++k) {
    part[k] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
  }
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  size_t i = 0;
  for (; n - i >= 32; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i low = _mm256_and_si256(x, nibble);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble);
    __m256i colour = _mm256_setzero_si256();
    for (unsigned k = 0; k < 16; ++k) {
      const __m256i here = _mm256_cmpeq_epi8(high, _mm256_set1_epi8(static_cast<char>(k)));
      colour = _mm256_or_si256(colour, _mm256_and_si256(here, _mm256_shuffle_epi8(part[k], low)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), colour);
  }
  LookUpPortable(table, in + i, n - i, out + i);
}

// An offset as lane-wise saturating arithmetic: a positive one is added (stopping at 255), a
// negative one's magnitude subtracted (stopping at 0); the other value of the pair is 0.
struct SaturatingPair {
  uint8_t add, subtract;
};

SaturatingPair Split(int32_t offset) {
  const int32_t held = HeldOffset(offset);
  return held >= 0 ? SaturatingPair{static_cast<uint8_t>(held), 0}
                   : SaturatingPair{0, static_cast<uint8_t>(-held)};
}

// Sixteen channel values -> their levels in place (bits 7-6), the rest cleared.
inline __m128i TopBits128(__m128i v, const SaturatingPair& pair) {
  v = _mm_adds_epu8(v, _mm_set1_epi8(static_cast<char>(pair.add)));
  v = _mm_subs_epu8(v, _mm_set1_epi8(static_cast<char>(pair.subtract)));
  return _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xC0)));
}

// The colour numbers from the levels in place. Only bits 7-6 of each byte are set, so the 16-bit
// shifts carry nothing across bytes.
inline __m128i Colour128(__m128i r, __m128i g, __m128i b) {
  return _mm_or_si128(_mm_or_si128(_mm_srli_epi16(r, 6), _mm_srli_epi16(g, 4)),
                      _mm_srli_epi16(b, 2));
}

// 16 pixels a step: gather splits the 48 bytes of 16 pixels into their red, green and blue; what
// follows is the same for every way of gathering. Always inlined, so that it takes the processor
// features of the kernel it is written into.
template <typename Gather>
__attribute__((always_inline)) inline void Reduce16(const uint8_t* rgb, size_t pixels, uint8_t* out,
                                                    const ColourOffsets& offsets, Gather gather) {
  const SaturatingPair r_pair = Split(offsets.red);
  const SaturatingPair g_pair = Split(offsets.green);
  const SaturatingPair b_pair = Split(offsets.blue);
  size_t i = 0;
  for (; pixels - i >= 16; i += 16) {
    const auto* p = reinterpret_cast<const __m128i*>(rgb + 3 * i);
    __m128i c[3];
    gather(_mm_loadu_si128(p), _mm_loadu_si128(p + 1), _mm_loadu_si128(p + 2), c);
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out + i),
        Colour128(TopBits128(c[0], r_pair), TopBits128(c[1], g_pair), TopBits128(c[2], b_pair)));
  }
  ReduceTail(rgb + 3 * i, pixels - i, out + i, offsets);
}

// The 48 bytes are split into red, green and blue with byte unpacks (SSE2 has no byte shuffle);
// after five rounds each register holds one channel in pixel order.
struct UnpackGather {
  void operator()(__m128i t00, __m128i t01, __m128i t02, __m128i* c) const {
    const __m128i t10 = _mm_unpacklo_epi8(t00, _mm_unpackhi_epi64(t01, t01));
    const __m128i t11 = _mm_unpacklo_epi8(_mm_unpackhi_epi64(t00, t00), t02);
    const __m128i t12 = _mm_unpacklo_epi8(t01, _mm_unpackhi_epi64(t02, t02));
    const __m128i t20 = _mm_unpacklo_epi8(t10, _mm_unpackhi_epi64(t11, t11));
    const __m128i t21 = _mm_unpacklo_epi8(_mm_unpackhi_epi64(t10, t10), t12);
    const __m128i t22 = _mm_unpacklo_epi8(t11, _mm_unpackhi_epi64(t12, t12));
    const __m128i t30 = _mm_unpacklo_epi8(t20, _mm_unpackhi_epi64(t21, t21));
    const __m128i t31 = _mm_unpacklo_epi8(_mm_unpackhi_epi64(t20, t20), t22);
    const __m128i t32 = _mm_unpacklo_epi8(t21, _mm_unpackhi_epi64(t22, t22));
    c[0] = _mm_unpacklo_epi8(t30, _mm_unpackhi_epi64(t31, t31));
    c[1] = _mm_unpacklo_epi8(_mm_unpackhi_epi64(t30, t30), t32);
    c[2] = _mm_unpacklo_epi8(t31, _mm_unpackhi_epi64(t32, t32));
  }
};

void ReduceSse2(const uint8_t* rgb, size_t pixels, uint8_t* out, const ColourOffsets& offsets) {
  Reduce16(rgb, pixels, out, offsets, UnpackGather{});
}

// Byte-shuffle masks that pick channel c of the 16 pixels held in three 16-byte pieces: piece k
// supplies the pixels whose channel byte lies in it, the other bytes come out 0.
struct ShuffleMasks {
  alignas(16) uint8_t m[3][3][16];
};

constexpr ShuffleMasks MakeShuffleMasks() {
  ShuffleMasks s{};
  for (unsigned c = 0; c < 3; ++c) {
    for (unsigned k = 0; k < 3; ++k) {
      for (unsigned i = 0; i < 16; ++i) {
        const unsigned at = 3 * i + c;
        s.m[c][k][i] = at / 16 == k ? static_cast<uint8_t>(at % 16) : 0x80;
      }
    }
  }
  return s;
}

constexpr ShuffleMasks kShuffle = MakeShuffleMasks();

// Channel c of the 16 pixels in v0, v1, v2.
__attribute__((target("ssse3"))) inline __m128i Channel128(__m128i v0, __m128i v1, __m128i v2,
                                                           unsigned c) {
  const auto* m = reinterpret_cast<const __m128i*>(kShuffle.m[c]);
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, _mm_load_si128(m)),
                                   _mm_shuffle_epi8(v1, _mm_load_si128(m + 1))),
                      _mm_shuffle_epi8(v2, _mm_load_si128(m + 2)));
}

// Each channel gathered with three byte shuffles.
struct ShuffleGather {
  __attribute__((target("ssse3"))) void operator()(__m128i v0, __m128i v1, __m128i v2,
                                                   __m128i* c) const {
    c[0] = Channel128(v0, v1, v2, 0);
    c[1] = Channel128(v0, v1, v2, 1);
    c[2] = Channel128(v0, v1, v2, 2);
  }
};

__attribute__((target("ssse3"))) void ReduceSsse3(const uint8_t* rgb, size_t pixels, uint8_t* out,
                                                  const ColourOffsets& offsets) {
  Reduce16(rgb, pixels, out, offsets, ShuffleGather{});
}

__attribute__((target("avx2"))) inline __m256i TopBits256(__m256i v, const SaturatingPair& pair) {
  v = _mm256_adds_epu8(v, _mm256_set1_epi8(static_cast<char>(pair.add)));
  v = _mm256_subs_epu8(v, _mm256_set1_epi8(static_cast<char>(pair.subtract)));
  return _mm256_and_si256(v, _mm256_set1_epi8(static_cast<char>(0xC0)));
}

__attribute__((target("avx2"))) inline __m256i LoadTwoPieces(const uint8_t* low,
                                                             const uint8_t* high) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// Channel c of the 32 pixels in v0, v1, v2 (masks: the three masks of that channel).
__attribute__((target("avx2"))) inline __m256i Channel(__m256i v0, __m256i v1, __m256i v2,
                                                       const __m256i* masks) {
  return _mm256_or_si256(
      _mm256_or_si256(_mm256_shuffle_epi8(v0, masks[0]), _mm256_shuffle_epi8(v1, masks[1])),
      _mm256_shuffle_epi8(v2, masks[2]));
}

// Splits 32 red-green-blue pixels into their channels, in pixel order.
struct ChannelMasks256 {
  __m256i masks[3][3];

  __attribute__((target("avx2"))) ChannelMasks256() {
    for (unsigned c = 0; c < 3; ++c) {
      for (unsigned k = 0; k < 3; ++k) {
        masks[c][k] = _mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i*>(kShuffle.m[c][k])));
      }
    }
  }

  __attribute__((target("avx2"))) void Split(const uint8_t* p, __m256i& r, __m256i& g,
                                             __m256i& b) const {
    const __m256i v0 = LoadTwoPieces(p, p + 48);
    const __m256i v1 = LoadTwoPieces(p + 16, p + 64);
    const __m256i v2 = LoadTwoPieces(p + 32, p + 80);
    r = Channel(v0, v1, v2, masks[0]);
    g = Channel(v0, v1, v2, masks[1]);
    b = Channel(v0, v1, v2, masks[2]);
  }
};

// 32 pixels a step: the byte shuffle works within 128-bit lanes, so the low lanes hold pixels
// 0-15 and the high lanes pixels 16-31, and the same masks serve both.
__attribute__((target("avx2"))) void ReduceAvx2(const uint8_t* rgb, size_t pixels, uint8_t* out,
                                                const ColourOffsets& offsets) {
  const SaturatingPair r_pair = Split(offsets.red);
  const SaturatingPair g_pair = Split(offsets.green);
  const SaturatingPair b_pair = Split(offsets.blue);
  const ChannelMasks256 masks;
  size_t i = 0;
  for (; pixels - i >= 32; i += 32) {
    __m256i r, g, b;
    masks.Split(rgb + 3 * i, r, g, b);
    r = TopBits256(r, r_pair);
    g = TopBits256(g, g_pair);
    b = TopBits256(b, b_pair);
    const __m256i colour = _mm256_or_si256(
        _mm256_or_si256(_mm256_srli_epi16(r, 6), _mm256_srli_epi16(g, 4)), _mm256_srli_epi16(b, 2));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), colour);
  }
  ReduceSsse3(rgb + 3 * i, pixels - i, out + i, offsets);
}

#endif  // ZORVAN_X86_SIMD

bool Available(ReduceKernel kernel) {
  switch (kernel) {
    case ReduceKernel::Portable:
      return true;
    case ReduceKernel::Sse2:
      return CpuHas(CpuFeature::Sse2);
    case ReduceKernel::Ssse3:
      return CpuHas(CpuFeature::Ssse3);
    case ReduceKernel::Avx2:
      return CpuHas(CpuFeature::Avx2);
    case ReduceKernel::Avx512Vbmi:
      return CpuHas(CpuFeature::Avx512Vbmi);
    default:
      return false;
  }
}

}  // namespace

std::vector<ReduceKernel> AvailableReduceKernels() {
  std::vector<ReduceKernel> kernels;
  for (ReduceKernel k : {ReduceKernel::Portable, ReduceKernel::Sse2, ReduceKernel::Ssse3,
                         ReduceKernel::Avx2, ReduceKernel::Avx512Vbmi}) {
    if (Available(k)) kernels.push_back(k);
  }
  return kernels;
}

ReduceKernel ChosenReduceKernel() {
  // Worked out without the list: the first frame stored must not allocate either.
  static const ReduceKernel chosen = [] {
    for (ReduceKernel k :
         {ReduceKernel::Avx512Vbmi, ReduceKernel::Avx2, ReduceKernel::Ssse3, ReduceKernel::Sse2}) {
      if (Available(k)) return k;
    }
    return ReduceKernel::Portable;
  }();
  return chosen;
}

namespace {

void Run(ReduceKernel kernel, const uint8_t* rgb, size_t pixels, uint8_t* out,
         const ColourOffsets& offsets) {
  switch (kernel) {
#ifdef ZORVAN_X86_SIMD
    case ReduceKernel::Sse2:
      return ReduceSse2(rgb, pixels, out, offsets);
    case ReduceKernel::Ssse3:
      return ReduceSsse3(rgb, pixels, out, offsets);
    case ReduceKernel::Avx2:
    case ReduceKernel::Avx512Vbmi:  // nothing in it helps the red-green-blue reduction further
      return ReduceAvx2(rgb, pixels, out, offsets);
#endif
    default:
      return ReducePortable(rgb, pixels, out, offsets);
  }
}

// A byte shuffle of 16 entries needs 16 of them and their masks for 256 entries: at 16 bytes a
// step (SSSE3) no faster than the plain lookup, which SSE2 and SSSE3 therefore use; at 32 (AVX2)
// it is.
void LookUpWith(ReduceKernel kernel, const uint8_t* table, const uint8_t* in, size_t n,
                uint8_t* out) {
  switch (kernel) {
#ifdef ZORVAN_X86_SIMD
    case ReduceKernel::Avx2:
      return LookUpAvx2(table, in, n, out);
    case ReduceKernel::Avx512Vbmi:
      return LookUpAvx512Vbmi(table, in, n, out);
#endif
    default:
      return LookUpPortable(table, in, n, out);
  }
}

}  // namespace

void LookUpColoursWith(ReduceKernel kernel, const ColourTable& table, const uint8_t* indices,
                       size_t n, uint8_t* out) {
  LookUpWith(Available(kernel) ? kernel : ReduceKernel::Portable, table.data(), indices, n, out);
}

void LookUpColours(const ColourTable& table, const uint8_t* indices, size_t n, uint8_t* out) {
  LookUpWith(ChosenReduceKernel(), table.data(), indices, n, out);
}

void ReduceRgbWith(ReduceKernel kernel, const uint8_t* rgb, size_t pixels, uint8_t* out,
                   const ColourOffsets& offsets) {
  Run(Available(kernel) ? kernel : ReduceKernel::Portable, rgb, pixels, out, offsets);
}

void ReduceRgb(const uint8_t* rgb, size_t pixels, uint8_t* out, const ColourOffsets& offsets) {
  Run(ChosenReduceKernel(), rgb, pixels, out, offsets);
}

KdxColour ReducePixelReference(uint8_t r, uint8_t g, uint8_t b, const ColourOffsets& offsets) {
  return static_cast<KdxColour>(Level(r, offsets.red) | (Level(g, offsets.green) << 2) |
                                (Level(b, offsets.blue) << 4));
}

// --- ordered dithering ----------------------------------------------------------------------

namespace {

constexpr unsigned kLevelStep = 85;  // the palette's levels are 0, 85, 170 and 255
// A channel value this close to a level takes it. Game art on a palette of six-bit values lies a
// few steps off the levels; dithered, it would scatter dots a whole level away over colours that
// rounding gets within a step or two.
constexpr unsigned kSnapSteps = 4;

// Every channel value in linear light (the sRGB transfer function).
const std::array<double, 256>& LinearValues() {
  static const std::array<double, 256> linear = [] {
    std::array<double, 256> l{};
    for (unsigned v = 0; v < 256; ++v) {
      const double c = v / 255.0;
      l[v] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return l;
  }();
  return linear;
}

// The value the dither works on: a palette level stays itself, anything else gets its offset.
uint8_t DitherInput(uint8_t v, int32_t offset) {
  if (v % kLevelStep == 0) return v;
  return static_cast<uint8_t>(std::clamp(int32_t{v} + HeldOffset(offset), 0, 255));
}

// Whether v takes the upper of its two neighbouring levels at the mask position of this rank.
// The one place the rule is written down: the thresholds are made from it, and the reference
// uses it directly.
bool TakesUpper(unsigned v, unsigned rank, int32_t strength) {
  const unsigned lower = v / kLevelStep * kLevelStep;
  if (lower == 255 || v - lower <= kSnapSteps) return false;
  if (lower + kLevelStep - v <= kSnapSteps) return true;
  const std::array<double, 256>& linear = LinearValues();
  const double fraction =
      (linear[v] - linear[lower]) / (linear[lower + kLevelStep] - linear[lower]);
  const double mask = (rank + 0.5) / kDitherMaskCells;
  return 0.5 + strength / double{kDitherStrengthMax} * (mask - 0.5) < fraction;
}

// A channel's level from the three thresholds at its place: each one reached is a level more.
unsigned LevelFrom(uint8_t v, const uint8_t* const t[3], size_t col) {
  return unsigned{v >= t[0][col]} + unsigned{v >= t[1][col]} + unsigned{v >= t[2][col]};
}

void DitherPortable(const DitherThresholds& dither, const uint8_t* rgb, size_t pixels, uint8_t* out,
                    const ColourOffsets& offsets, size_t x, size_t y) {
  const uint8_t* const t[3] = {dither.Row(0, y), dither.Row(1, y), dither.Row(2, y)};
  for (size_t i = 0; i < pixels; ++i, rgb += 3) {
    const size_t col = (x + i) % kDitherMaskSide;
    out[i] = static_cast<uint8_t>(LevelFrom(DitherInput(rgb[0], offsets.red), t, col) |
                                  LevelFrom(DitherInput(rgb[1], offsets.green), t, col) << 2 |
                                  LevelFrom(DitherInput(rgb[2], offsets.blue), t, col) << 4);
  }
}

#ifdef ZORVAN_X86_SIMD

// The offset applied to 32 channel values, the palette levels among them left as they are.
__attribute__((target("avx2"))) inline __m256i DitherInput256(__m256i v,
                                                              const SaturatingPair& pair) {
  if (pair.add == 0 && pair.subtract == 0) return v;
  const __m256i moved =
      _mm256_subs_epu8(_mm256_adds_epu8(v, _mm256_set1_epi8(static_cast<char>(pair.add))),
                       _mm256_set1_epi8(static_cast<char>(pair.subtract)));
  const __m256i level =
      _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_setzero_si256()),
                                      _mm256_cmpeq_epi8(v, _mm256_set1_epi8(85))),
                      _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(-86)),   // 170
                                      _mm256_cmpeq_epi8(v, _mm256_set1_epi8(-1))));  // 255
  return _mm256_blendv_epi8(moved, v, level);
}

// 0xFF in each byte where v >= t (unsigned).
__attribute__((target("avx2"))) inline __m256i AtLeast256(__m256i v, __m256i t) {
  return _mm256_cmpeq_epi8(_mm256_max_epu8(v, t), v);
}

__attribute__((target("avx2"))) inline __m256i Level256(__m256i v, const __m256i t[3]) {
  const __m256i reached = _mm256_add_epi8(_mm256_add_epi8(AtLeast256(v, t[0]), AtLeast256(v, t[1])),
                                          AtLeast256(v, t[2]));
  return _mm256_sub_epi8(_mm256_setzero_si256(), reached);  // each reached threshold counted -1
}

// 32 pixels a step against 32 thresholds of each level read from the pixels' own columns.
__attribute__((target("avx2"))) void DitherAvx2(const DitherThresholds& dither, const uint8_t* rgb,
                                                size_t pixels, uint8_t* out,
                                                const ColourOffsets& offsets, size_t x, size_t y) {
  const SaturatingPair r_pair = Split(offsets.red);
  const SaturatingPair g_pair = Split(offsets.green);
  const SaturatingPair b_pair = Split(offsets.blue);
  const uint8_t* const rows[3] = {dither.Row(0, y), dither.Row(1, y), dither.Row(2, y)};
  const ChannelMasks256 masks;
  size_t i = 0;
  for (; pixels - i >= 32; i += 32) {
    const size_t col = (x + i) % kDitherMaskSide;
    __m256i t[3];
    for (unsigned k = 0; k < 3; ++k) {
      t[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + col));
    }
    __m256i r, g, b;
    masks.Split(rgb + 3 * i, r, g, b);
    r = Level256(DitherInput256(r, r_pair), t);
    g = Level256(DitherInput256(g, g_pair), t);
    b = Level256(DitherInput256(b, b_pair), t);
    // Levels are 0-3, so the 16-bit shifts carry nothing across bytes.
    const __m256i colour =
        _mm256_or_si256(_mm256_or_si256(r, _mm256_slli_epi16(g, 2)), _mm256_slli_epi16(b, 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), colour);
  }
  DitherPortable(dither, rgb + 3 * i, pixels - i, out + i, offsets, x + i, y);
}

#endif  // ZORVAN_X86_SIMD

}  // namespace

DitherThresholds::DitherThresholds(int32_t strength)
    : strength_(std::clamp(strength, int32_t{1}, kDitherStrengthMax)) {
  for (unsigned k = 0; k < 3; ++k) {
    // The lowest value of the interval that goes up at each rank. A higher rank needs at least
    // the value a lower one needed, so the search goes on from there.
    std::array<uint8_t, kDitherMaskCells> by_rank;
    const unsigned lower = k * kLevelStep, upper = lower + kLevelStep;
    unsigned v = lower + 1;
    for (unsigned rank = 0; rank < kDitherMaskCells; ++rank) {
      while (v < upper && !TakesUpper(v, rank, strength_)) ++v;
      by_rank[rank] = static_cast<uint8_t>(v);  // `upper` when no value of the interval goes up
    }
    for (size_t row = 0; row < kDitherMaskSide; ++row) {
      uint8_t* out = thresholds_.data() + (k * kDitherMaskSide + row) * kRowBytes;
      for (size_t col = 0; col < kRowBytes; ++col) {
        out[col] = by_rank[kDitherMask[row * kDitherMaskSide + col % kDitherMaskSide]];
      }
    }
  }
}

void DitherRgbWith(ReduceKernel kernel, const DitherThresholds& dither, const uint8_t* rgb,
                   size_t pixels, uint8_t* out, const ColourOffsets& offsets, size_t x, size_t y) {
#ifdef ZORVAN_X86_SIMD
  if ((kernel == ReduceKernel::Avx2 || kernel == ReduceKernel::Avx512Vbmi) && Available(kernel)) {
    return DitherAvx2(dither, rgb, pixels, out, offsets, x, y);
  }
#endif
  (void)kernel;
  DitherPortable(dither, rgb, pixels, out, offsets, x, y);
}

void DitherRgb(const DitherThresholds& dither, const uint8_t* rgb, size_t pixels, uint8_t* out,
               const ColourOffsets& offsets, size_t x, size_t y) {
  DitherRgbWith(ChosenReduceKernel(), dither, rgb, pixels, out, offsets, x, y);
}

void DitherIndices(const DitherThresholds& dither, const uint8_t* palette, const uint8_t* indices,
                   size_t pixels, uint8_t* out, const ColourOffsets& offsets, size_t x, size_t y) {
  // The indices' colours a piece at a time, dithered as any red-green-blue pixels are.
  constexpr size_t kPiece = 128;
  uint8_t rgb[3 * kPiece];
  for (size_t i = 0; i < pixels; i += kPiece) {
    const size_t n = std::min(kPiece, pixels - i);
    for (size_t j = 0; j < n; ++j) std::memcpy(rgb + 3 * j, palette + 3 * indices[i + j], 3);
    DitherRgb(dither, rgb, n, out + i, offsets, x + i, y);
  }
}

KdxColour DitherPixelReference(uint8_t r, uint8_t g, uint8_t b, const ColourOffsets& offsets,
                               int32_t strength, size_t x, size_t y) {
  strength = std::clamp(strength, int32_t{1}, kDitherStrengthMax);
  const unsigned rank = kDitherMask[(y % kDitherMaskSide) * kDitherMaskSide + x % kDitherMaskSide];
  const auto level = [&](uint8_t value, int32_t offset) {
    const uint8_t v = DitherInput(value, offset);
    return v / kLevelStep + unsigned{TakesUpper(v, rank, strength)};
  };
  return static_cast<KdxColour>(level(r, offsets.red) | level(g, offsets.green) << 2 |
                                level(b, offsets.blue) << 4);
}

}  // namespace zorvan
