/*
 * Assembles an animated WebP from nested RIFF chunks, built from the inside out because each
 * chunk's size precedes its payload. Each frame's solid rectangle is coded by libwebp, stripped of
 * its file header and wrapped with its placement in an ANMF chunk; the RIFF header goes on last,
 * once the body's size is known.
 */
#include "support/webp_builder.h"

#include <webp/encode.h>

#include <stdexcept>
#include <string>

namespace zorvan::testing {
namespace {

void PutLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutChunk(std::vector<uint8_t>& out, const char* fourcc, const std::vector<uint8_t>& payload) {
  out.insert(out.end(), fourcc, fourcc + 4);
  PutLe(out, payload.size(), 4);
  out.insert(out.end(), payload.begin(), payload.end());
  // RIFF chunks start at even offsets; the padding byte is not counted in the size written above.
  if (payload.size() % 2) out.push_back(0);
}

// The frame's picture as libwebp codes it: its bitstream chunk (VP8L), without the RIFF header.
std::vector<uint8_t> CodedPicture(const WebpFrame& frame) {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < frame.width * frame.height; ++i) {
    rgb.insert(rgb.end(), {frame.colour.r, frame.colour.g, frame.colour.b});
  }
  uint8_t* coded = nullptr;
  const size_t size =
      WebPEncodeLosslessRGB(rgb.data(), frame.width, frame.height, frame.width * 3, &coded);
  // libwebp returns 0 on failure, and anything up to 12 bytes would leave no chunk after the
  // header is cut off.
  if (size <= 12) throw std::runtime_error("libwebp could not code a test frame");
  std::vector<uint8_t> chunk(coded + 12, coded + size);  // after "RIFF", its size and "WEBP"
  WebPFree(coded);
  return chunk;
}

}  // namespace

std::vector<uint8_t> EncodeWebpAnimation(int width, int height,
                                         const std::vector<WebpFrame>& frames, bool alpha_declared,
                                         uint32_t background_argb) {
  // 0x02 marks the file as animated and 0x10 adds the alpha flag.
  std::vector<uint8_t> canvas{static_cast<uint8_t>(alpha_declared ? 0x12 : 0x02)};
  PutLe(canvas, 0, 3);
  // Sizes are stored less one in 24 bits, so a width of 1 is written as 0.
  PutLe(canvas, static_cast<uint64_t>(width - 1), 3);
  PutLe(canvas, static_cast<uint64_t>(height - 1), 3);
  std::vector<uint8_t> animation;
  // Stored blue, green, red, alpha.
  PutLe(animation, background_argb, 4);
  PutLe(animation, 0, 2);  // loop for ever
  std::vector<uint8_t> body{'W', 'E', 'B', 'P'};
  PutChunk(body, "VP8X", canvas);
  PutChunk(body, "ANIM", animation);
  for (const WebpFrame& frame : frames) {
    std::vector<uint8_t> anmf;
    // Offsets are stored in units of two pixels: 6 becomes 3, and an odd 7 would also become 3.
    PutLe(anmf, static_cast<uint64_t>(frame.left / 2), 3);
    PutLe(anmf, static_cast<uint64_t>(frame.top / 2), 3);
    PutLe(anmf, static_cast<uint64_t>(frame.width - 1), 3);
    PutLe(anmf, static_cast<uint64_t>(frame.height - 1), 3);
    PutLe(anmf, 40, 3);  // milliseconds
    // Bit 1 set means do not blend, hence the inverted test; bit 0 clears the rectangle to the
    // background after the frame is shown.
    anmf.push_back(
        static_cast<uint8_t>((frame.blend ? 0 : 2) | (frame.dispose_to_background ? 1 : 0)));
    const std::vector<uint8_t> picture = CodedPicture(frame);
    anmf.insert(anmf.end(), picture.begin(), picture.end());
    PutChunk(body, "ANMF", anmf);
  }
  std::vector<uint8_t> file{'R', 'I', 'F', 'F'};
  // The RIFF size counts "WEBP" and the chunks but not these first 8 bytes.
  PutLe(file, body.size(), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

}  // namespace zorvan::testing
