#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/memory_limit.h"

namespace zorvan {

// Turns one chosen picture file into a numbered sequence: the name is split into a stem, a
// decimal number and an extension, the files with the following numbers are counted, and their
// names are handed out one by one. It never opens a picture itself; the conversion loads each
// one into the preview, and the preview converter copies its pixels into Frame.
class TBMPLoader {
 public:
  // Frame is allocated for width x height pixels (a side below 0 counts as 0) and starts black.
  // Raises ZorvanError when the machine cannot hold a frame of that size.
  TBMPLoader(int32_t width, int32_t height);
  TBMPLoader(const TBMPLoader&) = delete;
  TBMPLoader& operator=(const TBMPLoader&) = delete;

  // Splits the name (see SplitName) and counts the files that follow it without a gap; true when
  // there is at least one. Afterwards CurrentNumber is the first number without a file, unless
  // the numbers ran out at the largest 32-bit one.
  bool FindSequence(const std::string& file_name);
  // What FindSequence learns from the name alone: FirstName, the split, FirstNumber (also put
  // into CurrentNumber) and NameFormat. The extension starts at the last "." of the name's last
  // part (at its end when there is none); the digit field is the run of digits just before it; an
  // empty field, or one whose value does not fit 32 bits, counts as 0.
  void SplitName(const std::string& file_name);
  // The file name for CurrentNumber: FirstName exactly as given for the first number; otherwise
  // the stem, the number zero-padded to at least DigitCount digits, and the extension.
  std::string CurrentName() const;

  int32_t Count = 0;
  int32_t CurrentNumber = 0;
  int32_t FirstNumber = 0;
  size_t DigitStart = 0;  // where the digit field starts, counted from 0; the stem ends there
  size_t DigitCount = 0;
  size_t ExtensionStart = 0;  // where the extension starts, the "." included
  std::string FirstName;
  // The printf-style pattern of the names after the first, kept to show; the names themselves
  // are built without it, so a "%" in a stem or folder name stays plain text.
  std::string NameFormat;
  std::vector<uint8_t> Frame;  // the RgbFrame, width x height x 3 bytes

 private:
  FrameMemoryGrant grant_;  // Frame, within the budget the process's conversions share
};

}  // namespace zorvan
