#pragma once

#include <filesystem>
#include <string>

#include <sys/types.h>

#include <QIcon>
#include <QStringList>

#include "common/translation.h"
#include "editor/draw_form.h"
#include "settings/conversion_settings.h"
#include "ui/desktop_settings.h"
#include "ui/image_form.h"
#include "ui/library_viewer.h"
#include "ui/settings_dialog.h"

namespace zorvan::ui {

// The program's windows, wired to each other as a run of the program has them; tests build them
// over a settings file of their own.
struct ProgramWindows {
  explicit ProgramWindows(const std::filesystem::path& settings_file);
  // Reads the settings file and shows the main window.
  void Start();
  // Where the main window's preview lies on the screen: what other windows keep clear of.
  QRect PreviewOnScreen();

  // Made on first use; declared before the main window so that it outlives it.
  editor::PictureEditor editor;
  // One record of options for the whole run; the settings dialog edits it in place.
  ConversionSettings settings;
  TImageForm form;
  // Declared after the form, so it goes first at the end.
  TMultPageDlg settingsDialog;
  LibraryViewer viewer;
  DesktopSettings desktop;
};

// The program's icon, in the sizes drawn for it.
QIcon ProgramIcon();

// Start-up, the message loop and shut-down of the window program. The files and folders named on
// its command line are opened as a drop on the window opens them.
// The files and folders named on a command line (after the program's name, Qt's own options
// taken out), absolute from the current folder, each keeping its bytes.
QStringList PathsFromArguments(int argc, char** argv);
int RunZorvan(int argc, char** argv);

// A runtime folder of the user's own under temp_dir for a start without XDG_RUNTIME_DIR (su, a
// container, a root without a login manager), where Qt would make one itself but warn at every
// start: "runtime-UID", made 0700, or taken when it already is a folder of the user's, not a link,
// with its mode 0700; otherwise a fresh one beside it. Empty when none can be made.
std::string PrivateRuntimeFolder(const std::string& temp_dir, uid_t uid);

// Qt's own texts (standard buttons, the colour and font dialogs) in Russian, like the rest of the
// program. False when the translation is not installed.
bool InstallQtTranslations();

// Makes the windows speak a language: the catalogue of the windows' own texts, Qt's own texts and
// the core's texts (results, reasons, status lines). Once, before the first window is made; the
// texts are written as the Russian choice shows them, so that one needs no catalogue of the
// windows' own. False when a catalogue the language needs was not found (its texts then stay as
// written).
bool UseWindowLanguage(Language language);

}  // namespace zorvan::ui
