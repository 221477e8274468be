#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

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
  uint32_t OFrame1() const { return U16(80) | (static_cast<uint32_t>(U16(82)) << 16); }

 private:
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(Bytes[at] | (Bytes[at + 1] << 8)); }
};

struct FlicFrameHeader {
  std::array<uint8_t, 16> Bytes{};
  uint32_t Size() const {
    return Bytes[0] | (Bytes[1] << 8) | (Bytes[2] << 16) | (static_cast<uint32_t>(Bytes[3]) << 24);
  }
  uint16_t Type() const { return static_cast<uint16_t>(Bytes[4] | (Bytes[5] << 8)); }
  uint16_t Chunks() const { return static_cast<uint16_t>(Bytes[6] | (Bytes[7] << 8)); }
};

using FlicPalette = std::array<uint8_t, 256 * 3>;

// The source file, read byte-wise. A short read is a result; any other read or seek error is
// raised as ZorvanError.
class FlicSource {
 public:
  FlicSource() = default;
  ~FlicSource();
  FlicSource(const FlicSource&) = delete;
  FlicSource& operator=(const FlicSource&) = delete;

  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  // Reads up to size bytes; returns how many came (fewer only at the end of the file).
  size_t Read(void* dest, size_t size);
  void Seek(uint64_t offset);

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
};

// Decoding routines: they keep no state between calls, so two readers can run at once.
bool ReadFlicHeader(FlicSource& file, FlicHeader& header, bool accept_unfinished);
bool ReadFrameHeader(FlicSource& file, FlicFrameHeader& frame_header);
bool ReadFrameBody(FlicSource& file, const FlicFrameHeader& frame_header,
                   std::vector<uint8_t>& body);
// Applies the frame's chunks to palette and frame (width x height x 3 bytes); returns 0 or the
// type (4 or 11) of the frame's last colour chunk.
int DecodeFrame(const FlicFrameHeader& frame_header, std::span<const uint8_t> body,
                std::span<uint8_t> frame, FlicPalette& palette, const FlicHeader& header);
// The reader's audible warning: BEL on standard output. Raises ZorvanError if it cannot be written.
void SoundAlert();

class TFLCLoader {
 public:
  TFLCLoader() = default;
  ~TFLCLoader() = default;
  TFLCLoader(const TFLCLoader&) = delete;
  TFLCLoader& operator=(const TFLCLoader&) = delete;

  bool Open(const std::string& file_name);
  // 0 ready; 1 not a FLIC file this reader accepts; 2 depth is not 8.
  int ReadHeader();
  // 0 the next frame is in Frame; 1 bad frame.
  int ReadFrame();

  // True after ReadHeader gave 1 only because bit 0 of the flags was clear.
  bool RefusedAsUnfinished() const { return refused_as_unfinished_; }

  std::string SourceName;
  FlicHeader Header;
  FlicFrameHeader FrameHeader;
  FlicPalette Palette{};
  std::vector<uint8_t> Frame;  // the RgbFrame: width x height x 3 bytes
  std::vector<uint8_t> Body;
  int32_t* PaletteChange = nullptr;
  bool AcceptUnfinished = false;  // when set, the flags' bit 0 is not checked

 private:
  FlicSource file_;
  bool refused_as_unfinished_ = false;
};

}  // namespace zorvan
