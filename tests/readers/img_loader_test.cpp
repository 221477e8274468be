/*
 * Checks a reader of record-based animation files by building small files in memory, writing them
 * to a temporary folder and comparing what the reader reports and paints with hand-worked results.
 * Scan comes first, because it fills the record count that the decoding helper loops over. Rewind,
 * ReadRecord and DecodeBlock then run in that order, with blocks taken until the position in the
 * record reaches its length. Painted pixels land in a caller-owned buffer that keeps its contents
 * from block to block, so expected frames are cumulative. Malformed input is covered as well: some
 * of it is refused with a message, the rest is clipped or skipped.
 */
#include "readers/img_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "common/zorvan_error.h"
#include "support/img_builder.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

using testing::ImgBlock;
using testing::ImgBuilder;
using testing::ImgEncode;
using testing::ImgLongCode;
using testing::ImgRun;
using testing::ImgShortCode;

// A pixel code keeps its colour in the low six bits, so decoded colours end at 63 and cannot be
// mistaken for this filler.
constexpr uint8_t kUnpainted = 0xEE;
constexpr size_t kGuard = 16;

// A frame buffer with guard bytes after it, so that a write past its end shows without a
// sanitizer.
struct Frame {
  // The loader is handed just the first `size` bytes through span(), while the vector really holds
  // kGuard more. An overrun into those bytes therefore stays in owned memory and is reported by
  // guard_intact().
  explicit Frame(size_t size) : size(size), bytes(size + kGuard, kUnpainted) {}
  std::span<uint8_t> span() { return std::span(bytes).first(size); }
  std::vector<uint8_t> pixels() const { return {bytes.begin(), bytes.begin() + size}; }
  bool guard_intact() const {
    return std::all_of(bytes.begin() + size, bytes.end(),
                       [](uint8_t b) { return b == kUnpainted; });
  }
  size_t size;
  std::vector<uint8_t> bytes;
};

// Expands (colour, count) pairs in order, so {{7, 6}, {kUnpainted, 6}} gives 12 bytes: six 7s,
// then six untouched pixels.
std::vector<uint8_t> Pixels(std::initializer_list<std::pair<uint8_t, size_t>> runs) {
  std::vector<uint8_t> out;
  for (auto [colour, count] : runs) out.insert(out.end(), count, colour);
  return out;
}

// Keeps one loader and its file for the length of a test. Members are destroyed in reverse order,
// so the loader goes before the path and the folder it was opened from.
class ImgLoaderTest : public ::testing::Test {
 protected:
  // Writes the bytes under the same file name on each call and replaces the previous loader. A
  // reference from an earlier call dangles after the next one, so a test that needs two readers at
  // once must create the second by itself.
  TIMGLoader& Open(const std::vector<uint8_t>& bytes, int32_t width = 8, int32_t height = 4) {
    path_ = dir_.file("ANIM.IMG");
    testing::WriteFileBytes(path_, bytes);
    loader_ = std::make_unique<TIMGLoader>(width, height);
    // EXPECT rather than ASSERT, since the fatal macros need a function that returns void. The
    // same holds in DecodeAll.
    EXPECT_TRUE(loader_->Open(path_));
    return *loader_;
  }

  // Runs the records as the conversion does and gives the hold count of every block.
  static std::vector<int> DecodeAll(TIMGLoader& loader, Frame& frame) {
    // The caller must have run Scan, as the loop below takes RecordCount from ImgInfo. The loader
    // paints straight into the frame's memory, so the frame must outlive any decoding that
    // follows.
    loader.Output = frame.span();
    EXPECT_TRUE(loader.Rewind().ok());
    std::vector<int> holds;
    for (int r = 0; r < loader.ImgInfo.RecordCount; ++r) {
      EXPECT_TRUE(loader.ReadRecord().ok());
      while (loader.RecordPos < loader.RecordLength) {
        const int32_t before = loader.RecordPos;
        loader.DecodeBlock();
        holds.push_back(loader.HoldCount);
        // A block that consumed no bytes would keep the while loop running forever, so the helper
        // records a failure and gives up with the holds gathered so far.
        if (loader.RecordPos <= before) {
          ADD_FAILURE() << "DecodeBlock made no progress";
          return holds;
        }
        // Even a block whose stated length runs past its record must leave the position at or
        // before the record's end.
        EXPECT_LE(loader.RecordPos, loader.RecordLength);
      }
    }
    return holds;
  }

  testing::TempDir dir_;
  std::string path_;
  std::unique_ptr<TIMGLoader> loader_;
};

// One row of the scan table. The last two fields are compared just for files that Scan accepts, so
// rows with a refusal leave them at their defaults.
struct ScanCase {
  const char* name;
  std::vector<uint8_t> bytes;
  bool scan_always;
  std::string refusal;  // why Scan refuses the file; empty when it reads it
  int32_t total_frames = 0;
  std::string title = "";
};

// Two records whose blocks hold 2 + 0 + 3 output frames.
ImgBuilder FiveFrames() {
  // Each call builds a new file description, so a row can override the record count or append a
  // trailer without touching another row. Block takes the hold count, the start offset and the
  // pixel codes.
  return std::move(ImgBuilder()
                       .Record()
                       .Block(2, 0, ImgRun(1, 8))
                       .Block(0, 8, ImgRun(2, 4))
                       .Record()
                       .Block(3, 4, ImgRun(3, 2)));
}

std::string LongLine(size_t n) {
  return std::string(n, 'x');
}

TEST_F(ImgLoaderTest, ScanResults) {
  // Rows with scan_always set get the sum of the block holds, 2 + 0 + 3 = 5 for FiveFrames, even
  // where a trailer says 120. Without it, the same sum is expected when the file ends with its
  // records. Once text follows them, the total comes from the WATC line, and it is 0 if there is
  // no such line or the text does not open with a proper marker. A WATC number is taken with its
  // sign, hence -7, but 2147483648 is one more than an int32_t can hold and is refused.
  const std::vector<ScanCase> cases = {
      {"empty file", {}, false, "файл пуст"},
      {"record count 0", FiveFrames().RecordCount(0).Bytes(), false, "в файле нет записей кадров"},
      {"record count 0, scanned", FiveFrames().RecordCount(0).Bytes(), true,
       "в файле нет записей кадров"},
      {"no trailer: the records are walked", FiveFrames().Bytes(), false, "", 5},
      {"scan always ignores the trailer", FiveFrames().Trailer("Hello", 120).Bytes(), true, "", 5},
      {"the four-line trailer", FiveFrames().Trailer("Hello", 120).Bytes(), false, "", 120,
       "Hello"},
      {"lines after the closing marker are not read",
       FiveFrames().Trailer("Hello", 120).TrailerLine("CALLxyzBroken").Bytes(), false, "", 120,
       "Hello"},
      {"marker followed by a blank is no trailer",
       FiveFrames().TrailerLine("!$ ").TrailerLine("CALL002Hi").TrailerLine("WATC 9").Bytes(),
       false, "", 0},
      {"text without a marker", FiveFrames().TrailerLine("hello").Bytes(), false, "", 0},
      {"marker with an LF but no CR is no trailer",
       FiveFrames().TrailerLine("!$", "\n").TrailerLine("WATC 9").Bytes(), false, "", 0},
      {"character 26 ends the text",
       FiveFrames().TrailerLine("!$").TrailerBytes("\x1a").TrailerLine("WATC 9").Bytes(), false, "",
       0},
      {"trailer without its closing marker",
       FiveFrames().TrailerLine("!$").TrailerLine("WATC 7").TrailerLine("other").Bytes(), false, "",
       7},
      {"endless trailer: a long unterminated line",
       FiveFrames().TrailerLine("!$").TrailerLine("WATC 7").TrailerBytes(LongLine(1 << 20)).Bytes(),
       false, "", 7},
      {"endless trailer: many lines, no closing marker",
       [] {
         // A loop cannot stand inside an initializer, so a lambda called on the spot builds the
         // file. All 20000 lines carry the same number, which makes the expected total 8 wherever
         // the reader stops.
         ImgBuilder b = FiveFrames();
         b.TrailerLine("!$");
         for (int i = 0; i < 20000; ++i) b.TrailerLine("WATC 8");
         return b.Bytes();
       }(),
       false, "", 8},
      {"title shorter than its digits",
       FiveFrames().TrailerLine("!$").TrailerLine("CALL009Hi").Bytes(), false, "", 0, "Hi"},
      {"title longer than its digits",
       FiveFrames().TrailerLine("!$").TrailerLine("CALL003Hello").Bytes(), false, "", 0, "Hel"},
      {"digits with a leading blank",
       FiveFrames().TrailerLine("!$").TrailerLine("CALL  2Hello").Bytes(), false, "", 0, "He"},
      {"CALL digits that are no number",
       FiveFrames().TrailerLine("!$").TrailerLine("CALLx05Hello").Bytes(), false,
       "в строке CALL нет длины названия"},
      {"CALL digits cut by the line end",
       FiveFrames().TrailerLine("!$").TrailerLine("CALL5").Bytes(), false,
       "в строке CALL нет длины названия"},
      {"WATC without a number", FiveFrames().TrailerLine("!$").TrailerLine("WATCH ").Bytes(), false,
       "в строке WATC нет числа кадров"},
      {"WATC number followed by letters",
       FiveFrames().TrailerLine("!$").TrailerLine("WATCH 12x").Bytes(), false,
       "в строке WATC нет числа кадров"},
      {"WATC number past 32 bits",
       FiveFrames().TrailerLine("!$").TrailerLine("WATCH 2147483648").Bytes(), false,
       "в строке WATC нет числа кадров"},
      {"WATC negative number", FiveFrames().TrailerLine("!$").TrailerLine("WATCH -7 more").Bytes(),
       false, "", -7},
      {"record length past the end of the file",
       ImgBuilder().Record().Block(1, 0, ImgRun(1, 4)).RecordLength(100).Bytes(), false,
       "запись кадров 1 выходит за конец файла"},
      {"record length past the end of the file, scanned",
       ImgBuilder().Record().Block(1, 0, ImgRun(1, 4)).RecordLength(100).Bytes(), true,
       "запись кадров 1 выходит за конец файла"},
      {"record count past the records, into the trailer",
       FiveFrames().RecordCount(3).Trailer("Hello", 120).Bytes(), false,
       "запись кадров 3 выходит за конец файла"},
      {"record count past the end of the file, scanned", FiveFrames().RecordCount(255).Bytes(),
       true, "запись кадров 3 выходит за конец файла"},
      {"an empty record", ImgBuilder().Record().Bytes(), false, "", 0},
      {"a block past its record is counted",
       ImgBuilder().Record().Block(ImgBlock{4, 0, {0x01}, 300}).Bytes(), true, "", 4},
      {"a block header cut by the record end is not counted",
       ImgBuilder().Record().Block(2, 0, {0x01}).RecordBytes({9, 0, 0}).Bytes(), true, "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TIMGLoader& loader = Open(c.bytes);
    const Status<> scan = loader.Scan(c.scan_always);
    // A successful scan counts as an empty message, so one comparison covers both the outcome and
    // the exact wording. A mismatch ends the whole test, and the trace above names the row.
    ASSERT_EQ(scan.ok() ? "" : scan.error, c.refusal);
    if (!scan.ok()) continue;
    EXPECT_EQ(loader.ImgInfo.TotalFrames, c.total_frames);
    EXPECT_EQ(loader.ImgInfo.Title, c.title);
  }
}

TEST_F(ImgLoaderTest, ScanFillsTheRecordFields) {
  const auto bytes = FiveFrames().Trailer("Hello", 120).Bytes();
  TIMGLoader& loader = Open(bytes);
  ASSERT_TRUE(loader.Scan(false).ok());
  EXPECT_EQ(loader.ImgInfo.NameLength, 5);
  EXPECT_EQ(loader.ImgInfo.RecordCount, 2);
  // RecordsEnd is the offset just after the last record, which equals the size of the same file
  // built without a trailer.
  EXPECT_EQ(loader.ImgInfo.RecordsEnd, static_cast<int32_t>(FiveFrames().Bytes().size()));
  EXPECT_EQ(loader.SourceName, path_);
}

TEST_F(ImgLoaderTest, TitleIsConvertedFromCp866) {
  // "Привет, мир" in CP866.
  const std::string oem = "\x8f\xe0\xa8\xa2\xa5\xe2, \xac\xa8\xe0";
  TIMGLoader& loader = Open(FiveFrames().Trailer(oem, 1).Bytes());
  ASSERT_TRUE(loader.Scan(false).ok());
  EXPECT_EQ(loader.ImgInfo.Title, "Привет, мир");
  // NameLength counts source bytes: 6 + 2 + 3 = 11 here, although the converted title takes 20
  // bytes in UTF-8.
  EXPECT_EQ(loader.ImgInfo.NameLength, 11);
}

TEST_F(ImgLoaderTest, TitleKeepsAtMost67SourceCharacters) {
  // 100 times "Я" (0x9F in CP866), with digits that claim even more.
  const std::string line = "CALL999" + std::string(100, '\x9f');
  TIMGLoader& loader = Open(FiveFrames().TrailerLine("!$").TrailerLine(line).Bytes());
  ASSERT_TRUE(loader.Scan(false).ok());
  // The length stays as the digits gave it, even though the line has 100 characters and the title
  // keeps 67. It must not be used as the size of Title.
  EXPECT_EQ(loader.ImgInfo.NameLength, 999);
  std::string expected;
  for (int i = 0; i < 67; ++i) expected += "Я";
  // The limit applies before conversion. Cutting the converted text at 67 bytes would split a
  // two-byte letter and keep about half as many.
  EXPECT_EQ(loader.ImgInfo.Title, expected);
}

TEST_F(ImgLoaderTest, PixelCodes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> codes;
    std::vector<uint8_t> painted;  // from offset 0; the rest of the frame stays unpainted
  };
  // The top two bits of a code choose its form. Values 0 to 2 mean a run of 1 to 3 pixels: 0x85 is
  // binary 10 000101, so 3 pixels of colour 5. Value 3 marks a long code whose count is the next
  // byte: 0xC2 0x03 gives 3 pixels of colour 2, and a count of 0 paints nothing but still uses up
  // both bytes.
  const std::vector<Case> cases = {
      {"0x85: 3 pixels of colour 5", {0x85}, {5, 5, 5}},
      {"0x3F: 1 pixel of colour 63", {0x3F}, {63}},
      {"0x42: 2 pixels of colour 2", {0x42}, {2, 2}},
      {"0xFF 0x10: 16 pixels of colour 63", {0xFF, 0x10}, Pixels({{63, 16}})},
      {"0xC0 0x00: nothing", {0xC0, 0x00}, {}},
      {"codes one after another", {0x41, 0xC2, 0x03, 0x00}, {1, 1, 2, 2, 2, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TIMGLoader& loader = Open(ImgBuilder().Record().Block(1, 0, c.codes).Bytes(), 32, 1);
    ASSERT_TRUE(loader.Scan(false).ok());
    Frame frame(32);
    DecodeAll(loader, frame);
    auto expected = c.painted;
    // Padding to the full 32 pixels makes the comparison also catch codes that paint more than
    // they should.
    expected.resize(32, kUnpainted);
    EXPECT_EQ(frame.pixels(), expected);
  }
}

TEST_F(ImgLoaderTest, BlocksPaintTheFrameInTurn) {
  // 4 x 3 frame. Record 1: a hold-0 block paints 6 pixels from the top-left (the run goes on in
  // the second row), then a block holds it for 2 frames after one more pixel at offset 9.
  // Record 2 changes one pixel and holds for 1 frame.
  const auto bytes = ImgBuilder()
                         .Record()
                         .Block(0, 0, ImgRun(7, 6))
                         .Block(2, 9, {ImgShortCode(3, 1)})
                         .Record()
                         .Block(1, 11, ImgEncode(std::vector<uint8_t>{4}))
                         .Bytes();
  TIMGLoader& loader = Open(bytes, 4, 3);
  ASSERT_TRUE(loader.Scan(false).ok());
  Frame frame(12);
  loader.Output = frame.span();
  ASSERT_TRUE(loader.Rewind().ok());

  ASSERT_TRUE(loader.ReadRecord().ok());
  loader.DecodeBlock();
  EXPECT_EQ(loader.HoldCount, 0);
  EXPECT_EQ(frame.pixels(), Pixels({{7, 6}, {kUnpainted, 6}}));
  loader.DecodeBlock();
  EXPECT_EQ(loader.HoldCount, 2);
  // Position equal to length is the sign that the record is used up and the next ReadRecord is
  // due.
  EXPECT_EQ(loader.RecordPos, loader.RecordLength);

  ASSERT_TRUE(loader.ReadRecord().ok());
  EXPECT_EQ(loader.RecordPos, 0);
  loader.DecodeBlock();
  EXPECT_EQ(loader.HoldCount, 1);
  // The frame is not cleared between records: the six 7s and the 3 at offset 9 survive from record
  // 1, and record 2 adds just the 4 at offset 11.
  EXPECT_EQ(frame.pixels(), Pixels({{7, 6}, {kUnpainted, 3}, {3, 1}, {kUnpainted, 1}, {4, 1}}));

  // Rewind starts over at the first record.
  ASSERT_TRUE(loader.Rewind().ok());
  // With the length at 0, a loop over blocks finds nothing to decode until a record has been read
  // again.
  EXPECT_EQ(loader.RecordLength, 0);
  ASSERT_TRUE(loader.ReadRecord().ok());
  loader.DecodeBlock();
  EXPECT_EQ(loader.HoldCount, 0);
}

TEST_F(ImgLoaderTest, MalformedBlocksStayInsideFrameAndRecord) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t width, height;
    size_t buffer;  // size of the caller's frame buffer
    std::vector<uint8_t> painted;
    std::vector<int> holds;
  };
  // The product of two such sides needs 62 bits, so a frame size computed in 32 bits would
  // overflow.
  constexpr int32_t kHuge = INT32_MAX;
  // The fourth field of ImgBlock overrides the block's stated length. In the cut long code row
  // that length is 2, so 0x41 paints two pixels and 0xC5 has no count byte left; it must not
  // borrow one from the next block's header. A header cut by the record end still costs one
  // DecodeBlock call, which reports a hold of 0, hence holds of {1, 0}. Clipping never alters a
  // hold: a start offset of 100 in an 8-pixel frame paints nothing and still holds for 2.
  const std::vector<Case> cases = {
      {"runs past the frame are clipped at its end",
       ImgBuilder().Record().Block(1, 6, ImgRun(9, 10)).Bytes(),
       4,
       2,
       8,
       Pixels({{kUnpainted, 6}, {9, 2}}),
       {1}},
      {"a start offset past the frame paints nothing but holds",
       ImgBuilder().Record().Block(2, 100, ImgRun(9, 3)).Bytes(),
       4,
       2,
       8,
       Pixels({{kUnpainted, 8}}),
       {2}},
      {"a block past its record keeps the codes inside it; the next record is read as usual",
       ImgBuilder()
           .Record()
           .Block(ImgBlock{1, 0, {0x41}, 200})
           .Record()
           .Block(1, 4, {0x02})
           .Bytes(),
       4,
       2,
       8,
       Pixels({{1, 2}, {kUnpainted, 2}, {2, 1}, {kUnpainted, 3}}),
       {1, 1}},
      {"a long code cut by the block's end is dropped; the next block starts where it should",
       ImgBuilder().Record().Block(ImgBlock{1, 0, {0x41, 0xC5}, 2}).Block(1, 5, {0x03}).Bytes(),
       4,
       2,
       8,
       Pixels({{1, 2}, {kUnpainted, 3}, {3, 1}, {kUnpainted, 2}}),
       {1, 1}},
      {"a block header cut by the record end is skipped",
       ImgBuilder().Record().Block(1, 0, {0x01}).RecordBytes({3, 1, 0}).Bytes(),
       4,
       2,
       8,
       Pixels({{1, 1}, {kUnpainted, 7}}),
       {1, 0}},
      {"the frame size bounds the writes in a larger buffer",
       ImgBuilder().Record().Block(1, 0, ImgRun(5, 20)).Bytes(),
       2,
       2,
       8,
       Pixels({{5, 4}, {kUnpainted, 4}}),
       {1}},
      {"the buffer bounds the writes of a huge frame size",
       ImgBuilder().Record().Block(1, 3, ImgRun(5, 60000)).Bytes(),
       kHuge,
       kHuge,
       8,
       Pixels({{kUnpainted, 3}, {5, 5}}),
       {1}},
      {"a frame size below 1 paints nothing",
       ImgBuilder().Record().Block(1, 0, {0x05}).Bytes(),
       -4,
       2,
       8,
       Pixels({{kUnpainted, 8}}),
       {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TIMGLoader& loader = Open(c.bytes, c.width, c.height);
    // Bad blocks do not make Scan refuse a file, unlike a record length that runs past the end of
    // the file.
    ASSERT_TRUE(loader.Scan(true).ok());
    Frame frame(c.buffer);
    EXPECT_EQ(DecodeAll(loader, frame), c.holds);
    EXPECT_EQ(frame.pixels(), c.painted);
    EXPECT_TRUE(frame.guard_intact());
  }
}

TEST_F(ImgLoaderTest, DecodeWithoutOutputWritesNothing) {
  // Output is left unset here. The hold count must still be read, since timing does not depend on
  // having somewhere to paint.
  TIMGLoader& loader = Open(ImgBuilder().Record().Block(3, 0, ImgRun(5, 4)).Bytes());
  ASSERT_TRUE(loader.Scan(false).ok());
  ASSERT_TRUE(loader.Rewind().ok());
  ASSERT_TRUE(loader.ReadRecord().ok());
  loader.DecodeBlock();
  EXPECT_EQ(loader.HoldCount, 3);
}

TEST_F(ImgLoaderTest, ReadRecordRaisesWhenTheFileEndsEarly) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int good_records;
  };
  const std::vector<Case> cases = {
      {"length field missing", FiveFrames().RecordCount(3).Bytes(), 2},
      {"record body cut short", ImgBuilder().Record().Block(1, 0, {1}).RecordLength(50).Bytes(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TIMGLoader& loader = Open(c.bytes);
    // Scan refuses these files, yet reading goes on so that ReadRecord's own end-of-file handling
    // is tested. DecodeAll does not fit here because it expects every read to succeed.
    EXPECT_FALSE(loader.Scan(true).ok());
    ASSERT_TRUE(loader.Rewind().ok());
    for (int i = 0; i < c.good_records; ++i) ASSERT_TRUE(loader.ReadRecord().ok());
    const Status<> read = loader.ReadRecord();
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error.find(path_), std::string::npos) << read.error;
    EXPECT_NE(read.error.find("файл кончается раньше времени"), std::string::npos) << read.error;
    // A failed read leaves no stale length behind, so a loop over blocks ends at once instead of
    // decoding an earlier record's bytes.
    EXPECT_EQ(loader.RecordLength, 0);
  }
}

TEST_F(ImgLoaderTest, FilesThatCannotBeReadGiveMinusOne) {
  TIMGLoader missing(8, 4);
  EXPECT_FALSE(missing.Open(dir_.file("missing.img")));
  EXPECT_FALSE(missing.Scan(false).ok());
  EXPECT_FALSE(missing.Rewind().ok());

  // A folder opens but every read fails: a read error, not the end of the file.
  TIMGLoader folder(8, 4);
  // Whether a folder can be opened as a file depends on the platform, so the checks run only where
  // it can.
  if (folder.Open(dir_.path().string())) {
    EXPECT_FALSE(folder.Scan(false).ok());
    EXPECT_FALSE(folder.Scan(true).ok());
    const Status<> rewound = folder.Rewind();
    // The failure may show up in Rewind or in the first read. The && skips ReadRecord when Rewind
    // has already failed.
    EXPECT_FALSE(rewound.ok() && folder.ReadRecord().ok());
  }
}

TEST_F(ImgLoaderTest, TwoReadersKeepTheirOwnState) {
  const auto first = FiveFrames().Trailer("One", 11).Bytes();
  TIMGLoader& one = Open(first);
  const std::string second_path = dir_.file("TWO.IMG");
  ImgBuilder().Record().Block(6, 0, {0x3F}).Trailer("Two", 22).WriteTo(second_path);
  TIMGLoader two(8, 4);
  ASSERT_TRUE(two.Open(second_path));
  // Both files are scanned before either is decoded, so any state shared between loaders would be
  // overwritten by the second scan and show up in the holds or titles below.
  ASSERT_TRUE(one.Scan(false).ok());
  ASSERT_TRUE(two.Scan(false).ok());
  Frame frame_one(32), frame_two(32);
  // The extra parentheses keep the commas in the braces from splitting the macro's arguments. The
  // trailer claims 11 frames, but the holds come from the blocks themselves and add up to 5.
  EXPECT_EQ(DecodeAll(one, frame_one), (std::vector<int>{2, 0, 3}));
  EXPECT_EQ(DecodeAll(two, frame_two), (std::vector<int>{6}));
  EXPECT_EQ(one.ImgInfo.Title, "One");
  EXPECT_EQ(two.ImgInfo.Title, "Two");
}

}  // namespace
}  // namespace zorvan
