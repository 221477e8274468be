/*
 * Writes a GIF through giflib's sequential encoder into a byte vector instead of a file. The calls
 * must follow the order of the format: version, screen, loop block, then for each frame a control
 * block, an image descriptor and its rows. Check turns a giflib error code into an exception, and
 * EncodeGif releases the encoder and colour map before passing it on.
 */
#include "support/gif_builder.h"

#include <cstring>
#include <stdexcept>

#include <gif_lib.h>

namespace zorvan::testing {

namespace {

// giflib calls this for its output; UserData is the vector address given to EGifOpen. Returning
// the full length reports success, as giflib treats a different count as a failed write.
int Append(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

void Check(int result, const char* what) {
  if (result != GIF_OK) throw std::runtime_error(std::string("giflib: ") + what);
}

}  // namespace

std::vector<uint8_t> EncodeGif(int width, int height, const std::vector<zorvan::Rgb>& palette,
                               const std::vector<GifFrame>& frames, int background) {
  std::vector<uint8_t> bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, Append, &error);
  if (!gif) throw std::runtime_error("giflib: cannot open");
  std::vector<GifColorType> colours;
  for (const zorvan::Rgb& c : palette) colours.push_back({c.r, c.g, c.b});
  // giflib returns null when the number of colours is not a power of two. That is tested inside
  // the try block so the open encoder is closed as well.
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  try {
    if (!map) throw std::runtime_error("giflib: colour table size");
    // Must come before the screen descriptor, since that call writes the signature with the
    // version in it.
    EGifSetGifVersion(gif, true);
    Check(EGifPutScreenDesc(gif, width, height, 8, background, map), "screen");
    if (frames.size() > 1) {
      static const GifByteType kNetscape[] = "NETSCAPE2.0";
      static const GifByteType kLoopForever[] = {1, 0, 0};
      Check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), "loop");
      // The length 11 leaves out the string's terminating zero. In the next block, 1 is the
      // sub-block id and the two zeros are a loop count of 0, meaning repeat forever.
      Check(EGifPutExtensionBlock(gif, 11, kNetscape), "loop");
      Check(EGifPutExtensionBlock(gif, 3, kLoopForever), "loop");
      Check(EGifPutExtensionTrailer(gif), "loop");
    }
    for (const GifFrame& f : frames) {
      GraphicsControlBlock gcb{};
      gcb.DisposalMode = f.disposal;
      gcb.DelayTime = f.delay;
      // -1 is giflib's value for no transparent colour and leaves the transparency flag clear.
      gcb.TransparentColor = f.transparent;
      GifByteType extension[4];
      const size_t length = EGifGCBToExtension(&gcb, extension);
      Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension),
            "control block");
      ColorMapObject* local = nullptr;
      if (!f.palette.empty()) {
        std::vector<GifColorType> entries;
        for (const zorvan::Rgb& c : f.palette) entries.push_back({c.r, c.g, c.b});
        local = GifMakeMapObject(static_cast<int>(entries.size()), entries.data());
        if (!local) throw std::runtime_error("giflib: local colour table size");
      }
      const int put = EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, local);
      // giflib keeps its own copy of the local table, so it is freed before the result is checked;
      // otherwise a throw would leak it. Freeing null is allowed.
      GifFreeMapObject(local);
      Check(put, "image");
      std::vector<GifPixelType> row(static_cast<size_t>(f.width));
      for (int y = 0; y < f.height; ++y) {
        // Each row is copied because EGifPutLine takes a writable buffer and masks the pixels in
        // place. indices must hold width x height entries, as nothing here checks it.
        std::memcpy(row.data(), f.indices.data() + static_cast<size_t>(y) * f.width, row.size());
        Check(EGifPutLine(gif, row.data(), f.width), "row");
      }
    }
  } catch (...) {
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
    throw;
  }
  GifFreeMapObject(map);
  // Closing writes the last byte of the file, so bytes is complete only after this succeeds.
  if (EGifCloseFile(gif, &error) != GIF_OK) throw std::runtime_error("giflib: close");
  return bytes;
}

GifFrame FullGifFrame(int width, int height, uint8_t index) {
  // left and top stay 0, so the frame fills the screen only when given the screen's own width and
  // height.
  GifFrame f;
  f.width = width;
  f.height = height;
  f.indices.assign(static_cast<size_t>(width) * static_cast<size_t>(height), index);
  return f;
}

}  // namespace zorvan::testing
