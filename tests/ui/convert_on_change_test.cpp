// "Преобразовывать заново при изменении": the window converts its last source again when the
// artist saves it (or a picture of its sequence), replacing the library it made without a
// question.

#include <filesystem>
#include <functional>

#include <QAction>
#include <QTest>

#include "support/bmp_fixture.h"
#include "support/temp_dir.h"
#include "ui/image_form.h"
#include "ui_test_support.h"

namespace zorvan::testing {
namespace {

// The red value follows k, so each picture of the sequence differs: Picture(3) has 120. It stays
// within a byte up to k = 6 (240).
std::vector<uint8_t> Picture(int k) {
  BmpPicture picture(8, 6, {static_cast<uint8_t>(40 * k), 0, 255});
  return EncodeBmp24(picture);
}

TEST_F(FormTest, ConvertsTheLastSourceAgainWhenItChanges) {
  QAction* item = form.Action(ui::Command::ConvertOnChange);
  EXPECT_EQ(item->text(), QStringLiteral("Преобразовывать заново при изменении"));
  EXPECT_FALSE(item->isChecked()) << "off by default";
  item->trigger();
  EXPECT_TRUE(item->isChecked());
  boxes.answer = false;  // a question to replace the library would be declined

  const auto picture = [&](int k) { return Path("run000" + std::to_string(k) + ".bmp"); };
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string source, library;
    std::function<void()> save;
    int more_frames;
  } cases[] = {
      {"a FLIC saved by a rename", [&] { WriteSolidFlic(Path("walk.flc"), 8, 6, 3); },
       Path("walk.flc"), Path("walk.KDX"),
       [&] {
         // The longer film is written under another name and then renamed over the source, so
         // walk.flc is replaced in one step and is never seen half written.
         WriteSolidFlic(Path("walk.flc.saving"), 8, 6, 5);
         std::filesystem::rename(Path("walk.flc.saving"), Path("walk.flc"));
       },
       2},
      {"a picture added to a sequence",
       [&] {
         for (int k = 0; k < 3; ++k) WriteFileBytes(picture(k), Picture(k));
       },
       picture(0), Path("run0000.KDX"), [&] { WriteFileBytes(picture(3), Picture(3)); }, 1},
  };
  // Both cases run in the same window with the item still checked, so the second also shows that
  // the newly opened source takes over from walk.flc.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    form.OpenPaths({QString::fromStdString(c.source)});
    // Read as soon as OpenPaths returns, so the first library must already be written by then.
    const int frames = LibraryFrameCount(c.library);
    ASSERT_GT(frames, 0) << form.StatusText().toStdString();
    // Boxes from the first conversion don't count; only a question asked after the save fails the
    // case.
    boxes.boxes.clear();
    c.save();
    // Comparing growth leaves out any ring frame: the FLIC goes from 3 to 5 frames, so its library
    // must gain 2.
    EXPECT_TRUE(
        PumpUntil([&] { return LibraryFrameCount(c.library) == frames + c.more_frames; }, 30000))
        << form.StatusText().toStdString();
    EXPECT_TRUE(boxes.boxes.empty()) << "asked: " << boxes.boxes.front().text.toStdString();
  }
  item->trigger();
  EXPECT_FALSE(item->isChecked());
}

}  // namespace
}  // namespace zorvan::testing
