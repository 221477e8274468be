#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/frame_changes.h"
#include "common/input_file.h"
#include "common/memory_limit.h"
#include "common/result.h"

namespace zorvan {

// The 128-byte FLIC file header, kept raw; the accessors read the fields the reader uses.
struct FlicHeader {
  std::array<uint8_t, 128> Bytes{};
  uint16_t Magic() const { return U16(4); }
  uint16_t Frames() const { return U16(6); }
  uint16_t Width() const { return U16(8); }
  uint16_t Height() const { return U16(10); }
  uint16_t Depth() const { return U16(12); }
  uint16_t Flags() const { return U16(14); }
  uint32_t OFrame1() const { return GetU32(&Bytes[80]); }

 private:
  uint16_t U16(size_t at) const { return GetU16(&Bytes[at]); }
};

struct FlicFrameHeader {
  std::array<uint8_t, 16> Bytes{};
  uint32_t Size() const { return GetU32(&Bytes[0]); }
  uint16_t Type() const { return GetU16(&Bytes[4]); }
  uint16_t Chunks() const { return GetU16(&Bytes[6]); }
};

using FlicPalette = std::array<uint8_t, 256 * 3>;

// The frame as palette indices, for a reader asked to keep them. While Exact, every pixel of the
// RgbFrame is the palette's colour of its index, and the decoder writes the indices alone: a
// quarter of the bytes. A palette change, a BLACK chunk or a frame written from outside makes the
// RgbFrame the only truth again (pixels drawn before a palette change keep their colours); a
// chunk that draws every pixel makes the indices exact once more.
//
// AsPlayed reads the frame as players show it: the indices are always the frame (Exact after
// every decoded frame), a palette change recolours every pixel, BLACK draws index 0, and
// COLOR_64 values are scaled to 0-255.
struct FlicIndices {
  std::vector<uint8_t> Pixels;  // width x height, top row first
  bool Exact = false;
  bool AsPlayed = false;
};

// Decoding routines: they keep no state between calls, so two readers can run at once.

// Why a FLIC header is refused. NotEightBit is told only of a header accepted otherwise;
// ReadFailed is the system's error in reading the file, which TFLCLoader::ReadError words.
enum class FlicRefusal { NotFlic, Unfinished, NotEightBit, ReadFailed };

// Applies the frame's chunks to palette and frame (width x height x 3 bytes); returns 0 or the
// type (4 or 11) of the frame's last colour chunk. Never reads outside body nor writes outside
// frame, whatever the bytes say. With indices (width x height pixels), the frame is kept as
// FlicIndices says, and is out of date while they are exact. With changes (begun for this frame),
// the pixels the chunks write are noted there.
int DecodeFrame(const FlicFrameHeader& frame_header, std::span<const uint8_t> body,
                std::span<uint8_t> frame, FlicPalette& palette, const FlicHeader& header,
                FlicIndices* indices = nullptr, FrameChanges* changes = nullptr);
// Why reading the file by its header stops early or refuses it, where reading it as players show
// it would not (colour depth 0, a size of 0 x 0, frames of type 0xF5FA, other chunks between
// frames, a file that ends before the frames its header counts or before its ring frame); empty
// when the header's reading goes through or the file is damaged beyond that. The flags are named
// only beside another reason. The system's read error, naming the file, when it cannot be read.
Result<std::string> ReadAsPlayedMends(const std::string& file_name);

// The reader's audible warning: BEL on standard error when that is a terminal, never on standard
// output; a reader rings it at most once for all the frames it reads. Raises nothing.
void SoundAlert();
// How many warnings this thread has asked for, rung or not.
uint64_t SoundAlertsAsked();

// What the FLIC reader holds: the file's header, the frame read last and the palette, as the
// reader leaves them. Other parts read them through TFLCLoader::State; only the reader writes.
struct FlicReaderState {
  std::string SourceName;
  FlicHeader Header;
  FlicFrameHeader FrameHeader;
  FlicPalette Palette{};
  std::vector<uint8_t> Frame;  // the RgbFrame: width x height x 3 bytes, black until drawn
  std::vector<uint8_t> Body;   // the frame read last, less its header; may be longer than it
  int32_t* PaletteChange = nullptr;
  bool AcceptUnfinished = false;  // when set, the flags' bit 0 is not checked
  // Set before ReadHeader: the file is read as players show it (FlicIndices::AsPlayed; flags 0
  // and depth 0 accepted, a 0 x 0 header read as 320 x 200, every frame chunk from the first
  // header on read in file order, other chunks skipped). ReadHeader counts the frames into
  // PlayedFrames, and no ring frame is expected beyond them.
  bool ReadAsPlayed = false;
  uint32_t PlayedFrames = 0;
  bool KeepIndices = false;
  FlicIndices Indices;
  // Where the frame read last differs from the one before it (noted as it is decoded), in the
  // RgbFrame and the indices alike.
  FrameChanges Changes;
};

class TFLCLoader : private FlicReaderState {
 public:
  TFLCLoader() = default;
  TFLCLoader(const TFLCLoader&) = delete;
  TFLCLoader& operator=(const TFLCLoader&) = delete;

  // How the file is to be read, set before ReadHeader; the colour-chunk result of every frame
  // goes into *palette_change.
  void SetPaletteChange(int32_t* palette_change) { PaletteChange = palette_change; }
  void SetAcceptUnfinished(bool accept) { AcceptUnfinished = accept; }
  void SetReadAsPlayed(bool as_played) { ReadAsPlayed = as_played; }
  void SetKeepIndices(bool keep) { KeepIndices = keep; }

  bool Open(const std::string& file_name);
  // With NotEightBit the buffers are made all the same, so the frames can still be decoded.
  Status<FlicRefusal> ReadHeader();
  // On success the next frame is in Frame; otherwise a bad frame, and why, or the system's
  // read error.
  Status<ReadFault> ReadFrame();
  // The system's error in reading the file, naming it, once ReadHeader or ReadFrame met one.
  const std::string& ReadError() const { return file_.Error(); }

  const FlicReaderState& State() const { return *this; }
  // The RgbFrame as a conversion borrows it: an edited picture is written into it, and the
  // conversion then says so with RgbFrameWritten.
  uint8_t* WritableFrame() { return Frame.data(); }

  // With KeepIndices set before ReadHeader, frames are decoded as FlicIndices says and Frame may
  // be out of date while Indices.Exact: RgbFrame brings it up to date, and a caller that writes
  // Frame itself says so with RgbFrameWritten.
  uint8_t* RgbFrame();
  void RgbFrameWritten() {
    Indices.Exact = false;
    Changes.all = true;
  }

 private:
  Status<> NextPlayedFrame();

  InputFile file_;
  bool rgb_current_ = true;  // Frame is up to date even though the indices are exact
  bool rang_ = false;        // the audible warning has been given for this file
  uint64_t work_ = 0;        // pixels the frames read so far have cost
  FrameMemoryGrant grant_;   // the buffers, within the budget the conversions share
};

}  // namespace zorvan
