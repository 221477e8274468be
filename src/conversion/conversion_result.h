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
};

// What a conversion did, for the host to report. Errors raised by a callee (a failed read or
// write, no memory) still leave the conversion as exceptions; this is every other way out.
struct ConversionResult {
  ConversionEnd end = ConversionEnd::Done;
  uint32_t frames_stored = 0;
  std::string library_path;  // the library created, full path; empty when none was
  std::string reason;        // why it did not end Done, in words a person can act on
  // The host has shown the reason already (a message box, the replace question), so a host that
  // reports endings need not say it again.
  bool reason_shown = false;
  // Refused because the library could not be created (a folder in its place, no permission): an
  // error the user has to act on, which the window reports in a box.
  bool library_not_created = false;
  // The size of the library's frames, once it was created.
  uint32_t frame_width = 0;
  uint32_t frame_height = 0;
  std::optional<SourceDetails> details = std::nullopt;

  bool ok() const { return end == ConversionEnd::Done; }
  static ConversionResult Refused(std::string why, bool shown = false) {
    return ConversionResult{ConversionEnd::Refused, 0, {}, std::move(why), shown};
  }
};

}  // namespace zorvan
