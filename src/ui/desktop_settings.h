#pragma once

#include <filesystem>

#include "settings/settings_file.h"

class QWidget;

namespace zorvan::ui {

class LibraryViewer;
class TImageForm;
class TMultPageDlg;

// The window program's side of the settings file: the places of the main window, the settings
// dialog and the library viewer, the main window's folder, preview stretch, browser width and
// recent files, the dialog's tab and its controls.
class DesktopSettings : public DesktopWindows {
 public:
  DesktopSettings(TImageForm& form, TMultPageDlg& dialog, LibraryViewer& viewer,
                  std::filesystem::path file);

  // Start-up and "&Восстановить параметры".
  void LoadDesktop();
  // The main window's close and "&Сохранить параметры". An error, "Unable to write to <file>",
  // when the file cannot be written.
  Status<> SaveDesktop();
  const std::filesystem::path& File() const { return file_; }

  // DesktopWindows
  WindowPlacement Placement(DesktopWindow window) override;
  bool HasPlacement(DesktopWindow window) override;
  void SetPlacement(DesktopWindow window, const WindowPlacement& placement) override;
  std::string LastDir() override;
  void SetLastDir(const std::string& folder) override;
  bool PreviewStretch() override;
  void TogglePreviewStretch() override;
  int32_t ActivePage() override;
  void SettingsRead(int32_t active_page) override;
  void WriteExtras(IniFile& ini) override;
  void ReadExtras(const IniFile& ini) override;

 private:
  QWidget& Window(DesktopWindow window);

  TImageForm& form_;
  TMultPageDlg& dialog_;
  LibraryViewer& viewer_;
  std::filesystem::path file_;
};

// A top-level window's place as the settings file records it. The rectangles are client
// rectangles (without the window frame), the way they are given back.
WindowPlacement PlacementOf(const QWidget& window);
// Gives a top-level window its normal rectangle first, so that un-maximizing returns there, then
// its state and its visibility. The window system sizes a maximized window itself. A rectangle
// that lies off every screen (stored on another monitor setup) is pulled back onto one.
void ApplyPlacement(QWidget& window, const WindowPlacement& placement);

// The window program's settings file: beside its executable, or in the user's configuration
// folder when the executable's folder cannot be written.
std::filesystem::path ProgramSettingsFile();

}  // namespace zorvan::ui
