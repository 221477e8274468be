#pragma once

#include <string>

#include "conversion/source_kind.h"

namespace zorvan {

// What a job asks beyond the live ConversionSettings, fixed when the job is made. None yet: a
// choice that belongs to one file rather than to every conversion goes here.
struct ConversionOptions {};

// One conversion, as the edge that starts it (the command line, the window, the walk over a
// tree) has decided it: the conversions are told what to convert, they never ask.
struct ConversionJob {
  std::string source;  // the source file, full path; empty when nothing was chosen
  SourceKind kind = SourceKind::Flic;
  // Where the library goes when the user chose an output place (a folder, a file); empty: beside
  // the source, as NAME.KDX. An IMG animation's BMP pictures then go into the library's folder.
  std::string library_target;
  ConversionOptions options;
};

}  // namespace zorvan
