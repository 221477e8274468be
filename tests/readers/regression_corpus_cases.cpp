#include "readers/regression_corpus_cases.h"

#include <string_view>

#include "kdx/kdx_format.h"
#include "support/flic_builder.h"
#include "support/img_builder.h"

namespace zorvan::corpus {

namespace {

using testing::DeltaPacket;
using testing::FlcLine;
using testing::FlicBuilder;
using testing::FliLine;
using testing::ImgBuilder;
using testing::ImgRun;

}  // namespace

// A frame written as one character a pixel, the character's place in this alphabet being the
// colour number (KDX colour, or palette index drawn with the KDX colours).
static constexpr std::string_view kColours =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ#@";

std::string Picture(const Bytes& pixels) {
  std::string s;
  for (uint8_t p : pixels) s += p < kColours.size() ? kColours[p] : '?';
  return s;
}

std::string Fill(char colour, size_t n) {
  return std::string(n, colour);
}

// 6 x 3 pixels, palette entries 0-9 holding KDX colours 0-9; frame 0 is all index 1.
FlicBuilder SmallFlic() {
  std::vector<testing::Rgb> palette;
  for (unsigned i = 0; i < 10; ++i) {
    const Rgb c = KdxPaletteColour(i);
    palette.push_back({c.r, c.g, c.b});
  }
  FlicBuilder b(6, 3);
  b.Frame().Color256({{0, palette}}).FliCopy(Bytes(18, 1));
  return b;
}

Bytes Indices(std::initializer_list<std::pair<uint8_t, size_t>> runs) {
  Bytes out;
  for (auto [index, n] : runs) out.insert(out.end(), n, index);
  return out;
}

const std::vector<FlicCase>& FlicCases() {
  static const std::vector<FlicCase> cases = {
      {"chunk_past_frame.flc",  // cut to the body, and drawn from what there is
       [] {
         auto b = SmallFlic();
         b.Frame().Chunk(16, Bytes(18, 3), 1000);
         b.RingFrame();
         return b.Build();
       },
       true,
       3,
       {Fill('1'), Fill('3'), Fill('3')}},
      {"delta_fli_start_past_height.fli",  // nothing drawn
       [] {
         auto b = SmallFlic().Fli();
         b.Frame().DeltaFli(65535, {FliLine{{{0, 1, {7}}}}});
         b.RingFrame().FliCopy(Bytes(18, 2));
         return b.Build();
       },
       true,
       3,
       {Fill('1'), Fill('1'), Fill('2')}},
      {"delta_flc_skip_past_height.flc",  // a skip word of 16384 lines: nothing drawn
       [] {
         auto b = SmallFlic();
         b.Frame().DeltaFlc({FlcLine{{}, 16384, 5, {{0, 1, {7, 8}}}}});
         b.RingFrame().FliCopy(Bytes(18, 2));
         return b.Build();
       },
       true,
       3,
       {Fill('1'), Fill('1'), Fill('2')}},
      {"delta_fli_packets_past_width.fli",  // runs on into the next lines, cut at the frame's end
       [] {
         auto b = SmallFlic().Fli();
         b.Frame().DeltaFli(0, {FliLine{{{255, 1, {9}}}}, FliLine{{{3, -128, {9}}}},
                                FliLine{{{4, 5, {5, 6, 7, 8, 9}}}}});
         b.RingFrame();
         return b.Build();
       },
       true,
       3,
       {Fill('1'), "111111111999999956", "111111111999999956"}},
      {"delta_flc_pairs_past_frame.flc",
       [] {
         auto b = SmallFlic();
         b.Frame().DeltaFlc({FlcLine{{}, 2, {}, {{4, -100, {5, 6}}, {0, 127, {}}}}});
         b.RingFrame();
         return b.Build();
       },
       true,
       3,
       {Fill('1'), "111111111111111156", "111111111111111156"}},
      {"delta_flc_counts_past_data.flc",  // 60000 lines, 16383 packets, one of them present
       [] {
         auto b = SmallFlic();
         b.Frame().Chunk(7, {0x60, 0xEA, 0xFF, 0x3F, 0, 1, 7, 8});
         b.RingFrame();
         return b.Build();
       },
       true,
       3,
       {Fill('1'), "781111111111111111", "781111111111111111"}},
      // Runs of length 0 in every pixel chunk end with the frame's body. The BYTE_RUN chunk's
      // counts read on into the chunks after it (its data is taken up to the body's end), and
      // what those bytes code is drawn.
      {"zero_runs.flc",
       [] {
         auto b = SmallFlic();
         b.Frame()
             .Chunk(15, Bytes(600, 0))
             .DeltaFli(0, {FliLine{std::vector<DeltaPacket>(255, DeltaPacket{0, 0, {}})}})
             .DeltaFlc({FlcLine{{}, 0, {}, std::vector<DeltaPacket>(300, DeltaPacket{0, 0, {}})}});
         b.RingFrame().FliCopy(Bytes(18, 2));
         return b.Build();
       },
       true,
       3,
       {Fill('1'), "002222222222222222", Fill('2')}},
      {"zero_chunk_size.flc",  // a chunk size of 0 (or below 6) ends the frame's walk
       [] {
         auto b = SmallFlic();
         b.Frame().FliCopy(Bytes(18, 4)).Chunk(13, {}, 0).ChunkCount(65535);
         b.RingFrame().Chunk(13, {}, 3).FliCopy(Bytes(18, 2));
         return b.Build();
       },
       true,
       3,
       {Fill('1'), Fill('4'), Fill('4')}},
      {"palette_past_256.flc",  // entries past 255 dropped; a packet cut short not applied
       [] {
         auto b = SmallFlic();
         b.Frame()
             .Color256({{250, std::vector<testing::Rgb>(10, {255, 0, 0})}, {5, {{0, 0, 255}}}})
             .FliCopy(Indices({{250, 6}, {4, 6}, {255, 6}}));
         Bytes cut = {0xFF, 0xFF, 0, 0};
         cut.insert(cut.end(), 30, 0xFF);
         b.RingFrame().Chunk(4, cut).FliCopy(Bytes(18, 0));
         return b.Build();
       },
       true,
       3,
       {Fill('1'), "333333444444333333", Fill('0')}},
      {"frame_size_below_16.flc",
       [] {
         auto b = SmallFlic();
         b.Frame().FliCopy(Bytes(18, 3)).Size(10);
         b.RingFrame();
         return b.Build();
       },
       true,
       1,
       {Fill('1')},
       kBadFrame},
      {"frame_size_past_end.flc",  // refused before a body of 4 GiB is allocated
       [] {
         auto b = SmallFlic();
         b.Frame().FliCopy(Bytes(18, 3)).Size(0xFFFFFFF0);
         b.RingFrame();
         return b.Build();
       },
       true,
       1,
       {Fill('1')},
       kBadFrame},
      {"truncated.flc",  // the file ends inside the second frame's body
       [] {
         auto b = SmallFlic();
         b.Frame().FliCopy(Bytes(18, 3));
         b.RingFrame();
         Bytes bytes = b.Build();
         bytes.resize(bytes.size() - 16 - 10);
         return bytes;
       },
       true,
       1,
       {Fill('1')},
       kBadFrame},
      {"huge_dimensions.flc",  // 65535 x 65535: 16 GiB of frame, refused before it is allocated
       [] {
         FlicBuilder b(65535, 65535);
         b.Frame().Black();
         return b.Build();
       },
       false,
       0,
       {},
       "",
       "Недостаточно памяти для кадра 65535 x 65535"},
  };
  return cases;
}

const std::vector<ImgCase>& ImgCases() {
  static const std::vector<ImgCase> cases = {
      {"zero_records.img", [] { return Bytes{0}; }, false, {}, kUnknownImg},
      {"record_past_end.img",
       [] {
         Bytes b = {1, 0xF4, 0x01};  // one record of 500 bytes, 10 of them present
         b.insert(b.end(), 10, 0x85);
         return b;
       },
       false,
       {},
       kUnknownImg},
      {"block_past_record.img",  // codes up to the record's end; a cut block header skipped
       [] {
         return ImgBuilder()
             .Record()
             .Block(testing::ImgBlock{1, 0, ImgRun(5, 18), 200})
             .Record()
             .RecordBytes({1, 2, 3})
             .Bytes();
       },
       true,
       {Fill('5')},
       " ¤1 §2"},
      {"start_past_frame.img",  // nothing drawn, the hold count stands
       [] {
         return ImgBuilder()
             .Record()
             .Block(1, 0, ImgRun(5, 18))
             .Block(1, 60000, ImgRun(9, 10))
             .Bytes();
       },
       true,
       {Fill('5'), Fill('5')},
       " ¤2 §1"},
      {"runs_past_frame.img",  // cut at the frame's end
       [] {
         return ImgBuilder()
             .Record()
             .Block(1, 0, ImgRun(5, 18))
             .Block(1, 14, ImgRun(9, 255))
             .Bytes();
       },
       true,
       {Fill('5'), Fill('5', 14) + "9999"},
       " ¤2 §1"},
      {"endless_trailer.img",  // no closing marker, a title far past 67 characters, no last CR
       [] {
         ImgBuilder b;
         b.Record().Block(2, 0, ImgRun(7, 18));
         b.TrailerLine("!$").TrailerLine("CALL999" + std::string(500, 'A')).TrailerLine("WATCH 2");
         for (int i = 0; i < 200; ++i) b.TrailerLine("NOTE " + std::to_string(i));
         b.TrailerBytes(std::string(3000, 'x'));
         return b.Bytes();
       },
       true,
       {Fill('7'), Fill('7')},
       std::string(67, 'A') + " ¤2 §1"},
  };
  return cases;
}

// Bytes of every value, NUL, CR and LF among them, in a fixed order.
std::string Garbage(size_t n) {
  std::string s;
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245 + 12345;
    s += static_cast<char>(x >> 24);
  }
  return s;
}

const std::vector<IniCase>& IniCases() {
  static const std::vector<IniCase> cases = {
      {"garbage.ini", [] { return Garbage(4096); }, {}, {}},
      {"not_numbers.ini",  // every value left as it was
       [] {
         return std::string(
             "[KDX]\nFrameKDX=1.5\nWidth=12abc\nHeight=\nLeft=0x\nTop=$-1\nWrite=yes\n"
             "[IMG]\nWidth=--1\n[Colors]\nIr=abc\nIg=1 2\nIb=0xG1\n");
       },
       {},
       {}},
      {"out_of_range.ini",  // held at the nearest limit
       [] {
         return std::string(
             "[KDX]\nFrameKDX=0xFFFFFFFFFFFF\nWidth=0\nHeight=99999999999999999999\n"
             "Left=-99999999999\n[IMG]\nHeight=-5\n[Colors]\nIr=300\nIg=-2147483648\n"
             "[MultPageDlg]\nActivePage=99\n");
       },
       {{"FrameSizeMode", 3},
        {"CustomWidth", 1},
        {"CustomHeight", 65535},
        {"StartX", 1},
        {"ImgHeight", 1},
        {"OffsetRed", 255},
        {"OffsetGreen", -255}},
       {}},
      {"cr_lines_and_nul.ini",  // old line ends are line ends; a NUL is a character like another
       [] {
         using namespace std::string_literals;
         return "[KDX]\rWidth=100\r\0Height=50\r[Colors]\rIr=7\0\r"s;
       },
       {{"CustomWidth", 100}},
       {}},
      {"long_lines.ini",  // strings stop at 2047 characters; a number of 1000 digits is held
       [] {
         return "[ImageForm]\nLastDir=" + std::string(3000, 'x') + "\n" + std::string(5000, '[') +
                "\n[KDX]\nWidth=" + std::string(1000, '9') + "\n";
       },
       {{"CustomWidth", 65535}},
       2047},
      {"first_of_duplicates.ini",  // the first section and key of a name count; BOM skipped
       [] {
         return std::string(
             "\xEF\xBB\xBF[kdx]\nWIDTH=10\nwidth=11\n[KDX]\nWidth=20\nHeight=5\nLeft=9\n"
             "Left=3\n");
       },
       {{"CustomWidth", 10}},
       {}},
  };
  return cases;
}

}  // namespace zorvan::corpus
