// Converts one file in the real main window, offscreen, as a user does: the window's preview shown,
// a 256 x 192 KDX window, the library replaced. Prints the wall seconds of the conversion alone
// (the window is built and shown before the clock starts) and the repaints of the preview.
//   zorvan-bench-window FILE
#include <chrono>
#include <cstdio>
#include <filesystem>

#include <QApplication>
#include <QEvent>

#include "ui/browser_panel.h"
#include "ui/file_browser.h"
#include "ui/image_form.h"
#include "ui/message_box.h"
#include "ui/preview_picture.h"

namespace {

// Counts the paint events of the preview picture.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zorvan-bench-window FILE\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::filesystem::path file = std::filesystem::absolute(argv[1]);
  QApplication app(argc, argv);
  zorvan::ConversionSettings settings;
  settings.SetFrameSizeMode(3);
  settings.SetCustomWidth(256);
  settings.SetCustomHeight(192);
  settings.SetPreviewInWindow(true);
  zorvan::ui::TImageForm form(settings);
  // Every box is answered OK at once: the library is replaced, and nothing waits for a person.
  form.messageBox = [](QWidget*, const zorvan::ui::MessageRequest&) { return true; };
  form.show();
  QApplication::processEvents();
  if (!form.SetCurrentFolder(QString::fromStdString(file.parent_path().string())) ||
      !form.Browser().fileList->SelectEntry(QString::fromStdString(file.filename().string()))) {
    std::fprintf(stderr, "zorvan-bench-window: cannot choose %s\n", file.c_str());
    return 1;
  }
  PaintCounter counter;
  form.Preview().installEventFilter(&counter);
  const auto start = std::chrono::steady_clock::now();
  form.Action(zorvan::ui::Command::OpenSelected)->trigger();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.3f s, %d repaints of the preview\n", took.count(), counter.paints);
  return 0;
}
