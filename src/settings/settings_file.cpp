/*
 * Moves the desktop state and the conversion settings between live objects and an INI file. A save
 * loads the existing file, replaces the keys it has values for and writes the text back, so other
 * lines survive. One table drives the conversion settings in both directions, and on a load each
 * field's present value is its fallback. Which file to use is worked out separately, from the
 * executable's location and the environment.
 */
#include "settings/settings_file.h"

#include <cstdlib>
#include <system_error>

#if __has_include(<unistd.h>)
#include <unistd.h>
#endif

namespace zorvan {

namespace {

// Each stored setting: its section, its key and the field that it carries, in the order a save
// writes them. The dialog's tab, which is no conversion setting, has no field.
struct StoredKey {
  const char* section;
  const char* key;
  const char* field;
};

// Each non-null field name must be one that FindSettingField knows, because the loops that save
// and load dereference its result untested. A key is only unique within its section: Width is
// CustomWidth under KDX but ImgWidth under IMG.
constexpr StoredKey kStoredKeys[] = {
    {"KDX", "FrameKDX", "FrameSizeMode"},
    {"KDX", "Left", "StartX"},
    {"KDX", "Top", "StartY"},
    {"KDX", "Width", "CustomWidth"},
    {"KDX", "Height", "CustomHeight"},
    {"KDX", "Write", "WriteFrames"},
    {"KDX", "WriteAll", "DuplicateFrames"},
    {"IMG", "Width", "ImgWidth"},
    {"IMG", "Height", "ImgHeight"},
    {"IMG", "ScanIMG", "ScanImgAlways"},
    {"FLC", "AcceptUnfinished", "AcceptUnfinished"},
    {"Colors", "Ir", "OffsetRed"},
    {"Colors", "Ig", "OffsetGreen"},
    {"Colors", "Ib", "OffsetBlue"},
    {"Colors", "UseI", "UseColourOffsets"},
    {"Colors", "Dither", "Dither"},
    {"Colors", "DitherStrength", "DitherStrength"},
    {"Colors", "TransparentColour", "TransparentColour"},
    {"Colors", "AlphaThreshold", "AlphaThreshold"},
    {"Common", "Preview", "PreviewInWindow"},
    {"Common", "AsPlayed", "ReadAsPlayed"},
    {"Common", "ShowSelected", "ShowFrameBox"},
    {"Common", "MaxPictureMegabytes", "MaxPictureMegabytes"},
    {"Sheet", "CellWidth", "SheetCellWidth"},
    {"Sheet", "CellHeight", "SheetCellHeight"},
    {"Sheet", "Frames", "SheetFrames"},
    {"Sheet", "Margin", "SheetMargin"},
    {"Sheet", "Spacing", "SheetSpacing"},
    {"Aseprite", "SplitTags", "SplitTags"},
    {"MultPageDlg", "ActivePage", nullptr},
    {"MultPageDlg", "StayOnTop", "StayOnTop"},
};

constexpr char kImageForm[] = "ImageForm";
// In the order their records are written.
constexpr DesktopWindow kDesktopWindows[] = {DesktopWindow::ImageForm, DesktopWindow::MultPageDlg,
                                             DesktopWindow::LibraryViewer};
constexpr char kCommon[] = "Common";
constexpr char kOutputFolder[] = "OutputFolder";
constexpr char kLanguage[] = "Language";

// An existing file is tested itself; for an absent one its folder decides, since the file would be
// created there. Without unistd.h the answer is true, which leaves only the system-folder test to
// divert the path.
bool Writable(const std::filesystem::path& file) {
#if __has_include(<unistd.h>)
  // With an error_code a failed lookup does not throw; it counts as an absent file and the folder
  // is tested.
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) return access(file.c_str(), W_OK) == 0;
  // A bare file name has no parent path, so the current folder stands in for it.
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  return access(folder.c_str(), W_OK) == 0;
#else
  (void)file;
  return true;
#endif
}

// Installed programs live here; even where such a folder can be written (a root session), a
// settings file in it would be a stray file that no package owns.
bool InSystemFolder(const std::filesystem::path& executable) {
  // Normalising is purely textual and follows no links: /home/../usr/bin/x becomes /usr/bin/x and
  // is caught. The slash that ends each prefix keeps /optional/x from matching /opt/.
  const std::string path = executable.lexically_normal().string();
  for (const char* prefix : {"/usr/", "/bin/", "/sbin/", "/opt/"})
    if (path.rfind(prefix, 0) == 0) return true;
  return false;
}

// An empty result tells SettingsFilePath that neither variable gave a folder. A variable set to an
// empty string counts as unset.
std::filesystem::path ConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // The XDG base-directory rules ignore a relative path here.
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) return xdg;
  const char* home = std::getenv("HOME");
  if (home && *home) return std::filesystem::path(home) / ".config";
  return {};
}

}  // namespace

// LibraryViewer leaves the switch by break so that every path returns a name. The names are string
// literals, so callers need not copy or free them.
const char* SectionOf(DesktopWindow window) {
  switch (window) {
    case DesktopWindow::ImageForm:
      return kImageForm;
    case DesktopWindow::MultPageDlg:
      return "MultPageDlg";
    case DesktopWindow::LibraryViewer:
      break;
  }
  return "LibraryViewer";
}

void WritePlacement(IniFile& ini, DesktopWindow window, const WindowPlacement& p) {
  const char* section = SectionOf(window);
  // Create marks the record as present; without it ReadPlacement ignores the remaining keys.
  ini.WriteBool(section, "Create", true);
  ini.WriteBool(section, "Visible", p.visible);
  ini.WriteInteger(section, "State", p.state);
  ini.WriteInteger(section, "Left", p.left);
  ini.WriteInteger(section, "Top", p.top);
  ini.WriteInteger(section, "Width", p.width);
  ini.WriteInteger(section, "Height", p.height);
  // A normal window stops here with 7 keys, a minimized one adds MaxLeft and MaxTop for 9, and a
  // maximized one adds its size for 11.
  if (p.state == kWindowNormal) return;
  ini.WriteInteger(section, "MaxLeft", p.max_left);
  ini.WriteInteger(section, "MaxTop", p.max_top);
  if (p.state != kWindowMaximized) return;
  ini.WriteInteger(section, "MaxWidth", p.max_width);
  ini.WriteInteger(section, "MaxHeight", p.max_height);
}

std::optional<WindowPlacement> ReadPlacement(const IniFile& ini, DesktopWindow window,
                                             const WindowPlacement& current) {
  const char* section = SectionOf(window);
  if (!ini.ReadBool(section, "Create", false)) return std::nullopt;
  WindowPlacement p;
  // Visible and State do not fall back on current: without their keys the window reads as hidden
  // and normal.
  p.visible = ini.ReadBool(section, "Visible", false);
  p.state = ini.ReadInteger(section, "State", kWindowNormal);
  if (p.state != kWindowMinimized && p.state != kWindowMaximized) p.state = kWindowNormal;
  p.left = ini.ReadInteger(section, "Left", current.left);
  p.top = ini.ReadInteger(section, "Top", current.top);
  p.width = ini.ReadInteger(section, "Width", current.width);
  p.height = ini.ReadInteger(section, "Height", current.height);
  // The maximized values are read whatever the state is, so those left by an earlier maximized
  // save come back for a normal window too.
  p.max_left = ini.ReadInteger(section, "MaxLeft", current.max_left);
  p.max_top = ini.ReadInteger(section, "MaxTop", current.max_top);
  p.max_width = ini.ReadInteger(section, "MaxWidth", current.max_width);
  p.max_height = ini.ReadInteger(section, "MaxHeight", current.max_height);
  return p;
}

// An empty output folder is still written when the key already exists; otherwise a folder the user
// has cleared would return at the next load.
void WriteSettings(IniFile& ini, const ConversionSettings& settings, int32_t active_page) {
  for (const StoredKey& k : kStoredKeys) {
    if (!k.field) {
      ini.WriteInteger(k.section, k.key, active_page);
      continue;
    }
    const SettingField& f = *FindSettingField(k.field);
    if (f.is_bool) {
      ini.WriteBool(k.section, k.key, f.get(settings) != 0);
    } else {
      ini.WriteInteger(k.section, k.key, f.get(settings));
    }
  }
  // Written once the user has picked a folder, so the file of one who never did stays as it was.
  if (!settings.OutputFolder().empty() || ini.Value(kCommon, kOutputFolder))
    ini.WriteString(kCommon, kOutputFolder, settings.OutputFolder());
}

int32_t ReadSettings(const IniFile& ini, ConversionSettings& settings) {
  // A missing key hands back the present folder, while a key with an empty value passes an empty
  // string.
  settings.SetOutputFolder(ini.ReadString(kCommon, kOutputFolder, settings.OutputFolder()));
  int32_t active_page = 0;
  for (const StoredKey& k : kStoredKeys) {
    if (!k.field) {
      // A missing or unreadable tab number gives 0 rather than the dialog's present tab.
      active_page = ConversionSettings::Clamp(ini.ReadInteger(k.section, k.key, 0), 0, 4);
      continue;
    }
    // The field's setter holds the value within its range.
    const SettingField& f = *FindSettingField(k.field);
    const int32_t current = f.get(settings);
    // Any non-zero integer counts as true, so UseI=5 sets the field to 1. Text that is no integer,
    // such as UseI=yes, leaves the present value.
    f.set(settings, f.is_bool ? ini.ReadBool(k.section, k.key, current != 0)
                              : ini.ReadInteger(k.section, k.key, current));
  }
  return active_page;
}

LanguageChoice ReadLanguageChoice(const IniFile& ini) {
  return ParseLanguageChoice(ini.ReadString(kCommon, kLanguage, "auto"))
      .value_or(LanguageChoice::Auto);
}

// Auto is written over an existing key, since going back from ru to auto would otherwise leave ru
// in the file.
void WriteLanguageChoice(IniFile& ini, LanguageChoice choice) {
  if (choice != LanguageChoice::Auto || ini.Value(kCommon, kLanguage))
    ini.WriteString(kCommon, kLanguage, LanguageChoiceName(choice));
}

Status<> SaveDesktop(const std::filesystem::path& file, DesktopWindows& desktop,
                     const ConversionSettings& settings) {
  // Starting from the stored text preserves, among other lines, the record of a window that has no
  // placement to save.
  IniFile ini = IniFile::Load(file);
  for (DesktopWindow w : kDesktopWindows) {
    if (desktop.HasPlacement(w)) WritePlacement(ini, w, desktop.Placement(w));
  }
  ini.WriteString(kImageForm, "LastDir", desktop.LastDir());
  ini.WriteBool(kCommon, "PreviewStretch", desktop.PreviewStretch());
  desktop.WriteExtras(ini);
  WriteSettings(ini, settings, desktop.ActivePage());
  // The file may be the first one in the user's configuration folder.
  std::error_code ignored;
  // A failure here needs no report of its own: if the folder is still absent, the save below fails
  // and names the file.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
  return ini.Save(file);
}

void LoadDesktop(const std::filesystem::path& file, DesktopWindows& desktop,
                 ConversionSettings& settings) {
  const IniFile ini = IniFile::Load(file);
  // The main window's record opens the gate for every window; the others' own records do not.
  if (ini.ReadBool(kImageForm, "Create", false)) {
    for (DesktopWindow w :
         {DesktopWindow::MultPageDlg, DesktopWindow::LibraryViewer, DesktopWindow::ImageForm}) {
      // Each window's present place is asked for just before its record is read, so the fallbacks
      // reflect the windows already restored.
      if (auto p = ReadPlacement(ini, w, desktop.Placement(w))) desktop.SetPlacement(w, *p);
    }
  }
  const std::string shown = desktop.LastDir();
  const std::string last_dir = ini.ReadString(kImageForm, "LastDir", shown);
  // Called only on a difference, so a missing key or an unchanged folder does not disturb the
  // folder list.
  if (last_dir != shown) desktop.SetLastDir(last_dir);
  desktop.ReadExtras(ini);
  const bool stretch = desktop.PreviewStretch();
  // The interface offers only a toggle, so it is used only when the stored state differs; an
  // unconditional call would flip the preview at every load.
  if (ini.ReadBool(kCommon, "PreviewStretch", stretch) != stretch) desktop.TogglePreviewStretch();
  // The settings are filled before SettingsRead runs, because that call makes the dialog show
  // them. It runs even when the file is missing, then with tab 0.
  desktop.SettingsRead(ReadSettings(ini, settings));
}

// For example, /home/u/app/prog gives /home/u/app/prog.INI if that can be written. With
// HOME=/home/u and no XDG_CONFIG_HOME, /usr/bin/prog gives /home/u/.config/prog/prog.INI.
std::filesystem::path SettingsFilePath(const std::filesystem::path& executable) {
  std::filesystem::path file = executable;
  file.replace_extension(".INI");
  if (!InSystemFolder(executable) && Writable(file)) return file;
  const std::filesystem::path home = ConfigHome();
  // With nowhere else to go, the path beside the executable is returned even if it cannot be
  // written; a save there then reports the error.
  if (home.empty()) return file;
  return home / executable.stem() / file.filename();
}

}  // namespace zorvan
