#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/translation.h"
#include "settings/conversion_settings.h"
#include "settings/ini_file.h"

namespace zorvan {

// The state a window records in its placement record.
enum WindowState : int32_t { kWindowNormal = 0, kWindowMinimized = 1, kWindowMaximized = 2 };

// One window's place: its state, its normal (restored) rectangle, where it sits while maximized,
// and its size while maximized.
struct WindowPlacement {
  bool visible = false;
  int32_t state = kWindowNormal;
  int32_t left = 0, top = 0, width = 0, height = 0;
  int32_t max_left = 0, max_top = 0;
  int32_t max_width = 0, max_height = 0;

  bool operator==(const WindowPlacement&) const = default;
};

// The long-lived windows, by the component names that name their sections.
enum class DesktopWindow { ImageForm, MultPageDlg, LibraryViewer };
const char* SectionOf(DesktopWindow window);

// What the window program keeps in the settings file besides the conversion settings. Saving asks
// it for the present state; loading asks it for the present state too, which is what a missing
// key leaves in force, and then hands it what the file holds.
class DesktopWindows {
 public:
  virtual ~DesktopWindows() = default;

  // The window's present place. When it is normal, its rectangle is its present bounds;
  // max_left/max_top are where it would sit maximized (minus the sizing frame when the window
  // system has no better idea) and max_width/max_height its present size.
  virtual WindowPlacement Placement(DesktopWindow window) = 0;
  // Whether the window has a place to record: a window made only on demand has none until it
  // was shown or given one from the file, and then its record is left as the file holds it.
  virtual bool HasPlacement(DesktopWindow window) = 0;
  virtual void SetPlacement(DesktopWindow window, const WindowPlacement& placement) = 0;
  // The folder that the main window's folder list shows.
  virtual std::string LastDir() = 0;
  // Makes the folder list show the folder; a folder that cannot be entered is ignored.
  virtual void SetLastDir(const std::string& folder) = 0;
  virtual bool PreviewStretch() = 0;
  // The main window's preview-stretch toggle, with its menu tick and toolbar button.
  virtual void TogglePreviewStretch() = 0;
  // The settings dialog's present tab, 0-4.
  virtual int32_t ActivePage() = 0;
  // The conversion settings were read from the file (and StayOnTop with them): the dialog shows
  // them, takes the placement option, and shows the tab (0-4).
  virtual void SettingsRead(int32_t active_page) = 0;
  // What else the window program keeps in the file (the main window's column width, its recent
  // files): written after the main window's keys, read after the folder. Nothing by default.
  virtual void WriteExtras(IniFile& /*ini*/) {}
  virtual void ReadExtras(const IniFile& /*ini*/) {}
};

// The placement record of a window in its section: Create, Visible, State, the normal rectangle,
// and the maximized position and size where the state needs them. Keys the state does not need
// are not written, so what an earlier save left there stays.
void WritePlacement(IniFile& ini, DesktopWindow window, const WindowPlacement& placement);
// The record, each missing key standing for the value in current; nothing when the record's
// Create does not read true. A State other than 1 or 2 reads as normal.
std::optional<WindowPlacement> ReadPlacement(const IniFile& ini, DesktopWindow window,
                                             const WindowPlacement& current);

// The conversion settings, each key in its section in the order the file keeps them, with the
// dialog's tab among them.
void WriteSettings(IniFile& ini, const ConversionSettings& settings, int32_t active_page);
// Reads every stored setting, each missing or unreadable key leaving its field as it is and each
// number held within its field's range; gives the dialog's stored tab (0 when none).
int32_t ReadSettings(const IniFile& ini, ConversionSettings& settings);

// The language the user chose ([Common] Language: auto, ru or en); Auto when the key is missing or
// holds anything else. Written only once chosen or when the file already has it, so the file of one
// who never chose stays as it was.
LanguageChoice ReadLanguageChoice(const IniFile& ini);
void WriteLanguageChoice(IniFile& ini, LanguageChoice choice);

// The whole settings file: the placement records, the main window's keys and the settings.
// "Unable to write to <file>" when the file cannot be written.
Status<> SaveDesktop(const std::filesystem::path& file, DesktopWindows& desktop,
                     const ConversionSettings& settings);
// Restores what the file holds. The windows' places are restored only when the main window's
// record exists; a missing or unreadable file changes nothing.
void LoadDesktop(const std::filesystem::path& file, DesktopWindows& desktop,
                 ConversionSettings& settings);

// The settings file of a program: named like the executable with ".INI" in the executable's
// folder, or, where that folder cannot be written or is a system one (/usr, /bin, /sbin, /opt:
// an installed program), the same name in $XDG_CONFIG_HOME/<program>/ (~/.config/<program>/ when
// that is not set).
std::filesystem::path SettingsFilePath(const std::filesystem::path& executable);

}  // namespace zorvan
