// A frame retouched in the editor while its conversion is held is the frame stored.

#include <QColorDialog>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "conversion/convert_flic.h"
#include "conversion/flic_fixture.h"
#include "editor_test_support.h"

namespace zorvan::testing {
namespace {

QImage ToImage(const MemoryPicture& picture) {
  QImage image(picture.Width(), picture.Height(), QImage::Format_RGB32);
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const zorvan::Rgb c = picture.Pixel(x, y);
      image.setPixel(x, y, qRgb(c.r, c.g, c.b));
    }
  }
  return image;
}

void CopyInto(MemoryPicture& picture, const QImage& image) {
  picture.Resize(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      picture.SetPixel(x, y, zorvan::Rgb{uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c))});
    }
  }
}

TEST(EditorRoundTrip, ARectangleDrawnWhilePausedAtFrameTwoIsStoredInFrameTwo) {
  TempDir dir;
  NumberedFlic flic;
  flic.width = 32;
  flic.height = 20;
  const std::string source = dir.file("walk.flc");
  flic.WriteTo(source);

  editor::PictureEditor editor;
  DialogAnswers dialogs;
  dialogs.answer = [](QDialog& dialog) {
    dynamic_cast<QColorDialog&>(dialog).setCurrentColor(Qt::blue);
    return true;
  };

  ScriptedHost host(source);
  host.on_progress = [](ScriptedHost& h, int32_t i) {
    if (i == 1) h.control.Paused = true;  // held once frame 2 is decoded
  };
  std::vector<uint8_t> shown_before;
  host.on_pump = [&](ScriptedHost& h) {
    if (!h.control.Paused) return;
    // What the main window's edit command does with its preview picture.
    editor.ShowPicture(ToImage(h.picture));
    editor::TDrawForm& form = *editor.Form();
    form.runDialog = dialogs.Runner();
    form.btnLineColor->click();
    form.btnFillColor->click();
    form.cbTool->setCurrentText(QStringLiteral("Rectangle"));
    DragInPicture(*form.imageView, {4, 3}, {12, 9});
    // What its take-back command does.
    CopyInto(h.picture, *editor.TakePicture());
    h.control.PictureReturned = true;
    h.control.Paused = false;
  };
  ConvertFlic(host, host.Job());
  editor.Form()->hide();

  ReadBackLibrary library(dir.file("walk.KDX"));
  ASSERT_EQ(library.count(), 11u);
  ASSERT_EQ(library.frames[2].size(), 32u * 20u);
  const uint8_t kdx_blue = 0x30;  // a colour no frame of the source has
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool inside = x >= 4 && x <= 12 && y >= 3 && y <= 9;
      const uint8_t stored = library.frames[2][size_t(y) * 32 + size_t(x)];
      if (inside) {
        EXPECT_EQ(stored, kdx_blue) << x << "," << y;
      } else {
        EXPECT_NE(stored, kdx_blue) << x << "," << y;
      }
    }
  }
  // The frames around it are as the source has them.
  EXPECT_EQ(library.source_frame(1), 1);
  EXPECT_EQ(library.source_frame(3), 3);
}

}  // namespace
}  // namespace zorvan::testing
