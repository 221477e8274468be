#include "conversion/convert_flic.h"

#include "common/translation.h"
#include "conversion/convert_animation.h"
#include "readers/flc_loader.h"

namespace zorvan {

namespace {

// The reader's frame as the viewer sees it: palette indices while every pixel is one of the
// palette's colours, reduced through a table of the 256 colours; the red-green-blue frame is then
// made only when a picture is taken back into it.
class ReaderIndices final : public IndexedSource {
 public:
  explicit ReaderIndices(TFLCLoader& reader) : reader_(reader) {}
  std::optional<IndexedPixels> Indexed() const override {
    if (!reader_.State().Indices.Exact) return std::nullopt;
    return IndexedPixels{reader_.State().Indices.Pixels.data(), reader_.State().Palette.data()};
  }
  void MakeRgb() override { reader_.RgbFrame(); }
  void RgbWritten() override { reader_.RgbFrameWritten(); }
  const FrameChanges* Changes() const override { return &reader_.State().Changes; }

 private:
  TFLCLoader& reader_;
};

}  // namespace

ConversionResult ConvertFlic(ConversionHost& host, const ConversionJob& job) {
  ConversionControl& control = host.Control();
  const std::string& file_name = job.source;
  if (auto may = MayStart(host, file_name); !may.ok()) return may.error;

  ConversionSettings& settings = host.Settings();
  control.LastPaletteChange = 0;
  TFLCLoader reader;  // declared before the scope: it is destroyed last
  ConversionScope scope(host);
  reader.SetPaletteChange(&control.PaletteChanged);
  if (!reader.Open(file_name))
    return ConversionResult::Refused(CannotOpen(file_name), FailureKind::CannotOpen);
  // The file that is being converted is not converted a second time.
  if (control.CurrentSource && *control.CurrentSource == reader.State().SourceName)
    return ConversionResult::Refused(Tr(kBeingConverted), FailureKind::NotStarted);
  scope.Enter(&reader.State().SourceName);

  // A file the system cannot read gives the question nothing to ask, and ends the conversion.
  std::string read_error;
  reader.SetReadAsPlayed(settings.ReadAsPlayed() || host.AskReadAsPlayed(file_name, [&] {
    Result<std::string> mends = ReadAsPlayedMends(file_name);
    if (!mends.ok()) read_error = std::move(mends.error);
    return mends.ok() ? std::move(*mends.value) : std::string();
  }));
  if (!read_error.empty()) return ConversionResult::Error(read_error, FailureKind::SourceRead);
  reader.SetAcceptUnfinished(settings.AcceptUnfinished());
  reader.SetKeepIndices(true);
  Status<FlicRefusal> header = reader.ReadHeader();
  if (!header.ok() && header.error == FlicRefusal::Unfinished) {
    // Many encoders never set the finished flag, so the user may take the file as it is.
    switch (host.AskUnfinishedFlic(file_name)) {
      case UnfinishedFlicAnswer::Convert:
        reader.SetAcceptUnfinished(true);
        // From the start again: the refused header has been read already.
        if (!reader.Open(file_name))
          return ConversionResult::Refused(CannotOpen(file_name), FailureKind::CannotOpen);
        header = reader.ReadHeader();
        break;
      case UnfinishedFlicAnswer::Decline:
        return ConversionResult::Refused(Tr(kUnfinishedDeclined), FailureKind::Declined, true);
      case UnfinishedFlicAnswer::NotAsked:
        break;
    }
  }
  if (!header.ok()) {
    if (header.error == FlicRefusal::ReadFailed)
      return ConversionResult::Error(reader.ReadError(), FailureKind::SourceRead);
    if (header.error == FlicRefusal::NotEightBit) {
      host.MessageBox(Tr("Количество цветов флика не определено,"), Tr("Ошибка"),
                      MessageIcon::Warning);
      return ConversionResult::Refused(Tr("Количество цветов флика не определено"),
                                       FailureKind::BadSource, true);
    }
    host.MessageBox(Tr("Плохой флик"), Tr("Ошибка"), MessageIcon::Error);
    if (header.error == FlicRefusal::Unfinished) host.NoteUnfinishedRefused(file_name);
    return ConversionResult::Refused(Tr("Плохой флик"), FailureKind::BadSource, true);
  }

  AnimationFrames frames;
  frames.frame = reader.WritableFrame();
  frames.width = reader.State().Header.Width();
  frames.height = reader.State().Header.Height();
  // Read as played, the frames are those in the file, the ring frame among them where there is one.
  frames.count =
      reader.State().ReadAsPlayed ? reader.State().PlayedFrames : reader.State().Header.Frames();
  frames.ring_frame = !reader.State().ReadAsPlayed;
  frames.read_next = [&reader] { return reader.ReadFrame(); };
  ReaderIndices indices(reader);
  frames.indexed = &indices;
  // Text and caption are the other way round from every other box, as the program has always
  // shown them.
  frames.bad_frame = [](uint32_t index, const std::string& why) {
    return BadFrame{Tr("Ошибка"), FormatText(Tr("Плохой кадр %u: %s"), index + 1, why.c_str())};
  };
  return ConvertAnimationFrames(host, scope, job, frames);
}

}  // namespace zorvan
