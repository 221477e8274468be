/*
 * Gives the UI tests timed scripts, simulated clicks, small FLIC files and a ready main window. A
 * Script queues its steps first; after Start, its timer runs the current step at each tick until
 * that step returns true. FormTest and LoopEnds rely on the running event loop in the same way,
 * with a time limit that turns a hang into a failure.
 */
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>

#include "kdx/kdx_format.h"
#include "support/flic_builder.h"
#include "support/temp_dir.h"

namespace zorvan::testing {

namespace {

// 5 and 64 share no factor, so 64 frames in a row get 64 different indexes: frame 0 gives 3, frame
// 1 gives 8, frame 13 gives 68 % 64 = 4.
constexpr unsigned KdxIndexOfFrame(unsigned frame) {
  return (5 * frame + 3) % 64;
}

}  // namespace

Script::Script(std::chrono::milliseconds deadline) : limit_(deadline) {
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
}

Script& Script::Then(Step step) {
  steps_.push_back(std::move(step));
  return *this;
}

Script& Script::Act(std::function<void()> action) {
  return Then([this, action = std::move(action)] {
    // Counted before posting, so Tick holds the next step back until the event has arrived.
    ++pending_acts_;
    QTimer::singleShot(0, [this, action] {
      // Lowered before the action runs, since a long action pumps events and the script must go on
      // during it.
      --pending_acts_;
      action();
    });
    return true;
  });
}

Script& Script::Wait(std::chrono::milliseconds time) {
  // Shared by both steps, because the time starts when the first one runs, not when the script is
  // put together.
  auto until = std::make_shared<std::chrono::steady_clock::time_point>();
  Then([until, time] {
    *until = std::chrono::steady_clock::now() + time;
    return true;
  });
  return Then([until] { return std::chrono::steady_clock::now() >= *until; });
}

Script& Script::Check(std::function<bool()> condition, std::string what) {
  return Then([this, condition = std::move(condition), what = std::move(what)] {
    // A failed check is noted and the script continues.
    if (!condition()) failures.push_back("check failed: " + what);
    return true;
  });
}

void Script::Start() {
  deadline_ = std::chrono::steady_clock::now() + limit_;
  timer_.start();
}

void Script::Tick() {
  if (Finished()) {
    timer_.stop();
    return;
  }
  if (std::chrono::steady_clock::now() > deadline_) {
    failures.push_back("script timed out at step " + std::to_string(next_));
    // Skips the remaining steps, so none runs after the timeout.
    next_ = steps_.size();
    timer_.stop();
    if (on_timeout) on_timeout();
    return;
  }
  // The step after an action runs once the action has begun.
  if (pending_acts_ == 0 && steps_[next_]()) ++next_;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

bool PumpUntil(const std::function<bool()>& condition, int timeout_ms) {
  return QTest::qWaitFor(condition, timeout_ms);
}

void Pump(int ms) {
  QTest::qWait(ms);
}

void ClickEntry(QListWidget* list, const QString& text, bool twice) {
  // The assertion leaves only this function; the calling test continues.
  const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
  ASSERT_EQ(items.size(), 1) << text.toStdString();
  list->scrollToItem(items.front());
  const QPoint at = list->visualItemRect(items.front()).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  if (twice) QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

QRgb FrameColour(unsigned frame) {
  const zorvan::Rgb c = KdxPaletteColour(KdxIndexOfFrame(frame));
  return qRgb(c.r, c.g, c.b);
}

void WriteSolidFlic(const std::string& path, uint16_t width, uint16_t height, uint16_t frames,
                    uint16_t flags) {
  PalettePacket packet;
  for (unsigned i = 0; i < 256; ++i) {
    const zorvan::Rgb c = KdxPaletteColour(KdxIndexOfFrame(i));
    packet.colours.push_back(testing::Rgb{c.r, c.g, c.b});
  }
  const auto solid = [&](unsigned index) {
    // The index is cut to a byte, so frame 256 would look like frame 0.
    return std::vector<uint8_t>(size_t{width} * height, static_cast<uint8_t>(index));
  };
  FlicBuilder builder(width, height);
  builder.Flags(flags);
  builder.Frame().Color256({packet}).ByteRun(solid(0));
  for (unsigned i = 1; i < frames; ++i) builder.Frame().ByteRun(solid(i));
  builder.RingFrame().ByteRun(solid(0));
  builder.WriteTo(path);
}

int LibraryFrameCount(const std::string& path) {
  std::vector<uint8_t> bytes;
  try {
    bytes = ReadFileBytes(path);
  } catch (...) {
    return -1;
  }
  // The count sits in bytes 20 and 21, low byte first: 44 and 1 give 300.
  if (bytes.size() < 22) return -1;
  return bytes[20] | (bytes[21] << 8);
}

}  // namespace zorvan::testing

namespace zorvan::testing {

FormTest::FormTest() {
  // Both recorders are in place before the form is shown, so no real box can block the test.
  form.messageBox = boxes.Function();
  form.askQuestion = questions.Function();
  form.show();
  form.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_TRUE(form.SetCurrentFolder(Folder()));
}

void Release(ui::TImageForm& form) {
  // Cancelling comes before unpausing, so a waiting conversion resumes with the request already
  // set.
  form.Control().CancelRequested = true;
  form.Control().Paused = false;
}

bool FormTest::LoopEnds(std::function<void()> action) {
  bool timed_out = false;
  // Posted, so it runs only once exec() has started.
  QTimer::singleShot(0, std::move(action));
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    timed_out = true;
    Release(form);
    QCoreApplication::exit(1);
  });
  guard.start(15000);
  const int result = QApplication::exec();
  return !timed_out && result == 0;
}

FormTest::~FormTest() {
  form.hide();
  // Leaves the temporary folder before dir is destroyed, which happens after this body.
  QDir::setCurrent(saved_cwd_);
}

}  // namespace zorvan::testing
