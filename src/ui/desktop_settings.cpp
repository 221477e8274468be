#include "ui/desktop_settings.h"

#include <algorithm>
#include <string>

#include <QCoreApplication>
#include <QWidget>

#include "ui/image_form.h"
#include "ui/library_viewer.h"
#include "ui/settings_dialog.h"
#include "ui/window_places.h"

namespace zorvan::ui {

WindowPlacement PlacementOf(const QWidget& window) {
  WindowPlacement p;
  p.visible = window.isVisible();
  const QRect bounds = window.geometry();
  p.state = window.isMinimized()   ? kWindowMinimized
            : window.isMaximized() ? kWindowMaximized
                                   : kWindowNormal;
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
    p.max_left = frame.x() - bounds.x();
    p.max_top = frame.y() - bounds.y();
  }
  p.max_width = bounds.width();
  p.max_height = bounds.height();
  return p;
}

void ApplyPlacement(QWidget& window, const WindowPlacement& p) {
  window.setWindowState(Qt::WindowNoState);
  window.setGeometry(
      PulledOntoScreen(QRect(p.left, p.top, std::max(1, p.width), std::max(1, p.height))));
  Qt::WindowStates state = Qt::WindowNoState;
  if (p.state == kWindowMinimized) state = Qt::WindowMinimized;
  if (p.state == kWindowMaximized) state = Qt::WindowMaximized;
  window.setWindowState(state);
  window.setVisible(p.visible);
}

std::filesystem::path ProgramSettingsFile() {
  return SettingsFilePath(QCoreApplication::applicationFilePath().toStdString());
}

DesktopSettings::DesktopSettings(TImageForm& form, TMultPageDlg& dialog, LibraryViewer& viewer,
                                 std::filesystem::path file)
    : form_(form), dialog_(dialog), viewer_(viewer), file_(std::move(file)) {}

void DesktopSettings::LoadDesktop() {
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
  place.visible = viewer_.isVisible();
  ApplyPlacement(viewer_, place);
  viewer_.PlaceRestored();
}

std::string DesktopSettings::LastDir() {
  return form_.CurrentFolder().toStdString();
}

void DesktopSettings::SetLastDir(const std::string& folder) {
  // A folder that has gone away is passed over without a word.
  form_.SetCurrentFolder(QString::fromStdString(folder));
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
std::string RecentKey(int i) {
  return "File" + std::to_string(i + 1);
}
}  // namespace

void DesktopSettings::WriteExtras(IniFile& ini) {
  WriteLanguageChoice(ini, dialog_.ChosenLanguage());
  ini.WriteInteger(SectionOf(DesktopWindow::ImageForm), "BrowserWidth", form_.BrowserWidth());
  const QStringList recent = form_.RecentFiles();
  for (int i = 0; i < TImageForm::kRecentFiles; ++i) {
    ini.WriteString(kRecentSection, RecentKey(i),
                    i < recent.size() ? recent[i].toStdString() : std::string());
  }
}

void DesktopSettings::ReadExtras(const IniFile& ini) {
  dialog_.SetChosenLanguage(ReadLanguageChoice(ini));
  const int width = ini.ReadInteger(SectionOf(DesktopWindow::ImageForm), "BrowserWidth", 0);
  if (width > 0) form_.SetBrowserWidth(width);
  QStringList recent;
  for (int i = 0; i < TImageForm::kRecentFiles; ++i) {
    recent << QString::fromStdString(ini.ReadString(kRecentSection, RecentKey(i), ""));
  }
  form_.SetRecentFiles(recent);
}

}  // namespace zorvan::ui
