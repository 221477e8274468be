#include "ui/desktop_settings.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QWidget>

#include "ui/image_form.h"
#include "ui/library_viewer.h"
#include "ui/native_path.h"
#include "ui/settings_dialog.h"
#include "ui/window_places.h"

namespace zorvan::ui {

WindowPlacement PlacementOf(const QWidget& window) {
  WindowPlacement p;
  p.visible = window.isVisible();
  const QRect bounds = window.geometry();
  // Minimized is tested first because a Qt window can be minimized and maximized at once; such a
  // window is recorded as minimized.
  p.state = window.isMinimized()   ? kWindowMinimized
            : window.isMaximized() ? kWindowMaximized
                                   : kWindowNormal;
  // While minimized or maximized, the present bounds are not the ones to return to. A window
  // maximized at 1920x1017 with a normal rectangle of 800x600 records 800x600 as its size and
  // 1920x1017 as its maximized size. Without a valid normal rectangle the present bounds stand in.
  QRect normal = bounds;
  if (p.state != kWindowNormal && window.normalGeometry().isValid())
    normal = window.normalGeometry();
  p.left = normal.x();
  p.top = normal.y();
  p.width = normal.width();
  p.height = normal.height();
  if (p.state == kWindowMaximized) {
    p.max_left = bounds.x();
    p.max_top = bounds.y();
  } else {
    // Where a maximized window's client area begins when the window system says nothing else:
    // its frame just off the screen's edge.
    const QRect frame = window.frameGeometry();
    // The result is zero or negative for an ordinary frame: a frame at (100, 100) around a client
    // area at (108, 131) gives -8 and -31.
    p.max_left = frame.x() - bounds.x();
    p.max_top = frame.y() - bounds.y();
  }
  p.max_width = bounds.width();
  p.max_height = bounds.height();
  return p;
}

void ApplyPlacement(QWidget& window, const WindowPlacement& p) {
  // The state is cleared first so that the rectangle set next is taken as the normal one, even if
  // the window is maximized now.
  window.setWindowState(Qt::WindowNoState);
  // A stored width or height of zero or less becomes 1, because Qt treats an empty rectangle as
  // invalid.
  window.setGeometry(
      PulledOntoScreen(QRect(p.left, p.top, std::max(1, p.width), std::max(1, p.height))));
  Qt::WindowStates state = Qt::WindowNoState;
  if (p.state == kWindowMinimized) state = Qt::WindowMinimized;
  if (p.state == kWindowMaximized) state = Qt::WindowMaximized;
  window.setWindowState(state);
  // Visibility comes last, so a hidden window appears with its place and state already set.
  window.setVisible(p.visible);
}

std::filesystem::path ProgramSettingsFile() {
  // The program's own bytes: it may stand in a folder whose name is not UTF-8.
  std::string program(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", program.data(), program.size());
  if (length > 0 && size_t(length) < program.size()) {
    program.resize(size_t(length));
  } else {
    program = PathBytes(QCoreApplication::applicationFilePath());
  }
  return SettingsFilePath(program);
}

DesktopSettings::DesktopSettings(TImageForm& form, TMultPageDlg& dialog, LibraryViewer& viewer,
                                 std::filesystem::path file)
    : form_(form), dialog_(dialog), viewer_(viewer), file_(std::move(file)) {}

void DesktopSettings::LoadDesktop() {
  // The qualified name picks the free function, since the bare one would find this member. The
  // settings are filled in place, in the dialog's own object.
  zorvan::LoadDesktop(file_, *this, dialog_.Settings());
}

Status<> DesktopSettings::SaveDesktop() {
  // A dialog never opened is stored where it would have opened, not where nobody put it.
  PlaceBesideOnce(dialog_, form_);
  // Told by the window as the error of the command that saves.
  return zorvan::SaveDesktop(file_, *this, dialog_.Settings());
}

QWidget& DesktopSettings::Window(DesktopWindow window) {
  if (window == DesktopWindow::ImageForm) return form_;
  if (window == DesktopWindow::LibraryViewer) return viewer_;
  return dialog_;
}

bool DesktopSettings::HasPlacement(DesktopWindow window) {
  return window != DesktopWindow::LibraryViewer || viewer_.HasPlace();
}

WindowPlacement DesktopSettings::Placement(DesktopWindow window) {
  return PlacementOf(Window(window));
}

void DesktopSettings::SetPlacement(DesktopWindow window, const WindowPlacement& placement) {
  if (window != DesktopWindow::LibraryViewer) {
    ApplyPlacement(Window(window), placement);
    return;
  }
  // The viewer takes its place, not its visibility: it opens when a library is opened.
  WindowPlacement place = placement;
  // ApplyPlacement ends by setting the visibility, so passing the present one makes that step
  // change nothing.
  place.visible = viewer_.isVisible();
  ApplyPlacement(viewer_, place);
  viewer_.PlaceRestored();
}

namespace {
// Paths are stored as their bytes, so a name that is not UTF-8 comes back as it was, and a file
// written before reads the same. A name with a line break cannot stand on one line of the file:
// it is not stored, rather than stored cut.
std::string StoredPath(const QString& path) {
  std::string bytes = PathBytes(path);
  if (bytes.find_first_of("\r\n") != std::string::npos) bytes.clear();
  return bytes;
}
}  // namespace

std::string DesktopSettings::LastDir() {
  return StoredPath(form_.CurrentFolder());
}

void DesktopSettings::SetLastDir(const std::string& folder) {
  // A folder that has gone away is passed over without a word.
  form_.SetCurrentFolder(PathFromBytes(folder));
}

bool DesktopSettings::PreviewStretch() {
  return form_.PreviewStretch();
}

void DesktopSettings::TogglePreviewStretch() {
  form_.OnToggleStretch();
}

int32_t DesktopSettings::ActivePage() {
  return dialog_.ActivePage();
}

void DesktopSettings::SettingsRead(int32_t active_page) {
  dialog_.SettingsRead(active_page);
}

namespace {
constexpr char kRecentSection[] = "RecentFiles";
// Keys count from 1 while the list counts from 0, so index 0 is "File1".
std::string RecentKey(int i) {
  return "File" + std::to_string(i + 1);
}
}  // namespace

void DesktopSettings::WriteExtras(IniFile& ini) {
  WriteLanguageChoice(ini, dialog_.ChosenLanguage());
  ini.WriteInteger(SectionOf(DesktopWindow::ImageForm), "BrowserWidth", form_.BrowserWidth());
  std::vector<std::string> recent;
  for (const QString& file : form_.RecentFiles()) {
    if (std::string stored = StoredPath(file); !stored.empty()) recent.push_back(std::move(stored));
  }
  for (int i = 0; i < TImageForm::kRecentFiles; ++i) {
    ini.WriteString(kRecentSection, RecentKey(i),
                    size_t(i) < recent.size() ? recent[size_t(i)] : std::string());
  }
}

void DesktopSettings::ReadExtras(const IniFile& ini) {
  dialog_.SetChosenLanguage(ReadLanguageChoice(ini));
  const int width = ini.ReadInteger(SectionOf(DesktopWindow::ImageForm), "BrowserWidth", 0);
  if (width > 0) form_.SetBrowserWidth(width);
  QStringList recent;
  for (int i = 0; i < TImageForm::kRecentFiles; ++i) {
    recent << PathFromBytes(ini.ReadString(kRecentSection, RecentKey(i), ""));
  }
  form_.SetRecentFiles(recent);
}

}  // namespace zorvan::ui
