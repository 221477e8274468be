// The whole window program (main window, settings dialog, picture editor, library viewer, wired
// as a run of the program has them) under long use: a soak through many conversions with pauses,
// steps, cancels, colour edits, nested conversions and the editor, watching the resident memory;
// and seeded random input (clicks, drags, wheel turns, keys) to every window and box it shows.
//
// Both run briefly here; scripts/soak runs them long. Environment:
//   ZORVAN_SOAK_CONVERSIONS  conversions of the soak (default 60; scripts/soak runs 10000)
//   ZORVAN_RANDOM_SECONDS    length of the random-input run (default 8)
//   ZORVAN_RANDOM_SEED       its seed (default: taken from the clock, and printed for a replay)
//   ZORVAN_RANDOM_TRACE=1    every random event on stderr

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "support/bmp_fixture.h"
#include "support/img_builder.h"
#include "support/temp_dir.h"
#include "ui/file_browser.h"
#include "ui/zorvan_program.h"
#include "ui_test_support.h"

namespace zorvan::testing {
namespace {

long EnvNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

// The resident memory of this process in MiB.
double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The sources both tests convert: two FLICs, an IMG animation and a numbered BMP sequence, all
// 8 x 6 pixels so that the IMG and BMP settings fit every one.
void WriteSources(const TempDir& dir) {
  WriteSolidFlic(dir.file("a.flc"), 8, 6, 12);
  WriteSolidFlic(dir.file("b.flc"), 8, 6, 30);
  ImgBuilder img;
  img.Record().Block(3, 0, ImgRun(5, 8 * 6));
  img.Record().Block(2, 8, ImgRun(9, 8));
  img.WriteTo(dir.file("c.img"));
  for (int k = 0; k < 6; ++k) {
    BmpPicture picture(8, 6, {static_cast<uint8_t>(40 * k), 0, 200});
    WriteFileBytes(dir.file("d000" + std::to_string(k) + ".bmp"), EncodeBmp24(picture));
  }
}

// The program's windows over a fresh folder and a settings file of their own, showing every file.
class ProgramTest : public ::testing::Test {
 public:
  ProgramTest() {
    WriteSources(dir);
    QDir::setCurrent(Folder());  // where a file dialog starts
    StartProgram();
  }
  ~ProgramTest() override {
    program.reset();
    QDir::setCurrent(saved_cwd_);
  }

  QString Folder() const { return QString::fromStdString(dir.path().string()); }

  void StartProgram() {
    program.reset();
    program = std::make_unique<ui::ProgramWindows>(dir.path() / "zorvan.INI");
    ConversionSettings& settings = program->settings;
    settings.SetImgWidth(8);
    settings.SetImgHeight(6);
    program->Start();
    ui::TImageForm& form = program->form;
    form.SetCurrentFolder(Folder());
    form.Browser().fileTypeList->setCurrentIndex(
        form.Browser().fileTypeList->findData(QStringLiteral("*.*")));
  }

  const QString saved_cwd_ = QDir::currentPath();
  TempDir dir;
  std::unique_ptr<ui::ProgramWindows> program;
};

// --- Soak -------------------------------------------------------------------------------------

class SoakTest : public ProgramTest {};

// What one conversion of the soak does besides running.
// Library: the library just written is opened in the viewer, which stays open and reads it again
// whenever a later conversion replaces it.
enum class Twist { None, PauseAndStep, Cancel, ColourEdit, Nested, Editor, Library, Count };

TEST_F(SoakTest, ManyConversionsInOneWindowKeepTheirMemory) {
  const long conversions = EnvNumber("ZORVAN_SOAK_CONVERSIONS", 60);
  // Measured from the 50th conversion on (from the middle of a shorter run), when every kind of
  // conversion and every window has been through once: from there a flat program stays flat.
  const long baseline_at = std::min(50L, conversions / 2);
  ui::TImageForm& form = program->form;
  // Every box is answered OK (every library is replaced) and only counted: a recorder would keep
  // each one and grow with the run.
  long boxes = 0;
  form.messageBox = [&boxes](QWidget*, const ui::MessageRequest&) {
    ++boxes;
    return true;
  };
  const char* const sources[] = {"a.flc", "c.img", "d0000.bmp", "b.flc"};
  const auto start = std::chrono::steady_clock::now();
  double baseline = 0, peak = 0;
  int nested = 0, edits = 0;

  for (long i = 0; i < conversions; ++i) {
    const QString source = sources[i % 4];
    const auto twist = static_cast<Twist>(i % static_cast<int>(Twist::Count));
    ConversionControl& control = form.Control();
    Script script(std::chrono::seconds(60));
    script.on_timeout = [&] { Release(form); };
    // A twist that needs the conversion held starts it held, however fast it would run.
    const bool held =
        twist == Twist::PauseAndStep || twist == Twist::Nested || twist == Twist::Editor;
    auto click = [](QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); };
    if (held) click(form.Button(ui::Command::Pause));
    script.Act([&] {
      ClickEntry(form.Browser().fileList, source);
      click(form.Button(ui::Command::OpenSelected));
    });
    if (held) script.WaitUntil([&] { return control.RunningCount == 1; });
    switch (twist) {
      case Twist::PauseAndStep:
        script.Act([&] { click(form.Button(ui::Command::NextFrame)); })
            .Act([&] { click(form.Button(ui::Command::NextFrame)); })
            .Wait(std::chrono::milliseconds(5));
        break;
      case Twist::Cancel:
        script.Act([&] { QTest::keyClick(&form, Qt::Key_Escape); });
        break;
      case Twist::ColourEdit:
        script.Act([&] {
          ConversionSettings& settings = program->settings;
          settings.SetUseColourOffsets(!settings.UseColourOffsets());
          settings.SetOffsetRed(static_cast<int32_t>(i % 511) - 255);
          form.hooks.settingsChanged();
          ++edits;
        });
        break;
      case Twist::Nested:
        // A second file opened while the first is held runs inside it.
        script
            .Act([&] {
              ClickEntry(form.Browser().fileList, source == "a.flc" ? "b.flc" : "a.flc");
              click(form.Button(ui::Command::OpenSelected));
            })
            .WaitUntil([&] { return control.RunningCount == 2; })
            .Then([&] {
              ++nested;
              return true;
            });
        break;
      case Twist::Editor:
        script.Act([&] { form.Action(ui::Command::EditPicture)->trigger(); })
            .WaitUntil(
                [&] { return program->editor.Form() && program->editor.Form()->isVisible(); })
            .Act([&] { form.Action(ui::Command::TakePictureBack)->trigger(); })
            .Act([&] { program->editor.Form()->close(); });
        break;
      default:
        break;
    }
    if (held) script.Act([&] { click(form.Button(ui::Command::Pause)); });
    script.WaitUntil([&] { return control.RunningCount == 0; });
    if (twist == Twist::Library) {
      script
          .Act([&] {
            ClickEntry(form.Browser().fileList, QFileInfo(source).completeBaseName() + ".KDX");
            click(form.Button(ui::Command::OpenSelected));
          })
          .WaitUntil([&] { return program->viewer.isVisible(); });
    }
    script.Start();
    ASSERT_TRUE(PumpUntil([&] { return script.Finished(); }, 70000)) << "conversion " << i;
    ASSERT_TRUE(script.failures.empty()) << "conversion " << i << ": " << Joined(script.failures);
    ASSERT_EQ(control.RunningCount, 0);
    if (control.Paused) QTest::mouseClick(form.Button(ui::Command::Pause), Qt::LeftButton);
    const double resident = ResidentMiB();
    if (i + 1 == baseline_at) baseline = resident;
    if (i + 1 >= baseline_at && resident > peak) peak = resident;
  }
  const double last = ResidentMiB();
  const double minutes =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 60;
#ifdef __SANITIZE_ADDRESS__  // the sanitizer holds freed memory back, so it only grows there
  const char* const limit = "not held to a limit here";
#else
  const char* const limit = "at most +2";
#endif
  std::printf(
      "soak: %ld conversions (%d nested, %d colour edits) in %.2f min; resident %.1f MiB "
      "after the %ld-th, %.1f MiB after the last (%+.1f MiB, %s), %.1f MiB at most\n",
      conversions + nested, nested, edits, minutes, baseline, baseline_at, last, last - baseline,
      limit, peak);
  RecordProperty("resident_growth_kib", static_cast<int>((last - baseline) * 1024));
#ifndef __SANITIZE_ADDRESS__
  EXPECT_LE(last - baseline, 2.0);
#endif
  EXPECT_TRUE(std::filesystem::exists(dir.file("a.KDX")));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find("unfinished"), std::string::npos);
  }
}

// --- Random input ------------------------------------------------------------------------------

// Sends random input to whatever the program shows: the widget on top (a modal box, an open menu,
// else any visible window) and a random visible, enabled widget inside it. Every choice comes
// from one seeded generator, so a run can be replayed (its timing, and with it the progress of
// the conversions it meets, may differ a little).
class Monkey {
 public:
  Monkey(ProgramTest& test, uint32_t seed) : test_(test), random_(seed) {}

  // One event; returns a line saying what it was.
  std::string Act();

  long events = 0;
  long conversions_started = 0;
  long modal_boxes = 0;
  long escapes_forced = 0;

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  QWidget* Window();
  QWidget* Inside(QWidget* window);
  QPoint Somewhere(QWidget* w) {
    return {Pick(std::max(1, w->width())), Pick(std::max(1, w->height()))};
  }
  void KeepHome();

  ProgramTest& test_;
  std::mt19937 random_;
  QPointer<QWidget> modal_;
  int modal_events_ = 0;
};

// The program converts beside its sources: whatever folder the input wandered to, the next event
// finds the test's own folder again, so nothing is written elsewhere.
void Monkey::KeepHome() {
  ui::TImageForm& form = test_.program->form;
  if (QDir(form.CurrentFolder()) != QDir(test_.Folder())) form.SetCurrentFolder(test_.Folder());
}

QWidget* Monkey::Window() {
  if (QWidget* popup = QApplication::activePopupWidget()) return popup;
  if (QWidget* modal = QApplication::activeModalWidget()) {
    if (modal != modal_) {
      modal_ = modal;
      modal_events_ = 0;
      ++modal_boxes;
    }
    return modal;
  }
  modal_ = nullptr;
  std::vector<QWidget*> windows;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && !qobject_cast<QMenu*>(w)) windows.push_back(w);
  if (windows.empty()) return nullptr;
  // The main window gets half of the input.
  if (Pick(2) == 0) return &test_.program->form;
  return windows[Pick(static_cast<int>(windows.size()))];
}

QWidget* Monkey::Inside(QWidget* window) {
  std::vector<QWidget*> widgets{window};
  for (QWidget* w : window->findChildren<QWidget*>())
    if (w->isVisible() && w->isEnabled() && w->width() > 0 && w->height() > 0) widgets.push_back(w);
  return widgets[Pick(static_cast<int>(widgets.size()))];
}

std::string Monkey::Act() {
  ++events;
  KeepHome();
  QWidget* window = Window();
  if (!window) return "no window";
  // Qt's own file dialogs are not ours to test, and could wander the whole disk: they are
  // answered with Esc. Any other box gets random input, and Esc when it lasts.
  if (modal_ && (qobject_cast<QFileDialog*>(window) || ++modal_events_ > 200)) {
    if (modal_events_ > 200) ++escapes_forced;
    QTest::keyClick(window, Qt::Key_Escape);
    return std::string("Esc to ") + window->metaObject()->className();
  }
  ui::TImageForm& form = test_.program->form;
  // Now and then a conversion of its own, so that input meets running conversions.
  if (!modal_ && Pick(60) == 0) {
    const char* const sources[] = {"a.flc", "b.flc", "c.img", "d0000.bmp"};
    const QString source = sources[Pick(4)];
    ++conversions_started;
    QTimer::singleShot(0, &form, [&form, source] {
      const QList<QListWidgetItem*> items =
          form.Browser().fileList->findItems(source, Qt::MatchExactly);
      if (items.size() != 1) return;
      form.Browser().fileList->setCurrentItem(items.front());
      QTest::mouseClick(form.Button(ui::Command::OpenSelected), Qt::LeftButton);
    });
    return "open " + source.toStdString();
  }
  QPointer<QWidget> target = Inside(window);
  const std::string what = std::string(target->metaObject()->className()) + " '" +
                           target->objectName().toStdString() + "'";
  switch (Pick(8)) {
    case 0:
    case 1: {
      const Qt::MouseButton button = Pick(5) == 0 ? Qt::RightButton : Qt::LeftButton;
      QTest::mouseClick(target, button, {}, Somewhere(target));
      return "click " + what;
    }
    case 2:
      QTest::mouseDClick(target, Qt::LeftButton, {}, Somewhere(target));
      return "double-click " + what;
    case 3: {
      const QPoint from = Somewhere(target);
      QTest::mousePress(target, Qt::LeftButton, {}, from);
      if (target) QTest::mouseMove(target, Somewhere(target));
      if (target) QTest::mouseRelease(target, Qt::LeftButton, {}, Somewhere(target));
      return "drag " + what;
    }
    case 4: {
      const QPoint at = Somewhere(target);
      QWheelEvent wheel(at, target->mapToGlobal(at), {}, QPoint(0, Pick(2) ? 120 : -120),
                        Qt::NoButton, Pick(3) == 0 ? Qt::ControlModifier : Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(target, &wheel);
      return "wheel " + what;
    }
    default: {
      // Keys a user presses: letters and digits (no path separators or dots, so that the file
      // box cannot name a file elsewhere), editing and moving keys, menu and function keys.
      static const Qt::Key kKeys[] = {
          Qt::Key_Return, Qt::Key_Escape, Qt::Key_Tab,       Qt::Key_Space, Qt::Key_Left,
          Qt::Key_Right,  Qt::Key_Up,     Qt::Key_Down,      Qt::Key_Home,  Qt::Key_End,
          Qt::Key_PageUp, Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_F1,    Qt::Key_F2,
          Qt::Key_F5,     Qt::Key_A,      Qt::Key_B,         Qt::Key_C,     Qt::Key_D,
          Qt::Key_E,      Qt::Key_F,      Qt::Key_O,         Qt::Key_P,     Qt::Key_S,
          Qt::Key_V,      Qt::Key_X,      Qt::Key_Z,         Qt::Key_1,     Qt::Key_5};
      const Qt::Key key = kKeys[Pick(static_cast<int>(std::size(kKeys)))];
      static const Qt::KeyboardModifiers kModifiers[] = {Qt::NoModifier,      Qt::NoModifier,
                                                         Qt::NoModifier,      Qt::ShiftModifier,
                                                         Qt::ControlModifier, Qt::AltModifier};
      const Qt::KeyboardModifiers modifiers = kModifiers[Pick(6)];
      QTest::keyClick(target, key, modifiers);
      return "key " + std::to_string(key) + "+" + std::to_string(modifiers.toInt()) + " to " + what;
    }
  }
}

class RandomInputTest : public ProgramTest {};

TEST_F(RandomInputTest, TheProgramSurvivesRandomInput) {
  const long seconds = EnvNumber("ZORVAN_RANDOM_SECONDS", 8);
  const auto seed = static_cast<uint32_t>(
      EnvNumber("ZORVAN_RANDOM_SEED", std::chrono::steady_clock::now().time_since_epoch().count()));
  std::printf("random input: seed %u (replay with ZORVAN_RANDOM_SEED=%u), %ld s\n", seed, seed,
              seconds);
  std::fflush(stdout);
  RecordProperty("seed", std::to_string(seed));

  auto monkey = std::make_unique<Monkey>(*this, seed);
  std::deque<std::string> recent;  // the last events, told when something goes wrong
  long restarts = 0;
  const bool trace = EnvNumber("ZORVAN_RANDOM_TRACE", 0) != 0;  // every event on stderr

  // The event loop must keep turning: a thread watches the events go by, and a pause of a minute
  // is a hang, reported with the seed and the events before it.
  std::atomic<long> heartbeat{0};
  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    long seen = -1;
    auto last_change = std::chrono::steady_clock::now();
    while (!finished) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (heartbeat != seen) {
        seen = heartbeat;
        last_change = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - last_change > std::chrono::seconds(60)) {
        std::fprintf(stderr, "random input: the event loop stopped (seed %u)\n", seed);
        std::abort();
      }
    }
  });

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool stopping = false, done = false, timed_out = false;
  // One step of input at a time, each from an event of its own: a step may open a box or run a
  // conversion, whose loop goes on turning the driver, which then sends the next steps from there.
  std::function<void()> step = [&] {
    ui::TImageForm& form = program->form;
    if (!stopping && std::chrono::steady_clock::now() >= end) stopping = true;
    QWidget* modal = QApplication::activeModalWidget();
    if (stopping) {
      // Ending: boxes answered, menus closed, conversions cancelled and let go.
      if (modal) {
        QTest::keyClick(modal, Qt::Key_Escape);
      } else if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
      } else if (form.Control().RunningCount > 0) {
        form.Action(ui::Command::Cancel)->trigger();
        if (form.Control().Paused) form.Action(ui::Command::Pause)->trigger();
      } else {
        done = true;
        QCoreApplication::exit(0);
      }
      return;
    }
    // The quit command, or a closed main window, ends a run of the program; once it has come to
    // rest, another run starts.
    if (form.Terminated() || !form.isVisible()) {
      if (modal) {
        QTest::keyClick(modal, Qt::Key_Escape);
      } else if (form.Control().RunningCount == 0) {
        QCoreApplication::exit(0);
      }
      return;
    }
    if (trace) std::fprintf(stderr, "%ld ...\n", monkey->events + 1);
    recent.push_back(monkey->Act());
    if (trace) std::fprintf(stderr, "%ld %s\n", monkey->events, recent.back().c_str());
    if (recent.size() > 30) recent.pop_front();
  };
  bool step_waiting = false;
  int depth = 0;  // steps that have begun and not ended (a box or a conversion inside each)
  int deepest = 0;
  QTimer driver;
  driver.setInterval(1);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    ++heartbeat;
    if (step_waiting || depth > 6 || done) return;
    step_waiting = true;
    QTimer::singleShot(0, [&] {
      step_waiting = false;
      deepest = std::max(deepest, ++depth);
      step();
      --depth;
    });
  });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    timed_out = true;
    Release(program->form);
    QCoreApplication::exit(1);
  });
  guard.start(static_cast<int>(seconds + 120) * 1000);
  driver.start();
  // The program's own loop, as in a run of the program: the quit command ends it.
  while (!done && !timed_out) {
    QApplication::exec();
    if (!done && !timed_out) {
      ++restarts;
      StartProgram();
    }
  }
  driver.stop();
  finished = true;
  watchdog.join();
  const bool ended = done;

  std::string last;
  for (const std::string& line : recent) last += "  " + line + "\n";
  EXPECT_TRUE(ended) << "the program did not come to rest; seed " << seed << "; last events:\n"
                     << last;
  std::printf(
      "random input: %ld events, %ld conversions started, %ld modal boxes (%ld closed by a "
      "forced Esc), %ld restarts after quitting, %d steps nested at most, resident %.1f MiB\n",
      monkey->events, monkey->conversions_started, monkey->modal_boxes, monkey->escapes_forced,
      restarts, deepest, ResidentMiB());
  EXPECT_EQ(program->form.Control().RunningCount, 0);
}

}  // namespace
}  // namespace zorvan::testing
