// The dither's quality against the default reduction, on clips of our own: writes them, and
// measures the libraries that zorvan-cli made of them.
//
//   zorvan-bench-dither clips DIR [FLIC...]  writes the clips; prints "NAME FIRST_FILE" per clip.
//       Each FLIC given (a game's own animation) becomes a clip of numbered pictures too: its
//       first frames as players show them, the middle 256 x 160 of each.
//   zorvan-bench-dither measure NAME DEFAULT.KDX DITHERED.KDX [SOURCE_DIR]
//       prints: NAME error_default error_dithered still_changed_default still_changed_dithered
//       The source is the numbered BMP pictures in SOURCE_DIR, or else the clip rendered again.
//   zorvan-bench-dither picture DIR         writes the before/after picture's source (DIR/...)
//   zorvan-bench-dither compose DEFAULT.KDX DITHERED.KDX OUT.bmp
//       the two first frames side by side, in palette colours, for zorvan-cli to store as is
//
// The error is CIEDE2000 between the source and the library, both blurred by a Gaussian of
// sigma 1 pixel in linear light first (about what the eye merges at a normal distance), averaged
// over every pixel of every frame. still_changed counts the library pixels that change from one
// frame to the next where the source's pixel did not.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "kdx/kdx_format.h"
#include "kdx/kdx_reader.h"
#include "readers/flc_loader.h"
#include "support/bmp_fixture.h"

namespace {

using zorvan::Rgb;
using Frame = std::vector<Rgb>;  // width x height, top row first

// Shared by all clips. Blur indexes its planes by these sizes, and LibraryFrames rejects frames of
// any other size.
constexpr int kWidth = 256, kHeight = 160, kFrames = 48;

// A repeatable value in 0..1 for a lattice point. Repeatability matters because measure renders
// the source again instead of reading the files that clips wrote. Negative coordinates simply wrap
// in the unsigned arithmetic.
double Hash(int x, int y, int seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2147483647u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

// Smooth value noise in octaves: a texture with a photograph's soft detail.
double Noise(double x, double y, int seed) {
  double sum = 0, amplitude = 0.5;
  // Each octave doubles the frequency and halves the amplitude, and takes its own seed so that the
  // layers do not repeat one another.
  for (int octave = 0; octave < 5; ++octave, x *= 2, y *= 2, amplitude /= 2) {
    const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    const double fx = x - xi, fy = y - yi;
    // The smoothstep weights have zero slope at the lattice points, so neighbouring cells join
    // without visible creases.
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const auto at = [&](int dx, int dy) { return Hash(xi + dx, yi + dy, seed + octave); };
    const double top = at(0, 0) + (at(1, 0) - at(0, 0)) * sx;
    const double bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * sx;
    sum += amplitude * (top + (bottom - top) * sy);
  }
  // The amplitudes 1/2 to 1/32 add up to 0.96875, so dividing by 0.97 brings the range to just
  // under 1.
  return sum / 0.97;
}

uint8_t Byte(double v) {
  // The clamp is needed as well as the rounding: Photo can ask for up to about 1.2, which would
  // otherwise wrap to a dark value.
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

// Brightness varies over 48 pixels and hue over 90. As hue rises, red's factor grows from 0.6 to
// 1.2 while blue's falls from 1.2 to 0.6, so patches range from bluish to reddish.
Rgb Photo(double x, double y) {
  const double light = Noise(x / 48, y / 48, 1), hue = Noise(x / 90, y / 90, 7);
  return {Byte(light * (0.6 + 0.6 * hue)), Byte(light * 0.85), Byte(light * (1.2 - 0.6 * hue))};
}

// Does not depend on time, so the sky around the ball counts as still in Measure.
Rgb Sky(int x, int y) {
  const double t = double(y) / kHeight, s = double(x) / kWidth;
  return {Byte(0.05 + 0.9 * t * t), Byte(0.08 + 0.45 * t + 0.1 * s),
          Byte(0.35 - 0.25 * t + 0.1 * s)};
}

Frame Render(const std::string& clip, int t) {
  Frame f(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      Rgb& p = f[static_cast<size_t>(y) * kWidth + x];
      if (clip == "gradients") {  // a dark ramp, a colour ramp and a slow wave, drifting
        const double s = double(x) / kWidth, u = double(y) / kHeight;
        const double wave = 0.5 + 0.5 * std::sin(2 * M_PI * (s + u) + t * 0.05);
        p = y < kHeight / 2 ? Rgb{Byte(0.3 * s), Byte(0.25 * s * wave), Byte(0.35 * s)}
                            : Rgb{Byte(s), Byte(wave), Byte(1 - s)};
      } else if (clip == "photo") {  // a photograph panned a pixel a frame
        p = Photo(x + t, y);
      } else if (clip == "sprite") {  // a shaded ball over a still sky
        const double cx = 30 + 4.0 * t, cy = 80 + 50 * std::sin(t * 0.2);
        const double dx = (x - cx) / 22, dy = (y - cy) / 22, d = dx * dx + dy * dy;
        if (d < 1) {
          const double shade =
              std::clamp(0.25 + 0.75 * (1 - d) * (0.6 - 0.4 * (dx + dy)), 0.0, 1.0);
          p = {Byte(shade), Byte(0.7 * shade), Byte(0.3 * shade)};
        } else {
          p = Sky(x, y);
        }
      } else if (clip == "pulse") {  // a still photograph whose brightness pulses
        const Rgb c = Photo(x + 300, y + 100);
        const double gain = 0.45 + 0.55 * (0.5 + 0.5 * std::sin(t * 0.3));
        p = {Byte(c.r * gain / 255), Byte(c.g * gain / 255), Byte(c.b * gain / 255)};
      } else if (clip == "foliage") {  // a photograph of fine detail, panned two pixels a frame
        const double fine = Noise((x + 2 * t) / 6.0, y / 6.0, 11);
        const Rgb c = Photo(x + 2 * t + 900, y + 40);
        p = {Byte(c.r * (0.5 + 0.6 * fine) / 255), Byte(c.g * (0.4 + 0.8 * fine) / 255),
             Byte(c.b * (0.5 + 0.5 * fine) / 255)};
      } else {  // "still": one photograph, again and again
        p = Photo(x + 500, y + 300);
      }
    }
  }
  return f;
}

// The FLIC clip: the benchmarks' game scene (sky gradients, moving balls), in palette indices.
Frame RenderScene(zorvan::bench::Scene& scene, int t) {
  const std::vector<uint8_t>& indices = scene.Render(static_cast<unsigned>(t));
  const auto palette = scene.Palette(static_cast<unsigned>(t));
  Frame f(indices.size());
  for (size_t i = 0; i < f.size(); ++i) {
    const auto& c = palette[indices[i]];
    f[i] = {c.r, c.g, c.b};
  }
  return f;
}

// A busy texture: a cyclic cellular automaton of 14 states (a cell takes the next state where a
// neighbour holds it), which grows into fine waves and spirals, each state a mid-tone colour.
std::vector<Frame> CellularAutomaton() {
  constexpr int kStates = 14;
  std::vector<uint8_t> cells(static_cast<size_t>(kWidth) * kHeight), next(cells.size());
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      cells[y * kWidth + x] = static_cast<uint8_t>(Hash(x, y, 5) * kStates) % kStates;
    }
  }
  const auto colour = [](int state) {
    const double h = 2 * M_PI * state / kStates;
    return Rgb{Byte(0.5 + 0.3 * std::sin(h)), Byte(0.45 + 0.3 * std::sin(h + 2.1)),
               Byte(0.4 + 0.3 * std::sin(h + 4.2))};
  };
  std::vector<Frame> frames;
  for (int step = 0; step < 40 + kFrames; ++step) {
    if (step >= 40) {  // the first steps are the noise settling into its waves
      Frame f(cells.size());
      for (size_t i = 0; i < f.size(); ++i) f[i] = colour(cells[i]);
      frames.push_back(std::move(f));
    }
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t c = cells[y * kWidth + x], want = static_cast<uint8_t>((c + 1) % kStates);
        bool eaten = false;
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          const int nx = (x + dx + kWidth) % kWidth, ny = (y + dy + kHeight) % kHeight;
          eaten = eaten || cells[ny * kWidth + nx] == want;
        }
        next[y * kWidth + x] = eaten ? want : c;
      }
    }
    cells.swap(next);
  }
  return frames;
}

const char* const kPictureClips[] = {"gradients", "photo", "sprite", "still", "pulse", "foliage"};

std::vector<Frame> Source(const std::string& clip) {
  if (clip == "automaton") return CellularAutomaton();
  std::vector<Frame> frames;
  zorvan::bench::Scene scene(kWidth, kHeight);
  for (int t = 0; t < kFrames; ++t) {
    frames.push_back(clip == "scene" ? RenderScene(scene, t) : Render(clip, t));
  }
  return frames;
}

// The numbered BMP pictures of a folder, in name order.
std::vector<Frame> SourcePictures(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".bmp") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<Frame> frames;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    zorvan::MemoryPicture picture(1, 1);
    if (!zorvan::testing::DecodeBmp(bytes, picture) || picture.Width() != kWidth ||
        picture.Height() != kHeight) {
      throw std::runtime_error("not a 256 x 160 picture: " + file.string());
    }
    frames.emplace_back(picture.Pixels().begin(), picture.Pixels().end());
  }
  if (frames.empty()) throw std::runtime_error("no pictures in " + dir.string());
  return frames;
}

// A FLIC's first frames as players show them, the middle 256 x 160 of each (black where the
// animation is smaller).
std::vector<Frame> FlicFrames(const std::string& path) {
  zorvan::TFLCLoader reader;
  reader.SetReadAsPlayed(true);
  if (!reader.Open(path) || !reader.ReadHeader().ok()) throw std::runtime_error("bad " + path);
  const int width = reader.State().Header.Width(), height = reader.State().Header.Height();
  const int left = (width - kWidth) / 2, top = (height - kHeight) / 2;
  std::vector<Frame> frames;
  for (uint32_t i = 0; i < std::min<uint32_t>(reader.State().PlayedFrames, kFrames); ++i) {
    if (!reader.ReadFrame().ok()) break;
    const uint8_t* rgb = reader.RgbFrame();
    Frame f(static_cast<size_t>(kWidth) * kHeight, Rgb{0, 0, 0});
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const int sx = x + left, sy = y + top;
        if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
        const uint8_t* p = rgb + 3 * (static_cast<size_t>(sy) * width + sx);
        f[static_cast<size_t>(y) * kWidth + x] = {p[0], p[1], p[2]};
      }
    }
    frames.push_back(std::move(f));
  }
  return frames;
}

void WriteBmp(const std::string& path, int width, int height, const Frame& f) {
  zorvan::testing::BmpPicture picture(width, height);
  picture.pixels = f;
  const std::vector<uint8_t> bytes = zorvan::testing::EncodeBmp24(picture);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// --- the error ----------------------------------------------------------------------------

double Linear(uint8_t v) {
  // Undoes the sRGB curve, because the eye averages light and not byte values: an even mix of
  // black and white has linear value 0.5, which is byte 188 and not 128.
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

using Plane = std::vector<double>;

// A Gaussian blur of sigma 1, three pixels each way, the edge pixels repeated.
Plane Blur(const Plane& in) {
  std::array<double, 7> k;
  double sum = 0;
  for (int i = -3; i <= 3; ++i) sum += k[i + 3] = std::exp(-i * i / 2.0);
  // Scaling the weights to a sum of 1 keeps flat areas at their value; the centre weight comes to
  // about 0.4.
  for (double& w : k) w /= sum;
  // The Gaussian separates into a horizontal and a vertical pass, 14 samples per pixel instead of
  // 49. The second pass reads across, so the first has to be finished for all rows.
  Plane across(in.size()), out(in.size());
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      double v = 0;
      for (int i = -3; i <= 3; ++i)
        v += k[i + 3] * in[y * kWidth + std::clamp(x + i, 0, kWidth - 1)];
      across[y * kWidth + x] = v;
    }
  }
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      double v = 0;
      for (int i = -3; i <= 3; ++i) {
        v += k[i + 3] * across[std::clamp(y + i, 0, kHeight - 1) * kWidth + x];
      }
      out[y * kWidth + x] = v;
    }
  }
  return out;
}

struct Lab {
  double l, a, b;
};

Lab ToLab(double r, double g, double b) {  // linear sRGB, D65
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  const auto f = [](double t) {
    // Near black a straight line replaces the cube root, whose slope would grow without limit
    // there. White gives f = 1 for all three and so L 100, a 0, b 0.
    return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
  };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double Ciede2000(const Lab& p, const Lab& q) {
  const double deg = M_PI / 180;
  const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b), cm = (c1 + c2) / 2;
  // Stretches a for weakly coloured pairs: g is 0.5 for two greys and goes to 0 as the chroma
  // grows.
  const double g = 0.5 * (1 - std::sqrt(std::pow(cm, 7) / (std::pow(cm, 7) + std::pow(25.0, 7))));
  const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  const double c1p = std::hypot(a1, p.b), c2p = std::hypot(a2, q.b);
  const auto hue = [&](double b, double a) {
    // A pure grey has no hue; 0 stands in for it, and the code below relies on that.
    if (a == 0 && b == 0) return 0.0;
    const double h = std::atan2(b, a) / deg;
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
  const double dl = q.l - p.l, dc = c2p - c1p;
  double dh = 0;
  // If either colour is grey, the hue difference stays 0. Otherwise it is taken the short way
  // round the circle: from 350 to 10 the raw -340 becomes 20.
  if (c1p * c2p != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dhh = 2 * std::sqrt(c1p * c2p) * std::sin(dh / 2 * deg);
  const double lm = (p.l + q.l) / 2, cmp = (c1p + c2p) / 2;
  // With a grey in the pair the sum is kept undivided: the grey's hue is 0, so the sum is the
  // other colour's hue.
  double hm = h1 + h2;
  if (c1p * c2p != 0) {
    if (std::abs(h1 - h2) <= 180) {
      hm /= 2;
    } else {
      // The mean must lie on the shorter arc: 350 and 10 give 0 rather than 180, and 10 and 200
      // give 285 rather than 105.
      hm = h1 + h2 < 360 ? (hm + 360) / 2 : (hm - 360) / 2;
    }
  }
  const double t = 1 - 0.17 * std::cos((hm - 30) * deg) + 0.24 * std::cos(2 * hm * deg) +
                   0.32 * std::cos((3 * hm + 6) * deg) - 0.20 * std::cos((4 * hm - 63) * deg);
  const double dtheta = 30 * std::exp(-std::pow((hm - 275) / 25, 2));
  const double rc = 2 * std::sqrt(std::pow(cmp, 7) / (std::pow(cmp, 7) + std::pow(25.0, 7)));
  const double sl = 1 + 0.015 * (lm - 50) * (lm - 50) / std::sqrt(20 + (lm - 50) * (lm - 50));
  const double sc = 1 + 0.045 * cmp, sh = 1 + 0.015 * cmp * t;
  // Couples the chroma and hue differences in the blues; dtheta peaks at hue 275 and fades quickly
  // away from it.
  const double rt = -std::sin(2 * dtheta * deg) * rc;
  const double x = dl / sl, y = dc / sc, z = dhh / sh;
  return std::sqrt(x * x + y * y + z * z + rt * y * z);
}

std::array<Plane, 3> BlurredLinear(const Frame& f) {
  std::array<Plane, 3> planes;
  for (auto& p : planes) p.resize(f.size());
  for (size_t i = 0; i < f.size(); ++i) {
    planes[0][i] = Linear(f[i].r);
    planes[1][i] = Linear(f[i].g);
    planes[2][i] = Linear(f[i].b);
  }
  for (auto& p : planes) p = Blur(p);
  return planes;
}

// Both frames must have the same number of pixels, since one index runs through both sets of
// planes.
double MeanError(const Frame& source, const Frame& stored) {
  const auto s = BlurredLinear(source), k = BlurredLinear(stored);
  double sum = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    sum += Ciede2000(ToLab(s[0][i], s[1][i], s[2][i]), ToLab(k[0][i], k[1][i], k[2][i]));
  }
  return sum / source.size();
}

// The library's frames as colour numbers; an unreadable library ends the program.
std::vector<std::vector<uint8_t>> LibraryFrames(const std::string& path) {
  const auto bytes = zorvan::ReadKdxFileBytes(path);
  // The exceptions thrown here end in the handler of main, which prints the message and returns 1.
  if (!bytes.ok()) throw std::runtime_error("cannot read " + path);
  const auto info = zorvan::ReadKdxLibrary(*bytes.value);
  if (!info.ok()) throw std::runtime_error("not a library: " + path);
  std::vector<std::vector<uint8_t>> frames;
  for (const auto& entry : info.value->Entries) {
    const auto frame = zorvan::ReadKdxFrame(*bytes.value, entry);
    if (!frame.ok() || frame.value->Width != kWidth || frame.value->Height != kHeight) {
      throw std::runtime_error("unexpected frame in " + path);
    }
    frames.push_back(frame.value->Pixels);
  }
  return frames;
}

Frame InColours(const std::vector<uint8_t>& colours) {
  Frame f(colours.size());
  // The mask keeps the index within 0..63 whatever the stored byte holds.
  for (size_t i = 0; i < f.size(); ++i) f[i] = zorvan::KdxPalette[colours[i] & 63];
  return f;
}

void Measure(const std::string& clip, const std::string& plain, const std::string& dithered,
             const std::string& source_dir) {
  const std::vector<Frame> source = source_dir.empty() ? Source(clip) : SourcePictures(source_dir);
  std::printf("%s", clip.c_str());
  std::vector<size_t> still_changed;
  for (const std::string& path : {plain, dithered}) {
    // A FLIC's library ends with its ring frame, the first picture again: not measured.
    auto frames = LibraryFrames(path);
    if (frames.size() < source.size()) throw std::runtime_error("frame count in " + path);
    frames.resize(source.size());
    double error = 0;
    for (size_t t = 0; t < frames.size(); ++t) error += MeanError(source[t], InColours(frames[t]));
    std::printf(" %.4f", error / frames.size());
    size_t changed = 0;
    for (size_t t = 1; t < frames.size(); ++t) {
      for (size_t i = 0; i < frames[t].size(); ++i) {
        changed += source[t][i] == source[t - 1][i] && frames[t][i] != frames[t - 1][i];
      }
    }
    still_changed.push_back(changed);
  }
  std::printf(" %zu %zu\n", still_changed[0], still_changed[1]);
}

}  // namespace

int main(int argc, char** argv) try {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "clips" && argc >= 3) {
    const std::filesystem::path dir = argv[2];
    const auto write_clip = [&](const std::string& clip, const std::vector<Frame>& frames) {
      std::filesystem::create_directories(dir / clip);
      for (size_t t = 0; t < frames.size(); ++t) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%04zu.bmp", clip.c_str(), t);
        WriteBmp((dir / clip / name).string(), kWidth, kHeight, frames[t]);
      }
      std::printf("%s %s\n", clip.c_str(), (dir / clip / (clip + "0000.bmp")).c_str());
    };
    for (const char* clip : kPictureClips) write_clip(clip, Source(clip));
    write_clip("automaton", CellularAutomaton());
    for (int i = 3; i < argc; ++i) {
      std::string name = std::filesystem::path(argv[i]).stem().string();
      name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }),
                 name.end());
      write_clip(name, FlicFrames(argv[i]));
    }
    std::filesystem::create_directories(dir / "scene");
    const auto flic = zorvan::bench::SyntheticFlic(kWidth, kHeight, kFrames);
    const auto path = dir / "scene" / "scene.flc";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(flic.data()),
               static_cast<std::streamsize>(flic.size()));
    std::printf("scene %s\n", path.c_str());
    return 0;
  }
  if (command == "measure" && (argc == 5 || argc == 6)) {
    Measure(argv[2], argv[3], argv[4], argc == 6 ? argv[5] : "");
    return 0;
  }
  if (command == "picture" && argc == 3) {  // the gradients' and the sprite's first frames, halved
    const std::filesystem::path dir = argv[2];
    std::filesystem::create_directories(dir);
    const Frame a = Render("gradients", 0), b = Render("sprite", 10);
    Frame f(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        f[y * kWidth + x] = x < kWidth / 2 ? a[y * kWidth + x * 2] : b[y * kWidth + x];
      }
    }
    WriteBmp((dir / "before0000.bmp").string(), kWidth, kHeight, f);
    return 0;
  }
  if (command == "compose" && argc == 5) {
    const auto plain = LibraryFrames(argv[2]), dithered = LibraryFrames(argv[3]);
    const int gap = 4, width = 2 * kWidth + gap;
    Frame f(static_cast<size_t>(width) * kHeight, Rgb{255, 255, 255});
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        f[y * width + x] = zorvan::KdxPalette[plain[0][y * kWidth + x] & 63];
        f[y * width + kWidth + gap + x] = zorvan::KdxPalette[dithered[0][y * kWidth + x] & 63];
      }
    }
    WriteBmp(argv[4], width, kHeight, f);
    return 0;
  }
  std::fprintf(stderr,
               "usage: %s clips DIR | measure CLIP DEFAULT.KDX DITHERED.KDX | picture DIR | "
               "compose DEFAULT.KDX DITHERED.KDX OUT.bmp\n",
               argv[0]);
  return 2;
} catch (const std::exception& e) {
  std::fprintf(stderr, "zorvan-bench-dither: %s\n", e.what());
  return 1;
}
