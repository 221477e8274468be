#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QTimer>

#include "ui/message_box.h"

class QListWidget;

namespace zorvan::testing {

// A window's control found by its object name, as a user finds what they see, not through the
// window's own members; a missing one fails the test.
template <typename T = QWidget>
T* Child(const QObject& window, const char* name) {
  T* child = window.findChild<T*>(QLatin1String(name));
  if (!child) ADD_FAILURE() << "no " << name << " in " << window.objectName().toStdString();
  return child;
}

// Records every message box of the window under test and answers it as told.
struct BoxRecorder {
  std::vector<ui::MessageRequest> boxes;
  bool answer = true;
  ui::MessageBoxFunction Function() {
    return [this](QWidget*, const ui::MessageRequest& request) {
      boxes.push_back(request);
      return answer;
    };
  }
};

// Records every yes/no question of the window under test and answers it as told.
struct QuestionRecorder {
  std::vector<ui::YesNoQuestion> asked;
  ui::YesNoAnswer answer;
  std::function<void()> while_asked;  // runs while the question is open, when set
  ui::QuestionFunction Function() {
    return [this](QWidget*, const ui::YesNoQuestion& question) {
      asked.push_back(question);
      if (while_asked) while_asked();
      return answer;
    };
  }
};

// Plays a test's steps from inside whatever event processing is running, a conversion's message
// pump included: at every tick the current step runs, and the script moves on when it returns
// true. A script that runs past its deadline records a failure and calls on_timeout, which
// should release whatever is waiting so that the test ends instead of hanging.
class Script {
 public:
  using Step = std::function<bool()>;

  explicit Script(std::chrono::milliseconds deadline = std::chrono::seconds(30));

  Script& Then(Step step);
  // Waits until the condition holds.
  Script& WaitUntil(std::function<bool()> condition) { return Then(std::move(condition)); }
  // Runs the action once from an event of its own, so that an action that itself runs a
  // conversion (and pumps events for a long time) leaves this script free to go on meanwhile.
  // The next step runs once the action has begun.
  Script& Act(std::function<void()> action);
  // Lets the events run for a while. A step must never wait by pumping events itself: the
  // conversion under the script only moves on when the step has returned.
  Script& Wait(std::chrono::milliseconds time);
  // Checks a condition once, failing the test when it does not hold.
  Script& Check(std::function<bool()> condition, std::string what);

  void Start();
  bool Finished() const { return next_ >= steps_.size() && pending_acts_ == 0; }

  std::function<void()> on_timeout;
  std::vector<std::string> failures;

 private:
  void Tick();

  std::vector<Step> steps_;
  size_t next_ = 0;
  int pending_acts_ = 0;
  QTimer timer_;
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::milliseconds limit_;
};

// The failures of a script, one a line, for a test's message.
std::string Joined(const std::vector<std::string>& lines);

// Processes events until the condition holds or the time runs out; returns the condition.
bool PumpUntil(const std::function<bool()>& condition, int timeout_ms = 10000);
void Pump(int ms);

// Clicks (or double-clicks) the entry of a list with this text, as a user would.
void ClickEntry(QListWidget* list, const QString& text, bool twice = false);

// A small FLIC file of solid frames: frame i is filled with index i, whose colour is exactly the
// KDX colour FrameColour(i). The ring frame repeats frame 0.
// flags 3 marks the file finished, as most writers do not.
void WriteSolidFlic(const std::string& path, uint16_t width, uint16_t height, uint16_t frames,
                    uint16_t flags = 3);
QRgb FrameColour(unsigned frame);

// The frame count in a library's header, or -1 when the file is missing or too short.
int LibraryFrameCount(const std::string& path);

}  // namespace zorvan::testing

#include <gtest/gtest.h>

#include <QDir>

#include "settings/conversion_settings.h"
#include "support/temp_dir.h"
#include "ui/browser_panel.h"
#include "ui/image_form.h"

namespace zorvan::testing {

// The real main window over a fresh folder, its message boxes recorded.
// Lets a stuck conversion end, so that a failing test fails instead of hanging.
void Release(ui::TImageForm& form);

class FormTest : public ::testing::Test {
 protected:
  FormTest();
  ~FormTest() override;

  std::string Path(const std::string& name) const { return dir.file(name); }
  QString Folder() const { return QString::fromStdString(dir.path().string()); }

  // Runs the application's loop with action posted into it; true when the loop ended by itself.
  // Whatever ends the program must run inside this loop: ending it while no loop runs would make
  // every later modal box return at once.
  bool LoopEnds(std::function<void()> action);

  const QString saved_cwd_ = QDir::currentPath();
  TempDir dir;
  ConversionSettings settings;
  BoxRecorder boxes;
  QuestionRecorder questions;
  ui::TImageForm form{settings};
};

}  // namespace zorvan::testing
