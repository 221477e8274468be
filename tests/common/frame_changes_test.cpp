/*
 * Checks how marked pixel runs become a short list of changed spans for each row. The tests size a
 * frame, start it with NextFrame, call Track so that rows are noted, then Mark runs and read the
 * spans back through Row. A run is half-open and counts pixels through the whole frame, row after
 * row, while a span counts from the start of its own row.
 */
#include "common/frame_changes.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace zorvan {
namespace {

using Spans = std::vector<std::pair<uint32_t, uint32_t>>;

Spans RowOf(const FrameChanges& changes, size_t y) {
  Spans spans;
  // Pairs have equality and can be printed by gtest, so a whole row is compared in one
  // expectation.
  for (const FrameChanges::Span& s : changes.Row(y)) spans.emplace_back(s.begin, s.end);
  return spans;
}

// Marks within row 0 of a 1000 x 3 frame, in the order given.
struct MarkCase {
  const char* name;
  Spans marks;
  Spans row;
};

TEST(FrameChanges, ARowKeepsChangesFarApartApart) {
  constexpr uint32_t kGap = FrameChanges::kJoinGap;
  // The gaps in the fifth-span cases decide the join: 90, 190, 290, 290 makes 0..110 of the first
  // two, and 290, 290, 90, 190 makes 600..710 of the middle ones.
  const MarkCase cases[] = {
      {"one", {{10, 20}}, {{10, 20}}},
      {"two far apart", {{10, 20}, {900, 950}}, {{10, 20}, {900, 950}}},
      {"within the gap they join", {{10, 20}, {20 + kGap, 60}}, {{10, 60}}},
      {"just past the gap they do not", {{10, 20}, {21 + kGap, 60}}, {{10, 20}, {21 + kGap, 60}}},
      {"out of order", {{900, 950}, {10, 20}, {500, 510}}, {{10, 20}, {500, 510}, {900, 950}}},
      {"one that bridges two", {{10, 20}, {200, 210}, {15, 205}}, {{10, 210}}},
      {"inside one", {{10, 200}, {50, 60}}, {{10, 200}}},
      {"at the row's edges", {{0, 1}, {999, 1000}}, {{0, 1}, {999, 1000}}},
      // Past four spans, the two closest join, wherever they are.
      {"a fifth joins the closest two",
       {{0, 10}, {100, 110}, {300, 310}, {600, 610}, {900, 910}},
       {{0, 110}, {300, 310}, {600, 610}, {900, 910}}},
      {"a fifth that comes first",
       {{300, 310}, {600, 610}, {700, 710}, {900, 910}, {0, 10}},
       {{0, 10}, {300, 310}, {600, 710}, {900, 910}}},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.name);
    FrameChanges changes;
    changes.SetSize(1000, 3);
    changes.NextFrame();
    changes.Track();
    for (const auto& [begin, end] : c.marks) changes.Mark(begin, end);
    EXPECT_EQ(RowOf(changes, 0), c.row);
    // A run ending at 1000 stops at the row's end, so nothing may spill into row 1.
    EXPECT_TRUE(changes.Row(1).empty());
    EXPECT_TRUE(changes.Row(2).empty());
  }
}

TEST(FrameChanges, ARunOverSeveralRowsIsNotedOnEachAndNothingPastTheLast) {
  FrameChanges changes;
  changes.SetSize(10, 3);
  changes.NextFrame();
  EXPECT_TRUE(changes.Row(0).empty());  // all: the rows say nothing
  // Marked before Track, this run leaves no span: row 0 later holds 7..10, not 0..10.
  changes.Mark(0, 30);
  EXPECT_TRUE(changes.all);
  changes.Track();
  // With 10 pixels to a row, this covers the last three of row 0 and all of rows 1 and 2; 30..100
  // is past the frame and dropped.
  changes.Mark(7, 100);
  EXPECT_EQ(RowOf(changes, 0), (Spans{{7, 10}}));
  EXPECT_EQ(RowOf(changes, 1), (Spans{{0, 10}}));
  EXPECT_EQ(RowOf(changes, 2), (Spans{{0, 10}}));
  changes.NextFrame();
  changes.Track();  // a new frame starts with nothing changed
  for (size_t y = 0; y < 3; ++y) EXPECT_TRUE(changes.Row(y).empty());
}

// Whatever the marks, every pixel marked lies in a span, the spans are few, in order and apart.
TEST(FrameChanges, EveryMarkedPixelIsInASpan) {
  constexpr uint32_t kWidth = 300, kHeight = 4;
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    FrameChanges changes;
    changes.SetSize(kWidth, kHeight);
    changes.NextFrame();
    changes.Track();
    std::vector<bool> marked(kWidth * kHeight);
    for (int m = rng() % 12; m > 0; --m) {
      // About one run in four may reach 400 pixels, longer than a row, and a late start can pass
      // the frame's end.
      const uint64_t at = rng() % (kWidth * kHeight), n = 1 + rng() % (rng() % 4 ? 20 : 400);
      changes.Mark(at, at + n);
      for (uint64_t i = at; i < at + n && i < marked.size(); ++i) marked[i] = true;
    }
    for (uint32_t y = 0; y < kHeight; ++y) {
      const auto row = changes.Row(y);
      ASSERT_LE(row.size(), FrameChanges::kSpansPerRow);
      for (size_t k = 0; k < row.size(); ++k) {
        ASSERT_LT(row[k].begin, row[k].end);
        ASSERT_LE(row[k].end, kWidth);
        if (k > 0) {
          // Strictly greater, as spans exactly kJoinGap apart are joined.
          ASSERT_GT(row[k].begin, row[k - 1].end + FrameChanges::kJoinGap);
        }
      }
      // Checked one way only: joining also covers unmarked pixels between runs.
      for (uint32_t x = 0; x < kWidth; ++x) {
        if (!marked[y * kWidth + x]) continue;
        bool in_span = false;
        for (const auto& s : row) in_span = in_span || (x >= s.begin && x < s.end);
        ASSERT_TRUE(in_span) << round << ": " << x << ", " << y;
      }
    }
  }
}

}  // namespace
}  // namespace zorvan
