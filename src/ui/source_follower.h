#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include "ui/path_watcher.h"

namespace zorvan::ui {

// Tells when a conversion's source changes on the disk: the file itself or, for a numbered
// sequence, any of its pictures (one saved again, one added at the end, one removed). It watches
// the file and its folder, since a save that renames a temporary over the file replaces it, and
// tells a burst of changes once, when it has been quiet for a moment. Changes beside the source
// (the library written, a painting program's temporary) are no change of it.
class SourceFollower : public QObject {
  Q_OBJECT

 public:
  static constexpr int kQuietMilliseconds = 150;

  explicit SourceFollower(QObject* parent = nullptr);

  // Follows the source at path from its state now; an empty path follows nothing.
  void Follow(const QString& path);
  QString Followed() const { return path_; }

 signals:
  void changed();

 private:
  void Watch();
  // The size and time of every file the source's conversion reads, as they are now.
  QString Stamps() const;

  PathWatcher watcher_;
  QTimer quiet_;
  QString path_;
  QString stamps_;
};

}  // namespace zorvan::ui
