#include "kdx/run_coder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/cpu_features.h"

namespace zorvan {

namespace {

constexpr uint8_t kShortRun[4] = {0, 0x00, 0x40, 0xC0};

// A run longer than one code holds, as codes of 255 pixels and one for the rest. Rare enough to
// stay out of the loops that find runs.
__attribute__((noinline)) uint8_t* CodeLongRun(uint8_t* out, uint8_t colour, uint64_t n) {
  for (; n > 255; n -= 255) {
    *out++ = static_cast<uint8_t>(0x80 | colour);
    *out++ = 0xFF;
  }
  if (n <= 3) {
    *out++ = static_cast<uint8_t>(kShortRun[n] | colour);
  } else {
    *out++ = static_cast<uint8_t>(0x80 | colour);
    *out++ = static_cast<uint8_t>(n);
  }
  return out;
}

// Codes one run of n pixels (any length; 0 codes nothing) at out and returns the new end.
inline __attribute__((always_inline)) uint8_t* CodeRun(uint8_t* out, uint8_t colour, uint64_t n) {
  if (n <= 3) {  // the common case in busy pictures first
    if (n != 0) *out++ = static_cast<uint8_t>(kShortRun[n] | colour);
    return out;
  }
  if (n > 255) return CodeLongRun(out, colour, n);
  out[0] = static_cast<uint8_t>(0x80 | colour);
  out[1] = static_cast<uint8_t>(n);
  return out + 2;
}

// Where colours change, a block of pixels at a time: bit k of the mask (bit 8k + 7 for the
// portable scanner) is set when pixel k of the block differs in its colour bits from the pixel
// before it. The pixel before the block must be readable.
struct PortableScanner {
  static constexpr size_t kPixels = 8;
  static constexpr unsigned kBitsPerPixel = 8;
  static uint64_t Mask(const uint8_t* p) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const uint64_t diff = (Load(p) ^ Load(p - 1)) & (kOnes * 0x3F);
    // A byte of at most 0x3F plus 0x7F reaches bit 7 exactly when it is not 0, and never carries.
    return ((diff + kOnes * 0x7F) | diff) & (kOnes * 0x80);
  }
  // Eight pixels with the first in the lowest byte.
  static uint64_t Load(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
  }
};

#ifdef ZORVAN_X86_SIMD
struct Sse2Scanner {
  static constexpr size_t kPixels = 16;
  static constexpr unsigned kBitsPerPixel = 1;
  static uint32_t Mask(const uint8_t* p) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
    const __m128i diff = _mm_and_si128(_mm_xor_si128(here, before), _mm_set1_epi8(0x3F));
    return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128()))) &
           0xFFFFu;
  }
};

struct Avx2Scanner {
  static constexpr size_t kPixels = 32;
  static constexpr unsigned kBitsPerPixel = 1;
  __attribute__((target("avx2"))) static uint32_t Mask(const uint8_t* p) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
    const __m256i diff = _mm256_and_si256(_mm256_xor_si256(here, before), _mm256_set1_epi8(0x3F));
    return ~static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(diff, _mm256_setzero_si256())));
  }
};
#endif

// Appends run-length codes; a run may be fed in pieces (segment by segment) and is coded only
// when a pixel of another colour arrives or the stream ends. The loops keep the state in locals:
// stores through the byte pointer would otherwise force it back to memory each time.
template <typename Scanner>
class RunCoder {
 public:
  explicit RunCoder(uint8_t* out) : start_(out), out_(out) {}

  void AddRepeated(uint8_t colour, uint64_t count) {
    if (count == 0) return;
    if (length_ != 0 && colour == colour_) {
      length_ += count;
      return;
    }
    out_ = CodeRun(out_, colour_, length_);
    colour_ = colour;
    length_ = count;
  }

  // Adds n frame-buffer bytes, each masked to its colour number. Runs are found a block at a
  // time from the places where the colour changes, so a long run costs a few instructions per
  // block and a busy stretch one step per change.
  void AddBytes(const uint8_t* src, size_t n) {
    if (n == 0) return;
    uint8_t* out = out_;
    uint8_t colour = colour_;
    uint64_t length = length_;  // the run's pixels before src[mark]
    if (length == 0 || (src[0] & 0x3F) != colour) {
      out = CodeRun(out, colour, length);
      colour = src[0] & 0x3F;
      length = 0;
    }
    size_t mark = 0;  // where the run's pixels inside src begin
    // A new run starts at p: the one before it ends and is coded.
    auto change_at = [&](size_t p) {
      out = CodeRun(out, colour, length + (p - mark));
      colour = src[p] & 0x3F;
      length = 0;
      mark = p;
    };
    size_t i = 1;
    for (; n - i >= Scanner::kPixels; i += Scanner::kPixels) {
      for (auto mask = Scanner::Mask(src + i); mask != 0; mask &= mask - 1) {
        change_at(i + static_cast<size_t>(std::countr_zero(mask)) / Scanner::kBitsPerPixel);
      }
    }
    for (; i < n; ++i) {
      if (((src[i] ^ src[i - 1]) & 0x3F) != 0) change_at(i);
    }
    out_ = out;
    colour_ = colour;
    length_ = length + (n - mark);
  }

  size_t Finish() {
    out_ = CodeRun(out_, colour_, length_);
    length_ = 0;
    return static_cast<size_t>(out_ - start_);
  }

 private:
  uint8_t* start_;
  uint8_t* out_;
  uint8_t colour_ = 0;
  uint64_t length_ = 0;
};

template <typename Scanner>
inline __attribute__((always_inline)) size_t CodeWindowScanning(
    const uint8_t* frame_buffer, uint32_t source_width, uint32_t source_height, int32_t start_x,
    int32_t start_y, uint32_t frame_width, uint32_t frame_height, uint8_t* codes) {
  RunCoder<Scanner> coder(codes);
  // Window column x shows source column x0 + x, window row y source row y0 + y; the columns in
  // [lo, hi) and the rows in [top, bottom) lie inside the source.
  const int64_t x0 = int64_t{start_x} - 1;
  const int64_t y0 = int64_t{start_y} - 1;
  const int64_t width = frame_width;
  const int64_t height = frame_height;
  const int64_t lo = std::clamp<int64_t>(-x0, 0, width);
  const int64_t hi = std::clamp<int64_t>(int64_t{source_width} - x0, lo, width);
  const int64_t top = std::clamp<int64_t>(-y0, 0, height);
  const int64_t bottom = std::clamp<int64_t>(int64_t{source_height} - y0, top, height);
  coder.AddRepeated(0, static_cast<uint64_t>(width * top));
  const uint8_t* row = frame_buffer + static_cast<size_t>(y0 + top) * source_width;
  if (lo == 0 && hi == width && width == int64_t{source_width}) {
    // The window's rows are whole rows of the source, one after the other in the frame buffer.
    coder.AddBytes(row, static_cast<size_t>(width * (bottom - top)));
  } else {
    for (int64_t y = top; y < bottom; ++y, row += source_width) {
      coder.AddRepeated(0, static_cast<uint64_t>(lo));
      coder.AddBytes(row + static_cast<size_t>(x0 + lo), static_cast<size_t>(hi - lo));
      coder.AddRepeated(0, static_cast<uint64_t>(width - hi));
    }
  }
  coder.AddRepeated(0, static_cast<uint64_t>(width * (height - bottom)));
  return coder.Finish();
}

#ifdef ZORVAN_X86_SIMD
__attribute__((target("avx2"), flatten)) size_t CodeWindowAvx2(
    const uint8_t* frame_buffer, uint32_t source_width, uint32_t source_height, int32_t start_x,
    int32_t start_y, uint32_t frame_width, uint32_t frame_height, uint8_t* codes) {
  return CodeWindowScanning<Avx2Scanner>(frame_buffer, source_width, source_height, start_x,
                                         start_y, frame_width, frame_height, codes);
}

size_t CodeWindowSse2(const uint8_t* frame_buffer, uint32_t source_width, uint32_t source_height,
                      int32_t start_x, int32_t start_y, uint32_t frame_width, uint32_t frame_height,
                      uint8_t* codes) {
  return CodeWindowScanning<Sse2Scanner>(frame_buffer, source_width, source_height, start_x,
                                         start_y, frame_width, frame_height, codes);
}
#endif

size_t CodeWindowPortable(const uint8_t* frame_buffer, uint32_t source_width,
                          uint32_t source_height, int32_t start_x, int32_t start_y,
                          uint32_t frame_width, uint32_t frame_height, uint8_t* codes) {
  return CodeWindowScanning<PortableScanner>(frame_buffer, source_width, source_height, start_x,
                                             start_y, frame_width, frame_height, codes);
}

using CodeWindowFunction = size_t (*)(const uint8_t*, uint32_t, uint32_t, int32_t, int32_t,
                                      uint32_t, uint32_t, uint8_t*);

CodeWindowFunction CodeWindowOf(CodeKernel kernel) {
  switch (kernel) {
#ifdef ZORVAN_X86_SIMD
    case CodeKernel::Sse2:
      return CodeWindowSse2;
    case CodeKernel::Avx2:
      return CodeWindowAvx2;
#endif
    default:
      return CodeWindowPortable;
  }
}

bool Available(CodeKernel kernel) {
  switch (kernel) {
    case CodeKernel::Sse2:
      return CpuHas(CpuFeature::Sse2);
    case CodeKernel::Avx2:
      return CpuHas(CpuFeature::Avx2);
    default:
      return true;
  }
}

}  // namespace

std::vector<CodeKernel> AvailableCodeKernels() {
  std::vector<CodeKernel> kernels;
  for (CodeKernel k : {CodeKernel::Portable, CodeKernel::Sse2, CodeKernel::Avx2}) {
    if (Available(k)) kernels.push_back(k);
  }
  return kernels;
}

size_t CodeWindowWith(CodeKernel kernel, const uint8_t* frame_buffer, uint32_t source_width,
                      uint32_t source_height, int32_t start_x, int32_t start_y,
                      uint32_t frame_width, uint32_t frame_height, uint8_t* codes) {
  return CodeWindowOf(kernel)(frame_buffer, source_width, source_height, start_x, start_y,
                              frame_width, frame_height, codes);
}

size_t CodeWindow(const uint8_t* frame_buffer, uint32_t source_width, uint32_t source_height,
                  int32_t start_x, int32_t start_y, uint32_t frame_width, uint32_t frame_height,
                  uint8_t* codes) {
  // Chosen once, without the list: coding a frame must not allocate.
  static const CodeWindowFunction coder = [] {
    for (CodeKernel k : {CodeKernel::Avx2, CodeKernel::Sse2}) {
      if (Available(k)) return CodeWindowOf(k);
    }
    return CodeWindowOf(CodeKernel::Portable);
  }();
  return coder(frame_buffer, source_width, source_height, start_x, start_y, frame_width,
               frame_height, codes);
}

}  // namespace zorvan
