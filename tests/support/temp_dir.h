#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zorvan::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Where the third-party sample files live: ../shared/samples beside the checkout, or the folder
// that ZORVAN_SAMPLES_DIR names (CI names one that does not exist, to run the suite as a clone
// made alone would).
std::string SamplesDir();
std::string SamplePath(const std::string& relative);
// The one line a test skips with when a sample it needs is absent; empty when it is there.
std::string MissingSample(const std::string& relative);

}  // namespace zorvan::testing

// Skips the running test when the third-party sample (a file or folder under the samples folder)
// is absent.
#define ZORVAN_SKIP_WITHOUT_SAMPLE(relative)                                          \
  if (const std::string zorvan_missing_ = ::zorvan::testing::MissingSample(relative); \
      !zorvan_missing_.empty())                                                       \
  GTEST_SKIP() << zorvan_missing_
