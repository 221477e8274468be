#pragma once

#include <cstdint>

#include "kdx/kdx_writer.h"

namespace zorvan {

// What the tests reach inside the writer: the states that only a library of 65535 frames or of
// 4 GiB would otherwise bring, and the buffers whose sizes the writer settles.
struct KdxWriterProbe {
  static int64_t NextOffset(const TKDXw_Global& w) { return w.next_offset_; }
  static void SetNextOffset(TKDXw_Global& w, int64_t offset) { w.next_offset_ = offset; }
  static void SetFramesStored(TKDXw_Global& w, uint16_t frames) { w.entry_.FrameIndex = frames; }
  // Rewrites the header with count, as a fix-up would.
  static WriteStatus WriteHeaderCounting(TKDXw_Global& w, uint16_t count) {
    w.frame_count_ = count;
    return w.WriteHeader();
  }
  static size_t CodesSize(const TKDXw_Global& w) { return w.codes_.size(); }
  static size_t PreviousCodesSize(const TKDXw_Global& w) { return w.previous_codes_.size(); }
};

}  // namespace zorvan
