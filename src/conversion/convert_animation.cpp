#include "conversion/convert_animation.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "common/memory_limit.h"
#include "common/translation.h"
#include "conversion/convert_bmp_sequence.h"
#include "readers/frame_source.h"

namespace zorvan {

namespace {

// What a picture frame's colours count as for the colour edits of a paused conversion: its first
// frame brings them, as a FLIC's first frame brings its colour chunk, so from then on an edit
// redraws the held frame at once.
constexpr int32_t kFrameBringsColours = 4;

}  // namespace

ConversionResult ConvertAnimationFrames(ConversionHost& host, ConversionScope& scope,
                                        const ConversionJob& job, const AnimationFrames& frames) {
  ConversionControl& control = host.Control();
  ConversionSettings& settings = host.Settings();
  const int64_t records = int64_t{frames.count} + (frames.ring_frame ? 1 : 0);
  const Result<std::string, ConversionResult> library =
      scope.OpenLibrary(job, records, frames.width, frames.height);
  if (!library.ok()) return library.error;
  TKDXSaver& writer = scope.Writer();

  const std::string status = FormatText(Tr("%s : %d x %d пиксел"), library.value->c_str(),
                                        int{writer.FrameWidth()}, int{writer.FrameHeight()});
  host.SetStatusText(status);
  host.SetOwnHint(status);
  TCanViewer& viewer = scope.StartViewer(frames.frame);
  viewer.SetIndexedSource(frames.indexed);

  host.SetProgressMax(static_cast<int32_t>(frames.count));
  // The ring frame repeats the first one, so with it the bar counts the frames done less one.
  const int32_t first_position = frames.ring_frame ? 0 : 1;
  ConversionEnd end = ConversionEnd::Done;
  std::string bad_frame_reason;
  std::string cut;  // the frames past a full directory are lost
  bool read_failed = false;
  WithFrameCountFixUp(scope, [&] {
    for (int64_t i = 0; i < records; ++i) {
      if (const Status<ReadFault> read = frames.read_next(); !read.ok()) {
        if (read.error.system) {
          scope.Fail(read.error.reason, FailureKind::SourceRead);
          read_failed = true;
          break;
        }
        const BadFrame bad = frames.bad_frame(static_cast<uint32_t>(i), read.error.reason);
        host.FailureBox(bad.text, Tr("Плохой кадр,"), bad.reason);
        bad_frame_reason = bad.reason;
        end = ConversionEnd::Failed;
        break;
      }
      host.ProcessMessages();
      control.StepRequest = false;
      PumpWhilePaused(host, &viewer);
      TakeBackPicture(control, viewer);
      // Nothing moves the window between here and the store, so a frame that is not drawn needs
      // only the window's pixels reduced.
      if (settings.PreviewInWindow() && host.PreviewSeen()) {
        viewer.ConvertAndShow(true);
      } else {
        viewer.ConvertWindow();
      }
      const auto stored = scope.StoreFrame(settings.WriteFrames(), settings.DuplicateFrames());
      if (stored != ConversionScope::Stored::Yes) {
        if (stored == ConversionScope::Stored::Full) cut = LibraryFullReason(writer);
        break;
      }
      if (host.Terminated() || control.CancelRequested) {
        end = ConversionEnd::Cancelled;
        break;
      }
      host.SetProgressPosition(static_cast<int32_t>(i + first_position));
    }
  });
  // Ended with the error: the library is finished, and the note says what became of it.
  if (read_failed) return scope.Ended(end);
  // A window minimised until the end shows the last frame stored once it is shown again, as one
  // that was watched does (after a bad frame the source holds no whole frame to draw).
  if (end != ConversionEnd::Failed && viewer.PictureBehind() && settings.PreviewInWindow() &&
      host.PreviewSeenLater()) {
    viewer.ConvertAndShow(true);
  }
  if (end == ConversionEnd::Failed) return scope.Ended(end, bad_frame_reason, true);
  if (end == ConversionEnd::Cancelled) return scope.Ended(end, Tr(kCancelled));
  if (!cut.empty()) return scope.Cut(cut);
  return scope.Ended(end);
}

ConversionResult ConvertAnimation(ConversionHost& host, const ConversionJob& job) {
  ConversionControl& control = host.Control();
  const std::string& file_name = job.source;
  if (auto may = MayStart(host, file_name); !may.ok()) return may.error;
  // The file that is being converted is not converted a second time (a picture of a sequence
  // never is the one being converted, so this can be asked before the file is looked at).
  if (control.CurrentSource && *control.CurrentSource == file_name)
    return ConversionResult::Refused(Tr(kBeingConverted), FailureKind::NotStarted);

  // A sprite sheet is an animation of its cells however many there are.
  const bool sheet = job.kind == SourceKind::PictureSequence && job.options.sheet.IsSet();
  // Declared before the source, which holds the sheet's pixels: given back after them.
  const FrameMemoryGrant sheet_memory = sheet ? host.PictureMemory(file_name) : FrameMemoryGrant();
  std::unique_ptr<FrameSource> source;
  if (sheet) {
    Result<std::unique_ptr<FrameSource>> opened = host.OpenSheet(file_name, job.options.sheet);
    if (!opened.ok()) return ConversionResult::Refused(opened.error, FailureKind::BadSource);
    source = std::move(*opened.value);
  } else {
    Result<std::unique_ptr<FrameSource>> opened = host.OpenAnimation(file_name);
    if (!opened.ok()) return ConversionResult::Error(opened.error, FailureKind::BadSource);
    source = std::move(*opened.value);
  }
  if (!source) return ConversionResult::Refused(CannotOpen(file_name), FailureKind::CannotOpen);
  const int32_t count = source->FrameCount();
  if (count <= 1 && !sheet) {
    source.reset();
    return ConvertBmpSequence(host, job);
  }

  control.LastPaletteChange = 0;
  const int32_t width = source->Width();
  const int32_t height = source->Height();
  const uint64_t bytes = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0)) * 3;
  if (auto refusal = FrameMemoryRefusal(bytes, width, height))
    return ConversionResult::Error(*refusal, FailureKind::TooLarge);
  // The decoder's canvases (in the picture module) come on top of the frame: at most 16 bytes a
  // pixel more.
  const FrameMemoryGrant grant(bytes / 3 * 19);
  std::vector<uint8_t> frame(bytes);  // the RgbFrame; declared before the scope: freed last
  ConversionScope scope(host);
  scope.Enter(&file_name);

  AnimationFrames frames;
  frames.frame = frame.data();
  frames.width = width;
  frames.height = height;
  frames.count = static_cast<uint32_t>(count);
  frames.read_next = [&, first = true]() mutable {
    control.PaletteChanged = first ? kFrameBringsColours : 0;
    first = false;
    return BadFrameOnly(source->ReadFrame(frame));
  };
  frames.bad_frame = [&](uint32_t index, const std::string& why) {
    const std::string text = FormatText(Tr("Ошибка в кадре %u из %d%s%s"), index + 1, count,
                                        why.empty() ? "" : ": ", why.c_str());
    return BadFrame{text, FormatText(Tr("Плохой кадр, %s"), text.c_str())};
  };
  return ConvertAnimationFrames(host, scope, job, frames);
}

}  // namespace zorvan
