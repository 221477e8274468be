#include "kdx/kdx_saver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/memory_limit.h"
#include "common/path_parts.h"
#include "common/text.h"
#include "common/translation.h"
#include "common/zorvan_error.h"
#include "kdx/colour_reduction.h"

namespace zorvan {

namespace {

constexpr const char* kReplaceCaption = ZORVAN_TEXT("Подтверждение замены файла");
// The window system's own text for "file exists" does not exist here.
constexpr const char* kFileExistsText = ZORVAN_TEXT("Файл уже существует.");

Status<> CheckFrameSize(int64_t width, int64_t height) {
  char text[160];
  if (width < 0 || height < 0) {
    std::snprintf(text, sizeof text, Tr("Недопустимый размер кадра %lld x %lld"),
                  static_cast<long long>(width), static_cast<long long>(height));
    return Status<>::Error(text);
  }
  if (width > kKdxMaxCount || height > kKdxMaxCount) {
    std::snprintf(text, sizeof text, Tr("Размер кадра %lld x %lld больше допустимого для KDX (%u)"),
                  static_cast<long long>(width), static_cast<long long>(height),
                  static_cast<unsigned>(kKdxMaxCount));
    return Status<>::Error(text);
  }
  return Status<>::Ok();
}

// The fewest code bytes a window of n pixels can take: one colour throughout, in runs of 255.
uint64_t FewestCodeBytes(uint64_t n) {
  // For 1000 pixels, three full runs take 6 bytes and the 235 left over take 2 more, 8 in all. A
  // rest of 1 to 3 pixels fits a one-byte code.
  const uint64_t rest = n % 255;
  return n / 255 * 2 + (rest == 0 ? 0 : rest <= 3 ? 1 : 2);
}

// A window that no frame could be stored in is refused before a library is created for it.
Status<> CheckWindowCanBeStored(int64_t width, int64_t height) {
  if (FewestCodeBytes(static_cast<uint64_t>(width) * static_cast<uint64_t>(height)) <=
      kKdxMaxCount) {
    return Status<>::Ok();
  }
  char text[200];
  std::snprintf(text, sizeof text,
                Tr("Кадр KDX %lld x %lld слишком велик: его коды не поместятся в %u байт. Выберите "
                   "меньший размер кадра KDX."),
                static_cast<long long>(width), static_cast<long long>(height),
                static_cast<unsigned>(kKdxMaxCount));
  return Status<>::Error(text);
}

// The KDX frame size the settings give for a source of width x height.
std::pair<int64_t, int64_t> KdxFrameSize(const WriterSettings& settings, int32_t width,
                                         int32_t height) {
  const int32_t fw = settings.KdxFrameWidth();
  const int32_t fh = settings.KdxFrameHeight();
  return {fw != 0 ? fw : width, fh != 0 ? fh : height};
}

}  // namespace

std::string KdxLibraryPath(const std::string& source_path) {
  const size_t dot = ExtensionDot(source_path);
  return (dot == std::string::npos ? source_path : source_path.substr(0, dot)) + ".KDX";
}

std::string KdxLibraryPath(const std::string& source_path, const std::string& folder) {
  const std::string beside = KdxLibraryPath(source_path);
  if (folder.empty()) return beside;
  return (std::filesystem::path(folder) / beside.substr(FileNameStart(beside))).string();
}

std::array<uint8_t, 8> KdxEntryName(const std::string& library_file_name) {
  std::string_view name = library_file_name;
  name.remove_prefix(FileNameStart(name));
  const size_t dot = ExtensionDot(name);
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  // The conversion comes before the padding because the 8 places count Windows-1251 bytes, not
  // UTF-8 ones. The copy below relies on getting no more than the 8 bytes asked for; a shorter
  // name keeps spaces at its end, as "clip.KDX" gives CLIP and four spaces.
  std::string bytes = FromUtf8(name, CodePage::Windows1251, 8);
  UpperAsciiLetters(bytes);
  std::array<uint8_t, 8> result;
  result.fill(' ');
  std::copy(bytes.begin(), bytes.end(), result.begin());
  return result;
}

Status<> TKDXSaver::CheckSizes(const WriterSettings& settings, int32_t source_width,
                               int32_t source_height) {
  const auto [frame_width, frame_height] = KdxFrameSize(settings, source_width, source_height);
  if (Status<> checked = CheckFrameSize(source_width, source_height); !checked.ok()) return checked;
  if (Status<> checked = CheckFrameSize(frame_width, frame_height); !checked.ok()) return checked;
  if (Status<> checked = CheckWindowCanBeStored(frame_width, frame_height); !checked.ok())
    return checked;
  // The frame buffer and the two code buffers; the message names the larger of the two frames.
  const uint64_t source_bytes = static_cast<uint64_t>(source_width) * source_height;
  const uint64_t window_bytes = static_cast<uint64_t>(frame_width * frame_height);
  const bool source_larger = source_bytes >= window_bytes;
  if (auto refusal = FrameMemoryRefusal(source_bytes + 2 * window_bytes,
                                        source_larger ? source_width : frame_width,
                                        source_larger ? source_height : frame_height)) {
    return Status<>::Error(*refusal);
  }
  return Status<>::Ok();
}

TKDXSaver::TKDXSaver(WriterSettings& settings, ConfirmReplaceFn confirm_replace,
                     int64_t frame_count, int32_t source_width, int32_t source_height,
                     LibraryFileFactory file_factory)
    : settings_(settings),
      confirm_replace_(std::move(confirm_replace)),
      file_factory_(std::move(file_factory)) {
  // The conversions ask CheckSizes first; a size it refuses is a caller's mistake here.
  if (const Status<> sizes = CheckSizes(settings, source_width, source_height); !sizes.ok())
    throw ZorvanError(sizes.error);
  const auto [frame_width, frame_height] = KdxFrameSize(settings, source_width, source_height);
  // The frame buffer and the two code buffers, within the budget the conversions share.
  grant_ = FrameMemoryGrant(uint64_t(source_width) * uint64_t(source_height) +
                            2 * uint64_t(frame_width) * uint64_t(frame_height));

  source_width_ = static_cast<uint16_t>(source_width);
  source_height_ = static_cast<uint16_t>(source_height);
  frame_width_ = static_cast<uint16_t>(frame_width);
  frame_height_ = static_cast<uint16_t>(frame_height);
  frame_count_ = static_cast<uint16_t>(std::clamp<int64_t>(frame_count, 0, kKdxMaxCount));
  translation_table_.fill(0);
  frame_buffer_.resize(size_t{source_width_} * source_height_);
  codes_.resize(size_t{frame_width_} * frame_height_);
  previous_codes_.resize(codes_.size());

  // Linked last: nothing below can throw, so a failed creation never leaves the settings
  // pointing into a writer that does not exist.
  previous_link_ = settings_.LinkStartPosition(StartPositionLink{&start_x_, &start_y_});
  SetStart(settings_.StartX(), settings_.StartY());
}

TKDXSaver::~TKDXSaver() {
  settings_.SetStartPositionLink(previous_link_);
  if (file_) {
    try {
      static_cast<void>(file_->Close());
    } catch (...) {
      // Only an error's way out leaves the library open; that error is the one to tell.
    }
  }
}

WriteStatus TKDXSaver::Store(bool duplicate) {
  WriteStatus stored = WriteFrame(duplicate);
  if (stored.ok()) ++entry_.FrameIndex;
  return stored;
}

WriteStatus TKDXSaver::Repeat() {
  WriteStatus stored = WriteRepeat();
  if (stored.ok()) ++entry_.FrameIndex;
  return stored;
}

WriteStatus TKDXSaver::Finish() {
  if (!file_) return WriteStatus::Ok();  // finished already, or never created
  // A cancel or a bad source frame is the end the source or the user chose, and its frames are
  // kept; a failed write (a full disk, an I/O error) is neither, and an empty library is no
  // library: the one that lay under the name before is worth more than either. A library the user
  // chose to leave without frames is theirs to have, as after a cancel.
  const bool empty_by_chance = entry_.FrameIndex == 0 && !frames_left_out_;
  if (replaces_library_ && (empty_by_chance || WriteFailed())) {
    DiscardLibrary();
    kept_old_library_ = true;
    return WriteStatus::Ok();
  }
  if (entry_.FrameIndex != frame_count_) {
    frame_count_ = entry_.FrameIndex;
    if (WriteStatus fixed = WriteHeader(); !fixed.ok()) {
      DiscardLibrary();
      return fixed;
    }
  }
  Status<> closed = file_->Close();
  file_.reset();
  if (closed.ok()) return WriteStatus::Ok();
  return WriteStatus::Error({WriteFailure::NotClosed, std::move(closed.error)});
}

void TKDXSaver::DiscardLibrary() {
  if (!file_) return;
  file_->Discard();
  file_.reset();
}

std::string ReplaceQuestionText(const std::string& path) {
  return path + "\r\n" + Tr(kFileExistsText);
}

const char* ReplaceQuestionCaption() {
  return Tr(kReplaceCaption);
}

bool TKDXSaver::ConfirmReplace(const std::string& path) {
  if (!confirm_replace_) return false;
  return confirm_replace_(ReplaceQuestionText(path), ReplaceQuestionCaption());
}

Result<std::string, WriteError> TKDXSaver::OpenLibrary(const std::string& source,
                                                       const std::string& target) {
  using Opened = Result<std::string, WriteError>;
  const std::string path = target.empty() ? KdxLibraryPath(source) : target;
  // Whatever is there is replaced, a dangling link too, so the question is asked for it.
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)) && !ConfirmReplace(path)) {
    return Opened::Error({WriteFailure::ReplaceDeclined, {}});
  }
  Result<std::unique_ptr<LibraryFile>> file =
      file_factory_ ? file_factory_(path) : Result<std::unique_ptr<LibraryFile>>::Error("");
  if (!file.ok()) return Opened::Error({WriteFailure::NotCreated, std::move(file.error)});
  file_ = std::move(*file.value);
  library_path_ = path;
  replaces_library_ = std::filesystem::exists(std::filesystem::status(path, ec));

  const std::array<uint8_t, 8> name = KdxEntryName(path);
  std::copy(name.begin(), name.end(), entry_.Name);
  // A library whose header cannot be written is no library; its failure (Io) tells this apart from
  // a declined replace.
  if (WriteStatus header = WriteHeader(); !header.ok()) return Opened::Error(header.error);
  return Opened::Ok(path);
}

ColourOffsets TKDXSaver::Offsets() const {
  if (!settings_.UseColourOffsets()) return {};
  return {settings_.OffsetRed(), settings_.OffsetGreen(), settings_.OffsetBlue()};
}

const ColourTable& TKDXSaver::ReductionTable(const uint8_t* palette) {
  const ColourOffsets offsets = Offsets();
  const bool same_offsets = offsets.red == table_offsets_.red &&
                            offsets.green == table_offsets_.green &&
                            offsets.blue == table_offsets_.blue;
  // table_made_ is needed because table_palette_ starts as zeros: an all-black first palette would
  // otherwise match it and get a table that was never computed. The palette is compared by its
  // bytes against a copy, so a caller may change its palette in place.
  if (!table_made_ || !same_offsets ||
      std::memcmp(palette, table_palette_.data(), table_palette_.size()) != 0) {
    std::memcpy(table_palette_.data(), palette, table_palette_.size());
    table_offsets_ = offsets;
    ReduceRgb(palette, reduction_table_.size(), reduction_table_.data(), offsets);
    table_made_ = true;
    // The first table gets generation 1, which leaves 0 free to mark red-green-blue pixels in
    // reduced_.
    ++table_generation_;
  }
  return reduction_table_;
}

namespace {

bool operator==(const ColourOffsets& a, const ColourOffsets& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

bool operator==(const TKDXw_Global::SourceBox& a, const TKDXw_Global::SourceBox& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

const DitherThresholds* TKDXSaver::Dithering() {
  if (!settings_.Dither()) return nullptr;
  const int32_t strength = settings_.DitherStrength();
  if (!dither_) {
    dither_ = std::make_unique<DitherThresholds>(strength);
  } else if (dither_->Strength() != strength) {
    *dither_ = DitherThresholds(strength);
  }
  return dither_.get();
}

template <typename ReduceRun>
void TKDXSaver::Reduce(const uint8_t* source, const SourceBox& box, uint64_t table,
                       const DitherThresholds* dither, const FrameChanges* changes,
                       ReduceRun reduce_run) {
  const ColourOffsets offsets = Offsets();
  const int32_t dither_strength = dither ? dither->Strength() : 0;
  // The frame itself again changes nothing more than it did; any other than the next one, the
  // changes do not describe.
  const bool only_changes =
      changes && !changes->all && changes->Height() == source_height_ && reduced_ &&
      reduced_->source == source && reduced_->table == table && reduced_->offsets == offsets &&
      reduced_->dither == dither_strength && reduced_->box == box &&
      (changes->frame == reduced_->frame || changes->frame == reduced_->frame + 1);
  if (!only_changes && box.left == 0 && box.right == source_width_) {
    reduce_run(box.top * source_width_,
               (box.bottom - box.top) * source_width_);  // whole rows: one run
  } else if (only_changes) {
    for (size_t row = box.top; row < box.bottom; ++row) {
      for (const FrameChanges::Span& span : changes->Row(row)) {
        const size_t left = std::max<size_t>(box.left, span.begin);
        const size_t right = std::min<size_t>(box.right, span.end);
        if (left < right) reduce_run(row * source_width_ + left, right - left);
      }
    }
  } else if (box.left < box.right) {
    for (size_t row = box.top; row < box.bottom; ++row) {
      reduce_run(row * source_width_ + box.left, box.right - box.left);
    }
  }
  if (changes) {
    reduced_ = Reduced{source, changes->frame, box, offsets, table, dither_strength};
  } else {
    reduced_.reset();
  }
}

namespace {

// Calls dither_row(at, x, y, n) for each row's piece of the n pixels from position at of a frame
// `width` pixels wide: the dither reads its thresholds by the pixels' place.
template <typename DitherRow>
void ForEachRow(size_t at, size_t n, size_t width, DitherRow dither_row) {
  // Reduce may hand over many rows as one run. With width 640, 20 pixels from position 1270 become
  // 10 at x 630 of row 1 and 10 at x 0 of row 2. A width of 0 comes only with n of 0, so the
  // division is not reached.
  while (n > 0) {
    const size_t x = at % width, piece = std::min(n, width - x);
    dither_row(at, x, at / width, piece);
    at += piece;
    n -= piece;
  }
}

}  // namespace

void TKDXSaver::ReduceRgbBox(const uint8_t* source, const SourceBox& box,
                             const FrameChanges* changes) {
  const ColourOffsets offsets = Offsets();
  const DitherThresholds* dither = Dithering();
  uint8_t* out = frame_buffer_.data();
  Reduce(source, box, 0, dither, changes, [&](size_t at, size_t n) {
    if (!dither) return ReduceRgb(source + 3 * at, n, out + at, offsets);
    ForEachRow(at, n, source_width_, [&](size_t at, size_t x, size_t y, size_t n) {
      DitherRgb(*dither, source + 3 * at, n, out + at, offsets, x, y);
    });
  });
}

void TKDXSaver::ReduceIndexedBox(const IndexedPixels& source, const SourceBox& box,
                                 const FrameChanges* changes) {
  // The table is made even for the dither: its generation tells a palette change.
  const ColourTable& table = ReductionTable(source.palette);
  const ColourOffsets offsets = Offsets();
  const DitherThresholds* dither = Dithering();
  uint8_t* out = frame_buffer_.data();
  Reduce(source.indices, box, table_generation_, dither, changes, [&](size_t at, size_t n) {
    if (!dither) return LookUpColours(table, source.indices + at, n, out + at);
    ForEachRow(at, n, source_width_, [&](size_t at, size_t x, size_t y, size_t n) {
      DitherIndices(*dither, source.palette, source.indices + at, n, out + at, offsets, x, y);
    });
  });
}

void TKDXSaver::ReduceFrame(const uint8_t* source, const FrameChanges* changes) {
  ReduceRgbBox(source, SourceBox{0, 0, source_width_, source_height_}, changes);
}

void TKDXSaver::ReduceWindow(const uint8_t* source, const FrameChanges* changes) {
  ReduceRgbBox(source, WindowInSource(), changes);
}

void TKDXSaver::ReduceFrame(const IndexedPixels& source, const FrameChanges* changes) {
  ReduceIndexedBox(source, SourceBox{0, 0, source_width_, source_height_}, changes);
}

void TKDXSaver::ReduceWindow(const IndexedPixels& source, const FrameChanges* changes) {
  // The window is worked out at each call, so a start position that has moved gives a different
  // box, which makes Reduce do the whole window even when few pixels changed.
  ReduceIndexedBox(source, WindowInSource(), changes);
}

}  // namespace zorvan
