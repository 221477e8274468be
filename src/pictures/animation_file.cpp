#include "pictures/animation_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include <gif_lib.h>
#include <webp/demux.h>
#include <QFile>
#include <QImageReader>

#include "common/byte_reader.h"
#include "common/memory_limit.h"
#include "common/translation.h"
#include "common/zorvan_error.h"
#include "pictures/picture_file.h"

namespace zorvan::pictures {

namespace {

// While a frame is read, Qt (or for a WebP, libwebp's decoder) holds the animation's canvas and
// the frame it hands out (4 bytes a pixel each), the frame is composed over black into one more,
// and the conversion keeps its own 3-byte copy.
constexpr uint64_t kBytesPerPixelWhileReading = 4 * 3 + 3;
// What the budget counts of a canvas, from what the decoders really hold a pixel: a WebP's decoder
// its canvas, the frame before and its own decoding buffer (4 bytes each), composed over black (4)
// into the conversion's copy (3); a GIF the canvas, the screen before and the copy (3 each) while
// Qt's reader, which counts the frames, keeps a canvas and a frame of its own (4 each).
constexpr int kWebpBudgetBytesPerPixel = 4 * 4 + 3;
constexpr int kGifBudgetBytesPerPixel = 3 * 3 + 4 * 2;
// Every frame costs its whole canvas (composed, converted, reduced), however little of it the
// file changes, so a file of a few kilobytes can ask for hours: the frames' pixels together may
// be this many, or as many as the file's size allows at this many a byte (real animations need
// far more bytes than that for their frames).
constexpr uint64_t kAnimationPixelsFree = uint64_t{1} << 28;
constexpr uint64_t kAnimationPixelsPerByte = 1024;

// A GIF's frames as players show them, composed here: Qt fills what a frame disposes "to the
// background", and what no frame has covered yet, with the background colour where the GIF
// declares no transparent one (often white), where players show nothing there. Here nothing is
// transparent: the colour key's colour (black unless the user keys another).
class GifCanvas {
 public:
  explicit GifCanvas(const ColourKey& key) : key_rgb_(KeyColourRgb(key)) {}
  GifCanvas(const GifCanvas&) = delete;
  GifCanvas& operator=(const GifCanvas&) = delete;
  ~GifCanvas() {
    if (gif_) DGifCloseFile(gif_, nullptr);
  }

  // Draws the next picture of the file on the canvas (width x height, black at first) and copies
  // the canvas into frame.
  Status<> ReadFrame(const std::string& path, int32_t width, int32_t height,
                     std::span<uint8_t> frame) {
    if (!gif_) {
      int error = 0;
      gif_ = DGifOpenFileName(path.c_str(), &error);
      if (!gif_) return Failed(error);
      canvas_.assign(frame.size(), 0);
      covered_.assign(frame.size() / 3, 0);
      width_ = width;
      height_ = height;
    }
    Dispose();
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    for (;;) {
      GifRecordType record;
      if (DGifGetRecordType(gif_, &record) == GIF_ERROR) return Failed(gif_->Error);
      if (record == TERMINATE_RECORD_TYPE) return Status<>::Error(Tr("в файле больше нет кадров"));
      if (record == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* data = nullptr;
        if (DGifGetExtension(gif_, &code, &data) == GIF_ERROR) return Failed(gif_->Error);
        if (code == GRAPHICS_EXT_FUNC_CODE && data && data[0] >= 4) {
          DGifExtensionToGCB(data[0], data + 1, &control);
        }
        while (data) {
          if (DGifGetExtensionNext(gif_, &data) == GIF_ERROR) return Failed(gif_->Error);
        }
      } else if (record == IMAGE_DESC_RECORD_TYPE) {
        if (auto drawn = Draw(control); !drawn.ok()) return drawn;
        std::copy(canvas_.begin(), canvas_.end(), frame.begin());
        for (size_t i = 0; i < covered_.size(); ++i) {
          if (!covered_[i]) std::copy(key_rgb_.begin(), key_rgb_.end(), frame.begin() + 3 * i);
        }
        return Status<>::Ok();
      }
    }
  }

 private:
  static Status<> Failed(int error) {
    const char* text = GifErrorString(error);
    return Status<>::Error(text ? text : Tr("ошибка GIF"));
  }

  // The picture whose descriptor comes next, drawn where it lies on the screen (what lies off it
  // is read and dropped); its transparent pixels let the canvas through.
  Status<> Draw(const GraphicsControlBlock& control) {
    if (DGifGetImageDesc(gif_) == GIF_ERROR) return Failed(gif_->Error);
    const GifImageDesc& desc = gif_->Image;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif_->SColorMap;
    disposal_ = control.DisposalMode;
    rect_ = {desc.Left, desc.Top, desc.Width, desc.Height};
    if (disposal_ == DISPOSE_PREVIOUS) {
      previous_ = canvas_;
      previous_covered_ = covered_;
    }
    std::vector<GifPixelType> line(static_cast<size_t>(std::max(desc.Width, 0)));
    // Interlaced rows come every 8th from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = desc.Interlace ? kStart[pass] : 0, step = desc.Interlace ? kStep[pass] : 1;
      for (int row = start; row < desc.Height; row += step) {
        if (DGifGetLine(gif_, line.data(), desc.Width) == GIF_ERROR) return Failed(gif_->Error);
        const int y = desc.Top + row;
        if (y < 0 || y >= height_) continue;
        for (int col = 0; col < desc.Width; ++col) {
          const int x = desc.Left + col;
          const int index = line[static_cast<size_t>(col)];
          if (x < 0 || x >= width_ || index == control.TransparentColor) continue;
          const size_t at = static_cast<size_t>(y) * width_ + x;
          covered_[at] = 1;
          uint8_t* out = &canvas_[at * 3];
          if (map && index < map->ColorCount) {
            out[0] = map->Colors[index].Red;
            out[1] = map->Colors[index].Green;
            out[2] = map->Colors[index].Blue;
          } else {
            out[0] = out[1] = out[2] = 0;
          }
        }
      }
    }
    return Status<>::Ok();
  }

  // Undoes the picture drawn last as its disposal says, before the next one is drawn.
  void Dispose() {
    if (disposal_ == DISPOSE_PREVIOUS && previous_.size() == canvas_.size()) {
      canvas_.swap(previous_);
      covered_.swap(previous_covered_);
    } else if (disposal_ == DISPOSE_BACKGROUND) {
      for (int y = std::max(rect_.top, 0); y < std::min(rect_.top + rect_.height, height_); ++y) {
        const int left = std::max(rect_.left, 0),
                  right = std::min(rect_.left + rect_.width, width_);
        if (left >= right) continue;
        const size_t at = static_cast<size_t>(y) * width_ + left;
        std::fill_n(&canvas_[at * 3], static_cast<size_t>(right - left) * 3, uint8_t{0});
        std::fill_n(&covered_[at], static_cast<size_t>(right - left), uint8_t{0});
      }
    }
    disposal_ = DISPOSAL_UNSPECIFIED;
  }

  struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
  };

  GifFileType* gif_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint8_t> canvas_;    // the screen as shown, 3 bytes a pixel
  std::vector<uint8_t> previous_;  // the screen before the last picture, for DISPOSE_PREVIOUS
  std::vector<uint8_t> covered_;   // 1 where a picture has drawn, a byte a pixel
  std::vector<uint8_t> previous_covered_;
  std::array<uint8_t, 3> key_rgb_;
  int disposal_ = DISPOSAL_UNSPECIFIED;
  Rect rect_;
};

// A WebP animation's frames as players show them, composed by libwebp's own animation decoder:
// where the file declares no alpha, Qt's reader leaves a frame that is disposed "to the
// background" on its canvas and never clears what no frame has drawn yet; players clear both to
// transparent, which over black is black. Qt's reader is not used for them at all, so its canvas
// is not held beside the decoder's.
class WebpCanvas {
 public:
  WebpCanvas() = default;
  WebpCanvas(const WebpCanvas&) = delete;
  WebpCanvas& operator=(const WebpCanvas&) = delete;
  ~WebpCanvas() {
    if (decoder_) WebPAnimDecoderDelete(decoder_);
  }

  struct Layout {
    QSize canvas;
    int32_t frames = 0;
  };

  // Reads the whole file and its layout from its chunks, before any canvas is made.
  Result<Layout> Open(QFile& file) {
    bytes_ = file.readAll();
    WebPDemuxer* demuxer = WebPDemux(&Data());
    if (!demuxer) return Result<Layout>::Error(Tr("файл WebP повреждён"));
    const Layout layout{
        QSize(static_cast<int>(WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH)),
              static_cast<int>(WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT))),
        static_cast<int32_t>(std::min<uint32_t>(WebPDemuxGetI(demuxer, WEBP_FF_FRAME_COUNT),
                                                std::numeric_limits<int32_t>::max()))};
    WebPDemuxDelete(demuxer);
    return Result<Layout>::Ok(layout);
  }

  // The next frame drawn on the canvas, red-green-blue-alpha without premultiplying; the picture
  // lies in the decoder and lasts until the next call.
  Result<QImage> ReadFrame() {
    if (!decoder_) {
      WebPAnimDecoderOptions options;
      if (!WebPAnimDecoderOptionsInit(&options)) return Damaged();
      options.color_mode = MODE_RGBA;
      options.use_threads = 0;
      decoder_ = WebPAnimDecoderNew(&Data(), &options);
      if (!decoder_ || !WebPAnimDecoderGetInfo(decoder_, &info_)) return Damaged();
    }
    if (!WebPAnimDecoderHasMoreFrames(decoder_)) {
      return Result<QImage>::Error(Tr("в файле больше нет кадров"));
    }
    uint8_t* pixels = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder_, &pixels, &timestamp)) return Damaged();
    const int width = static_cast<int>(info_.canvas_width);
    return Result<QImage>::Ok(QImage(pixels, width, static_cast<int>(info_.canvas_height),
                                     static_cast<qsizetype>(width) * 4, QImage::Format_RGBA8888));
  }

 private:
  static Result<QImage> Damaged() { return Result<QImage>::Error(Tr("кадр WebP повреждён")); }

  const WebPData& Data() {
    data_ = {reinterpret_cast<const uint8_t*>(bytes_.constData()),
             static_cast<size_t>(bytes_.size())};
    return data_;
  }

  QByteArray bytes_;  // the whole file: the decoder reads it in place
  WebPData data_{};
  WebPAnimDecoder* decoder_ = nullptr;
  WebPAnimInfo info_{};
};

class QtFrameSource : public FrameSource {
 public:
  QtFrameSource(const std::string& path, std::unique_ptr<QFile> file, const ColourKey& key)
      : path_(path),
        file_(std::move(file)),
        reader_(file_.get(), FormatOfName(path)),
        key_(key),
        gif_(key) {}

  // Nothing when the animation can be read; the whole message why not otherwise.
  std::optional<std::string> Open() {
    const bool webp = IsWebp();
    QSize screen;
    if (webp) {
      Result<WebpCanvas::Layout> layout = webp_.Open(*file_);
      if (!layout.ok()) return Refusal(layout.error);
      screen = layout.value->canvas;
      count_ = layout.value->frames;
      if (screen.isEmpty() || count_ <= 0) return Refusal(Tr("файл WebP повреждён"));
    } else {
      // A GIF's screen is read from the file itself before Qt looks at it: Qt takes a screen more
      // than ten times (and 2,000 pixels) larger than the first picture for a broken header and
      // shrinks the canvas to that picture, where players show the whole screen (and the later
      // pictures that lie outside the first one). The screen is what the frames are cut from.
      const QSize declared = GifScreenSize();
      const QSize size = reader_.size();
      if (!reader_.canRead() || !size.isValid() || size.isEmpty()) {
        return Refusal(reader_.errorString().toStdString());
      }
      screen = declared.expandedTo(size);
    }
    width_ = screen.width();
    height_ = screen.height();
    if (auto over = OverPictureBudget(path_, width_, height_,
                                      webp ? kWebpBudgetBytesPerPixel : kGifBudgetBytesPerPixel))
      return over;
    CheckFrameMemory(
        uint64_t(screen.width()) * uint64_t(screen.height()) * kBytesPerPixelWhileReading,
        screen.width(), screen.height());
    if (!webp) {
      count_ = reader_.imageCount();
      if (count_ <= 0) count_ = CountByWalking();
      if (count_ <= 0) return Refusal(reader_.errorString().toStdString());
    }
    const uint64_t work = uint64_t(width_) * uint64_t(height_) * uint64_t(count_);
    if (work > std::max(kAnimationPixelsFree,
                        kAnimationPixelsPerByte * static_cast<uint64_t>(file_->size()))) {
      return FormatText(Tr("Анимация %s слишком велика: %lld x %lld, кадров: %lld"), path_.c_str(),
                        static_cast<long long>(width_), static_cast<long long>(height_),
                        static_cast<long long>(count_));
    }
    return std::nullopt;
  }

  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  int32_t FrameCount() override { return count_; }

  // Reached from the command-line tool across the picture module: raises nothing.
  Status<> ReadFrame(std::span<uint8_t> frame) override try {
    if (reader_.format() == "gif") return gif_.ReadFrame(path_, width_, height_, frame);
    QImage read;
    if (IsWebp()) {
      Result<QImage> drawn = webp_.ReadFrame();
      if (!drawn.ok()) return Status<>::Error(drawn.error);
      read = *drawn.value;
    } else {
      read = reader_.read();
      if (read.isNull()) return Status<>::Error(reader_.errorString().toStdString());
    }
    const QImage opaque = OverBlackKeyed(read, key_);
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
  } catch (const std::bad_alloc&) {
    return Status<>::Error(Tr("недостаточно памяти"));
  }

 private:
  std::string Refusal(const std::string& reason) const {
    return FormatText(Tr("Не удалось прочитать анимацию %s: %s"), path_.c_str(), reason.c_str());
  }

  bool IsWebp() const { return reader_.format() == "webp"; }

  // The size of a GIF file's logical screen, from its header; nothing for other files.
  QSize GifScreenSize() const {
    const QByteArray head = file_->peek(10);
    if (head.size() < 10 || !head.startsWith("GIF")) return {};
    ByteReader in(std::span(reinterpret_cast<const uint8_t*>(head.constData()), 10));
    in.skip(6);
    const int width = in.u16();
    return QSize(width, in.u16());
  }

  // For a format whose reader cannot tell its frame count up front: the frames that can be read.
  int32_t CountByWalking() const {
    Result<std::unique_ptr<QFile>, PictureLoadFailure> file = OpenPictureFile(path_);
    if (!file.ok()) return 0;
    QImageReader walker(file.value->get(), reader_.format());
    int32_t count = 0;
    while (count < std::numeric_limits<int32_t>::max() && !walker.read().isNull()) ++count;
    return count;
  }

  std::string path_;
  std::unique_ptr<QFile> file_;
  QImageReader reader_;
  ColourKey key_;
  GifCanvas gif_;
  WebpCanvas webp_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t count_ = 0;
};

}  // namespace

Result<std::unique_ptr<FrameSource>> OpenAnimationFile(const std::string& path,
                                                       const ColourKey& key) {
  using Opened = Result<std::unique_ptr<FrameSource>>;
  try {
    Result<std::unique_ptr<QFile>, PictureLoadFailure> file = OpenPictureFile(path);
    if (!file.ok()) {
      return Opened::Error(file.error.refused
                               ? file.error.text
                               : FormatText(Tr("Не удалось прочитать анимацию %s: %s"),
                                            path.c_str(), file.error.text.c_str()));
    }
    auto source = std::make_unique<QtFrameSource>(path, std::move(*file.value), key);
    if (std::optional<std::string> refused = source->Open()) return Opened::Error(*refused);
    return Opened::Ok(std::move(source));
  } catch (const ZorvanError& e) {
    return Opened::Error(e.what());
  } catch (const std::bad_alloc&) {
    return Opened::Error(FormatText(Tr("Недостаточно памяти для анимации %s"), path.c_str()));
  }
}

Result<std::unique_ptr<FrameSource>> OpenSheetFile(const std::string& path, const SheetGrid& grid,
                                                   const ColourKey& key) {
  using Opened = Result<std::unique_ptr<FrameSource>>;
  try {
    Result<QImage, PictureLoadFailure> read = ReadPictureWithAlpha(path);
    if (!read.ok()) {
      return Opened::Error(read.error.refused
                               ? read.error.text
                               : FormatText(Tr("Не удалось прочитать рисунок %s: %s"), path.c_str(),
                                            read.error.text.c_str()));
    }
    // Turned into straight red-green-blue-alpha where it lies, and let go of as soon as it is
    // copied: a sheet at the budget is held twice at most, never three times.
    QImage straight = std::move(*read.value);
    straight.convertTo(QImage::Format_RGBA8888);
    if (straight.isNull()) throw std::bad_alloc();
    const int width = straight.width(), height = straight.height();
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> rgba(row * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
      std::memcpy(rgba.data() + row * static_cast<size_t>(y), straight.constScanLine(y), row);
    straight = QImage();
    return OpenSheet(std::move(rgba), width, height, grid, key, path);
  } catch (const std::bad_alloc&) {
    return Opened::Error(FormatText(Tr("Недостаточно памяти для рисунка %s"), path.c_str()));
  }
}

}  // namespace zorvan::pictures
