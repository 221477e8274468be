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
    if (all || width_ == 0) return;
    end = std::min<uint64_t>(end, uint64_t{width_} * counts_.size());
    uint64_t row = at / width_;
    while (at < end) {
      const uint64_t row_start = row * width_;
      const uint64_t stop = std::min(end, row_start + width_);
      MarkInRow(static_cast<size_t>(row), static_cast<uint32_t>(at - row_start),
                static_cast<uint32_t>(stop - row_start));
      at = stop;
      ++row;
    }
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
    // The first span that the new one reaches or lies before.
    size_t i = 0;
    while (i < count && spans[i].end + kJoinGap < begin) ++i;
    if (i < count && spans[i].begin <= end + kJoinGap) {
      Span& joined = spans[i];
      joined.begin = std::min(joined.begin, begin);
      joined.end = std::max(joined.end, end);
      // It may reach the spans after it now.
      size_t next = i + 1;
      while (next < count && spans[next].begin <= joined.end + kJoinGap) {
        joined.end = std::max(joined.end, spans[next].end);
        ++next;
      }
      std::copy(spans + next, spans + count, spans + i + 1);
      count = static_cast<uint8_t>(count - (next - i - 1));
      return;
    }
    if (count < kSpansPerRow) {
      std::copy_backward(spans + i, spans + count, spans + count + 1);
      spans[i] = Span{begin, end};
      ++count;
      return;
    }
    // Full: of the spans with the new one among them, the two closest join.
    Span all_spans[kSpansPerRow + 1];
    std::copy(spans, spans + i, all_spans);
    all_spans[i] = Span{begin, end};
    std::copy(spans + i, spans + count, all_spans + i + 1);
    size_t closest = 0;
    for (size_t k = 1; k < kSpansPerRow; ++k) {
      if (all_spans[k + 1].begin - all_spans[k].end <
          all_spans[closest + 1].begin - all_spans[closest].end) {
        closest = k;
      }
    }
    all_spans[closest].end = all_spans[closest + 1].end;
    std::copy(all_spans, all_spans + closest + 1, spans);
    std::copy(all_spans + closest + 2, all_spans + kSpansPerRow + 1, spans + closest + 1);
  }

  uint32_t width_ = 0;
  std::vector<Span> spans_;      // kSpansPerRow places for each row
  std::vector<uint8_t> counts_;  // the spans each row holds
};

}  // namespace zorvan
