#include "pictures/picture_file.h"

#include <algorithm>
#include <limits>
#include <new>

#include <QImageReader>

#include "common/memory_limit.h"

namespace zorvan::pictures {

namespace {

// While a picture is loaded it is held up to three times at 4 bytes a pixel (decoded, composed,
// and the preview's copy), and a decoder may work at 8 bytes a pixel (16-bit PNG and TIFF).
constexpr uint64_t kBytesPerPixelWhileLoading = 20;

}  // namespace

QImage OverBlack(const QImage& picture) {
  if (!picture.hasAlphaChannel()) {
    QImage opaque = picture.convertToFormat(QImage::Format_RGB32);
    if (opaque.isNull() && !picture.isNull()) throw std::bad_alloc();
    return opaque;
  }
  // A premultiplied pixel is exactly the pixel drawn over black; its alpha is then dropped.
  QImage composed = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (composed.isNull()) throw std::bad_alloc();
  composed.reinterpretAsFormat(QImage::Format_RGB32);
  return composed;
}

std::optional<QImage> ReadPicture(const QString& path, QString* reason) {
  QImageReader reader(path);
  const QSize size = reader.size();
  if (size.isValid()) {
    const uint64_t pixels = uint64_t(size.width()) * uint64_t(size.height());
    CheckFrameMemory(pixels * kBytesPerPixelWhileLoading, size.width(), size.height());
    // Qt's own ceiling (in megabytes) would refuse large pictures this machine can hold.
    const uint64_t megabytes = (pixels * 8 >> 20) + 1;
    reader.setAllocationLimit(
        static_cast<int>(std::min<uint64_t>(megabytes, std::numeric_limits<int>::max())));
  }
  QImage loaded = reader.read();
  if (loaded.isNull()) {
    if (reason) *reason = reader.errorString();
    return std::nullopt;
  }
  return OverBlack(loaded);
}

void CopyToMemoryPicture(const QImage& picture, MemoryPicture& target) {
  const QImage opaque = OverBlack(picture);
  target.Resize(opaque.width(), opaque.height());
  for (int y = 0; y < opaque.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(opaque.constScanLine(y));
    for (int x = 0; x < opaque.width(); ++x) {
      target.SetPixel(x, y,
                      Rgb{static_cast<uint8_t>(qRed(row[x])), static_cast<uint8_t>(qGreen(row[x])),
                          static_cast<uint8_t>(qBlue(row[x]))});
    }
  }
}

}  // namespace zorvan::pictures
