#include "conversion/convert_img.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "common/path_parts.h"
#include "conversion/conversion_support.h"
#include "readers/img_loader.h"

namespace zorvan {

namespace {

constexpr const char* kUnknownFormat = ZORVAN_TEXT("IMG файл не известного формата");

// The byte length of the first `count` characters of a UTF-8 text (all of it when shorter), so
// that a cut never splits a character.
size_t Utf8PrefixBytes(std::string_view text, size_t count) {
  size_t i = 0;
  for (size_t chars = 0; i < text.size(); ++i) {
    const bool starts_character = (static_cast<uint8_t>(text[i]) & 0xC0) != 0x80;
    if (starts_character && chars++ == count) break;
  }
  return i;
}

size_t Utf8Length(std::string_view text) {
  return static_cast<size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; }));
}

void ShowStatus(ConversionHost& host, const std::string& text) {
  host.SetStatusText(text);
  host.SetOwnHint(text);
}

// The output frames the file really yields. A trailer may announce fewer than its blocks hold,
// or none at all, and the library's directory must have room for every frame stored; so unless
// Scan has walked the blocks already, they are walked here. Nothing when the walk fails.
std::optional<int32_t> CountOutputFrames(TIMGLoader& reader, bool walked) {
  int32_t frames = reader.ImgInfo.TotalFrames;
  if (!walked) {
    const ImgScanInfo described = reader.ImgInfo;
    const bool walked_through = reader.Scan(true).ok();
    frames = walked_through ? reader.ImgInfo.TotalFrames : -1;
    reader.ImgInfo = described;
  }
  if (frames < 0) return std::nullopt;
  return frames;
}

Status<> SavePreview(ConversionHost& host, const std::string& prefix, int32_t number) {
  const std::string name = FormatText("%s%.4d.bmp", prefix.c_str(), number);
  if (const Status<> saved = host.SavePreviewBmp(name); !saved.ok()) {
    return Status<>::Error(
        FormatText(Tr("Ошибка записи файла %s (%s)"), name.c_str(), saved.error.c_str()));
  }
  return Status<>::Ok();
}

// Where a block's output frames go: the library, and every BmpPeriod-th one a numbered BMP file.
struct ImgOutput {
  ConversionHost& host;
  ConversionScope& scope;
  TKDXSaver& writer;
  const std::string bmp_prefix;
  int32_t bmp_number = 0;
  int32_t output_frames = 0;

  // Cancel and quit act as soon as they are seen: not even the rest of a block's frames is stored.
  bool Stopped() { return host.Terminated() || host.Control().CancelRequested; }

  // Saves and stores the held picture once for each of the block's hold count, counting it down;
  // anything but Yes when the conversion must end.
  ConversionScope::Stored StoreBlock(uint8_t& hold_count) {
    ConversionSettings& settings = host.Settings();
    bool first_copy = true;
    while (hold_count > 0 && !Stopped()) {
      if (settings.SaveBmp() && output_frames % settings.BmpPeriod() == 0) {
        if (const Status<> saved = SavePreview(host, bmp_prefix, bmp_number++); !saved.ok()) {
          scope.Fail(saved.error, FailureKind::OutputWrite);
          return ConversionScope::Stored::Error;
        }
      }
      if (settings.WriteFrames()) {
        // The block's later frames share the first one's data unless each wants its own.
        const bool duplicate = settings.DuplicateFrames();
        const ConversionScope::Stored stored =
            first_copy ? scope.StoreFrame(true, duplicate) : scope.StoreRepeat();
        if (stored != ConversionScope::Stored::Yes) return stored;
        first_copy = first_copy && duplicate;
      } else {
        writer.LeaveOut();
      }
      --hold_count;
      host.SetProgressPosition(++output_frames);
      host.ProcessMessages();
    }
    return ConversionScope::Stored::Yes;
  }
};

}  // namespace

std::string ImgBmpPrefix(const std::string& library_file_name) {
  std::string library_name = library_file_name;
  UpperAsciiLetters(library_name);
  const size_t dot = library_name.find('.');
  size_t n = 4;
  if (dot != std::string::npos) {
    n = std::min<size_t>(Utf8Length(std::string_view(library_name).substr(0, dot)), 4);
  }
  std::string prefix = library_name.substr(0, Utf8PrefixBytes(library_name, n));
  prefix.append(4 - Utf8Length(prefix), '0');
  return prefix;
}

ConversionResult ConvertImg(ConversionHost& host, const ConversionJob& job) {
  ConversionControl& control = host.Control();
  const std::string& file_name = job.source;
  if (auto may = MayStart(host, file_name); !may.ok()) return may.error;
  // The file that is being converted is not converted a second time.
  if (control.CurrentSource && *control.CurrentSource == file_name)
    return ConversionResult::Refused(Tr(kBeingConverted), FailureKind::NotStarted);

  ConversionSettings& settings = host.Settings();
  const bool walked = settings.ScanImgAlways();
  TIMGLoader reader(settings.ImgWidth(), settings.ImgHeight());  // before the scope: destroyed last
  ConversionScope scope(host);
  reader.Open(file_name);  // a file that cannot be opened fails in Scan
  host.SetStatusText(Tr("Открытие IMG файла..."));
  if (const Status<> scan = reader.Scan(walked); !scan.ok()) {
    ShowStatus(host, Tr(kUnknownFormat));
    return ConversionResult::Refused(
        FormatText(Tr("IMG файл не известного формата: %s"), scan.error.c_str()),
        FailureKind::BadSource);
  }
  ImgScanInfo& info = reader.ImgInfo;
  if (info.Title.empty()) {
    info.Title = file_name.substr(0, Utf8PrefixBytes(file_name, ImgScanInfo::kMaxTitle));
  }
  ShowStatus(host,
             FormatText(Tr("%s ¤%d §%d"), info.Title.c_str(), info.TotalFrames, info.RecordCount));
  if (info.TotalFrames < 0 || info.RecordCount < 0)
    return ConversionResult::Refused(Tr(kUnknownFormat), FailureKind::BadSource);
  if (info.TotalFrames == 0 && info.RecordCount == 0)
    return ConversionResult::Refused(Tr("В IMG файле нет кадров"), FailureKind::BadSource);
  const std::optional<int32_t> walked_frames = CountOutputFrames(reader, walked);
  if (!walked_frames) {
    ShowStatus(host, Tr(kUnknownFormat));
    return ConversionResult::Refused(Tr(kUnknownFormat), FailureKind::BadSource);
  }
  // Room for every frame the blocks give, and for every frame the trailer announces even when the
  // blocks give fewer: the format's own writer reserves the announced directory, and the frames'
  // offsets follow from it.
  const int32_t frames = std::max(info.TotalFrames, *walked_frames);

  host.SetProgressMax(frames);
  scope.Enter(&reader.SourceName);
  const Result<std::string, ConversionResult> library =
      scope.OpenLibrary(job, frames, reader.Width, reader.Height);
  if (!library.ok()) return library.error;
  TKDXSaver& writer = scope.Writer();
  // The pictures go where the library goes when the user chose a place for it.
  const std::string& target = job.library_target;
  ImgOutput output{host, scope, writer,
                   target.substr(0, FileNameStart(target)) + ImgBmpPrefix(*library.value)};

  // The reader decodes colour numbers straight into the writer's frame buffer, and the preview
  // draws each number as itself.
  TCanViewer& viewer = scope.StartViewer(writer.FrameBuffer().data());
  reader.Output = writer.FrameBuffer();
  for (uint8_t k = 0; k < 64; ++k) writer.SetTranslation(k, k);
  control.LastPaletteChange = 0;
  // Blocks need not paint the whole frame; what the first ones leave unpainted is black.
  std::fill(writer.FrameBuffer().begin(), writer.FrameBuffer().end(), uint8_t{0});
  if (const Status<> rewound = reader.Rewind(); !rewound.ok())
    return ConversionResult::Error(rewound.error, FailureKind::SourceRead);

  std::string cut;  // the frames past a full directory are lost
  WithFrameCountFixUp(scope, [&] {
    for (int32_t record = 0; record < info.RecordCount && !output.Stopped(); ++record) {
      if (const Status<> read = reader.ReadRecord(); !read.ok()) {
        scope.Fail(read.error, FailureKind::SourceRead);
        return;
      }
      while (reader.RecordPos < reader.RecordLength && !output.Stopped()) {
        reader.DecodeBlock();
        const bool preview = settings.PreviewInWindow() && host.PreviewSeen();
        // With only SaveBmp on, the picture is drawn for the BMP files but not repainted.
        if (preview || settings.SaveBmp()) viewer.DrawIndexed(preview);
        // Pause and step act on blocks: a held block has none of its frames saved or stored.
        control.StepRequest = false;
        PumpWhilePaused(host);
        const ConversionScope::Stored stored = output.StoreBlock(reader.HoldCount);
        if (stored != ConversionScope::Stored::Yes) {
          if (stored == ConversionScope::Stored::Full) cut = LibraryFullReason(writer);
          return;
        }
      }
    }
  });
  if (!cut.empty()) return scope.Cut(cut);
  return output.Stopped() ? scope.Ended(ConversionEnd::Cancelled, Tr(kCancelled))
                          : scope.Ended(ConversionEnd::Done);
}

}  // namespace zorvan
