#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zorvan {

// Where a decoded frame differs from the frame decoded before it, row by row, so that whatever
// was worked out from that earlier frame need only be redone for these pixels. It may say more
// than changed, never less.
//
// A row holds a few spans, left to right, apart from each other: sprites far apart on one row
// leave the pixels between them out. Changes closer than kJoinGap share a span (a span of its own
// costs more to work on than the few pixels between), and past kSpansPerRow spans on a row the
// two closest join.
struct FrameChanges {
  struct Span {
    uint32_t begin = 0, end = 0;  // columns [begin, end), never empty
  };
  static constexpr size_t kSpansPerRow = 4;
  static constexpr uint32_t kJoinGap = 32;

  uint64_t frame = 0;  // counts the frames decoded; a gap means frames went by unseen
  bool all = true;     // any pixel may have changed: the rows say nothing

  // Sizes the rows for frames of width x height pixels, so that following the frames allocates
  // nothing more.
  void SetSize(uint32_t width, uint32_t height) {
    all = true;
    width_ = width;
    pixels_ = uint64_t{width} * height;
    last_row_ = 0;
    last_row_start_ = 0;
    spans_.assign(size_t{height} * kSpansPerRow, Span{});
    counts_.assign(height, 0);
  }
  // A new frame, which may differ anywhere until Track is called.
  void NextFrame() {
    ++frame;
    all = true;
  }
  // From here on the frame's changes are noted by Mark: none yet.
  void Track() {
    all = false;
    std::fill(counts_.begin(), counts_.end(), uint8_t{0});
  }
  // The pixels [at, end) of the frame seen as one run of pixels from its top-left corner; what lies
  // past the last row is ignored.
  void Mark(uint64_t at, uint64_t end) {
    if (all) return;
    end = std::min(end, pixels_);
    if (at >= end) return;
    // A decoder marks its runs top to bottom and left to right: mostly on the row marked last.
    if (at >= last_row_start_ && end <= last_row_start_ + width_) {
      MarkInRow(last_row_, static_cast<uint32_t>(at - last_row_start_),
                static_cast<uint32_t>(end - last_row_start_));
    } else {
      MarkRows(at, end);
    }
  }

  // Mark for a run that begins on the given row or after it, the row's first pixel at row_start:
  // a decoder that follows its rows saves finding the row.
  void MarkOnRow(uint64_t row, uint64_t row_start, uint64_t at, uint64_t end) {
    if (all) return;
    if (row < counts_.size() && at >= row_start && at < end && end <= row_start + width_) {
      MarkInRow(static_cast<size_t>(row), static_cast<uint32_t>(at - row_start),
                static_cast<uint32_t>(end - row_start));
    } else {
      Mark(at, end);
    }
  }

  // Whether the frame is known to be the one before it, pixel for pixel.
  bool Unchanged() const {
    return !all && std::all_of(counts_.begin(), counts_.end(), [](uint8_t n) { return n == 0; });
  }
  // The rows the record was sized for.
  size_t Height() const { return counts_.size(); }
  // The changed spans of row y, left to right; none while all is set.
  std::span<const Span> Row(size_t y) const {
    if (all) return {};
    return {spans_.data() + y * kSpansPerRow, counts_[y]};
  }

 private:
  void MarkInRow(size_t row, uint32_t begin, uint32_t end) {
    Span* spans = spans_.data() + row * kSpansPerRow;
    uint8_t& count = counts_[row];
    if (count == 0) {
      spans[0] = Span{begin, end};
      count = 1;
      return;
    }
    Span& last = spans[count - 1];
    if (begin >= last.end) {
      if (begin <= last.end + kJoinGap) {
        last.end = end;
        return;
      }
      if (count < kSpansPerRow) {
        spans[count++] = Span{begin, end};
        return;
      }
    }
    JoinInRow(row, begin, end);
  }
  // Mark for a run that does not lie within the row marked last.
  void MarkRows(uint64_t at, uint64_t end);
  // MarkInRow for a span that does not come after the row's last one, or one too many.
  void JoinInRow(size_t row, uint32_t begin, uint32_t end);

  uint32_t width_ = 0;
  uint64_t pixels_ = 0;
  size_t last_row_ = 0;  // the row marked last, and where it starts
  uint64_t last_row_start_ = 0;
  std::vector<Span> spans_;      // kSpansPerRow places for each row
  std::vector<uint8_t> counts_;  // the spans each row holds
};

}  // namespace zorvan
