#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/memory_limit.h"
#include "common/result.h"
#include "common/translation.h"
#include "kdx/library_file.h"
#include "preview/drawing_surface.h"
#include "readers/frame_source.h"
#include "readers/sheet_source.h"
#include "settings/conversion_settings.h"

namespace zorvan {

// Why a picture was not loaded: an unreadable file carries the decoder's reason, for the caller's
// own message; a refused one (too large, not a regular file) a whole message.
struct PictureLoadFailure {
  bool refused = false;
  std::string text;
};

enum class MessageIcon { Error, Warning, Information, Question };

enum class UnfinishedFlicAnswer { NotAsked, Convert, Decline };

// The fields through which the window's commands reach a running conversion. They belong to the
// host and are shared by every conversion it runs, nested ones included.
struct ConversionControl {
  uint8_t RunningCount = 0;
  std::optional<std::string> CurrentSource;
  bool Paused = false;
  bool StepRequest = false;
  bool CancelRequested = false;
  bool PictureReturned = false;
  int32_t PaletteChanged = 0;
  int32_t LastPaletteChange = 0;
};

// What a conversion asks of the window (or console, or test) that runs it. It is told what to
// convert by its job; the host is never asked.
class ConversionHost {
 public:
  virtual ~ConversionHost() = default;

  virtual ConversionSettings& Settings() = 0;
  virtual ConversionControl& Control() = 0;

  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetOwnHint(const std::string& text) = 0;
  virtual int32_t ProgressMax() = 0;
  virtual void SetProgressMax(int32_t max) = 0;
  virtual void SetProgressPosition(int32_t position) = 0;
  // True once a request to quit has been taken from the message queue.
  virtual bool Terminated() = 0;
  // Modal message with one OK button.
  virtual void MessageBox(const std::string& text, const std::string& caption,
                          MessageIcon icon) = 0;
  // The modal error message of a failure, with its reason in words a person can act on: a host
  // that shows boxes puts the reason in the box's body, under its text. By default, the plain
  // message.
  virtual void FailureBox(const std::string& text, const std::string& caption,
                          const std::string& /*reason*/) {
    MessageBox(text, caption, MessageIcon::Error);
  }
  // Modal OK/Cancel question with the question icon; true for OK.
  virtual bool AskOkCancel(const std::string& text, const std::string& caption) = 0;
  // Handles pending window messages and returns at once when there are none. Commands run here
  // in the middle of a conversion.
  virtual void ProcessMessages() = 0;
  // The preview picture.
  virtual DrawingSurface& Preview() = 0;
  // False when nobody can see the preview picture (the command-line tool, a minimised or hidden
  // window): a conversion then draws it only where it is read back or saved, never just to be
  // shown, and draws the held frame when a pause finds the preview seen again.
  virtual bool PreviewSeen() { return true; }
  // False when nobody will ever see it (the command-line tool); a minimised window may be shown
  // again, and its preview then shows the last frame.
  virtual bool PreviewSeenLater() { return true; }

  // Loads a picture file into the preview picture, in its own colours and size; an error, with
  // the decoder's reason, when the file cannot be read as a picture, or a refusal with a whole
  // message of its own (too large for the picture budget, not a regular file).
  virtual Status<PictureLoadFailure> LoadPicture(const std::string& /*path*/) {
    return Status<PictureLoadFailure>::Error({false, Tr("рисунки здесь не читаются")});
  }
  // What reading the picture (a sequence's first, a sheet) will hold, granted against what the
  // other conversions of the process hold before anything of it is read: the conversion keeps it
  // while its pictures are read, and it is the conversion's first grant, so that the job waits
  // its turn (zorvan-cli -j N). Nothing where the host shares no budget among conversions.
  virtual FrameMemoryGrant PictureMemory(const std::string& /*path*/) { return {}; }
  // Opens a picture as a sprite sheet, its cells the frames (see OpenSheet); the whole message
  // why not, naming the sizes for a grid that does not fit.
  virtual Result<std::unique_ptr<FrameSource>> OpenSheet(const std::string& path,
                                                         const SheetGrid& /*grid*/) {
    return Result<std::unique_ptr<FrameSource>>::Error(
        FormatText(Tr("Не удалось прочитать рисунок %s"), path.c_str()));
  }
  // Opens an animation that the host's picture decoders read frame by frame (GIF, WebP); an
  // error, with the reason, when the file cannot be read as one. A host without such decoders
  // gives no animation (a null one), and nothing is converted.
  virtual Result<std::unique_ptr<FrameSource>> OpenAnimation(const std::string& /*path*/) {
    return Result<std::unique_ptr<FrameSource>>::Ok(nullptr);
  }
  // Saves the preview picture as an 8-bit BMP file with the 64 KDX colours; an error, with the
  // system's reason, when it cannot be written.
  virtual Status<> SavePreviewBmp(const std::string& /*path*/) {
    return Status<>::Error(Tr("рисунки здесь не сохраняются"));
  }

  // How libraries are created; a test makes them fail at a chosen step.
  virtual LibraryFileFactory LibraryFiles() { return CreateDiskLibraryFile; }

  // A FLIC file is refused only because its header does not mark it finished (AcceptUnfinished
  // is off). A host that asks the user may have the file converted as if the setting were on;
  // one that does not ask leaves it to the usual "Плохой флик" refusal.
  virtual UnfinishedFlicAnswer AskUnfinishedFlic(const std::string& /*file_name*/) {
    return UnfinishedFlicAnswer::NotAsked;
  }
  // Such a file was refused after all. The command-line tool names the option that accepts it.
  virtual void NoteUnfinishedRefused(const std::string& /*file_name*/) {}
  // Before a FLIC is read by its header (ReadAsPlayed is off): true to read it as players show
  // it this time. why gives the reason the header's reading would refuse the file or stop early
  // where the players' reading would not, or nothing; a host that does not ask never calls it.
  virtual bool AskReadAsPlayed(const std::string& /*file_name*/,
                               const std::function<std::string()>& /*why*/) {
    return false;
  }
};

}  // namespace zorvan
