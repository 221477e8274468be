#include "conversion/convert_bmp_sequence.h"

#include <limits>

#include "conversion/conversion_support.h"
#include "readers/bmp_loader.h"

namespace zorvan {

ConversionResult ConvertBmpSequence(ConversionHost& host, const ConversionJob& job) {
  ConversionControl& control = host.Control();
  const std::string& file_name = job.source;
  if (auto may = MayStart(host, file_name); !may.ok()) return may.error;

  ConversionSettings& settings = host.Settings();
  // The pictures are not measured: every one is read back at this size.
  const int32_t width = settings.ImgWidth();
  const int32_t height = settings.ImgHeight();
  // What its pictures hold (the first one's, the one given), granted before the frame's: the
  // first grant is the one that waits its turn.
  const FrameMemoryGrant pictures = host.PictureMemory(file_name);
  TBMPLoader reader(width, height);  // declared before the scope: it is destroyed last
  ConversionScope scope(host);
  host.SetStatusText(Tr("Подсчёт BMP файлов..."));
  if (!reader.FindSequence(file_name))
    return ConversionResult::Refused(CannotOpen(file_name), FailureKind::CannotOpen);

  const std::string status = FormatText(Tr("%s Всего:%d Начиная с №%d"), file_name.c_str(),
                                        reader.Count, reader.FirstNumber);
  host.SetStatusText(status);
  host.SetOwnHint(status);
  host.SetProgressMax(reader.Count);
  // The picture files are not named as the source being converted: a FLIC or IMG conversion
  // started meanwhile is not compared with them.
  scope.Enter(nullptr);

  if (const auto library = scope.OpenLibrary(job, reader.Count, width, height); !library.ok())
    return library.error;
  TKDXSaver& writer = scope.Writer();
  TCanViewer& viewer = scope.StartViewer(reader.Frame.data());

  reader.CurrentNumber = reader.FirstNumber;
  ConversionEnd end = ConversionEnd::Done;
  std::string unreadable;
  std::string cut;  // the pictures past a full directory are lost
  WithFrameCountFixUp(scope, [&] {
    for (int32_t k = 1; k <= reader.Count; ++k) {
      const std::string picture = reader.CurrentName();
      if (const auto loaded = host.LoadPicture(picture); !loaded.ok()) {
        // A picture removed or damaged meanwhile, or refused (too large), ends the sequence as a
        // bad frame ends a FLIC: the library keeps the frames stored before it.
        unreadable =
            loaded.error.refused
                ? loaded.error.text
                : FormatText(Tr("Не удалось загрузить рисунок %s (%s). Сохранено кадров: %u"),
                             picture.c_str(), loaded.error.text.c_str(),
                             unsigned{writer.FramesStored()});
        end = ConversionEnd::Failed;
        break;
      }
      viewer.ReadBack();
      // Reduced before the wait and never drawn: the preview keeps showing the picture itself.
      viewer.ConvertAndShow(false);
      control.StepRequest = false;
      PumpWhilePaused(host);
      const auto stored = scope.StoreFrame(settings.WriteFrames(), settings.DuplicateFrames());
      if (stored != ConversionScope::Stored::Yes) {
        if (stored == ConversionScope::Stored::Full) cut = LibraryFullReason(writer);
        break;
      }
      if (reader.CurrentNumber < std::numeric_limits<int32_t>::max()) ++reader.CurrentNumber;
      host.SetProgressPosition(k);
      host.ProcessMessages();
      if (host.Terminated() || control.CancelRequested) {
        end = ConversionEnd::Cancelled;
        break;
      }
    }
  });
  if (end == ConversionEnd::Failed) return scope.Ended(end, unreadable);
  if (!cut.empty() && end == ConversionEnd::Done) return scope.Cut(cut);
  return end == ConversionEnd::Cancelled ? scope.Ended(end, Tr(kCancelled)) : scope.Ended(end);
}

}  // namespace zorvan
