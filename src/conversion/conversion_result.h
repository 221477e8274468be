#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvan {

// What a source told of its frames that its library cannot hold (an Aseprite file's).
struct SourceDetails {
  std::optional<std::string> tag;      // the tag whose frames the library holds
  std::vector<uint32_t> durations_ms;  // of each frame stored, in the library's order
  std::vector<std::string> hidden_layers;
};

// How a conversion ended.
enum class ConversionEnd {
  Done,       // the library holds every frame the source gave
  Cancelled,  // the user cancelled or quit; the library holds the frames stored until then
  Refused,    // nothing was converted: no library was created, an existing one is untouched
  Failed,     // the source broke off; the library holds the frames stored before the fault
  Error,      // an error ended it (a failed read or write, no room): the host reports it as it
              // reports any error, and the reason says what became of the library
};

// What kind of failure ended a conversion that did not end Done, for a caller that must tell
// them apart without reading the reason (an exit code, a report's code).
enum class FailureKind {
  None,               // it ended as it should, or was cancelled
  NotStarted,         // nothing chosen, two conversions running, the file being converted
  CannotOpen,         // the source cannot be opened, is no regular file or no source at all
  BadSource,          // the source is not what its kind says, or breaks off
  Declined,           // the user declined (to replace the library, to take an unfinished FLIC)
  LibraryNotCreated,  // the library file cannot be created
  LibraryWrite,       // a write, the fix-up or the close of the library failed
  LibraryLimit,       // the frame, its codes or the library would pass what the format holds
  OutputWrite,        // a file written beside the library (an IMG's BMP picture) failed
  SourceRead,         // the system could not read the source
  TooLarge,           // the frame is too large for the machine or the format
};

// What a conversion did, for the host to report: every way out of a conversion but an allocation
// failure.
struct ConversionResult {
  ConversionEnd end = ConversionEnd::Done;
  uint32_t frames_stored = 0;
  std::string library_path;  // the library created, full path; empty when none was
  std::string reason;        // why it did not end Done, in words a person can act on
  // The host has shown the reason already (a message box, the replace question), so a host that
  // reports endings need not say it again.
  bool reason_shown = false;
  FailureKind kind = FailureKind::None;
  // The size of the library's frames, once it was created.
  uint32_t frame_width = 0;
  uint32_t frame_height = 0;
  std::optional<SourceDetails> details = std::nullopt;
  // What the user should know of a library made as asked: a cut-out window that lies wholly
  // outside the source's frames, which stores every frame black. Empty when there is nothing.
  std::string warning = {};

  bool ok() const { return end == ConversionEnd::Done; }
  static ConversionResult Refused(std::string why, FailureKind kind, bool shown = false) {
    ConversionResult result{ConversionEnd::Refused, 0, {}, std::move(why), shown};
    result.kind = kind;
    return result;
  }
  // An error that ended the conversion, reported as errors are: the reason tells what became of
  // the library.
  static ConversionResult Error(std::string why, FailureKind kind) {
    ConversionResult result{ConversionEnd::Error, 0, {}, std::move(why), false};
    result.kind = kind;
    return result;
  }
};

}  // namespace zorvan
