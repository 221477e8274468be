/*
 * Checks the library writer by the bytes it leaves: each test opens a writer in a temporary
 * folder, offers it frames or none, destroys it and then reads the file back, raw or through the
 * reader. The layout under test is a 32-byte header, one 16-byte slot per announced frame, and
 * then the records, each a two-byte width and height followed by the codes. The header counts the
 * announced frames until FixUpCount lowers it to those stored. Limits too large to reach by
 * storing frames are set up through KdxWriterProbe.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <tuple>

#include "common/zorvan_error.h"
#include "conversion/settings_for_writer.h"
#include "kdx/kdx_reader.h"
#include "kdx/kdx_saver.h"
#include "kdx_test_util.h"
#include "support/failing_library_file.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

using testing::Bytes;
using testing::DecodeAll;
using testing::Failure;
using testing::FixUpCount;
using testing::kExample;
using testing::OpenWriter;
using testing::ReadFileBytes;
using testing::ReplaceQuestion;
using testing::StoreFrame;
using testing::TempDir;
using testing::U16At;
using testing::U32At;

// A 6 x 3 frame that differs from every other seed.
Bytes Frame(uint8_t seed) {
  // Runs of 4, 4, 4, 4 and 2 pixels take 2 + 2 + 2 + 2 + 1 = 9 codes, so a full record is 13
  // bytes. Seed 1 gives four 7s, four 8s and so on up to two 11s.
  Bytes f(18);
  for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>((seed * 7 + i / 4) % 64);
  return f;
}

class KdxWriterTest : public testing::WriterFolderTest {};

TEST_F(KdxWriterTest, ElevenAnnouncedSixStored) {
  {
    auto w = OpenWriter(writer_settings, Source(), 11, 6, 3);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->AnnouncedCount(), 11u);
    ASSERT_TRUE(StoreFrame(*w, kExample));
    for (uint8_t i = 1; i < 6; ++i) ASSERT_TRUE(StoreFrame(*w, Frame(i)));
    ASSERT_TRUE(FixUpCount(*w));
  }
  const Bytes file = Library();
  const Bytes header = {'K', 'D', 'X', 'S', 'P', 'R',  'I',  'T',  'E',  'A', 'R',
                        'C', 'H', 'I', 'V', 'E', 0x0D, 0x0A, 0x1A, 0xC9, 6,   0,
                        0,   0,   0,   0,   0,   0,    0,    0,    0,    0};
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 32), header);
  // The first record sits behind all 11 reserved slots, and is the worked example.
  EXPECT_EQ(U32At(file, 32 + 12), 208u);
  // Within a slot the code length is the two bytes at 10 and the data offset the four bytes at 12.
  EXPECT_EQ(U16At(file, 32 + 10), 7u);
  // Width 6 and height 3, low byte first, then the codes: 0xAA 0x07 is seven pixels of 42, 0x7F
  // two of 63, 0xC0 three of 0, 0x0C a single 12, and 0x85 0x05 five of 5.
  EXPECT_EQ(Bytes(file.begin() + 208, file.begin() + 219),
            (Bytes{6, 0, 3, 0, 0xAA, 0x07, 0x7F, 0xC0, 0x0C, 0x85, 0x05}));
  // The slots 6-10 were never written.
  EXPECT_EQ(Bytes(file.begin() + 32 + 16 * 6, file.begin() + 208), Bytes(16 * 5, 0));

  const testing::DecodedLibrary lib = DecodeAll(file);
  ASSERT_EQ(lib.frames.size(), 6u);
  uint32_t offset = 208;
  for (uint16_t i = 0; i < 6; ++i) {
    const KdxDirectoryEntry& e = lib.info.Entries[i];
    // The name is the source's stem in capitals, padded with spaces to eight bytes.
    EXPECT_EQ(Bytes(e.Name, e.Name + 8), Bytes({'W', 'A', 'L', 'K', ' ', ' ', ' ', ' '}));
    EXPECT_EQ(e.FrameIndex, i);
    EXPECT_EQ(e.DataOffset, offset);
    // Records follow each other without gaps: 208 + 11 = 219 for the second, then 13 bytes each,
    // so the file ends at 284.
    offset += 4 + e.CodeLength;
    EXPECT_EQ(lib.frames[i].Pixels, i == 0 ? kExample : Frame(static_cast<uint8_t>(i)));
  }
  EXPECT_EQ(file.size(), offset);
}

TEST_F(KdxWriterTest, NoFramesLeavesOnlyTheHeader) {
  {
    auto w = OpenWriter(writer_settings, Source(), 5, 6, 3);
    ASSERT_TRUE(w);
    ASSERT_TRUE(FixUpCount(*w));
  }
  const Bytes file = Library();
  // Reserving slots writes nothing by itself: the file ends at 32, not at 32 + 5 * 16 = 112.
  EXPECT_EQ(file.size(), 32u);
  EXPECT_EQ(U16At(file, 20), 0u);
}

TEST_F(KdxWriterTest, OnePixelFrame) {
  {
    auto w = OpenWriter(writer_settings, Source(), 1, 1, 1);
    ASSERT_TRUE(w);
    ASSERT_TRUE(StoreFrame(*w, {7}));
    EXPECT_EQ(w->Entry().CodeLength, 1u);
  }
  const Bytes file = Library();
  // One slot puts the record at 32 + 16 = 48. The announced count is already right, so no fix-up
  // is needed.
  EXPECT_EQ(Bytes(file.begin() + 48, file.end()), (Bytes{1, 0, 1, 0, 7}));
}

TEST_F(KdxWriterTest, RepeatsShareTheLastStoredRecord) {
  const Bytes a = Frame(1), b = Frame(2);
  Bytes a_outside = a;  // differs from a only in the masked bits and outside the window
  a_outside[0] |= 0x40;
  a_outside[17] = 33;
  struct Case {
    std::vector<Bytes> frames;
    bool duplicate;
    std::vector<int> record_of_entry;  // which stored record each entry points at
    std::vector<Bytes> records;
  };
  // Only the record stored last is compared: in a, a, b, a the second frame shares record 0, but
  // the fourth gets record 2 because b came between. With duplicate set, even an equal neighbour
  // is written again.
  const Case cases[] = {
      {{a, a}, false, {0, 0}, {a}},
      {{a, a}, true, {0, 1}, {a, a}},
      {{a, a, b, a}, false, {0, 0, 1, 2}, {a, b, a}},
      {{a, a_outside, a}, false, {0, 0, 0}, {a}},
  };
  settings.SetFrameSizeMode(3);
  settings.SetCustomWidth(6);
  settings.SetCustomHeight(2);  // the last row lies outside the window
  for (const Case& c : cases) {
    {
      // The cases share one folder and library name, so from the second case on the replace
      // question has to be answered yes.
      auto w = OpenWriter(writer_settings, Source(), int64_t(c.frames.size()), 6, 3,
                          [](const std::string&, const std::string&) { return true; });
      ASSERT_TRUE(w);
      for (const Bytes& f : c.frames) ASSERT_TRUE(StoreFrame(*w, f, c.duplicate));
    }
    const Bytes file = Library();
    const testing::DecodedLibrary lib = DecodeAll(file);
    ASSERT_EQ(lib.frames.size(), c.frames.size());
    // Records in file order, each with the window it holds.
    std::vector<uint32_t> record_offsets;
    // Entries that share a record repeat its offset; sorting and dropping equals leaves one offset
    // per record, in file order.
    for (const KdxDirectoryEntry& e : lib.info.Entries) record_offsets.push_back(e.DataOffset);
    std::sort(record_offsets.begin(), record_offsets.end());
    record_offsets.erase(std::unique(record_offsets.begin(), record_offsets.end()),
                         record_offsets.end());
    ASSERT_EQ(record_offsets.size(), c.records.size());
    for (size_t i = 0; i < c.frames.size(); ++i) {
      const KdxDirectoryEntry& e = lib.info.Entries[i];
      EXPECT_EQ(e.DataOffset, record_offsets[size_t(c.record_of_entry[i])]) << "entry " << i;
      // The window keeps 6 x 2 pixels, so only the first 12 of the 18 offered come back.
      EXPECT_EQ(lib.frames[i].Pixels, Bytes(c.records[size_t(c.record_of_entry[i])].begin(),
                                            c.records[size_t(c.record_of_entry[i])].begin() + 12))
          << "entry " << i;
    }
    // The last record ends the file: nothing else was written.
    const KdxDirectoryEntry& last =
        *std::max_element(lib.info.Entries.begin(), lib.info.Entries.end(),
                          [](auto& x, auto& y) { return x.DataOffset < y.DataOffset; });
    EXPECT_EQ(file.size(), last.DataOffset + 4u + last.CodeLength);
  }
}

TEST_F(KdxWriterTest, WriteRepeatPointsAtTheLastRecord) {
  {
    auto w = OpenWriter(writer_settings, Source(), 3, 6, 3);
    ASSERT_TRUE(w);
    ASSERT_TRUE(StoreFrame(*w, Frame(1)));
    ASSERT_TRUE(w->Repeat().ok());
    ASSERT_TRUE(w->Repeat().ok());
  }
  const testing::DecodedLibrary lib = DecodeAll(Library());
  ASSERT_EQ(lib.frames.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lib.info.Entries[i].FrameIndex, i);
    // All three entries point just behind the three slots, at 32 + 3 * 16 = 80.
    EXPECT_EQ(lib.info.Entries[i].DataOffset, 32u + 48u);
    EXPECT_EQ(lib.frames[i].Pixels, Frame(1));
  }
}

TEST_F(KdxWriterTest, FrameCountIsHeldToSixteenBits) {
  for (auto [given, held] : {std::pair<int64_t, uint16_t>{70000, 65535}, {65535, 65535}, {-3, 0}}) {
    auto w = OpenWriter(writer_settings, Source(), given, 1, 1,
                        [](const std::string&, const std::string&) { return true; });
    ASSERT_TRUE(w);
    EXPECT_EQ(w->FrameCount(), held);
    EXPECT_EQ(w->AnnouncedCount(), held);
    // The first record goes behind every reserved slot even at the limit: 32 + 16 * 65535 =
    // 1048592.
    EXPECT_EQ(KdxWriterProbe::NextOffset(*w), 32 + 16 * int64_t{held});
    if (held == 65535) {
      // The last slot holds a frame; there is none after it.
      KdxWriterProbe::SetFramesStored(*w, 65534);
      ASSERT_TRUE(StoreFrame(*w, {9}));
      EXPECT_EQ(w->Entry().DataOffset, 32u + 16u * 65535);
      EXPECT_EQ(Failure(w->Store(false)), WriteFailure::DirectoryFull);
    }
    w.reset();
    const Bytes file = Library();
    EXPECT_EQ(U16At(file, 20), held);
    if (held == 65535) {
      // The last slot has index 65534, and its data offset must need more than 16 bits here.
      EXPECT_EQ(U32At(file, 32 + 16 * 65534 + 12), 32u + 16u * 65535);
    }
  }
}

TEST_F(KdxWriterTest, NoEntryBeyondTheAnnouncedDirectory) {
  auto w = OpenWriter(writer_settings, Source(), 2, 6, 3);
  ASSERT_TRUE(w);
  ASSERT_TRUE(StoreFrame(*w, Frame(1)));
  ASSERT_TRUE(StoreFrame(*w, Frame(2)));
  const int64_t next = KdxWriterProbe::NextOffset(*w);
  // Both ways of adding an entry must refuse a full directory and leave the offset and the count
  // as they were.
  EXPECT_EQ(Failure(w->Store(false)), WriteFailure::DirectoryFull);
  EXPECT_EQ(Failure(w->Repeat()), WriteFailure::DirectoryFull);
  EXPECT_EQ(KdxWriterProbe::NextOffset(*w), next);
  EXPECT_EQ(w->FramesStored(), 2u);
  // A later header never claims more entries than were reserved.
  ASSERT_TRUE(KdxWriterProbe::WriteHeaderCounting(*w, 3).ok());
  w.reset();
  const Bytes file = Library();
  EXPECT_EQ(file.size(), size_t(next));
  EXPECT_EQ(DecodeAll(file).frames.size(), 2u);
}

TEST_F(KdxWriterTest, CodesLongerThanTheFormatHoldsAreNotStored) {
  Bytes busy(300 * 300);
  // Neighbours always differ, so every pixel costs one code: 90000 codes, more than the 65535 a
  // 16-bit length can state. The plain frame below needs only 353 runs of at most 255 pixels, or
  // 706 codes.
  for (size_t i = 0; i < busy.size(); ++i) busy[i] = static_cast<uint8_t>(i % 2);
  auto w = OpenWriter(writer_settings, Source(), 3, 300, 300);
  ASSERT_TRUE(w);
  ASSERT_TRUE(StoreFrame(*w, Bytes(300 * 300, 5)));
  // A copy, so it still shows the state before the refused store.
  const KdxDirectoryEntry before = w->Entry();
  const int64_t next = KdxWriterProbe::NextOffset(*w);
  // Filled by hand because StoreFrame returns only a bool and would hide which failure it was.
  std::copy(busy.begin(), busy.end(), w->FrameBuffer().begin());
  EXPECT_EQ(Failure(w->Store(false)), WriteFailure::CodesTooLong);
  EXPECT_EQ(KdxWriterProbe::NextOffset(*w), next);
  EXPECT_EQ(w->Entry().CodeLength, before.CodeLength);
  EXPECT_EQ(w->Entry().DataOffset, before.DataOffset);
  // The writer goes on as if the frame had not been offered.
  ASSERT_TRUE(StoreFrame(*w, Bytes(300 * 300, 6)));
  ASSERT_TRUE(FixUpCount(*w));
  w.reset();
  const testing::DecodedLibrary lib = DecodeAll(Library());
  ASSERT_EQ(lib.frames.size(), 2u);
  EXPECT_EQ(lib.frames[1].Pixels, Bytes(300 * 300, 6));
}

TEST_F(KdxWriterTest, NoRecordBeyondFourGibibytes) {
  auto w = OpenWriter(writer_settings, Source(), 2, 6, 3);
  ASSERT_TRUE(w);
  ASSERT_TRUE(StoreFrame(*w, Frame(1)));
  const KdxDirectoryEntry before = w->Entry();
  // As if the library had grown to just below 4 GiB: this record would end past it.
  KdxWriterProbe::SetNextOffset(*w, int64_t{UINT32_MAX} - 5);
  const Bytes frame = Frame(2);
  std::copy(frame.begin(), frame.end(), w->FrameBuffer().begin());
  // The record would start at 4294967290 and take 4 + 9 = 13 bytes, ending at 4294967303, past 4
  // GiB.
  EXPECT_EQ(Failure(w->Store(false)), WriteFailure::FileTooLarge);
  EXPECT_EQ(w->FramesStored(), 1u);
  EXPECT_EQ(w->Entry().DataOffset, before.DataOffset);
  w.reset();
  // Header, two slots and the first record, 77 bytes: the refused store wrote nothing at the far
  // offset.
  EXPECT_EQ(Library().size(), 32u + 32u + 4u + before.CodeLength);
}

}  // namespace
}  // namespace zorvan
