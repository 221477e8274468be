#include "pictures/animation_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <QFile>
#include <QImageReader>

#include "common/memory_limit.h"
#include "common/zorvan_error.h"
#include "pictures/picture_file.h"

namespace zorvan::pictures {

namespace {

// While a frame is read, Qt holds the animation's canvas and the frame it hands out (4 bytes a
// pixel each), the frame is composed over black into one more, and the conversion keeps its own
// 3-byte copy.
constexpr uint64_t kBytesPerPixelWhileReading = 4 * 3 + 3;

class QtFrameSource : public FrameSource {
 public:
  explicit QtFrameSource(const QString& path) : path_(path), reader_(path) {}

  void Open() {
    const QSize size = reader_.size();
    if (!reader_.canRead() || !size.isValid() || size.isEmpty()) Refuse(reader_.errorString());
    width_ = size.width();
    height_ = size.height();
    // Qt may decide on a smaller canvas than a GIF's screen says; the file is refused by what it
    // says, before Qt is given the chance to allocate it.
    const QSize screen = GifScreenSize().expandedTo(size);
    CheckFrameMemory(
        uint64_t(screen.width()) * uint64_t(screen.height()) * kBytesPerPixelWhileReading,
        screen.width(), screen.height());
    const uint64_t pixels = uint64_t(width_) * uint64_t(height_);
    // Qt's own ceiling (in megabytes) would refuse large frames this machine can hold; held at
    // the frame's size, it also refuses a frame larger than the animation says.
    reader_.setAllocationLimit(static_cast<int>(
        std::min<uint64_t>((pixels * 4 >> 20) + 1, std::numeric_limits<int>::max())));
    count_ = reader_.imageCount();
    if (count_ <= 0) count_ = CountByWalking();
    if (count_ <= 0) Refuse(reader_.errorString());
  }

  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  int32_t FrameCount() override { return count_; }

  Status<> ReadFrame(std::span<uint8_t> frame) override {
    const QImage read = reader_.read();
    if (read.isNull()) return Status<>::Error(reader_.errorString().toStdString());
    const QImage opaque = OverBlack(read);
    // Every frame is the animation's size; should one come otherwise, it is cut or completed
    // with black.
    const int w = std::min(opaque.width(), width_);
    const size_t row_bytes = static_cast<size_t>(width_) * 3;
    std::fill(frame.begin(), frame.end(), uint8_t{0});
    for (int y = 0; y < std::min(opaque.height(), height_); ++y) {
      const QRgb* in = reinterpret_cast<const QRgb*>(opaque.constScanLine(y));
      uint8_t* out = frame.data() + row_bytes * static_cast<size_t>(y);
      for (int x = 0; x < w; ++x, out += 3) {
        out[0] = static_cast<uint8_t>(qRed(in[x]));
        out[1] = static_cast<uint8_t>(qGreen(in[x]));
        out[2] = static_cast<uint8_t>(qBlue(in[x]));
      }
    }
    return Status<>::Ok();
  }

 private:
  [[noreturn]] void Refuse(const QString& reason) const {
    throw ZorvanError(
        QStringLiteral("Не удалось прочитать анимацию %1: %2").arg(path_, reason).toStdString());
  }

  // The size of a GIF file's logical screen, from its header; nothing for other files.
  QSize GifScreenSize() const {
    if (reader_.format() != "gif") return {};
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray head = file.read(10);
    if (head.size() < 10 || !head.startsWith("GIF")) return {};
    const auto u16 = [&head](int at) {
      return int(uint8_t(head[at])) | int(uint8_t(head[at + 1])) << 8;
    };
    return QSize(u16(6), u16(8));
  }

  // For a format whose reader cannot tell its frame count up front: the frames that can be read.
  int32_t CountByWalking() const {
    QImageReader walker(path_);
    walker.setAllocationLimit(reader_.allocationLimit());
    int32_t count = 0;
    while (count < std::numeric_limits<int32_t>::max() && !walker.read().isNull()) ++count;
    return count;
  }

  QString path_;
  QImageReader reader_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t count_ = 0;
};

}  // namespace

std::unique_ptr<FrameSource> OpenAnimationFile(const std::string& path) {
  auto source = std::make_unique<QtFrameSource>(QFile::decodeName(path.c_str()));
  source->Open();
  return source;
}

}  // namespace zorvan::pictures
