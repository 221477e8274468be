#include "conversion/convert_aseprite.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "common/memory_limit.h"
#include "common/path_parts.h"
#include "common/translation.h"
#include "conversion/convert_animation.h"
#include "readers/colour_key.h"

namespace zorvan {

namespace {

// As for the other animations: the first frame brings the colours a paused edit redraws.
constexpr int32_t kFrameBringsColours = 4;
// While a frame is made the canvas is held as red-green-blue-alpha and the conversion keeps its
// own 3-byte frame.
constexpr uint64_t kBytesPerPixel = 4 + 3;
// Every frame costs its whole canvas, however little the file says of it: the frames' pixels
// together may be this many, or as many as the file's size allows at this many a byte.
constexpr uint64_t kPixelsFree = uint64_t{1} << 28;
constexpr uint64_t kPixelsPerByte = 1024;

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  std::string x = a, y = b;
  UpperAsciiLetters(x);
  UpperAsciiLetters(y);
  return x == y;
}

// The one place where the composed sprite loses its alpha: through the colour key the settings
// ask for at this frame (black under a transparent pixel unless the user keys another colour).
void FlattenFrame(const std::vector<uint8_t>& rgba, std::vector<uint8_t>& rgb,
                  const ConversionSettings& settings) {
  ComposeKeyed(rgba.data(), rgba.size() / 4, rgb.data(), ColourKeyOf(settings));
}

ConversionResult ConvertFrames(ConversionHost& host, const ConversionJob& job, AsepriteFile& file,
                               const std::vector<int32_t>& order,
                               const std::optional<std::string>& tag) {
  ConversionControl& control = host.Control();
  ConversionSettings& settings = host.Settings();
  control.LastPaletteChange = 0;
  const int32_t width = file.Width();
  const int32_t height = file.Height();
  const uint64_t pixels = uint64_t(width) * uint64_t(height);
  CheckFrameMemory(pixels * kBytesPerPixel + file.HeldBytes(), width, height);
  // Held against what the other conversions of the process hold (zorvan-cli -j N) before the
  // canvas is made: a job waits its turn rather than overcommit (the file grants its tilesets).
  const FrameMemoryGrant grant(pixels * kBytesPerPixel);
  std::vector<uint8_t> rgba(pixels * 4);
  std::vector<uint8_t> frame(pixels * 3);  // the RgbFrame; declared before the scope: freed last
  ConversionScope scope(host);
  scope.Enter(&job.source);

  const int32_t count = static_cast<int32_t>(order.size());
  AnimationFrames frames;
  frames.frame = frame.data();
  frames.width = width;
  frames.height = height;
  frames.count = static_cast<uint32_t>(count);
  frames.read_next = [&, next = size_t{0}]() mutable {
    control.PaletteChanged = next == 0 ? kFrameBringsColours : 0;
    const Status<> composed = file.ComposeFrame(order[next++], rgba);
    if (composed.ok()) FlattenFrame(rgba, frame, settings);
    return BadFrameOnly(composed);
  };
  frames.bad_frame = [&](uint32_t index, const std::string& why) {
    const std::string text = FormatText(Tr("Ошибка в кадре %u из %d%s%s"), index + 1, count,
                                        why.empty() ? "" : ": ", why.c_str());
    return BadFrame{text, FormatText(Tr("Плохой кадр, %s"), text.c_str())};
  };
  ConversionResult result = ConvertAnimationFrames(host, scope, job, frames);
  SourceDetails details;
  details.tag = tag;
  for (uint32_t i = 0; i < result.frames_stored && i < order.size(); ++i)
    details.durations_ms.push_back(file.Frames()[order[i]].duration);
  details.hidden_layers = file.HiddenLayers();
  result.details = std::move(details);
  return result;
}

// The frames of the tag named, with the job that writes them under the tag's library.
Result<std::vector<int32_t>> TagFrames(const AsepriteFile& file, const std::string& name,
                                       const std::string& source) {
  const auto& tags = file.Tags();
  const auto tag =
      std::find_if(tags.begin(), tags.end(), [&](const AseTag& t) { return t.name == name; });
  if (tag == tags.end()) {
    std::string known;
    for (const AseTag& t : tags) known += (known.empty() ? "" : ", ") + t.name;
    return Result<std::vector<int32_t>>::Error(
        FormatText(Tr("В файле %s нет метки %s%s%s"), source.c_str(), name.c_str(),
                   known.empty() ? "" : Tr("; метки файла: "), known.c_str()));
  }
  const uint64_t frames = TagFrameCount(*tag);
  if (frames > uint64_t{1} << 24)
    return Result<std::vector<int32_t>>::Error(
        FormatText(Tr("Метка %s даёт слишком много кадров: %llu"), name.c_str(),
                   static_cast<unsigned long long>(frames)));
  return Result<std::vector<int32_t>>::Ok(TagFrameOrder(*tag));
}

ConversionJob TagJob(const ConversionJob& job, const std::string& tag) {
  ConversionJob tagged = job;
  tagged.library_target = TagLibraryPath(
      job.library_target.empty() ? KdxLibraryPath(job.source) : job.library_target, tag);
  tagged.options.aseprite_tag = tag;
  return tagged;
}

}  // namespace

std::string FileSafeTagName(const std::string& tag) {
  std::string safe;
  for (const char c : tag) {
    const auto u = static_cast<unsigned char>(c);
    const bool unsafe = u < 0x20 || u == 0x7F ||
                        std::string_view("/\\:*?\"<>| '`$&;").find(c) != std::string_view::npos;
    safe += unsafe ? '_' : c;
  }
  if (safe.empty() || safe == "." || safe == "..") safe = "_" + safe;
  return safe;
}

std::string TagLibraryPath(const std::string& library, const std::string& tag) {
  const size_t dot = ExtensionDot(library);
  const std::string stem = dot == std::string::npos ? library : library.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string(".KDX") : library.substr(dot);
  return stem + "_" + FileSafeTagName(tag) + ext;
}

Result<std::vector<TagLibrary>> TagLibraries(const AsepriteFile& file, const std::string& library) {
  std::vector<TagLibrary> libraries;
  for (const AseTag& tag : file.Tags()) {
    TagLibrary made{tag.name, TagLibraryPath(library, tag.name)};
    for (const TagLibrary& before : libraries) {
      if (!SameIgnoringCase(before.library, made.library)) continue;
      return Result<std::vector<TagLibrary>>::Error(
          FormatText(Tr("Метки %s и %s дают одну библиотеку %s"), before.tag.c_str(),
                     made.tag.c_str(), made.library.substr(FileNameStart(made.library)).c_str()));
    }
    libraries.push_back(std::move(made));
  }
  return Result<std::vector<TagLibrary>>::Ok(std::move(libraries));
}

Status<> OpenAsepriteFile(const std::string& path, const ConversionSettings& settings,
                          AsepriteFile& file) {
  std::unique_ptr<AseBytes> bytes = OpenAseFile(path);
  if (!bytes) return Status<>::Error(CannotOpen(path));
  const uint64_t budget = uint64_t(settings.MaxPictureMegabytes()) << 20;
  const Status<> opened = file.Open(std::move(bytes), budget);
  if (!opened.ok())
    return Status<>::Error(
        FormatText(Tr("Файл Aseprite %s не прочитан: %s"), path.c_str(), opened.error.c_str()));
  return opened;
}

ConversionResult ConvertAseprite(ConversionHost& host, const ConversionJob& job) {
  ConversionControl& control = host.Control();
  ConversionSettings& settings = host.Settings();
  const std::string& file_name = job.source;
  if (auto may = MayStart(host, file_name); !may.ok()) return may.error;
  if (control.CurrentSource && *control.CurrentSource == file_name)
    return ConversionResult::Refused(Tr(kBeingConverted), FailureKind::NotStarted);

  AsepriteFile file;
  if (const Status<> opened = OpenAsepriteFile(file_name, settings, file); !opened.ok())
    return ConversionResult::Error(opened.error, FailureKind::BadSource);
  const std::string name = file_name.substr(FileNameStart(file_name));
  const uint64_t canvas = uint64_t(file.Width()) * uint64_t(file.Height());
  // The canvas and what the file holds beside it (its tilesets) share the picture budget.
  if (canvas * 4 + file.HeldBytes() > uint64_t(settings.MaxPictureMegabytes()) << 20)
    return ConversionResult::Refused(FormatText(Tr("Рисунок %s слишком велик: %d x %d"),
                                                name.c_str(), file.Width(), file.Height()),
                                     FailureKind::TooLarge);

  std::vector<TagLibrary> split;
  std::optional<std::string> tag = job.options.aseprite_tag;
  if (!tag && settings.SplitTags() && !file.Tags().empty()) {
    Result<std::vector<TagLibrary>> libraries = TagLibraries(
        file, job.library_target.empty() ? KdxLibraryPath(file_name) : job.library_target);
    if (!libraries.ok()) return ConversionResult::Refused(libraries.error, FailureKind::BadSource);
    split = std::move(*libraries.value);
  }
  if (tag && tag->empty()) tag.reset();

  // Every frame written costs the whole canvas: the frames of all the libraries together are
  // held against what the file's size can account for.
  uint64_t frames = split.empty() && !tag ? uint64_t(file.FrameCount()) : 0;
  for (const AseTag& t : file.Tags()) {
    const bool converted = (tag && t.name == *tag) ||
                           std::any_of(split.begin(), split.end(),
                                       [&](const TagLibrary& l) { return l.tag == t.name; });
    if (converted) frames += TagFrameCount(t);
  }
  const uint64_t allowed = std::max(kPixelsFree, file.FileSize() * kPixelsPerByte);
  if (canvas != 0 && frames > allowed / canvas)
    return ConversionResult::Refused(
        FormatText(Tr("Анимация %s слишком велика: %d x %d, кадров: %llu"), name.c_str(),
                   file.Width(), file.Height(), static_cast<unsigned long long>(frames)),
        FailureKind::TooLarge);

  if (split.empty()) {
    std::vector<int32_t> order;
    if (tag) {
      Result<std::vector<int32_t>> tagged = TagFrames(file, *tag, file_name);
      if (!tagged.ok()) return ConversionResult::Refused(tagged.error, FailureKind::BadSource);
      order = std::move(*tagged.value);
    } else {
      for (int32_t f = 0; f < file.FrameCount(); ++f) order.push_back(f);
    }
    const ConversionJob own = tag && job.library_target.empty() ? TagJob(job, *tag) : job;
    return ConvertFrames(host, own, file, order, tag);
  }
  // One library after another; the first that does not end done ends the run.
  ConversionResult result;
  for (const TagLibrary& library : split) {
    Result<std::vector<int32_t>> tagged = TagFrames(file, library.tag, file_name);
    if (!tagged.ok()) return ConversionResult::Refused(tagged.error, FailureKind::BadSource);
    result = ConvertFrames(host, TagJob(job, library.tag), file, *tagged.value, library.tag);
    if (!result.ok()) break;
  }
  return result;
}

}  // namespace zorvan
