// Aseprite's layer blending, from the standard formulas (the separable modes in 8-bit integers
// with the usual rounded products, the hue, saturation, colour and luminosity modes in floating
// point), worked out to match the pictures Aseprite itself exports.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "readers/aseprite_file.h"

namespace zorvan {

namespace {

inline uint8_t Mul(int a, int b) {
  const int t = a * b + 0x80;
  return static_cast<uint8_t>(((t >> 8) + t) >> 8);
}
// The same rounded product for a difference that may be negative (shifts of negative values are
// arithmetic).
inline int MulSigned(int a, int b) {
  const int t = a * b + 0x80;
  return ((t >> 8) + t) >> 8;
}
inline uint8_t Div(int a, int b) {
  return static_cast<uint8_t>((a * 255 + b / 2) / b);
}

int Multiply(int b, int s) {
  return Mul(b, s);
}
int Screen(int b, int s) {
  return b + s - Mul(b, s);
}
int HardLight(int b, int s) {
  return s < 128 ? Multiply(b, s << 1) : Screen(b, (s << 1) - 255);
}
int Overlay(int b, int s) {
  return HardLight(s, b);
}
int Darken(int b, int s) {
  return std::min(b, s);
}
int Lighten(int b, int s) {
  return std::max(b, s);
}
int ColorDodge(int b, int s) {
  if (b == 0) return 0;
  s = 255 - s;
  if (b >= s) return 255;
  return Div(b, s);
}
int ColorBurn(int b, int s) {
  if (b == 255) return 255;
  b = 255 - b;
  if (b >= s) return 0;
  return 255 - Div(b, s);
}
int SoftLight(int b8, int s8) {
  const double b = b8 / 255.0;
  const double s = s8 / 255.0;
  double r;
  if (s <= 0.5) {
    r = b - (1 - 2 * s) * b * (1 - b);
  } else {
    const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
    r = b + (2 * s - 1) * (d - b);
  }
  return static_cast<int>(r * 255 + 0.5);
}
int Difference(int b, int s) {
  return std::abs(b - s);
}
int Exclusion(int b, int s) {
  return b + s - 2 * Mul(b, s);
}
int Addition(int b, int s) {
  return std::min(b + s, 255);
}
int Subtract(int b, int s) {
  return std::max(b - s, 0);
}
int Divide(int b, int s) {
  if (b == 0) return 0;
  if (b >= s) return 255;
  return Div(b, s);
}

struct Rgb {
  double r, g, b;
};
double Lum(const Rgb& c) {
  return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
}
Rgb ClipColor(Rgb c) {
  const double l = Lum(c);
  const double n = std::min({c.r, c.g, c.b});
  const double x = std::max({c.r, c.g, c.b});
  if (n < 0) {
    c = {l + (c.r - l) * l / (l - n), l + (c.g - l) * l / (l - n), l + (c.b - l) * l / (l - n)};
  }
  if (x > 1) {
    c = {l + (c.r - l) * (1 - l) / (x - l), l + (c.g - l) * (1 - l) / (x - l),
         l + (c.b - l) * (1 - l) / (x - l)};
  }
  return c;
}
Rgb SetLum(Rgb c, double l) {
  const double d = l - Lum(c);
  return ClipColor({c.r + d, c.g + d, c.b + d});
}
double Sat(const Rgb& c) {
  return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}
// The channels are ranked by comparisons whose ties Aseprite's exports show: where two are
// equal, the lowest and the middle one may be the same channel, and the other tied one is then
// left as it was.
Rgb SetSat(Rgb c, double s) {
  double* v[3] = {&c.r, &c.g, &c.b};
  const double r = c.r, g = c.g, b = c.b;
  const int lo = r < g ? (r < b ? 0 : 2) : (g < b ? 1 : 2);
  const int hi = r > g ? (r > b ? 0 : 2) : (g > b ? 1 : 2);
  int mid;
  if (r > g) {
    mid = g > b ? 1 : (r > b ? 2 : 0);
  } else {
    mid = g > b ? (r >= b ? 0 : 2) : 1;
  }
  if (*v[hi] > *v[lo]) {
    *v[mid] = (*v[mid] - *v[lo]) * s / (*v[hi] - *v[lo]);
    *v[hi] = s;
  } else {
    *v[mid] = *v[hi] = 0;
  }
  *v[lo] = 0;
  return c;
}

void NonSeparable(uint16_t mode, const uint8_t* b8, const uint8_t* s8, uint8_t* out) {
  const Rgb b{b8[0] / 255.0, b8[1] / 255.0, b8[2] / 255.0};
  const Rgb s{s8[0] / 255.0, s8[1] / 255.0, s8[2] / 255.0};
  Rgb r{};
  switch (static_cast<AseBlendMode>(mode)) {
    case AseBlendMode::Hue:
      r = SetLum(SetSat(s, Sat(b)), Lum(b));
      break;
    case AseBlendMode::Saturation:
      r = SetLum(SetSat(b, Sat(s)), Lum(b));
      break;
    case AseBlendMode::Color:
      r = SetLum(s, Lum(b));
      break;
    default:  // luminosity
      r = SetLum(b, Lum(s));
      break;
  }
  out[0] = static_cast<uint8_t>(std::clamp(r.r, 0.0, 1.0) * 255.0);
  out[1] = static_cast<uint8_t>(std::clamp(r.g, 0.0, 1.0) * 255.0);
  out[2] = static_cast<uint8_t>(std::clamp(r.b, 0.0, 1.0) * 255.0);
}

// Plain alpha compositing of src over b, src's alpha scaled by opacity.
void Normal(uint8_t* b, const uint8_t* s, uint8_t opacity) {
  if (b[3] == 0) {
    std::memcpy(b, s, 3);
    b[3] = Mul(s[3], opacity);
    return;
  }
  if (s[3] == 0) return;
  const int sa = Mul(s[3], opacity);
  const int ba = b[3];
  const int ra = sa + ba - Mul(ba, sa);
  for (int i = 0; i < 3; ++i) b[i] = static_cast<uint8_t>(b[i] + (s[i] - b[i]) * sa / ra);
  b[3] = static_cast<uint8_t>(ra);
}

// b moved towards s by amount (0-255), alpha too; a side without alpha gives the other's colour.
void Merge(uint8_t* b, const uint8_t* s, int amount) {
  if (b[3] == 0) {
    std::memcpy(b, s, 3);
  } else if (s[3] != 0) {
    for (int i = 0; i < 3; ++i) b[i] = static_cast<uint8_t>(b[i] + MulSigned(s[i] - b[i], amount));
  }
  b[3] = static_cast<uint8_t>(b[3] + MulSigned(s[3] - b[3], amount));
  if (b[3] == 0) b[0] = b[1] = b[2] = 0;
}

}  // namespace

// A blend mode acts as far as there is something below to blend with: the pixel composed
// normally is moved towards the blended one by the backdrop's alpha, and again by the alpha the
// two have in common.
void AseBlendPixel(uint8_t* dest, const uint8_t* src, uint16_t mode, uint8_t opacity) {
  if (mode == 0 || mode >= kAseBlendModes || dest[3] == 0) {
    Normal(dest, src, opacity);
    return;
  }
  uint8_t blended[4];
  blended[3] = src[3];
  if (mode >= uint16_t(AseBlendMode::Hue) && mode <= uint16_t(AseBlendMode::Luminosity)) {
    NonSeparable(mode, dest, src, blended);
  } else {
    int (*f)(int, int) = nullptr;
    switch (static_cast<AseBlendMode>(mode)) {
      case AseBlendMode::Multiply:
        f = Multiply;
        break;
      case AseBlendMode::Screen:
        f = Screen;
        break;
      case AseBlendMode::Overlay:
        f = Overlay;
        break;
      case AseBlendMode::Darken:
        f = Darken;
        break;
      case AseBlendMode::Lighten:
        f = Lighten;
        break;
      case AseBlendMode::ColorDodge:
        f = ColorDodge;
        break;
      case AseBlendMode::ColorBurn:
        f = ColorBurn;
        break;
      case AseBlendMode::HardLight:
        f = HardLight;
        break;
      case AseBlendMode::SoftLight:
        f = SoftLight;
        break;
      case AseBlendMode::Difference:
        f = Difference;
        break;
      case AseBlendMode::Exclusion:
        f = Exclusion;
        break;
      case AseBlendMode::Addition:
        f = Addition;
        break;
      case AseBlendMode::Subtract:
        f = Subtract;
        break;
      default:
        f = Divide;
        break;
    }
    for (int i = 0; i < 3; ++i) blended[i] = static_cast<uint8_t>(f(dest[i], src[i]));
  }
  const int backdrop_alpha = dest[3];
  uint8_t normal[4];
  std::memcpy(normal, dest, 4);
  Normal(normal, src, opacity);
  Normal(dest, blended, opacity);  // dest now holds the blended pixel composed
  Merge(normal, dest, backdrop_alpha);
  Merge(normal, dest, Mul(backdrop_alpha, Mul(src[3], opacity)));
  std::memcpy(dest, normal, 4);
}

// A pixel without alpha leaves what lies below as it is, in every mode (a pixel without alpha
// has no colour worth keeping), and an opaque one in normal mode at full opacity replaces it:
// most of a sprite's pixels are one or the other.
void AseBlendRow(uint8_t* dest, const uint8_t* src, size_t n, uint16_t mode, uint8_t opacity) {
  const bool normal = mode == 0 || mode >= kAseBlendModes;
  for (size_t i = 0; i < n; ++i, dest += 4, src += 4) {
    if (src[3] == 0) continue;
    if (normal && opacity == 255 && src[3] == 255) {
      std::memcpy(dest, src, 4);
    } else if (normal) {
      Normal(dest, src, opacity);
    } else {
      AseBlendPixel(dest, src, mode, opacity);
    }
  }
}

}  // namespace zorvan
