#pragma once

#include <cstdio>
#include <string>

#include "cli/console_host.h"

namespace zorvan::cli {

// zorvan-cli info: the header, every directory entry and the totals of a library. A damaged
// library is shown as far as it can be read, and the command fails.
int RunInfo(const std::string& library, std::FILE* out, std::FILE* err);

// What extract writes and from which frames.
struct ExtractRequest {
  std::string library;
  std::string target;  // a folder for PNG files, or OUT.gif
  bool gif = false;
  int fps = 10;                  // of the GIF
  bool skip_unreadable = false;  // a damaged library gives the frames that can be read
  bool sheet = false;            // one sprite sheet, target SHEET.png, and SHEET.json beside it
  int columns = 0;               // of the sheet; 0: as near a square as the frames allow
  int padding = 0;               // pixels between the sheet's cells
  std::string version;           // the tool's, for the sheet's JSON
  ReplacePolicy replace = ReplacePolicy::Decline;  // before a file that is there is written over
};
// zorvan-cli extract: every frame of a library as a PNG in the KDX palette, or every directory
// entry as a frame of one looping GIF. A damaged library is refused unless skip_unreadable. A file
// it would write that is there is replaced only as request.replace allows (asked on err, answered
// on in), or nothing is written.
int RunExtract(const ExtractRequest& request, std::FILE* out, std::FILE* err,
               std::FILE* in = stdin);

// zorvan-cli palette: the 64 KDX colours as a palette file in the format path's extension
// names (a PNG swatch 8 x 8 with grid, else 64 x 1), whole or not at all; a file that is there is
// replaced only as replace allows.
int RunPalette(const std::string& path, bool grid, ReplacePolicy replace, std::FILE* out,
               std::FILE* err, std::FILE* in = stdin);

}  // namespace zorvan::cli
