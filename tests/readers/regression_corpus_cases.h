#pragma once

// The regression corpus's cases: how each damaged file under tests/corpus is made, and what its
// reader and conversion must give for it. The test reads the files; zorvan-write-corpus writes
// them again after a case is added.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zorvan::corpus {

using Bytes = std::vector<uint8_t>;

// A frame written as one character a pixel, the character's place in an alphabet being the
// colour number (KDX colour, or palette index drawn with the KDX colours).
std::string Picture(const Bytes& pixels);
std::string Fill(char colour, size_t n = 18);

inline const char* const kBadFrame = "Плохой кадр,";
inline const std::string kUnknownImg = "IMG файл не известного формата";

struct FlicCase {
  const char* file;
  std::function<Bytes()> bytes;
  bool header_read;                  // false when ReadHeader raises the error below
  int good_frames;                   // frames read before the first bad one (or all of them)
  std::vector<std::string> library;  // the frames stored; empty when no library is made
  const char* box = "";              // caption of the box the conversion shows
  const char* error = "";            // message of the error raised
};

struct ImgCase {
  const char* file;
  std::function<Bytes()> bytes;
  bool scans;  // Scan's answer, whether it walks the records or reads the trailer
  std::vector<std::string> frames;  // the output frames, and so the library's frames
  // The end of the conversion's last status text (its start names the file when the title does
  // not).
  std::string status;
};

struct IniCase {
  const char* file;
  std::function<std::string()> text;
  std::map<std::string, int32_t> changed;  // the settings that differ from their defaults
  std::optional<size_t> last_dir;          // the length of the folder handed to the window
};

const std::vector<FlicCase>& FlicCases();
const std::vector<ImgCase>& ImgCases();
const std::vector<IniCase>& IniCases();

}  // namespace zorvan::corpus
