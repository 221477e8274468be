#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/zorvan_error.h"
#include "conversion/conversion_host.h"
#include "conversion/conversion_job.h"
#include "conversion/conversion_result.h"
#include "preview/memory_picture.h"

namespace zorvan::testing {

// A conversion host without a display whose message pump plays the test's actions at chosen
// moments: pause here, step there, cancel, edit the picture, start a nested conversion.
class ScriptedHost : public ConversionHost {
 public:
  struct Box {
    std::string text, caption;
    MessageIcon icon;
  };

  explicit ScriptedHost(std::string file = "") : selected(std::move(file)) {}

  ConversionSettings settings;
  ConversionControl control;
  MemoryPicture picture{64, 40};
  // The file the test converts, and where its library goes (beside it when empty): what the
  // edge of the program puts into a job.
  std::string selected;
  std::string target;
  std::vector<std::string> statuses;
  std::string own_hint;
  std::vector<Box> boxes;
  std::vector<std::string> questions;
  bool answer_ok = true;
  bool terminated = false;
  bool preview_seen = true;
  int32_t progress_max = 100;
  std::vector<int32_t> progress_positions;  // every position set, in order
  int pumps = 0;
  int unfinished_notes = 0;
  LibraryFileFactory library_files = CreateDiskLibraryFile;
  // How LoadPicture and SavePreviewBmp act; unset, they fail.
  std::function<bool(ScriptedHost&, const std::string&)> load_picture;
  std::function<bool(ScriptedHost&, const std::string&)> save_preview_bmp;
  // How OpenAnimation acts; unset, the host reads no animation.
  std::function<Result<std::unique_ptr<FrameSource>>(const std::string&)> open_animation;

  // Played at every pump, with the host to act on.
  std::function<void(ScriptedHost&)> on_pump;
  // Played whenever the progress position is set (after a frame was stored).
  std::function<void(ScriptedHost&, int32_t)> on_progress;

  // The job of the selected file, its kind told by its name and first bytes.
  ConversionJob Job() const { return {selected, SourceKindOf(selected), target, {}}; }

  ConversionSettings& Settings() override { return settings; }
  ConversionControl& Control() override { return control; }
  void SetStatusText(const std::string& text) override { statuses.push_back(text); }
  void SetOwnHint(const std::string& text) override { own_hint = text; }
  int32_t ProgressMax() override { return progress_max; }
  void SetProgressMax(int32_t max) override { progress_max = max; }
  void SetProgressPosition(int32_t position) override {
    progress_positions.push_back(position);
    if (on_progress) on_progress(*this, position);
  }
  bool Terminated() override { return terminated; }
  void MessageBox(const std::string& text, const std::string& caption, MessageIcon icon) override {
    boxes.push_back({text, caption, icon});
  }
  bool AskOkCancel(const std::string& text, const std::string& caption) override {
    questions.push_back(caption + "|" + text);
    return answer_ok;
  }
  void ProcessMessages() override {
    ++pumps;
    if (on_pump) on_pump(*this);
  }
  DrawingSurface& Preview() override { return picture; }
  bool PreviewSeen() override { return preview_seen; }
  LibraryFileFactory LibraryFiles() override { return library_files; }
  Status<PictureLoadFailure> LoadPicture(const std::string& path) override {
    if (load_picture && load_picture(*this, path)) return Status<PictureLoadFailure>::Ok();
    return Status<PictureLoadFailure>::Error({false, "the test host refuses it"});
  }
  Status<> SavePreviewBmp(const std::string& path) override {
    if (save_preview_bmp && save_preview_bmp(*this, path)) return Status<>::Ok();
    return Status<>::Error("the test host refuses it");
  }
  Result<std::unique_ptr<FrameSource>> OpenAnimation(const std::string& path) override {
    if (open_animation) return open_animation(path);
    return Result<std::unique_ptr<FrameSource>>::Ok(nullptr);
  }
  void NoteUnfinishedRefused(const std::string&) override { ++unfinished_notes; }
};

// The error that ended a conversion: the reason of a result that ends with an error, or the
// message of an error raised on the way out (the FLIC reader's read errors still are); empty when
// it ended otherwise.
template <typename Run>
std::string ConversionError(Run&& run) {
  try {
    const ConversionResult result = run();
    return result.end == ConversionEnd::Error ? result.reason : std::string();
  } catch (const ZorvanError& e) {
    return e.what();
  }
}

}  // namespace zorvan::testing
