/*
 * Every watcher notice restarts a single-shot timer, and its timeout compares fresh file stamps
 * with the stored text. Only a difference replaces that text and emits the signal. Follow resets
 * this state for a new path.
 */
#include "ui/source_follower.h"

#include "conversion/source_kind.h"
#include "readers/bmp_loader.h"
#include "ui/native_path.h"

namespace zorvan::ui {

SourceFollower::SourceFollower(QObject* parent) : QObject(parent) {
  quiet_.setSingleShot(true);
  quiet_.setInterval(kQuietMilliseconds);
  const auto later = [this] {
    Watch();  // a file replaced by a rename is watched again
    // Restarting defers the check: notices at 0, 100 and 200 ms give one at 350 ms.
    quiet_.start();
  };
  connect(&watcher_, &PathWatcher::changed, this, later);
  connect(&quiet_, &QTimer::timeout, this, [this] {
    if (path_.isEmpty()) return;
    const QString now = Stamps();
    // Folder notices about unrelated files end here.
    if (now == stamps_) return;
    stamps_ = now;
    emit changed();
  });
}

void SourceFollower::Follow(const QString& path) {
  // A check pending for the former source must not run for the new one.
  quiet_.stop();
  watcher_.Clear();
  path_ = path;
  stamps_ = path.isEmpty() ? QString() : Stamps();
  if (!path.isEmpty()) Watch();
}

void SourceFollower::Watch() {
  const QString folder = PathFolder(AbsolutePath(path_));
  if (!watcher_.Watches(folder)) watcher_.Add(folder);
  if (!watcher_.Watches(path_)) watcher_.Add(path_);
}

QString SourceFollower::Stamps() const {
  const std::string file = PathBytes(path_);
  QStringList inputs{path_};
  if (SourceKindOf(file) == SourceKind::PictureSequence) {
    TBMPLoader sequence(0, 0);
    if (sequence.FindSequence(file)) {
      inputs.clear();
      // FirstNumber 5 with Count 3 visits 5, 6 and 7.
      for (sequence.CurrentNumber = sequence.FirstNumber; inputs.size() < sequence.Count;
           ++sequence.CurrentNumber)
        inputs.append(PathFromBytes(sequence.CurrentName()));
    }
  }
  QString stamps;
  for (const QString& input : inputs) {
    const FileStampValue stamp = StampOf(input);
    // Including the path makes an added or removed picture alter the text.
    stamps += QStringLiteral("%1 %2 %3 %4\n")
                  .arg(input)
                  .arg(stamp.size)
                  .arg(stamp.modified_ns)
                  .arg(stamp.changed_ns);
  }
  return stamps;
}

}  // namespace zorvan::ui
