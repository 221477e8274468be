#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "conversion/conversion_host.h"
#include "preview/memory_picture.h"

namespace zorvan::cli {

// How the console answers the writer's question before it replaces a library.
enum class ReplacePolicy { Yes, Ask, Decline };

// Whether a file that is there may be replaced, as policy says: yes; asked on ask (text, caption,
// "Replace? [y/N]") and answered on in, while terminal (when given) is held; or declined without
// asking, told on err as "NAME: REASON" and REASON kept in declined. Every command that replaces
// a file asks this one question.
bool ReplaceAllowed(ReplacePolicy policy, const std::string& text, const std::string& caption,
                    const std::string& name, const char* reason, std::FILE* err, std::FILE* in,
                    std::FILE* ask, std::mutex* terminal, std::string& declined);

// The conversion host of the command-line tool: status and messages go to stderr, a progress bar
// is drawn when stderr is a terminal, the preview picture lives in memory. An error box is not
// shown: every one ends its conversion, and the line that closes the file names the reason.
class ConsoleHost : public ConversionHost {
 public:
  // A file's messages go to err; a replace question goes to ask (err when null), asked and
  // answered while terminal (when given) is held, so that questions from files converted at
  // once never mix with each other or with other output.
  ConsoleHost(ConversionSettings& settings, ReplacePolicy replace, std::FILE* err = stderr,
              std::FILE* in = stdin, std::FILE* ask = nullptr, std::mutex* terminal = nullptr);
  // The wait notice set for this thread's files goes with the host.
  ~ConsoleHost() override;

  // Prepares the host for the next file, which its messages name.
  void BeginFile(const std::string& path);
  // Replacing the file's library was declined, asked or not: its refusal has been told.
  bool ReplaceDeclined() const { return replace_declined_; }
  // What the host was told about the file beside its ending (why an unfinished FLIC was refused),
  // to be told with the ending.
  const std::string& Note() const { return note_; }
  // Why the replace was declined without asking, as the line told says it; empty otherwise.
  const std::string& DeclinedReason() const { return declined_; }

  ConversionSettings& Settings() override { return settings_; }
  ConversionControl& Control() override { return control_; }
  void SetStatusText(const std::string& text) override;
  void SetOwnHint(const std::string&) override {}
  int32_t ProgressMax() override { return progress_max_; }
  void SetProgressMax(int32_t max) override { progress_max_ = max; }
  void SetProgressPosition(int32_t position) override;
  bool Terminated() override { return false; }
  void MessageBox(const std::string& text, const std::string& caption, MessageIcon icon) override;
  bool AskOkCancel(const std::string& text, const std::string& caption) override;
  void ProcessMessages() override {}
  DrawingSurface& Preview() override { return preview_; }
  bool PreviewSeen() override { return false; }
  bool PreviewSeenLater() override { return false; }
  void NoteUnfinishedRefused(const std::string& file_name) override;
  Status<PictureLoadFailure> LoadPicture(const std::string& path) override;
  FrameMemoryGrant PictureMemory(const std::string& path) override;
  Result<std::unique_ptr<FrameSource>> OpenAnimation(const std::string& path) override;
  Result<std::unique_ptr<FrameSource>> OpenSheet(const std::string& path,
                                                 const SheetGrid& grid) override;
  Status<> SavePreviewBmp(const std::string& path) override;

 private:
  void ClearProgressLine();

  ConversionSettings& settings_;
  ConversionControl control_;
  MemoryPicture preview_;
  ReplacePolicy replace_;
  std::FILE* err_;
  std::FILE* in_;
  std::FILE* ask_;
  std::mutex* terminal_;
  bool progress_on_terminal_;
  std::string file_;  // the file being converted, as the messages name it
  bool replace_declined_ = false;
  std::string note_;
  std::string declined_;
  int32_t progress_max_ = 100;
  int32_t drawn_cells_ = -1;
};

}  // namespace zorvan::cli
