#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zorvan {

// Where a decoded frame differs from the frame decoded before it, row by row, so that whatever
// was worked out from that earlier frame need only be redone for these pixels. It may say more
// than changed, never less.
struct FrameChanges {
  struct Span {
    uint32_t begin = 0, end = 0;  // columns [begin, end); empty when begin >= end
  };

  uint64_t frame = 0;  // counts the frames decoded; a gap means frames went by unseen
  bool all = true;     // any pixel may have changed: rows says nothing
  std::vector<Span> rows;

  // Sizes the rows for frames of width x height pixels, so that following the frames allocates
  // nothing more.
  void SetSize(uint32_t width, uint32_t height) {
    all = true;
    width_ = width;
    rows.assign(height, Span{width, 0});
  }
  // A new frame, which may differ anywhere until Track is called.
  void NextFrame() {
    ++frame;
    all = true;
  }
  // From here on the frame's changes are noted by Mark: none yet.
  void Track() {
    all = false;
    std::fill(rows.begin(), rows.end(), Span{width_, 0});
  }
  // The pixels [at, end) of the frame seen as one run of pixels from its top-left corner; what lies
  // past the last row is ignored.
  void Mark(uint64_t at, uint64_t end) {
    if (all || width_ == 0) return;
    end = std::min<uint64_t>(end, uint64_t{width_} * rows.size());
    uint64_t row = at / width_;
    while (at < end) {
      const uint64_t row_start = row * width_;
      const uint64_t stop = std::min(end, row_start + width_);
      Span& span = rows[row];
      span.begin = std::min(span.begin, static_cast<uint32_t>(at - row_start));
      span.end = std::max(span.end, static_cast<uint32_t>(stop - row_start));
      at = stop;
      ++row;
    }
  }

 private:
  uint32_t width_ = 0;
};

}  // namespace zorvan
