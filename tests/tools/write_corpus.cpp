// Writes the regression corpus's files from its cases: zorvan-write-corpus FOLDER (tests/corpus).
#include <cstdio>
#include <filesystem>
#include <string>

#include "readers/regression_corpus_cases.h"
#include "support/temp_dir.h"

using namespace zorvan::corpus;
namespace fs = std::filesystem;

// Goes through the FLIC, IMG and INI cases and writes each one's bytes to a folder named after its
// kind, which is created on demand under the given root.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zorvan-write-corpus FOLDER\n");
    return 2;
  }
  const fs::path root = argv[1];
  auto write = [&](const char* kind, const char* name, const Bytes& bytes) {
    fs::create_directories(root / kind);
    zorvan::testing::WriteFileBytes((root / kind / name).string(), bytes);
  };
  for (const FlicCase& c : FlicCases()) write("flic", c.file, c.bytes());
  for (const ImgCase& c : ImgCases()) write("img", c.file, c.bytes());
  for (const IniCase& c : IniCases()) {
    // Kept in a variable because both iterators must come from the same string.
    const std::string text = c.text();
    write("ini", c.file, Bytes(text.begin(), text.end()));
  }
  return 0;
}
