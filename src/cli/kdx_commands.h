#pragma once

#include <cstdio>
#include <string>

namespace zorvan::cli {

// zorvan-cli info: the header, every directory entry and the totals of a library.
int RunInfo(const std::string& library, std::FILE* out, std::FILE* err);
// zorvan-cli extract: every frame of a library as a PNG in the KDX palette.
int RunExtract(const std::string& library, const std::string& folder, std::FILE* out,
               std::FILE* err);
// zorvan-cli extract LIB.KDX OUT.gif: every directory entry as a frame of one looping GIF.
int RunExtractGif(const std::string& library, const std::string& gif, int fps, std::FILE* out,
                  std::FILE* err);

}  // namespace zorvan::cli
