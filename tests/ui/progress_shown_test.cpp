// The progress bar and the frame counter are shown at the preview's pace, not at every frame, yet
// wherever a conversion stops or waits (a pause, a step, a box, its end) they show exactly where
// it stands.

#include <chrono>
#include <filesystem>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "ui/file_browser.h"
#include "ui_test_support.h"

namespace zorvan::testing {
namespace {

// What the bar and the counter show, against where the conversion stands.
struct Shown {
  int value = -1, maximum = -1;
  QString counter;
};

Shown ShownBy(ui::TImageForm& form) {
  const auto* bar = Child<QProgressBar>(form, "progressBar");
  return {bar->value(), bar->maximum(), Child<QLabel>(form, "frameCounter")->text()};
}

// Whether the bar and the counter show the position and range the conversion set last.
bool ShowsWhereItStands(ui::TImageForm& form, const Shown& shown, std::string* why = nullptr) {
  const QString frames =
      QStringLiteral("кадр %1 из %2, ").arg(form.ProgressPosition()).arg(form.ProgressMax());
  const bool exact = shown.value == form.ProgressPosition() &&
                     shown.maximum == form.ProgressMax() && shown.counter.startsWith(frames);
  if (!exact && why) {
    *why = "shown " + std::to_string(shown.value) + " of " + std::to_string(shown.maximum) + " \"" +
           shown.counter.toStdString() + "\", at " + std::to_string(form.ProgressPosition()) +
           " of " + std::to_string(form.ProgressMax());
  }
  return exact;
}

TEST_F(FormTest, ThePausedSteppedAndCancelledConversionShowsItsExactCount) {
  WriteSolidFlic(Path("long.flc"), 16, 8, 3000);
  form.Action(ui::Command::Refresh)->trigger();
  ClickEntry(form.Browser().fileList, "long.flc");
  int32_t paused_at = -1;
  std::string why;
  Script script;
  script.on_timeout = [&] { Release(form); };
  script.WaitUntil([&] { return form.ProgressPosition() >= 40; })
      .Act([&] { QTest::mouseClick(form.Button(ui::Command::Pause), Qt::LeftButton); })
      .WaitUntil([&] { return form.Control().Paused; })
      // Held: no frame moves on, and what was last set is what is shown.
      .Wait(std::chrono::milliseconds(100))
      .Then([&] {
        paused_at = form.ProgressPosition();
        return true;
      })
      .Check([&] { return ShowsWhereItStands(form, ShownBy(form), &why); }, "paused")
      .Act([&] { QTest::mouseClick(form.Button(ui::Command::NextFrame), Qt::LeftButton); })
      .WaitUntil([&] { return form.ProgressPosition() == paused_at + 1; })
      .Wait(std::chrono::milliseconds(100))
      .Check([&] { return ShowsWhereItStands(form, ShownBy(form), &why); }, "stepped")
      .Act([&] { QTest::keyClick(&form, Qt::Key_Escape); });
  script.Start();
  QTest::mouseClick(form.Button(ui::Command::OpenSelected), Qt::LeftButton);
  EXPECT_TRUE(script.failures.empty()) << Joined(script.failures) << ": " << why;
  EXPECT_TRUE(script.Finished());
  EXPECT_GT(paused_at, 0);
  EXPECT_LT(paused_at, 2000);
  // Cancelled: the bar is empty again at once, the counter gone, and nothing shown later
  // brings back a position of the conversion.
  // Frames 0 to the stepped one (with a ring frame the bar counts one less), and the held one
  // that Esc still stores.
  EXPECT_EQ(form.StatusText().toStdString(),
            QStringLiteral("long.KDX: преобразование прервано, сохранено кадров: %1")
                .arg(paused_at + 3)
                .toStdString());
  for (int round = 0; round < 2; ++round) {
    const Shown ended = ShownBy(form);
    EXPECT_EQ(ended.value, 0);
    EXPECT_EQ(ended.maximum, 100);
    EXPECT_FALSE(Child<QLabel>(form, "frameCounter")->isVisibleTo(&form));
    Pump(50);
  }
  form.Control().Paused = false;
}

TEST_F(FormTest, ABoxInTheMiddleOfAConversionFindsTheExactCountShown) {
  // The file ends in the middle of its frames: the bad frame's box comes after hundreds of
  // frames, far sooner after the last one than the bar's pace.
  WriteSolidFlic(Path("cut.flc"), 16, 8, 600);
  std::filesystem::resize_file(Path("cut.flc"), std::filesystem::file_size(Path("cut.flc")) / 2);
  form.Action(ui::Command::Refresh)->trigger();
  settings.SetReadAsPlayed(false);
  questions.answer = {false, false};
  std::vector<Shown> in_boxes;
  std::vector<int32_t> positions;
  std::vector<QString> texts;
  std::string why;
  bool exact_in_boxes = true;
  form.messageBox = [&](QWidget*, const ui::MessageRequest& request) {
    texts.push_back(request.text);
    in_boxes.push_back(ShownBy(form));
    positions.push_back(form.ProgressPosition());
    exact_in_boxes = exact_in_boxes && ShowsWhereItStands(form, in_boxes.back(), &why);
    return true;
  };
  ClickEntry(form.Browser().fileList, "cut.flc", /*twice=*/true);
  ASSERT_FALSE(in_boxes.empty());
  EXPECT_TRUE(texts.front().contains(QStringLiteral("Плохой кадр"))) << texts.front().toStdString();
  EXPECT_TRUE(exact_in_boxes) << why;
  EXPECT_GT(positions.front(), 100);
  EXPECT_TRUE(form.StatusText().contains(QStringLiteral("преобразование не закончено")))
      << form.StatusText().toStdString();
  const Shown ended = ShownBy(form);
  EXPECT_EQ(ended.value, 0);
  EXPECT_EQ(ended.maximum, 100);
}

TEST_F(FormTest, TheBarIsShownAtThePreviewsPaceNotAtEveryFrame) {
  WriteSolidFlic(Path("many.flc"), 16, 8, 1500);
  form.Action(ui::Command::Refresh)->trigger();
  ClickEntry(form.Browser().fileList, "many.flc");
  int shown = 0;
  QObject::connect(Child<QProgressBar>(form, "progressBar"), &QProgressBar::valueChanged,
                   [&] { ++shown; });
  const auto start = std::chrono::steady_clock::now();
  QTest::mouseClick(form.Button(ui::Command::OpenSelected), Qt::LeftButton);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_EQ(form.StatusText(), QStringLiteral("many.KDX: сохранено кадров: 1501"));
  // Once per 16 ms at most, and the range, the first frame and the end on top.
  EXPECT_LE(shown, took.count() / 16 + 4) << took.count() << " ms";
}

}  // namespace
}  // namespace zorvan::testing
