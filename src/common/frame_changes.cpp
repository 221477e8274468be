/*
 * Takes the marks that the header's inline path cannot settle. A run that leaves the row marked
 * last is cut at the row ends, and a span that cannot be appended to its row is merged into it
 * here. Both keep a row's spans sorted, more than kJoinGap apart and at most kSpansPerRow.
 */
#include "common/frame_changes.h"

namespace zorvan {

// Needs at < end <= pixels_, which Mark ensures, so width_ is not zero here. With a width of 10,
// the run [25, 42) becomes [5, 10) on row 2, [0, 10) on row 3 and [0, 2) on row 4.
void FrameChanges::MarkRows(uint64_t at, uint64_t end) {
  uint64_t row = at / width_;
  uint64_t row_start = row * width_;
  while (true) {
    const uint64_t stop = std::min(end, row_start + width_);
    MarkInRow(static_cast<size_t>(row), static_cast<uint32_t>(at - row_start),
              static_cast<uint32_t>(stop - row_start));
    if (stop == end) break;
    at = stop;
    ++row;
    row_start += width_;
  }
  last_row_ = static_cast<size_t>(row);
  last_row_start_ = row_start;
}

void FrameChanges::JoinInRow(size_t row, uint32_t begin, uint32_t end) {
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
  // On a tie the leftmost pair joins. Spans at 0, 100, 200 and 300, each 10 wide, with a new [150,
  // 160) have gaps of 90, 40, 40 and 90, so [100, 160) results and the count stays 4.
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

}  // namespace zorvan
