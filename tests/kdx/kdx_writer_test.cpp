#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/zorvan_error.h"
#include "kdx/kdx_reader.h"
#include "kdx/kdx_writer.h"
#include "kdx_test_util.h"
#include "support/failing_library_file.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

using testing::Bytes;
using testing::DecodeAll;
using testing::FixUpCount;
using testing::OpenWriter;
using testing::ReadFileBytes;
using testing::ReplaceQuestion;
using testing::StoreFrame;
using testing::TempDir;
using testing::U16At;
using testing::U32At;

const Bytes kExample = {42, 42, 42, 42, 42, 42, 42, 63, 63, 0, 0, 0, 12, 5, 5, 5, 5, 5};

// A 6 x 3 frame that differs from every other seed.
Bytes Frame(uint8_t seed) {
  Bytes f(18);
  for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>((seed * 7 + i / 4) % 64);
  return f;
}

class KdxWriterTest : public ::testing::Test {
 protected:
  std::string Source(const std::string& name = "walk.flc") { return dir.file(name); }
  Bytes Library(const std::string& name = "walk.KDX") { return ReadFileBytes(dir.file(name)); }

  TempDir dir;
  ConversionSettings settings;
};

TEST_F(KdxWriterTest, ElevenAnnouncedSixStored) {
  {
    auto w = OpenWriter(settings, Source(), 11, 6, 3);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->AnnouncedCount, 11u);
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
  EXPECT_EQ(U16At(file, 32 + 10), 7u);
  EXPECT_EQ(Bytes(file.begin() + 208, file.begin() + 219),
            (Bytes{6, 0, 3, 0, 0xAA, 0x07, 0x7F, 0xC0, 0x0C, 0x85, 0x05}));
  // The slots 6-10 were never written.
  EXPECT_EQ(Bytes(file.begin() + 32 + 16 * 6, file.begin() + 208), Bytes(16 * 5, 0));

  const testing::DecodedLibrary lib = DecodeAll(file);
  ASSERT_EQ(lib.frames.size(), 6u);
  uint32_t offset = 208;
  for (uint16_t i = 0; i < 6; ++i) {
    const KdxDirectoryEntry& e = lib.info.Entries[i];
    EXPECT_EQ(Bytes(e.Name, e.Name + 8), Bytes({'W', 'A', 'L', 'K', ' ', ' ', ' ', ' '}));
    EXPECT_EQ(e.FrameIndex, i);
    EXPECT_EQ(e.DataOffset, offset);
    offset += 4 + e.CodeLength;
    EXPECT_EQ(lib.frames[i].Pixels, i == 0 ? kExample : Frame(static_cast<uint8_t>(i)));
  }
  EXPECT_EQ(file.size(), offset);
}

TEST_F(KdxWriterTest, NoFramesLeavesOnlyTheHeader) {
  {
    auto w = OpenWriter(settings, Source(), 5, 6, 3);
    ASSERT_TRUE(w);
    ASSERT_TRUE(FixUpCount(*w));
  }
  const Bytes file = Library();
  EXPECT_EQ(file.size(), 32u);
  EXPECT_EQ(U16At(file, 20), 0u);
}

TEST_F(KdxWriterTest, OnePixelFrame) {
  {
    auto w = OpenWriter(settings, Source(), 1, 1, 1);
    ASSERT_TRUE(w);
    ASSERT_TRUE(StoreFrame(*w, {7}));
    EXPECT_EQ(w->Entry.CodeLength, 1u);
  }
  const Bytes file = Library();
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
      auto w = OpenWriter(settings, Source(), int64_t(c.frames.size()), 6, 3,
                          [](const std::string&, const std::string&) { return true; });
      ASSERT_TRUE(w);
      for (const Bytes& f : c.frames) ASSERT_TRUE(StoreFrame(*w, f, c.duplicate));
    }
    const Bytes file = Library();
    const testing::DecodedLibrary lib = DecodeAll(file);
    ASSERT_EQ(lib.frames.size(), c.frames.size());
    // Records in file order, each with the window it holds.
    std::vector<uint32_t> record_offsets;
    for (const KdxDirectoryEntry& e : lib.info.Entries) record_offsets.push_back(e.DataOffset);
    std::sort(record_offsets.begin(), record_offsets.end());
    record_offsets.erase(std::unique(record_offsets.begin(), record_offsets.end()),
                         record_offsets.end());
    ASSERT_EQ(record_offsets.size(), c.records.size());
    for (size_t i = 0; i < c.frames.size(); ++i) {
      const KdxDirectoryEntry& e = lib.info.Entries[i];
      EXPECT_EQ(e.DataOffset, record_offsets[size_t(c.record_of_entry[i])]) << "entry " << i;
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

}  // namespace
}  // namespace zorvan
