#pragma once

#include <string>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "conversion/conversion_result.h"
#include "conversion/source_kind.h"
#include "ui/source_follower.h"
#include "ui/window_host.h"

namespace zorvan::ui {

class TImageForm;

// What happens between "O&K" and the status line's last word: what the opened file is (decided
// once, here), a picture shown, a library handed to the viewer, a source converted through the
// window's host adapter, its conversion timed for the frame counter and its ending reported.
// The window keeps the layout and the commands; it asks this class to open files.
class ConversionController : public QObject {
  Q_OBJECT

 public:
  explicit ConversionController(TImageForm& form);

  // The conversions' host: the window's services as a conversion asks for them.
  WindowHost& Host() { return host_; }

  // Opens a file as "O&K" does: a conversion source is converted, a picture shown, a library
  // opened in the viewer. Raises what the file's handling raises (after clearing the preview).
  ConversionResult OpenFile(const QString& path);
  // OpenFile, and a conversion's ending told in the status line (a library that could not be
  // created also in a box).
  ConversionResult OpenAndReport(const QString& path);

  // The questions a conversion asks about its file. "Больше не спрашивать" with "Да" changes
  // the setting that asks them.
  UnfinishedFlicAnswer AskUnfinishedFlic(const QString& file_name);
  // Whether a FLIC written other than its header says is read as players show it.
  bool AskReadAsPlayed(const QString& file_name, const QString& reason);
  // "Преобразовывать заново при изменении": while on, the source converted last is followed, and
  // sourceChanged tells when it (or a picture of its sequence) changes.
  void SetFollowing(bool on);
  // Converts the source converted last again, replacing its library without asking, and
  // reports the ending; nothing when there is none.
  void ConvertAgain();

  // The frame counter beside the progress bar while a conversion runs ("кадр N из M, 0:07");
  // empty between conversions and until the source has told its frames or given one.
  QString FrameCounterText();
  // The progress moved: the counter follows.
  void ProgressMoved();
  // The conversion was paused or let go on: the counter's clock stands while it is paused.
  void PauseChanged();

 signals:
  // The frame counter is shown, with its text (empty until there is something to count), or
  // hidden when the outermost conversion has ended.
  void frameCounterChanged(bool shown, const QString& text);
  void sourceChanged();

 private:
  // path as the window names it, and as the file system does.
  ConversionResult Open(const QString& path, const std::string& file, SourceKind kind);
  void StartTiming();
  void StopTiming();
  void ReportEnding(const ConversionResult& result, const QString& source);

  TImageForm& form_;
  WindowHost host_;
  // Runs while the outermost conversion runs, ticking the counter's clock once a second.
  QTimer counter_tick_;
  QElapsedTimer conversion_time_;
  // The time spent paused so far, and the pause going on (invalid when none is).
  qint64 paused_ms_ = 0;
  QElapsedTimer pause_time_;
  QString last_source_;  // of the last conversion opened from the window
  bool following_ = false;
  SourceFollower follower_;
};

}  // namespace zorvan::ui
