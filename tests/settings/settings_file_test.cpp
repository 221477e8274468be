/*
 * Checks how settings and window places travel through the INI file: the tests save with
 * SaveDesktop, compare the text on disk, load it back and compare the result. FakeDesktop stands
 * in for the real windows; its fields supply what is saved and receive what is loaded, and its log
 * shows which restores ran and in what order. The fixture gives each test a temporary folder, so
 * successive saves within one test build on the same file while tests do not see each other's.
 * Smaller tests feed text straight to the reading functions to pin ranges, fallbacks and the
 * choice of the file's place.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/zorvan_error.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

// Binary mode keeps line endings as they lie on disk, so the comparisons see the exact bytes. A
// file that cannot be opened gives an empty string, not an error.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary: it is flushed and closed at the end of the statement, so a load on
// the next line sees the whole text.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The windows as plain records; every restore is logged.
struct FakeDesktop : DesktopWindows {
  // The numbers are left, top, width and height, then the same four for the maximized window.
  // Several tests compare against these starting values, so changing them changes the expected
  // texts below.
  WindowPlacement form{true, kWindowNormal, 100, 80, 629, 400, -4, -4, 629, 400};
  WindowPlacement dialog{false, kWindowNormal, 10, 10, 418, 357, -4, -4, 418, 357};
  std::string folder = "/home/user/anim";
  bool stretch = false;
  int32_t page = 2;
  // Restores in call order. Only the setters and the toggle add to it; the queries leave no trace.
  std::vector<std::string> log;

  // The library viewer has a place only once it was shown (or given one).
  std::optional<WindowPlacement> viewer;

  // Gives a place that can be written. Asking for the viewer's creates an empty one when there is
  // none, after which HasPlacement answers true, so code that only reads must not come through
  // here for the viewer.
  WindowPlacement& Of(DesktopWindow w) {
    if (w == DesktopWindow::LibraryViewer) return viewer ? *viewer : viewer.emplace();
    return w == DesktopWindow::ImageForm ? form : dialog;
  }
  WindowPlacement Placement(DesktopWindow w) override {
    // The viewer is read without Of: otherwise a mere query would give it a place, and a later
    // save could write a section for a window never shown.
    return w == DesktopWindow::LibraryViewer ? viewer.value_or(WindowPlacement{}) : Of(w);
  }
  bool HasPlacement(DesktopWindow w) override {
    return w != DesktopWindow::LibraryViewer || viewer.has_value();
  }
  void SetPlacement(DesktopWindow w, const WindowPlacement& p) override {
    log.push_back(std::string("place ") + SectionOf(w));
    Of(w) = p;
  }
  std::string LastDir() override { return folder; }
  void SetLastDir(const std::string& f) override {
    log.push_back("folder " + f);
    folder = f;
  }
  bool PreviewStretch() override { return stretch; }
  // The interface can only flip the setting, so a load has to compare the stored value with
  // PreviewStretch first. An extra call would show as a second "stretch" in the log and leave the
  // wrong state.
  void TogglePreviewStretch() override {
    log.push_back("stretch");
    stretch = !stretch;
  }
  int32_t ActivePage() override { return page; }
  void SettingsRead(int32_t active_page) override {
    log.push_back("settings");
    page = active_page;
  }
};

// Every stored field away from its default.
ConversionSettings Changed() {
  ConversionSettings s;
  s.SetFrameSizeMode(3);
  s.SetCustomWidth(40);
  s.SetCustomHeight(24);
  s.SetStartX(7);
  s.SetStartY(4);
  s.SetWriteFrames(false);
  s.SetDuplicateFrames(true);
  s.SetImgWidth(320);
  s.SetImgHeight(200);
  s.SetScanImgAlways(true);
  s.SetAcceptUnfinished(true);
  s.SetOffsetRed(-30);
  s.SetOffsetGreen(0);
  s.SetOffsetBlue(255);
  s.SetUseColourOffsets(false);
  s.SetPreviewInWindow(false);
  s.SetShowFrameBox(true);
  s.SetStayOnTop(true);
  s.SetDither(true);
  s.SetDitherStrength(35);
  return s;
}

// The stored fields as numbers in the order of SettingFields, so that two settings objects compare
// in one step. The first is FrameSizeMode, which a test below replaces by its index.
std::vector<int32_t> Values(const ConversionSettings& s) {
  std::vector<int32_t> v;
  for (const SettingField& f : SettingFields()) v.push_back(f.get(s));
  return v;
}

// What a normal window's record holds.
std::vector<int32_t> NormalPlace(const WindowPlacement& p) {
  return {p.visible, p.state, p.left, p.top, p.width, p.height};
}

class SettingsFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir.file("zorvan.INI"); }
  testing::TempDir dir;
};

// The whole text is compared, so a new key, a changed default or a moved section fails here. The
// viewer has no place in a fresh FakeDesktop and so no section.
TEST_F(SettingsFileTest, WritesEveryKeyInItsOrder) {
  FakeDesktop desktop;
  ASSERT_TRUE(SaveDesktop(Path(), desktop, ConversionSettings()).ok());
  EXPECT_EQ(ReadText(Path()),
            "[ImageForm]\nCreate=1\nVisible=1\nState=0\nLeft=100\nTop=80\nWidth=629\nHeight=400\n"
            "LastDir=/home/user/anim\n"
            "\n"
            "[MultPageDlg]\nCreate=1\nVisible=0\nState=0\nLeft=10\nTop=10\nWidth=418\nHeight=357\n"
            "ActivePage=2\nStayOnTop=0\n"
            "\n"
            "[Common]\nPreviewStretch=0\nPreview=1\nAsPlayed=0\nShowSelected=0\n"
            "MaxPictureMegabytes=512\n"
            "\n"
            "[KDX]\nFrameKDX=2\nLeft=1\nTop=1\nWidth=64\nHeight=40\nWrite=1\nWriteAll=0\n"
            "\n"
            "[IMG]\nWidth=64\nHeight=40\nScanIMG=0\n"
            "\n"
            "[FLC]\nAcceptUnfinished=0\n"
            "\n"
            "[Colors]\nIr=1\nIg=1\nIb=1\nUseI=1\nDither=0\nDitherStrength=100\n"
            "TransparentColour=0\nAlphaThreshold=128\n"
            "\n"
            "[Sheet]\nCellWidth=0\nCellHeight=0\nFrames=0\nMargin=0\nSpacing=0\n"
            "\n"
            "[Aseprite]\nSplitTags=0\n");
}

TEST_F(SettingsFileTest, SaveAndLoadGiveBackEverythingAndChangeNothing) {
  FakeDesktop saved;
  // Each value differs from what a fresh FakeDesktop holds, so a record the load skipped would
  // show as a mismatch.
  saved.form = {true, kWindowNormal, 33, 44, 640, 480, -4, -4, 640, 480};
  saved.dialog = {true, kWindowNormal, 500, 60, 450, 380, -4, -4, 450, 380};
  saved.folder = "/srv/Мультфильмы";
  saved.stretch = true;
  saved.page = 3;
  ASSERT_TRUE(SaveDesktop(Path(), saved, Changed()).ok());
  const std::string text = ReadText(Path());

  FakeDesktop loaded;
  ConversionSettings settings;
  LoadDesktop(Path(), loaded, settings);
  EXPECT_EQ(Values(settings), Values(Changed()));
  EXPECT_EQ(NormalPlace(loaded.form), NormalPlace(saved.form));
  EXPECT_EQ(NormalPlace(loaded.dialog), NormalPlace(saved.dialog));
  EXPECT_EQ(loaded.folder, saved.folder);
  EXPECT_TRUE(loaded.stretch);
  EXPECT_EQ(loaded.page, 3);
  // The dialog's record first, then the main window's; the settings last of all.
  EXPECT_EQ(loaded.log,
            (std::vector<std::string>{"place MultPageDlg", "place ImageForm",
                                      "folder /srv/Мультфильмы", "stretch", "settings"}));

  // This save goes over the existing file with the loaded values. Equal text shows that nothing
  // drifts over a round trip and that no key is written twice.
  ASSERT_TRUE(SaveDesktop(Path(), loaded, settings).ok());
  EXPECT_EQ(ReadText(Path()), text);
  // A load that finds everything as it is changes nothing.
  loaded.log.clear();
  // Folder and stretch now match the file and are left alone, while the two places are set again
  // without comparing and the settings are still announced.
  LoadDesktop(Path(), loaded, settings);
  EXPECT_EQ(loaded.log,
            (std::vector<std::string>{"place MultPageDlg", "place ImageForm", "settings"}));
}

TEST_F(SettingsFileTest, TheLibraryViewersPlaceIsKeptOnceItHasOne) {
  FakeDesktop never_shown;
  ASSERT_TRUE(SaveDesktop(Path(), never_shown, ConversionSettings()).ok());
  EXPECT_EQ(ReadText(Path()).find("[LibraryViewer]"), std::string::npos);

  FakeDesktop shown;
  shown.viewer = WindowPlacement{true, kWindowNormal, 300, 200, 760, 520, -4, -4, 760, 520};
  ASSERT_TRUE(SaveDesktop(Path(), shown, ConversionSettings()).ok());
  FakeDesktop loaded;
  ConversionSettings settings;
  LoadDesktop(Path(), loaded, settings);
  ASSERT_TRUE(loaded.viewer.has_value());
  EXPECT_EQ(NormalPlace(*loaded.viewer), NormalPlace(*shown.viewer));
  // The viewer comes second, after the dialog and before the main window, which is restored last
  // of the three.
  EXPECT_EQ(loaded.log[1], "place LibraryViewer");

  // A run that never shows the viewer keeps the place an earlier run left.
  const std::string text = ReadText(Path());
  // The save merges into the file already there: with no place to write for the viewer, it leaves
  // the old section's lines as they are.
  ASSERT_TRUE(SaveDesktop(Path(), never_shown, ConversionSettings()).ok());
  EXPECT_NE(ReadText(Path()).find("[LibraryViewer]\nCreate=1\nVisible=1\nState=0\nLeft=300"),
            std::string::npos);
}

TEST_F(SettingsFileTest, WithoutTheMainWindowsCreateNoPlaceIsRestored) {
  // The dialog's section has Create=1 and a Left that differs from the window's, yet it must stay
  // put too: the main window's Create decides for both. Folder, stretch and conversion settings do
  // not depend on it.
  WriteText(Path(),
            "[ImageForm]\nVisible=1\nLeft=5\nLastDir=/tmp/elsewhere\n"
            "[MultPageDlg]\nCreate=1\nVisible=1\nLeft=5\n"
            "[Common]\nPreviewStretch=1\n[KDX]\nFrameKDX=0\n");
  FakeDesktop desktop;
  const FakeDesktop before;
  ConversionSettings settings;
  LoadDesktop(Path(), desktop, settings);
  EXPECT_EQ(desktop.form, before.form);
  EXPECT_EQ(desktop.dialog, before.dialog);
  EXPECT_EQ(desktop.log,
            (std::vector<std::string>{"folder /tmp/elsewhere", "stretch", "settings"}));
  EXPECT_EQ(settings.FrameSizeMode(), 0);
}

TEST_F(SettingsFileTest, ValuesAreHeldInRangeAndUnreadableOnesLeaveTheField) {
  const struct {
    const char* line;  // in section [KDX] or [Colors]
    // The field's name in SettingFields, which is not the key's: FrameKDX is stored in
    // FrameSizeMode, Ir in OffsetRed.
    const char* field;
    int32_t value;
  } cases[] = {
      {"[KDX]\nFrameKDX=7", "FrameSizeMode", 3},
      {"[KDX]\nFrameKDX=-4", "FrameSizeMode", -1},
      {"[KDX]\nFrameKDX=x", "FrameSizeMode", 2},
      {"[KDX]\nWidth=0", "CustomWidth", 1},
      {"[KDX]\nHeight=70000", "CustomHeight", 65535},
      {"[KDX]\nLeft=-5", "StartX", 1},
      {"[KDX]\nTop=$7FFFFFFF", "StartY", 2147483647},
      {"[KDX]\nWrite=2", "WriteFrames", 1},
      {"[KDX]\nWrite=0", "WriteFrames", 0},
      {"[KDX]\nWrite=yes", "WriteFrames", 1},
      {"[KDX]\nWriteAll=-1", "DuplicateFrames", 1},
      {"[IMG]\nWidth=0", "ImgWidth", 1},
      {"[Colors]\nIr=300", "OffsetRed", 255},
      {"[Colors]\nIr=abc", "OffsetRed", 1},
      {"[Colors]\nIr=0x10", "OffsetRed", 16},
      {"[Colors]\nIg=-300", "OffsetGreen", -255},
      {"[Colors]\nIb=", "OffsetBlue", 1},
      {"[MultPageDlg]\nStayOnTop=1", "StayOnTop", 1},
      {"[FLC]\nAcceptUnfinished=1", "AcceptUnfinished", 1},
      {"[Colors]\nDither=1", "Dither", 1},
      {"[Colors]\nDitherStrength=0", "DitherStrength", 1},
      {"[Colors]\nDitherStrength=250", "DitherStrength", 100},
      {"[Colors]\nDitherStrength=40", "DitherStrength", 40},
  };
  for (const auto& c : cases) {
    // New settings for each case, so an unreadable value shows the default. FrameKDX=7 is cut to 3
    // and -4 raised to -1, but "x" leaves 2; Write=2 counts as true and reads as 1, while "yes" is
    // no number and leaves the default 1.
    ConversionSettings settings;
    ReadSettings(IniFile(c.line), settings);
    // The pointer is used unchecked, so a misspelt field name in the table would crash the test
    // instead of failing it.
    EXPECT_EQ(FindSettingField(c.field)->get(settings), c.value) << c.line;
  }
  // No size chosen: 128 wide, the source's height.
  ConversionSettings settings;
  // -4 is held at -1, the mode in which neither the custom size nor the IMG size is used; the
  // height of 0 stands for the source's own.
  ReadSettings(IniFile("[KDX]\nFrameKDX=-4"), settings);
  EXPECT_EQ(settings.KdxFrameWidth(), 128);
  EXPECT_EQ(settings.KdxFrameHeight(), 0);
  // A missing key leaves the value in use, not the default.
  ConversionSettings in_use = Changed();
  ReadSettings(IniFile("[KDX]\nFrameKDX=1"), in_use);
  std::vector<int32_t> expected = Values(Changed());
  // Index 0 is FrameSizeMode, changed from 3 to 1 by the one key given. The other fields must keep
  // the values from Changed.
  expected[0] = 1;
  EXPECT_EQ(Values(in_use), expected);
  // StayOnTop 0 makes a dialog on top an ordinary one again.
  ReadSettings(IniFile("[MultPageDlg]\nStayOnTop=0"), in_use);
  EXPECT_FALSE(in_use.StayOnTop());
}

TEST_F(SettingsFileTest, ActivePageIsHeldAmongTheTabs) {
  ConversionSettings settings;
  // The page is returned, not stored in the settings. Tabs run from 0 to 4: no key gives 0, 9 is
  // held at 4 and -1 at 0.
  EXPECT_EQ(ReadSettings(IniFile(""), settings), 0);
  EXPECT_EQ(ReadSettings(IniFile("[MultPageDlg]\nActivePage=4"), settings), 4);
  EXPECT_EQ(ReadSettings(IniFile("[MultPageDlg]\nActivePage=9"), settings), 4);
  EXPECT_EQ(ReadSettings(IniFile("[MultPageDlg]\nActivePage=-1"), settings), 0);
}

TEST_F(SettingsFileTest, BmpOutputIsNotStored) {
  ConversionSettings settings;
  settings.SetSaveBmp(true);
  settings.SetBmpPeriod(5);
  FakeDesktop desktop;
  ASSERT_TRUE(SaveDesktop(Path(), desktop, settings).ok());
  EXPECT_EQ(ReadText(Path()).find("Bmp"), std::string::npos);
  // A second object stands for the next run: loading into the first would prove nothing, since a
  // missing key leaves the value in use.
  ConversionSettings restarted;
  LoadDesktop(Path(), desktop, restarted);
  EXPECT_FALSE(restarted.SaveBmp());
  EXPECT_EQ(restarted.BmpPeriod(), 1);
}

// The output folder is kept once the user picked one (the file of one who never did has no key for
// it), and emptied again when the user clears it.
TEST_F(SettingsFileTest, TheOutputFolderIsKeptOncePicked) {
  FakeDesktop desktop;
  ConversionSettings settings;
  settings.SetOutputFolder("/srv/Библиотеки");
  ASSERT_TRUE(SaveDesktop(Path(), desktop, settings).ok());
  EXPECT_NE(ReadText(Path()).find(
                "ShowSelected=0\nMaxPictureMegabytes=512\nOutputFolder=/srv/Библиотеки\n"),
            std::string::npos)
      << ReadText(Path());
  ConversionSettings restarted;
  LoadDesktop(Path(), desktop, restarted);
  EXPECT_EQ(restarted.OutputFolder(), "/srv/Библиотеки");
  restarted.SetOutputFolder("");
  ASSERT_TRUE(SaveDesktop(Path(), desktop, restarted).ok());
  // The object loaded into still holds the folder picked at the start, so the check passes only if
  // the load replaces it. A save that dropped the key, or a load that skipped it, would leave the
  // old folder.
  LoadDesktop(Path(), desktop, settings);
  EXPECT_EQ(settings.OutputFolder(), "");
}

// The language is written once chosen, read back, and anything but auto, ru and en reads as auto.
TEST_F(SettingsFileTest, TheLanguageChoiceIsKeptOnceMade) {
  IniFile ini;
  // With no key in the file, Auto writes nothing. Further down, the same call must write "auto",
  // because the key exists by then and would otherwise go on saying "en".
  WriteLanguageChoice(ini, LanguageChoice::Auto);
  EXPECT_FALSE(ini.Value("Common", "Language"));
  EXPECT_EQ(ReadLanguageChoice(ini), LanguageChoice::Auto);
  WriteLanguageChoice(ini, LanguageChoice::English);
  EXPECT_EQ(ini.Value("Common", "Language"), "en");
  EXPECT_EQ(ReadLanguageChoice(ini), LanguageChoice::English);
  WriteLanguageChoice(ini, LanguageChoice::Auto);
  EXPECT_EQ(ini.Value("Common", "Language"), "auto");
  for (const char* text : {"ru", "RU"}) {
    ini.WriteString("Common", "Language", text);
    EXPECT_EQ(ReadLanguageChoice(ini), LanguageChoice::Russian);
  }
  ini.WriteString("Common", "Language", "klingon");
  EXPECT_EQ(ReadLanguageChoice(ini), LanguageChoice::Auto);
}

TEST_F(SettingsFileTest, MaximizedPlacesSurviveANormalSave) {
  FakeDesktop desktop;
  // Both rectangles are given: the normal one to return to, 418 by 357, and the maximized one,
  // 1280 by 1000. State 2 in the file is kWindowMaximized.
  desktop.dialog = {true, kWindowMaximized, 20, 30, 418, 357, -8, -8, 1280, 1000};
  ASSERT_TRUE(SaveDesktop(Path(), desktop, ConversionSettings()).ok());
  const std::string text = ReadText(Path());
  EXPECT_NE(text.find("State=2\nLeft=20\nTop=30\nWidth=418\nHeight=357\n"
                      "MaxLeft=-8\nMaxTop=-8\nMaxWidth=1280\nMaxHeight=1000\n"),
            std::string::npos)
      << text;

  // Un-maximized and saved again: the maximized keys are not written, and the old ones stay.
  desktop.dialog = {true, kWindowNormal, 25, 35, 420, 360, -4, -4, 420, 360};
  ASSERT_TRUE(SaveDesktop(Path(), desktop, ConversionSettings()).ok());
  EXPECT_NE(ReadText(Path()).find("State=0\nLeft=25\nTop=35\nWidth=420\nHeight=360\n"
                                  "MaxLeft=-8\nMaxTop=-8\nMaxWidth=1280\nMaxHeight=1000\n"),
            std::string::npos);

  // They come back as the maximized position; the record says normal.
  FakeDesktop loaded;
  ConversionSettings settings;
  LoadDesktop(Path(), loaded, settings);
  EXPECT_EQ(loaded.dialog,
            (WindowPlacement{true, kWindowNormal, 25, 35, 420, 360, -8, -8, 1280, 1000}));

  // A minimized window writes its maximized position but no maximized size.
  desktop.form = {false, kWindowMinimized, 1, 2, 3, 4, 5, 6, 7, 8};
  // An empty IniFile written directly, since a save over the file above would mix in older keys.
  // The 7 and 8 of the maximized size must not appear in the text.
  IniFile ini;
  WritePlacement(ini, DesktopWindow::ImageForm, desktop.form);
  EXPECT_EQ(ini.Text(),
            "[ImageForm]\nCreate=1\nVisible=0\nState=1\nLeft=1\nTop=2\nWidth=3\nHeight=4\n"
            "MaxLeft=5\nMaxTop=6\n");
}

TEST_F(SettingsFileTest, AMaximizedWindowComesBackMaximizedOverItsNormalRectangle) {
  WriteText(Path(),
            "[ImageForm]\nCreate=1\nVisible=1\nState=2\nLeft=50\nTop=60\nWidth=700\n"
            "Height=500\nMaxWidth=1920\nMaxHeight=1050\n"
            "[MultPageDlg]\nCreate=0\nVisible=1\nState=9\n");
  FakeDesktop desktop;
  ConversionSettings settings;
  LoadDesktop(Path(), desktop, settings);
  // Missing keys stand for the window's present values, MaxLeft/MaxTop for the sizing frame.
  EXPECT_EQ(desktop.form,
            (WindowPlacement{true, kWindowMaximized, 50, 60, 700, 500, -4, -4, 1920, 1050}));
  // The dialog's own Create reads false: its record is not restored.
  EXPECT_EQ(desktop.dialog, FakeDesktop().dialog);

  // A State outside 0-2 reads as normal; Visible defaults to false.
  const auto odd = ReadPlacement(IniFile("[MultPageDlg]\nCreate=1\nState=9"),
                                 DesktopWindow::MultPageDlg, desktop.dialog);
  // The record is optional: Create=1 gives one, while a false Create, as in the load above,
  // restores none. This assertion has to stop the test before the pointer-like access below.
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->state, kWindowNormal);
  EXPECT_FALSE(odd->visible);
}

TEST_F(SettingsFileTest, AFailedSaveNamesTheFileAndAMissingFileChangesNothing) {
  // A plain file where the path needs a folder makes the save fail whatever the user's rights,
  // even for root.
  testing::WriteFileBytes(dir.file("plain"), {'x'});
  const std::string bad = dir.file("plain") + "/zorvan.INI";
  FakeDesktop desktop;
  const Status<> saved = SaveDesktop(bad, desktop, ConversionSettings());
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error, "Unable to write to " + bad);

  ConversionSettings settings = Changed();
  // A missing file loads as an empty one, so no key is found and no window is touched;
  // SettingsRead is still called, once.
  LoadDesktop(dir.file("missing.INI"), desktop, settings);
  EXPECT_EQ(Values(settings), Values(Changed()));
  EXPECT_EQ(desktop.log, std::vector<std::string>{"settings"});
}

TEST_F(SettingsFileTest, TheFileLiesBesideTheProgramOrInTheUsersConfiguration) {
  const std::filesystem::path program = dir.path() / "bin" / "zorvan";
  // The folder has to exist before the first query, or the path would fall back to the
  // configuration folder. The program's extension is replaced, so zorvan and zorvan.exe share
  // zorvan.INI.
  std::filesystem::create_directories(program.parent_path());
  EXPECT_EQ(SettingsFilePath(program), dir.path() / "bin" / "zorvan.INI");
  EXPECT_EQ(SettingsFilePath(dir.path() / "bin" / "zorvan.exe"), dir.path() / "bin" / "zorvan.INI");

  // A folder that cannot take the file sends it to the configuration folder.
  const std::filesystem::path absent = dir.path() / "absent" / "zorvan";
  const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
  // Copied because the pointer from getenv may become invalid once setenv changes the variable.
  // Until it is restored below, only EXPECT checks are used: an ASSERT would return early and
  // leave the changed value to later tests in this process.
  const std::string saved_xdg = old_xdg ? old_xdg : "";
  setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
  EXPECT_EQ(SettingsFilePath(absent), dir.path() / "config" / "zorvan" / "zorvan.INI");
  // An installed program keeps its settings in the configuration folder even when its own folder
  // can be written (as root it can).
  for (const char* installed : {"/usr/bin/zorvan", "/usr/local/bin/zorvan", "/bin/zorvan",
                                "/opt/zorvan/bin/zorvan", "/usr/bin/../bin/zorvan"})
    EXPECT_EQ(SettingsFilePath(installed), dir.path() / "config" / "zorvan" / "zorvan.INI")
        << installed;
  // A relative XDG_CONFIG_HOME is ignored, which leaves .config under HOME; without HOME there is
  // nothing to compare with, so the check is skipped.
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  const char* home = std::getenv("HOME");
  if (home) {
    EXPECT_EQ(SettingsFilePath(absent),
              std::filesystem::path(home) / ".config" / "zorvan" / "zorvan.INI");
  }
  if (old_xdg) {
    setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }

  // A save there creates the folder.
  FakeDesktop desktop;
  // The same path as the first fallback gave. It is spelt out here because the environment has
  // been restored and a new query would lead to the user's own folder.
  const std::filesystem::path fresh = dir.path() / "config" / "zorvan" / "zorvan.INI";
  ASSERT_TRUE(SaveDesktop(fresh, desktop, ConversionSettings()).ok());
  EXPECT_TRUE(std::filesystem::exists(fresh));
}

}  // namespace
}  // namespace zorvan
