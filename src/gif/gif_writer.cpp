#include "gif/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "common/translation.h"
#include "common/whole_file.h"

namespace zorvan {

namespace {

constexpr int kPaletteBits = 6;  // 64 colours

}  // namespace

// The GIF's bytes on their way to the disk: a whole file written beside the target and renamed
// over it at the end, and the giflib handle that codes into it.
struct KdxGifWriter::Output {
  std::unique_ptr<WholeFile> file;
  std::optional<std::string> write_failure;  // the system's words for the write that failed
  GifFileType* gif = nullptr;

  ~Output() { CloseGif(); }  // the whole file, never committed, goes with it

  // Ends giflib's handle (which writes the trailer); false when a write failed on the way.
  bool CloseGif() {
    if (!gif) return true;
    int error = 0;
    const bool closed = EGifCloseFile(gif, &error) == GIF_OK;
    gif = nullptr;
    return closed && !write_failure;
  }

  static int Write(GifFileType* gif, const GifByteType* data, int size) {
    auto* self = static_cast<Output*>(gif->UserData);
    if (self->write_failure) return 0;
    Status<> appended = self->file->Append(data, static_cast<size_t>(size));
    if (!appended.ok()) {
      self->write_failure = std::move(appended.error);
      return 0;
    }
    return size;
  }

  std::string WriteReason() const {
    return FormatText(TrEn("cannot write %s: %s"), file->Target().c_str(),
                      write_failure.value_or(TrEn("the GIF coder failed")).c_str());
  }
};

uint16_t GifFrameDelay(size_t index, int fps) {
  fps = std::clamp(fps, kGifMinFps, kGifMaxFps);
  const auto at = [fps](uint64_t frame) { return (frame * 100 + fps / 2) / fps; };
  return static_cast<uint16_t>(at(index + 1) - at(index));
}

Result<std::unique_ptr<KdxGifWriter>> KdxGifWriter::Create(const std::string& target,
                                                           uint16_t width, uint16_t height,
                                                           int fps) {
  const auto fail = [](std::string why) {
    return Result<std::unique_ptr<KdxGifWriter>>::Error(std::move(why));
  };
  if (width == 0 || height == 0) {
    return fail(FormatText(TrEn("a frame of %lld x %lld pixels cannot be written as a GIF"),
                           static_cast<long long>(width), static_cast<long long>(height)));
  }
  auto output = std::make_unique<Output>();
  Result<std::unique_ptr<WholeFile>> file = WholeFile::Create(target);
  if (!file.ok())
    return fail(FormatText(TrEn("cannot write %s: %s"), target.c_str(), file.error.c_str()));
  output->file = std::move(*file.value);

  int error = 0;
  output->gif = EGifOpen(output.get(), &Output::Write, &error);
  if (!output->gif)
    return fail(FormatText(TrEn("cannot start the GIF coder: %s"), GifErrorString(error)));
  EGifSetGifVersion(output->gif, true);

  GifColorType colours[64];
  for (unsigned k = 0; k < 64; ++k) {
    colours[k] = GifColorType{KdxPalette[k].r, KdxPalette[k].g, KdxPalette[k].b};
  }
  ColorMapObject* map = GifMakeMapObject(64, colours);
  if (!map) throw std::bad_alloc();
  const bool started =
      EGifPutScreenDesc(output->gif, width, height, kPaletteBits, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  // The application block that browsers read as "play forever" (a loop count of 0).
  static const GifByteType kLoopName[] = "NETSCAPE2.0";
  static const GifByteType kLoopForever[] = {1, 0, 0};
  if (!started || EGifPutExtensionLeader(output->gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
      EGifPutExtensionBlock(output->gif, 11, kLoopName) != GIF_OK ||
      EGifPutExtensionBlock(output->gif, 3, kLoopForever) != GIF_OK ||
      EGifPutExtensionTrailer(output->gif) != GIF_OK) {
    return fail(output->WriteReason());
  }
  return Result<std::unique_ptr<KdxGifWriter>>::Ok(
      std::unique_ptr<KdxGifWriter>(new KdxGifWriter(std::move(output), width, height, fps)));
}

KdxGifWriter::KdxGifWriter(std::unique_ptr<Output> output, uint16_t width, uint16_t height, int fps)
    : output_(std::move(output)), width_(width), height_(height), fps_(fps) {}

KdxGifWriter::~KdxGifWriter() = default;

Status<> KdxGifWriter::Fail(std::string why) {
  spent_ = true;
  output_.reset();  // the temporary goes, the target stays as it was
  return Status<>::Error(std::move(why));
}

Status<> KdxGifWriter::AddFrame(std::span<const KdxColour> pixels) {
  if (spent_) return Status<>::Error(TrEn("the GIF was given up already"));
  if (pixels.size() != size_t{width_} * height_) {
    return Fail(FormatText(TrEn("a frame of %zu pixels, not %lld x %lld"), pixels.size(),
                           static_cast<long long>(width_), static_cast<long long>(height_)));
  }
  GifFileType* gif = output_->gif;
  // Every frame covers the whole picture and has no transparent colour, so what the frame
  // before leaves behind never shows.
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = GifFrameDelay(frames_, fps_);
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const size_t extension_size = EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extension_size), extension) !=
          GIF_OK ||
      EGifPutImageDesc(gif, 0, 0, width_, height_, false, nullptr) != GIF_OK) {
    return Fail(output_->WriteReason());
  }
  // giflib masks the row it is given in place, so it gets a copy.
  std::vector<GifPixelType> row(width_);
  for (size_t y = 0; y < height_; ++y) {
    const auto source = pixels.subspan(y * width_, width_);
    std::transform(source.begin(), source.end(), row.begin(),
                   [](KdxColour c) { return static_cast<GifPixelType>(c & 0x3F); });
    if (EGifPutLine(gif, row.data(), width_) != GIF_OK) return Fail(output_->WriteReason());
  }
  ++frames_;
  return Status<>::Ok();
}

Status<> KdxGifWriter::Finish() {
  if (spent_) return Status<>::Error(TrEn("the GIF was given up already"));
  if (!output_->CloseGif()) return Fail(output_->WriteReason());
  if (Status<> committed = output_->file->Commit(); !committed.ok()) {
    return Fail(FormatText(TrEn("cannot put the GIF in place of %s: %s"),
                           output_->file->Target().c_str(), committed.error.c_str()));
  }
  spent_ = true;
  return Status<>::Ok();
}

namespace {

// Appends the frame of place to the GIF, creating it at the first frame's size.
Status<> AddLibraryFrame(size_t place, const Result<KdxFrame>& frame, const std::string& target,
                         int fps, std::unique_ptr<KdxGifWriter>& writer, uint16_t& width,
                         uint16_t& height) {
  const auto fail = [](std::string why) { return Status<>::Error(std::move(why)); };
  const std::string which = FormatText(TrEn("frame %zu: "), static_cast<size_t>(place));
  if (!frame.ok()) return fail(which + frame.error);
  const KdxFrame& f = *frame.value;
  if (!writer) {
    auto created = KdxGifWriter::Create(target, f.Width, f.Height, fps);
    if (!created.ok()) return fail(which + created.error);
    writer = std::move(*created.value);
    width = f.Width;
    height = f.Height;
  } else if (f.Width != width || f.Height != height) {
    // One picture size for the whole animation: a frame of another size has no lossless place.
    return fail(which +
                FormatText(TrEn("%lld x %lld pixels, not the %lld x %lld of the first frame"),
                           static_cast<long long>(f.Width), static_cast<long long>(f.Height),
                           static_cast<long long>(width), static_cast<long long>(height)));
  }
  if (Status<> added = writer->AddFrame(f.Pixels); !added.ok()) return fail(which + added.error);
  return Status<>::Ok();
}

}  // namespace

Status<> WriteLibraryGif(const KdxLibrary& library, std::span<const size_t> places,
                         const std::string& target, int fps, const GifProgress& progress) {
  const auto fail = [](std::string why) { return Status<>::Error(std::move(why)); };
  if (places.empty()) return fail(TrEn("the library holds no frame"));
  std::unique_ptr<KdxGifWriter> writer;
  uint16_t width = 0, height = 0;
  size_t done = 0;
  Status<> failed = Status<>::Ok();
  // A run of entries sharing one record is decoded once.
  library.ForEachFrame(places, [&](size_t place, const Result<KdxFrame>& frame) {
    failed = AddLibraryFrame(place, frame, target, fps, writer, width, height);
    if (failed.ok() && progress && !progress(++done, places.size())) failed = fail("stopped");
    return failed.ok();
  });
  if (!failed.ok()) return failed;
  return writer->Finish();
}

}  // namespace zorvan
