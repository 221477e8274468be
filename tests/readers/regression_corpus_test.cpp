// The regression corpus: damaged files kept forever under tests/corpus, one for each kind of
// damage a reader has to survive, and every file a fuzzer found to crash. Each is read by its
// reader and converted whole (or, for the settings file, loaded) and must give its documented
// result: a bad frame, a clipped frame, -1, a value left as it was; never a crash, a hang or an
// access outside a buffer (the sanitizer build sees to the last).
//
// The cases live in regression_corpus_cases.cpp; after adding one, write the files again with
// build/tests/zorvan-write-corpus tests/corpus and commit the new file.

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
#include "readers/regression_corpus_cases.h"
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
using corpus::Bytes;
using corpus::Fill;
using corpus::FlicCase;
using corpus::ImgCase;
using corpus::IniCase;
using corpus::kBadFrame;
using corpus::kUnknownImg;
using corpus::Picture;
using testing::ScriptedHost;
using testing::TempDir;

const fs::path kCorpus = fs::path(__FILE__).parent_path().parent_path() / "corpus";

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

// Reads the file as the conversion does: the header, then frames + 1 frames while they come.
// Gives whether the header was read (false with the message when it raised) and the frames read.
std::pair<bool, int> ReadFlic(const std::string& path, std::string& error) {
  TFLCLoader loader;
  int32_t change = 0;
  loader.SetPaletteChange(&change);
  EXPECT_TRUE(loader.Open(path));
  Status<FlicRefusal> header = Status<FlicRefusal>::Error(FlicRefusal::NotFlic);
  try {
    header = loader.ReadHeader();
  } catch (const ZorvanError& e) {
    error = e.what();
    return {false, 0};
  }
  int good = 0;
  if (header.ok() || header.error == FlicRefusal::NotEightBit) {
    try {
      while (good <= loader.State().Header.Frames() && loader.ReadFrame().ok()) ++good;
    } catch (const ZorvanError& e) {
      error = e.what();
    }
  }
  return {true, good};
}

struct Converted {
  std::string error;
  std::vector<ScriptedHost::Box> boxes;
  std::vector<std::string> library;
};

Converted Convert(const std::string& source,
                  ConversionResult (*convert)(ConversionHost&, const ConversionJob&),
                  ScriptedHost& host) {
  Converted out;
  out.error = testing::ConversionError([&] { return convert(host, host.Job()); });
  EXPECT_EQ(host.control.RunningCount, 0);
  out.boxes = host.boxes;
  out.library = LibraryFrames(fs::path(source).replace_extension(".KDX").string());
  return out;
}

TEST_F(RegressionCorpus, EveryDamagedFlicGivesItsDocumentedResult) {
  for (const FlicCase& c : corpus::FlicCases()) {
    SCOPED_TRACE(c.file);
    const std::string path = Copy("flic", c.file);
    std::string read_error;
    const auto [header_read, good] = ReadFlic(path, read_error);
    EXPECT_EQ(header_read, c.header_read);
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

// The output frames as the conversion makes them: after each block, the picture once for every
// frame of its hold count, up to a record the reader cannot read.
std::vector<std::string> ReadImgFrames(TIMGLoader& loader) {
  Bytes frame(static_cast<size_t>(loader.Width) * static_cast<size_t>(loader.Height), 0);
  loader.Output = frame;
  std::vector<std::string> frames;
  if (!loader.Rewind().ok()) return frames;
  for (int r = 0; r < loader.ImgInfo.RecordCount; ++r) {
    if (!loader.ReadRecord().ok()) break;
    while (loader.RecordPos < loader.RecordLength) {
      loader.DecodeBlock();
      frames.insert(frames.end(), loader.HoldCount, Picture(frame));
    }
  }
  return frames;
}

TEST_F(RegressionCorpus, EveryDamagedImgGivesItsDocumentedResult) {
  for (const ImgCase& c : corpus::ImgCases()) {
    SCOPED_TRACE(c.file);
    const std::string path = Copy("img", c.file);
    for (bool walk : {false, true}) {
      TIMGLoader loader(6, 3);
      loader.Open(path);
      ASSERT_EQ(loader.Scan(walk).ok(), c.scans) << "walk " << walk;
      if (c.scans) {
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
  for (const IniCase& c : corpus::IniCases()) {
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
          if (!loader.Scan(walk).ok()) continue;
          ReadImgFrames(loader);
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
  EXPECT_GE(files,
            corpus::FlicCases().size() + corpus::ImgCases().size() + corpus::IniCases().size());
}

}  // namespace
}  // namespace zorvan
