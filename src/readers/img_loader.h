#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/input_file.h"
#include "common/result.h"

namespace zorvan {

// What Scan learns about an IMG animation.
struct ImgScanInfo {
  int32_t NameLength = 0;   // the digits of the "CALL" line
  int32_t RecordCount = 0;  // 0-255
  std::string Title;        // UTF-8, made from at most kMaxTitle characters of the file
  int32_t TotalFrames = 0;  // from the "WATC" line, or the sum of the hold counts when walked
  int32_t RecordsEnd = 0;   // file offset just past the last frame record walked

  static constexpr size_t kMaxTitle = 67;
};

// Reads an IMG animation: frame records of blocks of run-length coded six-bit pixels, each block
// standing for HoldCount output frames, and an optional text trailer with title and frame count.
// The reader decodes into the caller's frame buffer (Output); it never allocates a frame itself.
class TIMGLoader {
 public:
  static constexpr size_t kMaxRecord = 65535;

  TIMGLoader(int32_t width, int32_t height, std::span<uint8_t> output = {});
  ~TIMGLoader();
  TIMGLoader(const TIMGLoader&) = delete;
  TIMGLoader& operator=(const TIMGLoader&) = delete;

  // False when the file cannot be opened; Scan then says so.
  bool Open(const std::string& file_name);
  // Success with ImgInfo filled, or why this is not an IMG file this reader can read (any read
  // failure too). Raises ZorvanError only when the machine cannot turn the title into text.
  // scan_always counts the frames by walking the records even when a trailer is present.
  Status<> Scan(bool scan_always);
  // Moves to the first frame record; an error, naming the file, when the seek fails.
  Status<> Rewind();
  // Reads the next frame record into RecordBuffer; an error, naming the file, when the file ends
  // early or cannot be read.
  Status<> ReadRecord();
  // Applies the next block of the current record to Output and sets HoldCount.
  void DecodeBlock();

  std::string SourceName;  // the name given to Open
  ImgScanInfo ImgInfo;
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> RecordBuffer;  // kMaxRecord bytes, one frame record
  // The caller's frame buffer, Width x Height bytes; writes never go past its end either.
  std::span<uint8_t> Output;
  int32_t RecordPos = 0;     // bytes of the current record used by the blocks decoded so far
  int32_t RecordLength = 0;  // length of the current record
  uint8_t HoldCount = 0;     // output frames that the picture stands for after the last block

 private:
  struct Block {
    uint8_t hold = 0;
    uint16_t start = 0;
    std::span<const uint8_t> codes;
  };

  Status<> ScanFile(bool scan_always, std::string& oem_title);
  Status<> ReadTrailer(std::string& oem_title);
  Status<> WalkRecords();
  // Reads the next frame record; false when the file ends early or cannot be read.
  bool TryReadRecord();
  // Takes the next block of the current record and moves past it.
  Block NextBlock();
  // The system's error when there is one, else the end of the file, naming the file.
  Status<> ReadError() const;

  InputFile file_;
};

}  // namespace zorvan
