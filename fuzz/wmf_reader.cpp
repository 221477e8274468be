/*
 * Plays arbitrary bytes as a metafile into a canvas that draws nothing but reads the points, text
 * and bitmap bytes it is given, so that a memory checker notices a bad span or string.
 */
#include <cstdint>
#include <span>

#include "readers/wmf_reader.h"

namespace {

// Touches everything it is handed, so that a read outside the file shows.
class TouchingCanvas : public zorvan::WmfCanvas {
 public:
  void Shape(const std::vector<std::vector<zorvan::WmfPoint>>& polygons, bool,
             const zorvan::WmfStyle& style) override {
    for (const auto& polygon : polygons) {
      for (const auto& p : polygon) sum_ += p.x + p.y;
    }
    sum_ += style.font.face.size();
  }
  void Text(zorvan::WmfPoint at, const std::string& text, const zorvan::WmfStyle&) override {
    sum_ += at.x + static_cast<double>(text.size());
    for (char c : text) sum_ += c;
  }
  void Bitmap(zorvan::WmfPoint, zorvan::WmfPoint, int32_t, int32_t, int32_t, int32_t,
              std::span<const uint8_t> dib) override {
    for (uint8_t b : dib) sum_ += b;
  }
  // Gathers what was read, which gives the reads a use.
  double sum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TouchingCanvas canvas;
  (void)zorvan::PlayWmf(std::span<const uint8_t>(data, size), canvas);
  // PlayWmf's result is ignored: refusing an input is a normal outcome.
  return 0;
}
