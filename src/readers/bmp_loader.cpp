#include "readers/bmp_loader.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>

#include "common/memory_limit.h"
#include "common/path_parts.h"
#include "common/text.h"

namespace zorvan {

namespace {

// A directory of the name does not count as a file of the sequence.
bool FileExists(const std::string& name) {
  std::error_code ec;
  const auto status = std::filesystem::status(name, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace

TBMPLoader::TBMPLoader(int32_t width, int32_t height) {
  const uint64_t w = static_cast<uint64_t>(std::max(width, 0));
  const uint64_t h = static_cast<uint64_t>(std::max(height, 0));
  const uint64_t bytes = w * h * 3;  // below 2^64: each side is below 2^31
  CheckFrameMemory(bytes, width, height);
  grant_ = FrameMemoryGrant(bytes);
  Frame.resize(static_cast<size_t>(bytes));
}

void TBMPLoader::SplitName(const std::string& file_name) {
  FirstName = file_name;
  const size_t dot = ExtensionDot(file_name);
  ExtensionStart = dot == std::string::npos ? file_name.size() : dot;
  DigitStart = ExtensionStart;
  while (DigitStart > 0 && IsDigit(file_name[DigitStart - 1])) --DigitStart;
  DigitCount = ExtensionStart - DigitStart;

  int32_t number = 0;
  const char* first = file_name.data() + DigitStart;
  const char* last = file_name.data() + ExtensionStart;
  const auto parsed = std::from_chars(first, last, number);
  if (DigitCount == 0 || parsed.ec != std::errc() || parsed.ptr != last) number = 0;
  FirstNumber = CurrentNumber = number;

  NameFormat = file_name.substr(0, DigitStart) + "%." + std::to_string(DigitCount) + "d" +
               file_name.substr(ExtensionStart);
}

std::string TBMPLoader::CurrentName() const {
  if (CurrentNumber == FirstNumber) return FirstName;
  // As "%.Nd" prints it: a sign for a negative number, then at least DigitCount digits.
  const int64_t number = CurrentNumber;
  const std::string digits = std::to_string(number < 0 ? -number : number);
  std::string name = FirstName.substr(0, DigitStart);
  if (number < 0) name += '-';
  if (digits.size() < DigitCount) name.append(DigitCount - digits.size(), '0');
  name += digits;
  name.append(FirstName, ExtensionStart, std::string::npos);
  return name;
}

bool TBMPLoader::FindSequence(const std::string& file_name) {
  if (file_name.empty()) {
    FirstName.clear();
    return false;
  }
  SplitName(file_name);
  while (FileExists(CurrentName())) {
    ++Count;
    // The numbers end at the largest 32-bit one: nothing can follow it.
    if (CurrentNumber == std::numeric_limits<int32_t>::max()) break;
    ++CurrentNumber;
  }
  return Count > 0;
}

}  // namespace zorvan
