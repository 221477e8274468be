#include "pictures/picture_file.h"

#include <algorithm>
#include <limits>
#include <new>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

#include "common/memory_limit.h"
#include "common/whole_file.h"
#include "kdx/kdx_format.h"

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

QImage KdxFrameImage(const KdxFrame& frame) {
  static const QList<QRgb> table = [] {
    QList<QRgb> colours;
    for (const Rgb& c : KdxPalette) colours.push_back(qRgb(c.r, c.g, c.b));
    return colours;
  }();
  QImage image(frame.Width, frame.Height, QImage::Format_Indexed8);
  if (image.isNull() && frame.Width != 0 && frame.Height != 0) throw std::bad_alloc();
  image.setColorTable(table);
  for (int y = 0; y < frame.Height; ++y) {
    std::copy_n(frame.Pixels.data() + size_t{frame.Width} * y, frame.Width, image.scanLine(y));
  }
  return image;
}

Status<> WritePicture(const QImage& picture, const std::string& path, const char* format) {
  // Encoded in memory first, so that a picture that cannot be encoded leaves no file behind.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (!writer.write(picture)) return Status<>::Error(writer.errorString().toStdString());
  std::string reason;
  if (!WriteWholeFile(path, bytes.constData(), static_cast<size_t>(bytes.size()), &reason)) {
    return Status<>::Error(reason);
  }
  return Status<>::Ok();
}

}  // namespace zorvan::pictures
