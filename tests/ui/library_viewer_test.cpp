// The library viewer: what it shows, how it steps and plays, what it makes of damaged files, and
// what it saves.

#include <filesystem>
#include <numeric>
#include <set>

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>

#include "common/zorvan_error.h"
#include "conversion/convert_file.h"
#include "support/damaged_libraries.h"
#include "support/kdx_builder.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "ui/file_browser.h"
#include "ui/library_viewer.h"
#include "ui_test_support.h"

namespace zorvan::testing {
namespace {

// A picture in one colour lets a test tell frames apart by a single number: Filled(8, 2) is a
// whole 4 x 2 frame in colour 2. The count has to be width times height, since ColourNumbers gives
// one number per pixel and the vectors are compared whole.
std::vector<uint8_t> Filled(size_t n, uint8_t colour) {
  return std::vector<uint8_t>(n, colour);
}

// Colour numbers of a picture in the KDX palette, top row first.
std::vector<uint8_t> ColourNumbers(const QImage& image) {
  std::vector<uint8_t> out;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      // Undoes the palette: each channel holds 0, 85, 170 or 255, so dividing by 85 gives a level
      // from 0 to 3, and red counts 1, green 4 and blue 16. Red 85, green 170, blue 255 gives 1 +
      // 8 + 48 = 57. The highest number is 63, so colours stored by the tests have to stay below
      // 64.
      out.push_back(
          static_cast<uint8_t>(qRed(c) / 85 + 4 * (qGreen(c) / 85) + 16 * (qBlue(c) / 85)));
    }
  }
  return out;
}

// The reader's pixels for every entry of the library at path.
std::vector<std::vector<uint8_t>> ReaderFrames(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  auto info = ReadKdxLibrary(bytes);
  EXPECT_TRUE(info.ok()) << info.error;
  std::vector<std::vector<uint8_t>> frames;
  for (const KdxDirectoryEntry& e : info.value->Entries) {
    auto frame = ReadKdxFrame(bytes, e);
    EXPECT_TRUE(frame.ok()) << frame.error;
    // An entry that cannot be read still takes a place, as an empty vector, so that index i in the
    // result stays entry i of the directory.
    frames.push_back(frame.ok() ? frame.value->Pixels : std::vector<uint8_t>{});
  }
  return frames;
}

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// The viewer is declared last and so destroyed first: the recorder its message function came from,
// and the folder its library lies in, both outlive it.
class ViewerTest : public ::testing::Test {
 protected:
  ViewerTest() {
    // Messages go to the recorder instead of a real box, which would wait for a click. Tests count
    // and read them in boxes.boxes and set the reply to a question in boxes.answer.
    viewer.messageBox = boxes.Function();
    // The fitting tests depend on this size: it leaves a view narrower than 640 pixels, so that a
    // 640 x 480 frame has to be shrunk.
    viewer.resize(760, 520);
  }
  TempDir dir;
  BoxRecorder boxes;
  ui::LibraryViewer viewer;
};

TEST_F(ViewerTest, ShowsExactlyTheFramesOurConverterStored) {
  ZORVAN_SKIP_WITHOUT_SAMPLE("flic/c7_Settler_Run.flc");
  // A real game animation, converted as the window program converts it.
  ScriptedHost host(dir.file("settler.flc"));
  host.settings.SetAcceptUnfinished(true);  // its header was never marked finished
  // The animation is copied to the path the host has selected, so the library is written in the
  // temporary folder under the same base name, settler.KDX.
  std::filesystem::copy_file(SamplePath("flic/c7_Settler_Run.flc"), host.selected);
  ConvertFile(host, host.Job());
  const std::string library = dir.file("settler.KDX");
  // The expected pixels come straight from the reader, not from the viewer, so the two paths from
  // file to picture are checked against each other.
  const auto expected = ReaderFrames(library);
  ASSERT_GT(expected.size(), 2u);

  EXPECT_TRUE(viewer.OpenLibrary(Q(library)).ok());
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_TRUE(viewer.isVisible());
  EXPECT_EQ(viewer.windowTitle(), QStringLiteral("settler.KDX — библиотека KDX"));
  EXPECT_TRUE(viewer.Playing()) << "it opens playing";
  // Paused before stepping, so that the play timer cannot move the position while frames are
  // compared.
  viewer.Pause();
  // An ASSERT, because the loop below indexes expected by the viewer's positions.
  ASSERT_EQ(viewer.FrameCount(), static_cast<int>(expected.size()));
  for (int i = 0; i < viewer.FrameCount(); ++i) {
    viewer.ShowPosition(i);
    ASSERT_EQ(ColourNumbers(viewer.FrameShown()), expected[i]) << "frame " << i;
    // The table row and the slider have to follow a position set from code too, not only one the
    // user picks.
    ASSERT_EQ(viewer.DirectoryTable->currentRow(), i);
    ASSERT_EQ(viewer.FrameSlider->value(), i);
  }
  // The zoom is the largest whole one at which the frame fits (below 1 only where 1 does not).
  QTest::qWait(50);  // the window's last resize fits again
  const QSize room = viewer.ViewArea->viewport()->size();
  const QSize frame = viewer.FrameShown().size();
  EXPECT_TRUE(viewer.Fitting());
  // The half pixel allows for rounding where the zoom is a fraction.
  EXPECT_LE(frame.width() * viewer.Zoom(), room.width() + 0.5);
  EXPECT_LE(frame.height() * viewer.Zoom(), room.height() + 0.5);
  EXPECT_TRUE(viewer.Zoom() < 1 || viewer.Zoom() == std::floor(viewer.Zoom()));
  // Shows that no larger zoom would do: either the cap is reached or one step more overflows in
  // some direction. In a room of 500 x 400, a 100 x 90 frame fits at 4 (400 x 360) but not at 5,
  // which is 450 high. A zoom below 1 passes as well, since the frame then overflows already at 1.
  EXPECT_TRUE(viewer.Zoom() == ui::LibraryViewer::kMaxZoom ||
              frame.width() * (viewer.Zoom() + 1) > room.width() ||
              frame.height() * (viewer.Zoom() + 1) > room.height());
}

TEST_F(ViewerTest, KeysSliderAndTableMoveTheFrameShown) {
  const std::string path = dir.file("steps.kdx");
  // Frame i is filled with colour i + 1, so the picture alone tells which position is really
  // shown.
  KdxBuilder(4, 2).Frame(Filled(8, 1)).Frame(Filled(8, 2)).Frame(Filled(8, 3)).WriteTo(path);
  EXPECT_TRUE(viewer.OpenLibrary(Q(path)).ok());
  viewer.activateWindow();
  // Key presses are only a fair test in an active window, so the test stops here if the window
  // never becomes active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer));
  EXPECT_EQ(viewer.Zoom(), ui::LibraryViewer::kMaxZoom) << "a tiny frame is shown at 16x";

  // One action and the state expected after it. The steps run in order on the same viewer, so each
  // starts from where the one before left it.
  struct Step {
    std::function<void()> act;
    int position;
    bool playing;
  };
  const Step steps[] = {
      {[&] { QTest::keyClick(&viewer, Qt::Key_Space); }, 0, false},  // it opened playing
      {[&] { QTest::keyClick(&viewer, Qt::Key_Right); }, 1, false},
      {[&] { QTest::keyClick(&viewer, Qt::Key_Right); }, 2, false},
      {[&] { QTest::keyClick(&viewer, Qt::Key_Right); }, 0, false},  // round to the start
      {[&] { QTest::keyClick(&viewer, Qt::Key_Left); }, 2, false},
      {[&] { QTest::keyClick(&viewer, Qt::Key_Home); }, 0, false},
      {[&] { QTest::keyClick(&viewer, Qt::Key_End); }, 2, false},
      {[&] { viewer.FrameSlider->setValue(1); }, 1, false},
      {[&] { viewer.DirectoryTable->selectRow(0); }, 0, false},
      {[&] { QTest::keyClick(viewer.DirectoryTable, Qt::Key_Space); }, 0, true},
  };
  // The viewer has been playing while the window was awaited, so it is put back to the first frame
  // before Space stops it.
  viewer.ShowPosition(0);
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    steps[i].act();
    // While it plays the position may move on at any tick, so only a paused step has its position
    // and picture checked.
    if (!steps[i].playing) {
      EXPECT_EQ(viewer.Position(), steps[i].position);
      EXPECT_EQ(ColourNumbers(viewer.FrameShown()), Filled(8, uint8_t(steps[i].position + 1)));
    }
    EXPECT_EQ(viewer.Playing(), steps[i].playing);
  }
  // Playing goes round the loop at the speed set.
  viewer.SetFps(50);
  // 1000 ms / 50 frames a second = 20 ms a frame.
  EXPECT_EQ(viewer.PlayTimer->interval(), 20);
  // Collects the positions met while events run. Three different ones followed by position 0 show
  // that playing passes the last frame and comes round to the start.
  std::set<int> seen;
  EXPECT_TRUE(PumpUntil([&] {
    seen.insert(viewer.Position());
    return seen.size() == 3 && viewer.Position() == 0;
  }));
}

// A library larger than the viewer is fitted below 1x, a smaller one at the largest whole zoom;
// Ctrl+wheel and the keys then zoom in whole steps, keeping the pixel under the pointer, and the
// plain wheel scrolls.
TEST_F(ViewerTest, FitsTheFrameAndZoomsInWholeStepsAroundThePointer) {
  struct Case {
    int width, height;
    bool below_one;
  };
  // One frame too large for the view, one that fits at a whole zoom, and a tiny one. The names
  // differ by width, so fit640.kdx is still there to be opened again after the loop.
  for (const Case& c : {Case{640, 480, true}, Case{64, 40, false}, Case{4, 2, false}}) {
    SCOPED_TRACE(c.width);
    const std::string path = dir.file("fit" + std::to_string(c.width) + ".kdx");
    std::vector<uint8_t> pixels(size_t(c.width) * c.height);
    // A colour a row: short codes for any size.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i / size_t(c.width) % 61);
    KdxBuilder(uint16_t(c.width), uint16_t(c.height)).Frame(pixels).WriteTo(path);
    viewer.resize(760, 520);
    EXPECT_TRUE(viewer.OpenLibrary(Q(path)).ok());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    // The view's size and the fitted zoom are settled by resize events, so these must be handled
    // before anything is measured.
    QTest::qWait(50);
    const QSize room = viewer.ViewArea->viewport()->size();
    // Guards the first case: in a view 640 wide or more the large frame might fit at 1, and the
    // test would prove nothing about shrinking.
    ASSERT_LT(room.width(), 640);
    EXPECT_TRUE(viewer.Fitting());
    EXPECT_EQ(viewer.Zoom() < 1, c.below_one) << viewer.Zoom();
    EXPECT_LE(c.width * viewer.Zoom(), room.width() + 0.5);
    EXPECT_LE(c.height * viewer.Zoom(), room.height() + 0.5);
    // While fitting, the zoom box shows words, "to the window", in place of a number.
    EXPECT_EQ(viewer.ZoomEdit->text(), "по окну");
    // No scroll bars: the frame is seen whole.
    EXPECT_EQ(viewer.ViewArea->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(viewer.ViewArea->verticalScrollBar()->maximum(), 0);
  }

  // 640 x 480 again, zoomed with Ctrl+wheel at a point: the library pixel there stays there.
  EXPECT_TRUE(viewer.OpenLibrary(Q(dir.file("fit640.kdx"))).ok());
  QTest::qWait(50);
  QWidget* viewport = viewer.ViewArea->viewport();
  // Sends a wheel event straight to the viewport, as if the pointer were at the given point. Qt
  // counts 120 units for one notch; a positive number turns the wheel away from the user, which
  // with Ctrl zooms in.
  const auto turn = [&](QPoint at, int notches, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, notches * 120),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
  };
  // Gives the frame pixel under a point of the viewport. Mapping through the view widget takes in
  // how far it is scrolled, so the answer can be compared before and after a zoom.
  const auto pixel_at = [&](QPoint at) {
    return viewer.View->FramePoint(viewer.View->mapFrom(viewport, at));
  };
  // Off the middle, but where every zoom can scroll it back under the pointer.
  const QPoint at(viewport->width() / 2 + 20, viewport->height() / 2 - 10);
  const QPointF before = pixel_at(at);
  struct Step {
    int notches;
    double zoom;
  };
  // The steps add up: from the fitted zoom below 1, one notch goes to 1, two more to 3, and one
  // back to 2. Each is compared with the point taken before the first, so a small drift at every
  // step would add up and show.
  for (const Step& step : {Step{1, 1}, Step{2, 3}, Step{-1, 2}}) {
    SCOPED_TRACE(step.zoom);
    turn(at, step.notches, Qt::ControlModifier);
    EXPECT_FALSE(viewer.Fitting());
    EXPECT_EQ(viewer.Zoom(), step.zoom);
    EXPECT_EQ(viewer.ZoomEdit->value(), int(step.zoom));
    const QPointF after = pixel_at(at);
    // One frame pixel of slack, since scroll bars only take whole positions.
    EXPECT_LE(std::abs(after.x() - before.x()), 1.0) << after.x() << " " << before.x();
    EXPECT_LE(std::abs(after.y() - before.y()), 1.0) << after.y() << " " << before.y();
  }
  // The plain wheel scrolls down, with Shift across.
  QScrollBar* down = viewer.ViewArea->verticalScrollBar();
  const int top = down->value();
  // The zoom is now 2, so the frame is 1280 x 960 and there is room left to scroll.
  turn(at, -1, Qt::NoModifier);
  EXPECT_GT(down->value(), top);
  EXPECT_EQ(viewer.Zoom(), 2);

  // The keys: "+" and "-" step, "0" fits; never below 1x but by fitting.
  viewer.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer));
  // The keys are sent to the scroll area, not to the window, so this also checks that it does not
  // keep them for its own scrolling.
  viewer.ViewArea->setFocus();
  // Each key with the zoom after it, starting from 2: up to 3, down to 2, down to 1, and then held
  // at 1. The -1 stands for "fitted, some zoom below 1", whose exact value depends on the window.
  // From there "+" goes to 1, the next whole step.
  const std::pair<int, double> keys[] = {{Qt::Key_Plus, 3},  {Qt::Key_Minus, 2}, {Qt::Key_Minus, 1},
                                         {Qt::Key_Minus, 1}, {Qt::Key_0, -1},    {Qt::Key_Plus, 1}};
  for (const auto& [key, zoom] : keys) {
    QTest::keyClick(viewer.ViewArea, Qt::Key(key));
    if (zoom < 0) {
      EXPECT_TRUE(viewer.Fitting());
      EXPECT_LT(viewer.Zoom(), 1);
    } else {
      EXPECT_EQ(viewer.Zoom(), zoom) << QKeySequence(key).toString().toStdString();
    }
  }
}

// Every column shows its heading and its cells whole, and the frame slider keeps its length
// whatever the frame label says.
TEST_F(ViewerTest, ColumnsShowTheirContentsWholeAndTheSliderKeepsItsLength) {
  const std::string path = dir.file("c7_settler_run.kdx");
  // 120 entries bring the row numbers to three digits, and the name fills all eight characters, so
  // the columns are tried with wide contents. The colour goes round at 64 to stay within the
  // palette.
  KdxBuilder builder(8, 4, "C7_SETTL");
  for (int i = 0; i < 120; ++i) builder.Frame(Filled(32, uint8_t(i % 64)));
  builder.WriteTo(path);
  EXPECT_TRUE(viewer.OpenLibrary(Q(path)).ok());
  viewer.Pause();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
  QApplication::processEvents();
  const QTableWidget& table = *viewer.DirectoryTable;
  // No range on the horizontal bar means that all the columns together fit the table's width.
  EXPECT_EQ(table.horizontalScrollBar()->maximum(), 0);
  const QFontMetrics metrics = table.fontMetrics();
  for (int column = 0; column < table.columnCount(); ++column) {
    SCOPED_TRACE(column);
    // Measured in the table's own font, so the check holds whatever font the machine has.
    EXPECT_GE(table.columnWidth(column),
              metrics.horizontalAdvance(table.horizontalHeaderItem(column)->text()));
    // The first and last rows stand for the shortest and the longest numbers.
    for (int row : {0, table.rowCount() - 1}) {
      EXPECT_GE(table.columnWidth(column),
                metrics.horizontalAdvance(table.item(row, column)->text()))
          << table.item(row, column)->text().toStdString();
    }
  }
  EXPECT_EQ(table.item(0, 1)->text(), "C7_SETTL");

  viewer.ShowPosition(0);
  QApplication::processEvents();
  // The length at the first frame is the measure for the others: a label that grew with its text
  // would take width from the slider and make it jump while playing.
  const int length = viewer.FrameSlider->width();
  EXPECT_GE(length, viewer.width() * 3 / 4) << "the slider takes the window's width";
  // Positions of one, two and three digits, so the label's text changes length.
  for (int position : {9, 99, 119}) {
    viewer.ShowPosition(position);
    QApplication::processEvents();
    EXPECT_EQ(viewer.FrameSlider->width(), length) << viewer.FrameLabel->text().toStdString();
    // The other half of the bargain: the label may not keep its width by cutting off its text.
    EXPECT_GE(viewer.FrameLabel->width(),
              viewer.FrameLabel->fontMetrics().horizontalAdvance(viewer.FrameLabel->text()));
  }
}

TEST_F(ViewerTest, EntriesThatShareARecordEachShowIt) {
  const std::string path = dir.file("shared.kdx");
  // Repeat adds an entry that points to the record of the frame before it, so four entries stand
  // on two records: 0 and 1 on the first, 2 and 3 on the second.
  KdxBuilder(2, 2, "SHARED")
      .Frame(Filled(4, 7))
      .Repeat()
      .Frame(Filled(4, 9))
      .Repeat()
      .WriteTo(path);
  EXPECT_TRUE(viewer.OpenLibrary(Q(path)).ok());
  viewer.Pause();
  ASSERT_EQ(viewer.FrameCount(), 4);
  for (int i = 0; i < 4; ++i) {
    viewer.ShowPosition(i);
    EXPECT_EQ(ColourNumbers(viewer.FrameShown()), Filled(4, i < 2 ? 7 : 9)) << i;
  }
  // The fifth column tells whose record an entry uses: "its own", or "shared with" the entry that
  // had it first. Entry 3 has to name entry 2.
  EXPECT_EQ(viewer.DirectoryTable->item(0, 4)->text(), QStringLiteral("своя"));
  EXPECT_EQ(viewer.DirectoryTable->item(1, 4)->text(), QStringLiteral("общая с 0"));
  EXPECT_EQ(viewer.DirectoryTable->item(3, 4)->text(), QStringLiteral("общая с 2"));
  // The name is shown as the directory holds it, padded with spaces to eight characters.
  EXPECT_EQ(viewer.DirectoryTable->item(1, 1)->text(), QStringLiteral("SHARED  "));
  EXPECT_EQ(viewer.HeaderText().toStdString(),
            std::string("shared.kdx — кадров: 4, размер кадра: 2 × 2, байт кодов: 4, общих "
                        "записей: 2"));
}

// A library saved again while it is open, as a watching zorvan-cli or another program saves it:
// read again at once, with the view the user had; a damaged save shown as damaged, an unreadable
// one leaving what was shown, each read again at the next save.
TEST_F(ViewerTest, ReadsTheLibraryAgainWhenItIsSavedKeepingTheView) {
  const std::string path = dir.file("walk.KDX");
  // Frame i has colour first_colour + i. Each save starts from another colour, so one number tells
  // both which save is shown and which position.
  const auto library = [](int frames, uint8_t first_colour) {
    KdxBuilder b(4, 2);
    for (int i = 0; i < frames; ++i) b.Frame(Filled(8, uint8_t(first_colour + i)));
    return b;
  };
  // Writes a new file beside the library and renames it over the old one. The path then names a
  // different file, which a watch that stays with the old one would miss.
  const auto renamed_over = [&](const std::vector<uint8_t>& bytes) {
    WriteFileBytes(path + ".new", bytes);
    std::filesystem::rename(path + ".new", path);
  };
  library(5, 1).WriteTo(path);
  EXPECT_TRUE(viewer.OpenLibrary(Q(path)).ok());
  viewer.Pause();
  viewer.ShowPosition(3);
  viewer.SetZoom(5);
  viewer.SetFps(20);
  const KdxBuilder three = library(3, 30);
  const std::vector<uint8_t> whole = three.Bytes();
  // The cut falls 4 bytes into record 2, which leaves entries 0 and 1, in colours 30 and 31.
  const std::vector<uint8_t> cut(whole.begin(), whole.begin() + three.RecordOffset(2) + 4);

  // One save and the view expected after it. Where it is paused, position 3 is asked for first:
  // six frames from colour 10 keep it and show 13, while two frames from colour 20 bring it back
  // to position 1 and colour 21. The unreadable save leaves the two frames of the damaged one, so
  // the good save after it keeps position 1 and shows 51.
  struct Step {
    const char* what;
    std::function<void()> save;
    bool playing;  // before the save, and after it
    const char* status;
    int frames;
    int position;  // -1: it plays, so any
    int colour;    // of the frame shown, when paused
    bool damaged;
  } steps[] = {
      {"replaced by a rename", [&] { renamed_over(library(6, 10).Bytes()); }, false,
       "Библиотека прочитана заново в ", 6, 3, 13, false},
      {"written in place, fewer frames", [&] { library(2, 20).WriteTo(path); }, false,
       "Библиотека прочитана заново в ", 2, 1, 21, false},
      {"replaced while it plays", [&] { renamed_over(library(4, 40).Bytes()); }, true,
       "Библиотека прочитана заново в ", 4, -1, 0, false},
      {"a damaged save", [&] { renamed_over(cut); }, false, "Библиотека прочитана заново в ", 2, 1,
       31, true},
      {"no library at all",
       [&] {
         renamed_over({'n', 'o'});
       },
       false, "показано прочитанное раньше", 2, 1, 31, true},
      {"a good save after them", [&] { renamed_over(library(5, 50).Bytes()); }, false,
       "Библиотека прочитана заново в ", 5, 1, 51, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // The boxes and the status line are emptied before the save, so that the wait below cannot be
    // met by the message of the step before, and the box count belongs to this save alone.
    boxes.boxes.clear();
    viewer.StatusLabel->SetWholeText(QString());
    if (step.playing) {
      viewer.Play();
    } else {
      viewer.Pause();
      viewer.ShowPosition(3);  // the last frame, where there are fewer
    }
    step.save();
    // The save is noticed through the event loop, so the test runs events until the status line
    // tells of it, for at most 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(
        viewer.StatusLabel->WholeText().contains(QString::fromUtf8(step.status)), 30000);
    EXPECT_EQ(viewer.FrameCount(), step.frames);
    EXPECT_EQ(viewer.Zoom(), 5);
    EXPECT_EQ(viewer.Fps(), 20);
    EXPECT_EQ(viewer.Playing(), step.playing);
    EXPECT_EQ(viewer.LibraryPath(), Q(path));
    if (step.position >= 0) {
      EXPECT_EQ(viewer.Position(), step.position);
      EXPECT_EQ(ColourNumbers(viewer.FrameShown()), Filled(8, uint8_t(step.colour)));
    }
    // After the unreadable save this still holds, since the damage belongs to the library that
    // stays on show.
    EXPECT_EQ(!viewer.Damage().isEmpty(), step.damaged);
    // A damaged library is told as when it is opened, once.
    const bool newly_damaged =
        step.damaged && std::string(step.status).find("заново") != std::string::npos;
    // The save that is no library at all adds no box: its status does not say "read again", and
    // the damage has been told already.
    EXPECT_EQ(boxes.boxes.size(), newly_damaged ? 1u : 0u);
  }
}

TEST_F(ViewerTest, ADamagedLibraryOpensWithWhatCanBeRead) {
  const KdxBuilder good =
      KdxBuilder(4, 2).Frame(Filled(8, 1)).Frame(Filled(8, 2)).Frame(Filled(8, 3));
  const std::vector<uint8_t> whole = good.Bytes();
  // Cut 4 bytes into the last record: the directory is whole, but entry 2 has no complete picture.
  std::vector<uint8_t> cut_in_record(whole.begin(), whole.begin() + good.RecordOffset(2) + 4);
  std::vector<uint8_t> past_the_end = whole;
  // Past the 32-byte header and the 16 bytes of entry 0, the record's offset stands 12 bytes into
  // entry 1. It is stored low byte first, so 0x10 in its third byte adds 0x100000, which is
  // 1,048,576.
  past_the_end[32 + 16 + 12 + 2] = 0x10;  // entry 1's record a megabyte out
  // The header still promises three entries, but the file ends 8 bytes into the second, so only
  // one is whole, and its record is gone too.
  std::vector<uint8_t> cut_in_directory(whole.begin(), whole.begin() + 32 + 16 + 8);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // Entry numbers, not positions: with entry 1 unreadable, position 1 shows entry 2.
    std::vector<int> entries_shown;
    const char* message;
  } cases[] = {
      {"cut in a record", cut_in_record, {0, 1}, "Запись 2 не читается"},
      {"an entry past the end", past_the_end, {0, 2}, "Запись 1 не читается"},
      {"cut in the directory",
       cut_in_directory,
       {},
       "Каталог обрезан: из 3 записей в файле есть 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.boxes.clear();
    const std::string path = dir.file("damaged.kdx");
    WriteFileBytes(path, c.bytes);
    // Damage is no failure to open: the call succeeds even with no frame left to show, and the
    // damage is told in a warning box instead.
    EXPECT_TRUE(viewer.OpenLibrary(Q(path)).ok());
    std::vector<int> shown;
    for (int i = 0; i < viewer.FrameCount(); ++i) {
      viewer.ShowPosition(i);
      shown.push_back(viewer.EntryShown());
      // The colour follows the entry, not the position, so a viewer that skipped a frame but
      // counted on would fail here: for {0, 2}, position 1 has to show colour 3.
      EXPECT_EQ(ColourNumbers(viewer.FrameShown()), Filled(8, uint8_t(viewer.EntryShown() + 1)));
    }
    EXPECT_EQ(shown, c.entries_shown);
    EXPECT_TRUE(viewer.Damage().startsWith(QString::fromUtf8(c.message)))
        << viewer.Damage().toStdString();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(boxes.boxes[0].text.contains(QString::fromUtf8(c.message)));
  }
}

TEST_F(ViewerTest, ShowsAndSavesWhatZorvanCliExtractsFromEveryDamagedLibrary) {
  for (const DamagedLibrary& c : DamagedLibraries()) {
    SCOPED_TRACE(c.what);
    // A folder for each library, so that files saved in one round are not counted in the next.
    TempDir here;
    const std::string path = here.file("damaged.kdx");
    WriteFileBytes(path, c.bytes);
    boxes.boxes.clear();
    EXPECT_TRUE(viewer.OpenLibrary(Q(path)).ok());
    viewer.Pause();
    std::vector<size_t> shown;
    for (int i = 0; i < viewer.FrameCount(); ++i) {
      viewer.ShowPosition(i);
      shown.push_back(static_cast<size_t>(viewer.EntryShown()));
      // The expected colours go by position among the readable frames, while c.readable holds
      // their places in the directory.
      EXPECT_EQ(ColourNumbers(viewer.FrameShown()), Filled(8, c.colours[static_cast<size_t>(i)]));
    }
    EXPECT_EQ(shown, c.readable);
    // The table lists every entry the file holds, including those with no picture to show.
    EXPECT_EQ(viewer.DirectoryTable->rowCount(), static_cast<int>(c.entries_in_file));

    // Saving a damaged library's frames is asked for after naming the frames that are missing,
    // and gives the files zorvan-cli extract --skip-unreadable gives.
    std::filesystem::create_directory(here.file("png"));
    // Set anew in each round, because it refers to that round's folder.
    viewer.askFolder = [&](QWidget*, const QString&, const QString&) {
      return Q(here.file("png"));
    };
    boxes.boxes.clear();
    boxes.answer = true;
    viewer.SaveAllFrames();
    // With nothing missing there is nothing to warn of, and with nothing readable there is nothing
    // to save, so in both cases no question comes.
    if (c.missing.empty() || c.readable.empty()) {  // nothing to ask about
      EXPECT_TRUE(boxes.boxes.empty());
    } else {
      ASSERT_EQ(boxes.boxes.size(), 1u);
      EXPECT_TRUE(
          boxes.boxes[0].text.contains(QStringLiteral("Не читаются кадры: ") + Q(c.missing)))
          << boxes.boxes[0].text.toStdString();
    }
    std::set<std::string> files, expected;
    for (const auto& f : std::filesystem::directory_iterator(here.file("png"))) {
      files.insert(f.path().filename().string());
    }
    // Files are named after the entry's place in the directory, so a missing frame leaves a gap in
    // the numbers. Sets are compared because a folder is listed in no fixed order.
    for (size_t place : c.readable) expected.insert(KdxFrameFileName("damaged", place));
    EXPECT_EQ(files, expected);
  }
}

TEST_F(ViewerTest, AFileThatIsNoLibrarySaysSoAndTheViewerKeepsWhatItShowed) {
  const std::string good = dir.file("good.kdx");
  KdxBuilder(1, 1).Frame({5}).WriteTo(good);
  EXPECT_TRUE(viewer.OpenLibrary(Q(good)).ok());
  // Two ways of being no library: another format's signature in a file shorter than the header,
  // and a file long enough for the header but holding only zeros.
  for (const std::vector<uint8_t>& bytes :
       {std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a'}, std::vector<uint8_t>(64, 0)}) {
    WriteFileBytes(dir.file("not.kdx"), bytes);
    const Status<> opened = viewer.OpenLibrary(Q(dir.file("not.kdx")));
    ASSERT_FALSE(opened.ok()) << "opened";
    EXPECT_NE(opened.error.find("не является библиотекой KDX"), std::string::npos) << opened.error;
    // The path has to stay that of the good library, since a failed opening must not leave the
    // viewer halfway between two files.
    EXPECT_EQ(viewer.LibraryPath(), Q(good));
  }
  EXPECT_FALSE(viewer.OpenLibrary(Q(dir.file("missing.kdx"))).ok());
}

TEST_F(ViewerTest, SavesTheFrameEveryFrameAndTheGif) {
  const std::string path = dir.file("walk.kdx");
  // The last frame uses both ends of the palette, 0 to 2 and 61 to 63, so a wrong colour at either
  // end of a saved file would show. The repeated frame checks that each entry is saved, not each
  // record.
  KdxBuilder(3, 2).Frame(Filled(6, 10)).Repeat().Frame({0, 1, 2, 61, 62, 63}).WriteTo(path);
  EXPECT_TRUE(viewer.OpenLibrary(Q(path)).ok());
  viewer.Pause();
  viewer.ShowPosition(2);
  QString asked_file;
  // Accepts whatever name the viewer suggests and keeps it, so that the test can check the name
  // and then read the file written there.
  viewer.askSaveFile = [&](QWidget*, const QString&, const QString& suggested, const QString&) {
    asked_file = suggested;
    return suggested;
  };
  viewer.askFolder = [&](QWidget*, const QString&, const QString&) { return Q(dir.file("png")); };

  viewer.SaveFrame();
  EXPECT_EQ(QFileInfo(asked_file).fileName(), QStringLiteral("walk_00002.png"));
  EXPECT_EQ(ColourNumbers(QImage(asked_file)), (std::vector<uint8_t>{0, 1, 2, 61, 62, 63}));

  std::filesystem::create_directory(dir.file("png"));
  // Three bytes that are no picture stand where a frame will be saved: they bring up the replace
  // question and show afterwards whether the file was touched.
  WriteFileBytes(dir.file("png/walk_00001.png"), {1, 2, 3});
  boxes.answer = false;  // the replace question, declined: nothing is written
  viewer.SaveAllFrames();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(boxes.boxes[0].ok_cancel);
  EXPECT_EQ(ReadFileBytes(dir.file("png/walk_00001.png")), (std::vector<uint8_t>{1, 2, 3}));
  boxes.answer = true;
  viewer.SaveAllFrames();
  const auto expected = ReaderFrames(path);
  for (int i = 0; i < 3; ++i) {
    const QString png = Q(dir.file("png/walk_0000" + std::to_string(i) + ".png"));
    // Frame 1 can only be read as a picture if the three bytes were really replaced.
    EXPECT_EQ(ColourNumbers(QImage(png)), expected[i]) << i;
  }

  // 25 frames a second is 40 ms a frame, a whole number of the hundredths of a second in which GIF
  // counts, so the delay can be compared exactly.
  viewer.SetFps(25);
  viewer.SaveGif();
  EXPECT_EQ(QFileInfo(asked_file).fileName(), QStringLiteral("walk.gif"));
  QImageReader gif(asked_file, "gif");
  // The repeated picture has to stay a frame of its own; merging it with the one before would give
  // two.
  EXPECT_EQ(gif.imageCount(), 3);
  for (int i = 0; i < 3; ++i) {
    QImage frame;
    ASSERT_TRUE(gif.read(&frame));
    EXPECT_EQ(ColourNumbers(frame), expected[i]) << i;
    EXPECT_EQ(gif.nextImageDelay(), 40);
  }
  EXPECT_TRUE(viewer.StatusLabel->WholeText().startsWith(QStringLiteral("GIF записан")));

  viewer.SaveSheet();
  EXPECT_EQ(QFileInfo(asked_file).fileName(), QStringLiteral("walk.png"));
  const QImage sheet(asked_file);
  EXPECT_EQ(sheet.format(), QImage::Format_Indexed8);
  // The sheet is saved as two files side by side: the picture and a JSON file with the same base
  // name that tells where each frame lies.
  QFile json(QFileInfo(asked_file).dir().filePath(QStringLiteral("walk.json")));
  ASSERT_TRUE(json.open(QIODevice::ReadOnly));
  const QJsonObject frames =
      QJsonDocument::fromJson(json.readAll()).object()[QStringLiteral("frames")].toObject();
  ASSERT_EQ(frames.size(), 3);
  for (const QString& key : frames.keys()) {
    const QJsonObject rect = frames[key].toObject()[QStringLiteral("frame")].toObject();
    EXPECT_EQ(frames[key].toObject()[QStringLiteral("duration")].toInt(), 40);
    const QImage cell =
        sheet.copy(rect[QStringLiteral("x")].toInt(), rect[QStringLiteral("y")].toInt(),
                   rect[QStringLiteral("w")].toInt(), rect[QStringLiteral("h")].toInt());
    // A key ends in the five digits of its frame, so walk_00002 is compared with expected[2],
    // whatever order the keys come in.
    EXPECT_EQ(ColourNumbers(cell), expected[static_cast<size_t>(key.right(5).toInt())])
        << key.toStdString();
  }
  EXPECT_TRUE(viewer.StatusLabel->WholeText().startsWith(QStringLiteral("Лист спрайтов записан")));
  // A name typed without the extension is given it.
  viewer.askSaveFile = [&](QWidget*, const QString&, const QString&, const QString&) {
    return Q(dir.file("typed"));
  };
  viewer.SaveSheet();
  EXPECT_TRUE(QFileInfo::exists(Q(dir.file("typed.png"))));
  EXPECT_TRUE(QFileInfo::exists(Q(dir.file("typed.json"))));
}

// A save that cannot be written (its folder is missing) is told in one error box, and the status
// line claims nothing was saved.
TEST_F(ViewerTest, ASaveThatCannotBeWrittenIsToldInABox) {
  const std::string path = dir.file("walk.kdx");
  KdxBuilder(3, 2).Frame(Filled(6, 10)).Frame({0, 1, 2, 61, 62, 63}).WriteTo(path);
  EXPECT_TRUE(viewer.OpenLibrary(Q(path)).ok());
  viewer.Pause();
  const QString nowhere = Q(dir.file("nowhere"));
  // Keeps the suggested name but moves it into a folder that is never created, so that writing
  // must fail.
  viewer.askSaveFile = [&](QWidget*, const QString&, const QString& suggested, const QString&) {
    return nowhere + QStringLiteral("/") + QFileInfo(suggested).fileName();
  };
  viewer.askFolder = [&](QWidget*, const QString&, const QString&) { return nowhere; };
  struct Case {
    const char* name;
    std::function<void()> save;
    QString told;
  };
  // The viewer was paused before any timer could tick, so the single frame is number 00000. Saving
  // all frames names the same file: it stops at the first failure and shows one box, not one for
  // each of the two frames.
  const Case cases[] = {
      {"frame", [&] { viewer.SaveFrame(); },
       QStringLiteral("Не удалось записать %1/walk_00000.png: ").arg(nowhere)},
      {"all frames", [&] { viewer.SaveAllFrames(); },
       QStringLiteral("Не удалось записать %1/walk_00000.png: ").arg(nowhere)},
      {"gif", [&] { viewer.SaveGif(); }, QStringLiteral("GIF не записан: ")},
      {"sheet", [&] { viewer.SaveSheet(); }, QStringLiteral("Лист спрайтов не записан: ")},
  };
  for (const Case& c : cases) {
    boxes.boxes.clear();
    // Emptied first, so that a line still empty after the save proves nothing was claimed.
    viewer.StatusLabel->SetWholeText(QString());
    c.save();
    ASSERT_EQ(boxes.boxes.size(), 1u) << c.name;
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(c.told)) << boxes.boxes[0].text.toStdString();
    EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::Error) << c.name;
    EXPECT_TRUE(viewer.StatusLabel->WholeText().isEmpty()) << c.name;
  }
}

TEST_F(FormTest, OpeningALibraryInTheWindowOpensTheViewer) {
  KdxBuilder(1, 1).Frame({5}).WriteTo(Path("walk.kdx"));
  QString opened;
  // Stands in for the viewer: it records the path the window hands over and reports success.
  form.hooks.showLibrary = [&](const QString& path) {
    opened = path;
    return Status<>::Ok();
  };
  // The type is found by its text, so the test does not depend on its place in the list.
  const int row = form.Browser().fileTypeList->findText(QStringLiteral("Библиотеки KDX (*.kdx)"));
  ASSERT_GE(row, 0);
  form.Browser().fileTypeList->setCurrentIndex(row);
  ClickEntry(form.Browser().fileList, QStringLiteral("walk.kdx"), true);
  EXPECT_EQ(opened, Folder() + QStringLiteral("/walk.kdx"));
  EXPECT_TRUE(boxes.boxes.empty()) << "not tried as a FLIC";

  // Given on the command line or dropped, in any letter case, under any file type.
  KdxBuilder(1, 1).Frame({6}).WriteTo(Path("RUN.KDX"));
  form.Browser().fileTypeList->setCurrentIndex(0);
  form.OpenPaths({Folder() + QStringLiteral("/RUN.KDX")});
  EXPECT_EQ(opened, Folder() + QStringLiteral("/RUN.KDX"));
  EXPECT_TRUE(boxes.boxes.empty());

  // One the viewer cannot open is reported by the window as the error of any command is.
  form.hooks.showLibrary = [](const QString& path) {
    return Status<>::Error(path.toStdString() + " не является библиотекой KDX (пусто)");
  };
  // The window must show the hook's error as it came, in one box, with the path at its start.
  form.OpenPaths({Folder() + QStringLiteral("/RUN.KDX")});
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(boxes.boxes[0].text.startsWith(Folder() + QStringLiteral("/RUN.KDX не является")))
      << boxes.boxes[0].text.toStdString();
}

}  // namespace
}  // namespace zorvan::testing
