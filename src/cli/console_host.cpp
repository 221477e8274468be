/*
 * Carries a conversion's questions, messages and picture requests to C streams and to the picture
 * module. BeginFile comes before each file, since it sets the name that later messages use and
 * clears what the previous file left behind. Text output first erases the progress bar, so the two
 * do not run together on one line. Picture calls fetch the module through Pictures() and, except
 * for PictureMemory, return its error when it cannot be had. LoadPicture fills the same in-memory
 * preview that SavePreviewBmp writes out.
 */
#include "cli/console_host.h"

#include <unistd.h>

#include <filesystem>

#include "cli/outside_text.h"
#include "cli/picture_access.h"
#include "common/memory_limit.h"
#include "common/translation.h"
#include "conversion/conversion_support.h"
#include "preview/bmp_writer.h"

namespace zorvan::cli {

namespace {
// The string of # signs in SetProgressPosition must be at least this long, because the bar is cut
// from it.
constexpr int kBarCells = 40;
}

// settings is kept by reference and must outlive the host. Whether a bar is drawn depends on err
// alone, not on ask.
ConsoleHost::ConsoleHost(ConversionSettings& settings, ReplacePolicy replace, std::FILE* err,
                         std::FILE* in, std::FILE* ask, std::mutex* terminal)
    : settings_(settings),
      preview_(64, 40),
      replace_(replace),
      err_(err),
      in_(in),
      ask_(ask != nullptr ? ask : err),
      terminal_(terminal),
      progress_on_terminal_(isatty(fileno(err)) != 0) {}

ConsoleHost::~ConsoleHost() {
  // The notice set by BeginFile captures this; left in place, it would reach a destroyed host.
  FrameMemoryGrant::SetWaitNotice(nullptr);
}

void ConsoleHost::BeginFile(const std::string& path) {
  file_ = path;
  replace_declined_ = false;
  note_.clear();
  declined_.clear();
  // Said beside the file, in its messages: with -j its frames may wait for the others'.
  FrameMemoryGrant::SetWaitNotice([this] {
    std::fprintf(err_, "%s\n",
                 Shown(FormatText(TrEn("%s: waiting for memory: the files being converted hold the "
                                       "picture budget (--max-picture-mb)"),
                                  file_.c_str()))
                     .c_str());
  });
  // A cancel request from the previous file must not carry over into this one.
  control_.CancelRequested = false;
}

void ConsoleHost::SetStatusText(const std::string& text) {
  ClearProgressLine();
  std::fprintf(err_, "%s\n", Shown(text).c_str());
}

// Position 0 erases a bar that is on screen; with none there, it draws an empty one.
void ConsoleHost::SetProgressPosition(int32_t position) {
  if (!progress_on_terminal_) return;
  if (position == 0 && drawn_cells_ >= 0) {
    ClearProgressLine();
    return;
  }
  const int32_t max = progress_max_ > 0 ? progress_max_ : 1;
  // The product is taken in 64 bits, as position * 40 can overflow 32. Position 33 of 100 gives
  // 1320 / 100 = 13 cells.
  const int cells = static_cast<int>(int64_t{position} * kBarCells / max);
  // Redraws only when the cell count changes, so the printed number may lag: 34 of 100 is still 13
  // cells and leaves 33 showing.
  if (cells == drawn_cells_) return;
  drawn_cells_ = cells;
  std::fprintf(err_, "\r[%.*s%*s] %d/%d", cells, "########################################",
               kBarCells - cells, "", position, progress_max_);
  std::fflush(err_);
}

void ConsoleHost::ClearProgressLine() {
  if (drawn_cells_ < 0) return;
  // The 24 extra columns cover two brackets, a space and two ten-digit numbers with their slash.
  std::fprintf(err_, "\r%*s\r", kBarCells + 24, "");
  drawn_cells_ = -1;
}

void ConsoleHost::MessageBox(const std::string& text, const std::string& caption,
                             MessageIcon icon) {
  if (icon == MessageIcon::Error) return;
  ClearProgressLine();
  // The box's caption and its text, as one line.
  const std::string box = caption + " " + text;
  std::fprintf(err_, "%s",
               Shown(FormatText(TrEn("%s: warning: %s\n"), file_.c_str(), box.c_str())).c_str());
}

// declined is written only under Decline; a "no" typed by the user leaves it as the caller passed
// it.
bool ReplaceAllowed(ReplacePolicy policy, const std::string& text, const std::string& caption,
                    const std::string& name, const char* reason, std::FILE* err, std::FILE* in,
                    std::FILE* ask, std::mutex* terminal, std::string& declined) {
  bool ok = policy == ReplacePolicy::Yes;
  if (policy == ReplacePolicy::Ask) {
    // Declared outside the if, so that the lock lasts until the answer has been read; without a
    // terminal mutex it stays empty.
    std::unique_lock<std::mutex> hold;
    if (terminal != nullptr) hold = std::unique_lock<std::mutex>(*terminal);
    // The question's lines are parted as the window's are, by CR LF: on a terminal, by LF.
    std::string lines;
    for (size_t from = 0;;) {
      const size_t end = text.find("\r\n", from);
      lines += Shown(text.substr(from, end == std::string::npos ? end : end - from));
      if (end == std::string::npos) break;
      lines += '\n';
      from = end + 2;
    }
    std::fprintf(ask, "%s\n%s\nReplace? [y/N] ", Shown(caption).c_str(), lines.c_str());
    std::fflush(ask);
    char line[64] = {};
    // Only the first character counts: "yes" agrees, while an empty line or end of input declines.
    ok = std::fgets(line, sizeof line, in) != nullptr && (line[0] == 'y' || line[0] == 'Y');
  } else if (policy == ReplacePolicy::Decline) {
    declined = reason;
    std::fprintf(err, "%s\n", Shown(name + ": " + declined).c_str());
  }
  return ok;
}

bool ConsoleHost::AskOkCancel(const std::string& text, const std::string& caption) {
  ClearProgressLine();
  const bool ok = ReplaceAllowed(replace_, text, caption, file_,
                                 TrEn("the library exists; not replaced (use --yes to replace it)"),
                                 err_, in_, ask_, terminal_, declined_);
  replace_declined_ = !ok;
  return ok;
}

Status<PictureLoadFailure> ConsoleHost::LoadPicture(const std::string& path) {
  const Result<const pictures::PictureModule*> module = Pictures();
  if (!module.ok()) return Status<PictureLoadFailure>::Error({false, module.error});
  return (*module.value)->load_picture(path, ColourKeyOf(Settings()), preview_);
}

// A grant cannot carry an error, so a missing module yields an empty one; LoadPicture and the Open
// calls report the reason.
FrameMemoryGrant ConsoleHost::PictureMemory(const std::string& path) {
  const Result<const pictures::PictureModule*> module = Pictures();
  if (!module.ok()) return {};
  return FrameMemoryGrant((*module.value)->picture_bytes(path));
}

Result<std::unique_ptr<FrameSource>> ConsoleHost::OpenAnimation(const std::string& path) {
  const Result<const pictures::PictureModule*> module = Pictures();
  if (!module.ok()) return Result<std::unique_ptr<FrameSource>>::Error(module.error);
  return (*module.value)->open_animation(path, ColourKeyOf(Settings()));
}

Result<std::unique_ptr<FrameSource>> ConsoleHost::OpenSheet(const std::string& path,
                                                            const SheetGrid& grid) {
  const Result<const pictures::PictureModule*> module = Pictures();
  if (!module.ok()) return Result<std::unique_ptr<FrameSource>>::Error(module.error);
  return (*module.value)->open_sheet(path, grid, ColourKeyOf(Settings()));
}

Status<> ConsoleHost::SavePreviewBmp(const std::string& path) {
  // As a library: a file that is there is replaced only when the user said so.
  std::error_code ec;
  // No question is asked here, so Ask refuses an existing file just as Decline does. With ec
  // given, a failed check does not throw but counts as no file, and the write is tried.
  if (replace_ != ReplacePolicy::Yes && std::filesystem::exists(path, ec))
    return Status<>::Error(TrEn("the file exists; not replaced (use --yes to replace it)"));
  return WriteBmp8(preview_, path);
}

void ConsoleHost::NoteUnfinishedRefused(const std::string&) {
  note_ = TrEn(
      "the header's flags do not mark the file as finished (bit 0 is clear); convert it anyway "
      "with --accept-unfinished");
}

}  // namespace zorvan::cli
