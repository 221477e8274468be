// The metafile drawing on the QPainter side: shapes, text, bitmaps and the window mapping that the
// record reader (fuzzed alone as wmf_reader) hands on, drawn as the preview draws them, with the
// picture capped small and a short time budget so that every input is quick.
#include <chrono>
#include <cstdint>
#include <span>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include "pictures/picture_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Fonts need the application object; without it no text record would be drawn.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "fuzz_metafile_drawing";
  static char* argv[] = {name, nullptr};
  static QGuiApplication application(argc, argv);
  // Qt fills its font caches at the first text drawn: filled here, they are not taken for a leak
  // of the first input that draws text.
  QImage warm(8, 8, QImage::Format_RGB32);
  QPainter painter(&warm);
  painter.drawText(0, 8, QStringLiteral("a"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zorvan::pictures::MetafileBounds bounds;
  bounds.max_side = 256;
  bounds.time = std::chrono::milliseconds(250);
  QString reason;
  const auto drawn =
      zorvan::pictures::DrawMetafile(std::span<const uint8_t>(data, size), &reason, bounds);
  // Read a pixel back, so that a picture of a wrong size shows.
  if (drawn) (void)drawn->pixel(drawn->width() - 1, drawn->height() - 1);
  return 0;
}
