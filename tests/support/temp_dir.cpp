/*
 * Gives tests a private folder, whole-file reading and writing that throws on failure, and lookup
 * of sample files. The sample functions build on each other: MissingSample asks SamplePath, which
 * asks SamplesDir, so the environment is read anew at each call.
 */
#include "support/temp_dir.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace zorvan::testing {

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("zorvan-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) +
                    "-" + std::to_string(rd() % 100000));
    // False means the name was already taken, so the loop tries another; other errors throw.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string SamplesDir() {
  const char* named = std::getenv("ZORVAN_SAMPLES_DIR");
  // An empty variable counts as unset and falls back to the folder compiled in.
  return named && *named ? named : ZORVAN_SAMPLES_DIR;
}

std::string SamplePath(const std::string& relative) {
  return SamplesDir() + "/" + relative;
}

std::string MissingSample(const std::string& relative) {
  std::error_code error;
  // A lookup that fails counts as a missing sample.
  if (std::filesystem::exists(SamplePath(relative), error)) return {};
  return "skipped: the third-party samples are not in " + SamplesDir() + " (needs " + relative +
         ")";
}

}  // namespace zorvan::testing
