#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/conversion_host.h"
#include "conversion/conversion_job.h"
#include "preview/memory_picture.h"
#include "support/flic_builder.h"

namespace zorvan::bench {

// A synthetic scene in the manner of a game's animation: a sky of soft gradients (long runs once
// reduced to 64 colours), a strip of ground texture (runs of up to 32 pixels) and a dozen
// shaded balls that move and bounce. Rendered as palette indices, width x height, rows from the
// top.
class Scene {
 public:
  Scene(uint16_t width, uint16_t height);
  // The index picture at time t (in frames).
  const std::vector<uint8_t>& Render(unsigned t);
  // The palette at time t: the balls' colours turn every 100 frames.
  std::vector<testing::Rgb> Palette(unsigned t) const;

 private:
  uint16_t width_, height_;
  std::vector<uint8_t> background_;
  std::vector<uint8_t> picture_;
};

// An FLC of frames + 1 records: a key frame (palette, BYTE_RUN), then DELTA_FLC frames with a
// palette chunk whenever the palette turns, and a ring frame back to the first picture.
std::vector<uint8_t> SyntheticFlic(uint16_t width, uint16_t height, uint16_t frames);

// The two animations of the comparison with other decoders, coded as a third-party encoder codes
// them: the palette once in the first frame, then each frame as one whole chunk: BYTE_RUN where
// every pixel changes (the plasma), DELTA_FLC over a still background (the scene, with its
// palette held still). The ring frame leads back to the first picture.
enum class Animation { Plasma, Scene };
std::vector<uint8_t> EncodedFlic(Animation animation, uint16_t width, uint16_t height,
                                 uint16_t frames);

// An IMG animation of frames records, each one block that paints the whole 64 x 40 picture of the
// scene at that time (colour numbers taken from its indices).
std::vector<uint8_t> SceneImg(uint16_t frames);

// One frame record of the scene at time t, coded with a single chunk of the given type (15
// BYTE_RUN, 16 FLI_COPY, 12 DELTA_FLI or 7 DELTA_FLC from the picture at t - 1, 4 COLOR_256,
// 13 BLACK): 16 bytes of frame header, then the body.
std::vector<uint8_t> SceneFrameRecord(uint16_t width, uint16_t height, unsigned t, uint16_t type);

// A conversion host without a display: nothing is shown, asked or pumped, the existing library is
// replaced.
class BenchHost : public ConversionHost {
 public:
  explicit BenchHost(std::string file) : selected_(std::move(file)) {}

  ConversionSettings settings;
  ConversionControl control;
  MemoryPicture picture{64, 40};
  int boxes = 0;

  ConversionSettings& Settings() override { return settings; }
  ConversionControl& Control() override { return control; }
  ConversionJob Job() const { return {selected_, SourceKindOf(selected_), {}, {}}; }
  void SetStatusText(const std::string&) override {}
  void SetOwnHint(const std::string&) override {}
  int32_t ProgressMax() override { return progress_max_; }
  void SetProgressMax(int32_t max) override { progress_max_ = max; }
  void SetProgressPosition(int32_t) override {}
  bool Terminated() override { return false; }
  void MessageBox(const std::string&, const std::string&, MessageIcon) override { ++boxes; }
  bool AskOkCancel(const std::string&, const std::string&) override { return true; }
  void ProcessMessages() override {}
  DrawingSurface& Preview() override { return picture; }

 private:
  std::string selected_;
  int32_t progress_max_ = 100;
};

}  // namespace zorvan::bench
