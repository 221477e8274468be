// The regression corpus: damaged files kept forever under tests/corpus, one for each kind of
// damage a reader has to survive, and every file a fuzzer found to crash. Each is read by its
// reader and converted whole (or, for the settings file, loaded) and must give its documented
// result: a bad frame, a clipped frame, -1, a value left as it was; never a crash, a hang or an
// access outside a buffer (the sanitizer build sees to the last).
//
// The files were written once by RegressionCorpus.DISABLED_Write below; run it with
// --gtest_also_run_disabled_tests after adding a case, and commit the new file.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/memory_limit.h"
#include "common/zorvan_error.h"
#include "conversion/convert_flic.h"
#include "conversion/convert_img.h"
#include "kdx/kdx_reader.h"
#include "readers/flc_loader.h"
#include "readers/img_loader.h"
#include "settings/conversion_settings.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"
#include "support/flic_builder.h"
#include "support/img_builder.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

namespace fs = std::filesystem;
using testing::DeltaPacket;
using testing::FlcLine;
using testing::FlicBuilder;
using testing::FliLine;
using testing::ImgBuilder;
using testing::ImgRun;
using testing::ScriptedHost;
using testing::TempDir;
using Bytes = std::vector<uint8_t>;

const fs::path kCorpus = fs::path(__FILE__).parent_path().parent_path() / "corpus";

// A frame written as one character a pixel, the character's place in this alphabet being the
// colour number (KDX colour, or palette index drawn with the KDX colours).
constexpr std::string_view kColours =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ#@";

std::string Picture(const Bytes& pixels) {
  std::string s;
  for (uint8_t p : pixels) s += p < kColours.size() ? kColours[p] : '?';
  return s;
}

std::string Fill(char colour, size_t n = 18) {
  return std::string(n, colour);
}

// Frames of the converted library, decoded; empty when there is none.
std::vector<std::string> LibraryFrames(const std::string& path) {
  if (!fs::exists(path)) return {};
  const Bytes file = testing::ReadFileBytes(path);
  const auto info = ReadKdxLibrary(file);
  if (!info.ok()) return {"(not a library)"};
  std::vector<std::string> frames;
  for (const auto& entry : info.value->Entries) {
    const auto frame = ReadKdxFrame(file, entry);
    frames.push_back(frame.ok() ? Picture(frame.value->Pixels) : "(bad entry)");
  }
  return frames;
}

// The corpus is converted as on a small machine, so that what is refused does not depend on the
// machine the test runs on.
class RegressionCorpus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetMemoryCeiling(uint64_t{1} << 30); }
  static void TearDownTestSuite() { SetMemoryCeiling(std::nullopt); }

  // The corpus file copied into a folder of its own, where its library may be written.
  std::string Copy(const std::string& kind, const std::string& name) {
    const fs::path from = kCorpus / kind / name;
    EXPECT_TRUE(fs::exists(from)) << from;
    const std::string to = dir.file(name);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    return to;
  }

  TempDir dir;
};

// --- FLIC ------------------------------------------------------------------------------------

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

struct FlicCase {
  const char* file;
  std::function<Bytes()> bytes;
  int header;                        // ReadHeader's result; -1 when it raises the error below
  int good_frames;                   // frames read before the first bad one (or all of them)
  std::vector<std::string> library;  // the frames stored; empty when no library is made
  const char* box = "";              // caption of the box the conversion shows
  const char* error = "";            // message of the error raised
};

const char* const kBadFrame = "Плохой кадр,";

const std::vector<FlicCase>& FlicCases() {
  static const std::vector<FlicCase> cases = {
      {"chunk_past_frame.flc",  // cut to the body, and drawn from what there is
       [] {
         auto b = SmallFlic();
         b.Frame().Chunk(16, Bytes(18, 3), 1000);
         b.RingFrame();
         return b.Build();
       },
       0,
       3,
       {Fill('1'), Fill('3'), Fill('3')}},
      {"delta_fli_start_past_height.fli",  // nothing drawn
       [] {
         auto b = SmallFlic().Fli();
         b.Frame().DeltaFli(65535, {FliLine{{{0, 1, {7}}}}});
         b.RingFrame().FliCopy(Bytes(18, 2));
         return b.Build();
       },
       0,
       3,
       {Fill('1'), Fill('1'), Fill('2')}},
      {"delta_flc_skip_past_height.flc",  // a skip word of 16384 lines: nothing drawn
       [] {
         auto b = SmallFlic();
         b.Frame().DeltaFlc({FlcLine{{}, 16384, 5, {{0, 1, {7, 8}}}}});
         b.RingFrame().FliCopy(Bytes(18, 2));
         return b.Build();
       },
       0,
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
       0,
       3,
       {Fill('1'), "111111111999999956", "111111111999999956"}},
      {"delta_flc_pairs_past_frame.flc",
       [] {
         auto b = SmallFlic();
         b.Frame().DeltaFlc({FlcLine{{}, 2, {}, {{4, -100, {5, 6}}, {0, 127, {}}}}});
         b.RingFrame();
         return b.Build();
       },
       0,
       3,
       {Fill('1'), "111111111111111156", "111111111111111156"}},
      {"delta_flc_counts_past_data.flc",  // 60000 lines, 16383 packets, one of them present
       [] {
         auto b = SmallFlic();
         b.Frame().Chunk(7, {0x60, 0xEA, 0xFF, 0x3F, 0, 1, 7, 8});
         b.RingFrame();
         return b.Build();
       },
       0,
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
       0,
       3,
       {Fill('1'), "002222222222222222", Fill('2')}},
      {"zero_chunk_size.flc",  // a chunk size of 0 (or below 6) ends the frame's walk
       [] {
         auto b = SmallFlic();
         b.Frame().FliCopy(Bytes(18, 4)).Chunk(13, {}, 0).ChunkCount(65535);
         b.RingFrame().Chunk(13, {}, 3).FliCopy(Bytes(18, 2));
         return b.Build();
       },
       0,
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
       0,
       3,
       {Fill('1'), "333333444444333333", Fill('0')}},
      {"frame_size_below_16.flc",
       [] {
         auto b = SmallFlic();
         b.Frame().FliCopy(Bytes(18, 3)).Size(10);
         b.RingFrame();
         return b.Build();
       },
       0,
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
       0,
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
       0,
       1,
       {Fill('1')},
       kBadFrame},
      {"huge_dimensions.flc",  // 65535 x 65535: 16 GiB of frame, refused before it is allocated
       [] {
         FlicBuilder b(65535, 65535);
         b.Frame().Black();
         return b.Build();
       },
       -1,
       0,
       {},
       "",
       "Недостаточно памяти для кадра 65535 x 65535"},
  };
  return cases;
}

// Reads the file as the conversion does: the header, then frames + 1 frames while they come.
// Gives the header's result (-1 with the message when it raised) and the frames read.
std::pair<int, int> ReadFlic(const std::string& path, std::string& error) {
  TFLCLoader loader;
  int32_t change = 0;
  loader.PaletteChange = &change;
  EXPECT_TRUE(loader.Open(path));
  int header = -1;
  try {
    header = loader.ReadHeader();
  } catch (const ZorvanError& e) {
    error = e.what();
    return {-1, 0};
  }
  int good = 0;
  if (header != 1) {
    try {
      while (good <= loader.Header.Frames() && loader.ReadFrame() == 0) ++good;
    } catch (const ZorvanError& e) {
      error = e.what();
    }
  }
  return {header, good};
}

struct Converted {
  std::string error;
  std::vector<ScriptedHost::Box> boxes;
  std::vector<std::string> library;
};

Converted Convert(const std::string& source, ConversionResult (*convert)(ConversionHost&),
                  ScriptedHost& host) {
  Converted out;
  try {
    convert(host);
  } catch (const ZorvanError& e) {
    out.error = e.what();
  }
  EXPECT_EQ(host.control.RunningCount, 0);
  out.boxes = host.boxes;
  out.library = LibraryFrames(fs::path(source).replace_extension(".KDX").string());
  return out;
}

TEST_F(RegressionCorpus, EveryDamagedFlicGivesItsDocumentedResult) {
  for (const FlicCase& c : FlicCases()) {
    SCOPED_TRACE(c.file);
    const std::string path = Copy("flic", c.file);
    std::string read_error;
    const auto [header, good] = ReadFlic(path, read_error);
    EXPECT_EQ(header, c.header);
    EXPECT_EQ(good, c.good_frames);
    EXPECT_EQ(read_error, c.error);

    ScriptedHost host(path);
    const Converted run = Convert(path, ConvertFlic, host);
    EXPECT_EQ(run.error, c.error);
    EXPECT_EQ(run.library, c.library);
    if (*c.box) {
      ASSERT_EQ(run.boxes.size(), 1u);
      EXPECT_EQ(run.boxes[0].caption, c.box);
    } else {
      EXPECT_TRUE(run.boxes.empty());
    }
  }
}

// --- IMG -------------------------------------------------------------------------------------

struct ImgCase {
  const char* file;
  std::function<Bytes()> bytes;
  int scan;  // Scan's result, whether it walks the records or reads the trailer
  std::vector<std::string> frames;  // the output frames, and so the library's frames
  // The end of the conversion's last status text (its start names the file when the title does
  // not).
  std::string status;
};

const std::string kUnknownImg = "IMG файл не известного формата";

const std::vector<ImgCase>& ImgCases() {
  static const std::vector<ImgCase> cases = {
      {"zero_records.img", [] { return Bytes{0}; }, -1, {}, kUnknownImg},
      {"record_past_end.img",
       [] {
         Bytes b = {1, 0xF4, 0x01};  // one record of 500 bytes, 10 of them present
         b.insert(b.end(), 10, 0x85);
         return b;
       },
       -1,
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
       0,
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
       0,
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
       0,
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
       0,
       {Fill('7'), Fill('7')},
       std::string(67, 'A') + " ¤2 §1"},
  };
  return cases;
}

// The output frames as the conversion makes them: after each block, the picture once for every
// frame of its hold count. Throws what the reader throws.
std::vector<std::string> ReadImgFrames(TIMGLoader& loader) {
  Bytes frame(static_cast<size_t>(loader.Width) * static_cast<size_t>(loader.Height), 0);
  loader.Output = frame;
  loader.Rewind();
  std::vector<std::string> frames;
  for (int r = 0; r < loader.ImgInfo.RecordCount; ++r) {
    loader.ReadRecord();
    while (loader.RecordPos < loader.RecordLength) {
      loader.DecodeBlock();
      frames.insert(frames.end(), loader.HoldCount, Picture(frame));
    }
  }
  return frames;
}

TEST_F(RegressionCorpus, EveryDamagedImgGivesItsDocumentedResult) {
  for (const ImgCase& c : ImgCases()) {
    SCOPED_TRACE(c.file);
    const std::string path = Copy("img", c.file);
    for (bool walk : {false, true}) {
      TIMGLoader loader(6, 3);
      loader.Open(path);
      ASSERT_EQ(loader.Scan(walk), c.scan) << "walk " << walk;
      if (c.scan == 0) {
        EXPECT_EQ(ReadImgFrames(loader), c.frames) << "walk " << walk;
      }
    }

    ScriptedHost host(path);
    host.settings.SetImgWidth(6);
    host.settings.SetImgHeight(3);
    const Converted run = Convert(path, ConvertImg, host);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.library, c.frames);
    ASSERT_FALSE(host.statuses.empty());
    const std::string& status = host.statuses.back();
    EXPECT_TRUE(status.size() >= c.status.size() &&
                status.compare(status.size() - c.status.size(), c.status.size(), c.status) == 0)
        << status;
  }
}

// --- settings file ---------------------------------------------------------------------------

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

struct IniCase {
  const char* file;
  std::function<std::string()> text;
  std::map<std::string, int32_t> changed;  // the settings that differ from their defaults
  std::optional<size_t> last_dir;          // the length of the folder handed to the window
};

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

// The window's side of a load, noting only the folder it is handed.
class QuietDesktop : public DesktopWindows {
 public:
  WindowPlacement Placement(DesktopWindow) override { return {}; }
  bool HasPlacement(DesktopWindow) override { return true; }
  void SetPlacement(DesktopWindow, const WindowPlacement&) override {}
  std::string LastDir() override { return "/shown"; }
  void SetLastDir(const std::string& folder) override { last_dir = folder; }
  bool PreviewStretch() override { return false; }
  void TogglePreviewStretch() override {}
  int32_t ActivePage() override { return 0; }
  void SettingsRead(int32_t page) override { active_page = page; }

  std::optional<std::string> last_dir;
  int32_t active_page = -1;
};

TEST_F(RegressionCorpus, EveryDamagedSettingsFileGivesItsDocumentedResult) {
  const ConversionSettings defaults;
  for (const IniCase& c : IniCases()) {
    SCOPED_TRACE(c.file);
    const std::string path = Copy("ini", c.file);
    ConversionSettings read;
    const int32_t page = ReadSettings(IniFile::Load(path), read);
    EXPECT_GE(page, 0);
    EXPECT_LE(page, 4);

    ConversionSettings loaded;
    QuietDesktop desktop;
    LoadDesktop(path, desktop, loaded);
    EXPECT_EQ(desktop.active_page, page);
    EXPECT_EQ(desktop.last_dir.has_value(), c.last_dir.has_value());
    if (desktop.last_dir && c.last_dir) {
      EXPECT_EQ(desktop.last_dir->size(), *c.last_dir);
    }
    for (const SettingField& f : SettingFields()) {
      const auto it = c.changed.find(f.name);
      const int32_t expected = it == c.changed.end() ? f.get(defaults) : it->second;
      EXPECT_EQ(f.get(read), expected) << f.name;
      EXPECT_EQ(f.get(loaded), expected) << f.name;
    }
  }
}

// --- every file, the fuzzers' finds among them -----------------------------------------------

// Whatever a corpus file holds, reading and converting it ends, and ends soon.
TEST_F(RegressionCorpus, EveryFileIsReadAndConvertedWithoutFault) {
  size_t files = 0;
  for (const char* kind : {"flic", "img", "ini"}) {
    for (const auto& entry : fs::directory_iterator(kCorpus / kind)) {
      SCOPED_TRACE(entry.path().string());
      ++files;
      const std::string path = Copy(kind, entry.path().filename().string());
      const auto began = std::chrono::steady_clock::now();
      if (std::string(kind) == "flic") {
        std::string error;
        ReadFlic(path, error);
        ScriptedHost host(path);
        Convert(path, ConvertFlic, host);
      } else if (std::string(kind) == "img") {
        for (bool walk : {false, true}) {
          TIMGLoader loader(13, 7);
          loader.Open(path);
          if (loader.Scan(walk) != 0) continue;
          try {
            ReadImgFrames(loader);
          } catch (const ZorvanError&) {
          }
        }
        ScriptedHost host(path);
        Convert(path, ConvertImg, host);
      } else {
        ConversionSettings settings;
        QuietDesktop desktop;
        LoadDesktop(path, desktop, settings);
      }
      EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
      fs::remove(fs::path(path).replace_extension(".KDX"));
    }
  }
  EXPECT_GE(files, FlicCases().size() + ImgCases().size() + IniCases().size());
}

// Writes the corpus files of the tables above (into ZORVAN_CORPUS_DIR when it is set).
TEST(RegressionCorpusFiles, DISABLED_Write) {
  const char* folder = std::getenv("ZORVAN_CORPUS_DIR");
  const fs::path root = folder ? fs::path(folder) : kCorpus;
  auto write = [&](const char* kind, const char* name, const Bytes& bytes) {
    fs::create_directories(root / kind);
    testing::WriteFileBytes((root / kind / name).string(), bytes);
  };
  for (const FlicCase& c : FlicCases()) write("flic", c.file, c.bytes());
  for (const ImgCase& c : ImgCases()) write("img", c.file, c.bytes());
  for (const IniCase& c : IniCases()) {
    const std::string text = c.text();
    write("ini", c.file, Bytes(text.begin(), text.end()));
  }
}

}  // namespace
}  // namespace zorvan
