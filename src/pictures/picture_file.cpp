#include "pictures/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

#include "common/byte_reader.h"
#include "common/memory_limit.h"
#include "common/regular_file.h"
#include "common/translation.h"
#include "common/whole_file.h"
#include "common/zorvan_error.h"
#include "kdx/kdx_format.h"
#include "kdx/palette_file.h"

namespace zorvan::pictures {

namespace {

// While a picture is loaded it is held up to three times at 4 bytes a pixel (decoded, composed,
// and the preview's copy), and a decoder may work at 8 bytes a pixel (16-bit PNG and TIFF).
constexpr uint64_t kBytesPerPixelWhileLoading = 20;
constexpr int32_t kDefaultBudgetMegabytes = 512;

std::atomic<int32_t> g_budget_megabytes{0};

// Qt's allocation limit is one number for the whole process; setting it per reader would let a
// small picture read in one job lower it under a large one read in another.
void ApplyBudget(int32_t megabytes) {
  g_budget_megabytes.store(megabytes);
  QImageReader::setAllocationLimit(megabytes);
  SetFrameBudget(megabytes);
}

int32_t BudgetMegabytes() {
  static std::once_flag defaulted;
  std::call_once(defaulted, [] {
    if (g_budget_megabytes.load() == 0) ApplyBudget(kDefaultBudgetMegabytes);
  });
  return g_budget_megabytes.load();
}

PictureLoadFailure Refusal(std::string text) {
  return PictureLoadFailure{true, std::move(text)};
}

// Bytes a pixel of the picture Qt will decode, as far as its header tells.
int DecodedBytesPerPixel(const QImageReader& reader) {
  const QImage::Format format = reader.imageFormat();
  if (format == QImage::Format_Invalid) return 4;
  return std::max(4, QImage::toPixelFormat(format).bitsPerPixel() / 8);
}

// Uncompressed formats whose pixels must all be in the file: a header that declares more than
// the file holds is refused before Qt reads it (its TGA reader, for one, reads the missing rest
// one pixel at a time, for minutes). The reason, or nothing where the file can hold them or the
// format compresses. The sizes come from the header itself: Qt's TGA reader tells none.
std::optional<std::string> ShortOfPixels(const QByteArray& format, const QByteArray& head,
                                         uint64_t file_size) {
  // Little-endian fields of the header; zero where it is too short.
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(head.constData()),
                                       static_cast<size_t>(head.size()));
  const auto le = [bytes](size_t at, int size) -> uint64_t {
    ByteReader in(bytes);
    in.skip(at);
    return size == 1 ? in.u8() : size == 2 ? in.u16() : in.u32();
  };
  const auto u8 = [&le](size_t at) { return le(at, 1); };
  uint64_t width = 0, height = 0, bits = 0;
  // TGA types 1, 2, 3: uncompressed colour-mapped, true-colour, grey.
  if (format == "tga" && head.size() >= 18 && u8(2) >= 1 && u8(2) <= 3) {
    width = le(12, 2);
    height = le(14, 2);
    bits = std::max<uint64_t>(8, u8(16));
  } else if (format == "bmp" && head.size() >= 34 && head.startsWith("BM") && le(14, 4) >= 40 &&
             le(30, 4) == 0) {
    width = uint32_t(std::abs(int64_t(int32_t(le(18, 4)))));
    height = uint32_t(std::abs(int64_t(int32_t(le(22, 4)))));
    bits = le(28, 2);
  }
  if (width * height * bits / 8 <= file_size) return std::nullopt;
  return FormatText(Tr("файл короче, чем нужно для %lld x %lld точек"),
                    static_cast<long long>(width), static_cast<long long>(height));
}

}  // namespace

void SetPictureBudget(int32_t megabytes) {
  BudgetMegabytes();  // the default is never applied over a budget set here
  ApplyBudget(std::max(1, megabytes));
}

std::optional<std::string> OverPictureBudget(const std::string& name, int64_t width, int64_t height,
                                             int bytes_per_pixel) {
  const uint64_t bytes = uint64_t(std::max<int64_t>(width, 0)) *
                         uint64_t(std::max<int64_t>(height, 0)) * uint64_t(bytes_per_pixel);
  if (bytes <= (uint64_t(BudgetMegabytes()) << 20)) return std::nullopt;
  return FormatText(Tr("Рисунок %s слишком велик: %lld x %lld"), name.c_str(),
                    static_cast<long long>(width), static_cast<long long>(height));
}

Result<std::unique_ptr<QFile>, PictureLoadFailure> OpenPictureFile(const std::string& path) {
  using Opened = Result<std::unique_ptr<QFile>, PictureLoadFailure>;
  // Without waiting: a FIFO with no writer would hold the open itself.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Opened::Error(PictureLoadFailure{false, std::strerror(errno)});
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    // A mode left 0 by a failed fstat names no regular file either, so the kind is there.
    return Opened::Error(Refusal(NotRegularFileText(path, *NotRegularKindOf(info.st_mode))));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  auto file = std::make_unique<QFile>();
  if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return Opened::Error(PictureLoadFailure{false, file->errorString().toStdString()});
  }
  return Opened::Ok(std::move(file));
}

QByteArray FormatOfName(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return QByteArray::fromStdString(path.substr(dot + 1)).toLower();
}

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

QImage OverBlackKeyed(const QImage& picture, const ColourKey& key) {
  if (!picture.hasAlphaChannel() || !key.Keys(0)) return OverBlack(picture);
  QImage composed = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (composed.isNull()) throw std::bad_alloc();
  const std::array<uint8_t, 3> k = KeyColourRgb(key);
  const QRgb keyed = qRgb(k[0], k[1], k[2]);
  // Premultiplying keeps alpha as it was, so the threshold is met on the composed pixels.
  for (int y = 0; y < composed.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(composed.scanLine(y));
    for (int x = 0; x < composed.width(); ++x)
      if (key.Keys(qAlpha(row[x]))) row[x] = keyed;
  }
  composed.reinterpretAsFormat(QImage::Format_RGB32);
  return composed;
}

Result<QImage, PictureLoadFailure> ReadPicture(const std::string& path, const ColourKey& key) {
  using Read = Result<QImage, PictureLoadFailure>;
  Read read = ReadPictureWithAlpha(path);
  if (!read.ok()) return read;
  try {
    return Read::Ok(OverBlackKeyed(*read.value, key));
  } catch (const std::bad_alloc&) {
    return Read::Error(Refusal(FormatText(Tr("Недостаточно памяти для рисунка %s"), path.c_str())));
  }
}

namespace {

// By the format of the name first, as Qt reads a named file (TGA has no signature), then by the
// bytes.
void DecideFormat(QImageReader& reader, QFile& device) {
  reader.setDecideFormatFromContent(false);
  if (reader.canRead()) return;
  device.seek(0);
  reader.setDevice(&device);
  reader.setFormat(QByteArray());
  reader.setDecideFormatFromContent(true);
}

}  // namespace

uint64_t PictureBytesWhileLoading(const std::string& path) {
  try {
    Result<std::unique_ptr<QFile>, PictureLoadFailure> file = OpenPictureFile(path);
    if (!file.ok()) return 0;
    QFile& device = **file.value;
    QImageReader reader(&device, FormatOfName(path));
    DecideFormat(reader, device);
    const QSize size = reader.size();
    if (!size.isValid()) return 0;
    return uint64_t(size.width()) * uint64_t(size.height()) * kBytesPerPixelWhileLoading;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

Result<QImage, PictureLoadFailure> ReadPictureWithAlpha(const std::string& path) {
  using Read = Result<QImage, PictureLoadFailure>;
  try {
    Result<std::unique_ptr<QFile>, PictureLoadFailure> file = OpenPictureFile(path);
    if (!file.ok()) return Read::Error(file.error);
    QFile& device = **file.value;
    const QByteArray format = FormatOfName(path);
    const QByteArray head = device.peek(64);
    QImageReader reader(&device, format);
    DecideFormat(reader, device);
    if (auto short_of = ShortOfPixels(format, head, uint64_t(device.size()))) {
      return Read::Error(PictureLoadFailure{false, *short_of});
    }
    const QSize size = reader.size();
    if (size.isValid()) {
      if (auto over =
              OverPictureBudget(path, size.width(), size.height(), DecodedBytesPerPixel(reader))) {
        return Read::Error(Refusal(*over));
      }
      const uint64_t pixels = uint64_t(size.width()) * uint64_t(size.height());
      CheckFrameMemory(pixels * kBytesPerPixelWhileLoading, size.width(), size.height());
    }
    const QImage loaded = reader.read();
    if (loaded.isNull())
      return Read::Error(PictureLoadFailure{false, reader.errorString().toStdString()});
    return Read::Ok(loaded);
  } catch (const ZorvanError& e) {
    return Read::Error(Refusal(e.what()));
  } catch (const std::bad_alloc&) {
    return Read::Error(Refusal(FormatText(Tr("Недостаточно памяти для рисунка %s"), path.c_str())));
  }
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
  return WriteWholeFile(path, bytes.constData(), static_cast<size_t>(bytes.size()));
}

Result<std::vector<uint8_t>> EncodeSheetPng(const SpriteSheet& sheet) {
  using Encoded = Result<std::vector<uint8_t>>;
  try {
    QList<QRgb> table;
    for (const Rgb& c : KdxPalette) table.push_back(qRgb(c.r, c.g, c.b));
    table.push_back(qRgba(0, 0, 0, 0));  // SpriteSheet::kNothing
    QImage image(sheet.width, sheet.height, QImage::Format_Indexed8);
    if (image.isNull()) throw std::bad_alloc();
    image.setColorTable(table);
    for (int y = 0; y < sheet.height; ++y) {
      std::copy_n(sheet.pixels.data() + static_cast<size_t>(sheet.width) * y, sheet.width,
                  image.scanLine(y));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    if (!writer.write(image)) return Encoded::Error(writer.errorString().toStdString());
    return Encoded::Ok(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  } catch (const std::bad_alloc&) {
    return Encoded::Error(Tr("недостаточно памяти"));
  }
}

QStringList PaletteFileTypes() {
  return {QString::fromUtf8(Tr("Палитра GIMP (*.gpl)")),
          QString::fromUtf8(Tr("Палитра JASC-PAL (*.pal)")),
          QStringLiteral("Adobe Color Table (*.act)"),
          QString::fromUtf8(Tr("Палитра Lospec (*.hex)")),
          QString::fromUtf8(Tr("Образец PNG 64 x 1 (*.png)")),
          QString::fromUtf8(Tr("Образец PNG 8 x 8 (*.png)"))};
}

Status<> WritePaletteFile(const std::string& path, bool grid) {
  const std::optional<PaletteFormat> format = PaletteFormatOfName(path);
  if (!format) return Status<>::Error(Tr("расширение не называет формат палитры"));
  if (*format == PaletteFormat::Png) {
    try {
      return WritePicture(KdxFrameImage(PaletteSwatch(grid)), path, "PNG");
    } catch (const std::bad_alloc&) {
      return Status<>::Error(Tr("недостаточно памяти"));
    }
  }
  const std::vector<uint8_t> bytes = PaletteFileBytes(*format);
  return WriteWholeFile(path, bytes.data(), bytes.size());
}

}  // namespace zorvan::pictures
