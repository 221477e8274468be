#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "common/result.h"
#include "kdx/kdx_format.h"
#include "kdx/kdx_library.h"

namespace zorvan {

// Playing speeds a GIF can keep: its delays are whole hundredths of a second, and browsers play
// a delay below two hundredths as a tenth of a second.
inline constexpr int kGifMinFps = 1;
inline constexpr int kGifMaxFps = 50;
inline constexpr int kGifDefaultFps = 10;

// The delay of frame `index`, in hundredths of a second, at `fps` frames a second. Delays are
// rounded so that the time from the start to every frame is as near as whole hundredths allow:
// at 30 fps they run 3, 4, 3, 3, 4, 3 ..., never drifting from the speed asked.
uint16_t GifFrameDelay(size_t index, int fps);

// A looping animated GIF of frames in KDX colour numbers. The 64 colours of KdxPalette are its
// colour table, so every pixel keeps exactly its colour: nothing is dithered or merged. The file
// is written beside its target under a temporary name and renamed over the target by Finish, so
// a failure at any step leaves the target as it was (or absent) and no half GIF.
class KdxGifWriter {
 public:
  // Starts a GIF of width x height frames (both at least 1) at fps frames a second (held within
  // kGifMinFps..kGifMaxFps), or says why it cannot be started.
  static Result<std::unique_ptr<KdxGifWriter>> Create(const std::string& target, uint16_t width,
                                                      uint16_t height, int fps);
  ~KdxGifWriter();  // discards the temporary unless Finish succeeded
  KdxGifWriter(const KdxGifWriter&) = delete;
  KdxGifWriter& operator=(const KdxGifWriter&) = delete;

  // Appends one frame: width x height colour numbers, top row first. An error when the frame
  // has another size or cannot be written; the writer is then spent.
  Status<> AddFrame(std::span<const KdxColour> pixels);
  // Ends the GIF and puts it in place of the target. An error when that fails; the target is
  // then left as it was.
  Status<> Finish();

 private:
  struct Output;
  KdxGifWriter(std::unique_ptr<Output> output, uint16_t width, uint16_t height, int fps);
  Status<> Fail(std::string why);

  std::unique_ptr<Output> output_;
  uint16_t width_;
  uint16_t height_;
  int fps_;
  size_t frames_ = 0;
  bool spent_ = false;
};

// Called after each frame with the frames done and the frames in all; false stops the work.
using GifProgress = std::function<bool(size_t done, size_t total)>;

// Writes the frames of a library's entries at the places given, in that order, as a looping GIF
// at target: one GIF frame per entry, so an entry that shares its record with another is written
// again as a frame of its own. When it cannot be written, the reason (the first entry that cannot
// be read, a frame of another size, a write that failed, or a stop asked by progress), and the
// target is left as it was.
Status<> WriteLibraryGif(const KdxLibrary& library, std::span<const size_t> places,
                         const std::string& target, int fps, const GifProgress& progress = {});

}  // namespace zorvan
