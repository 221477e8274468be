#include "ui/source_follower.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include "conversion/source_kind.h"
#include "readers/bmp_loader.h"

namespace zorvan::ui {

SourceFollower::SourceFollower(QObject* parent) : QObject(parent) {
  quiet_.setSingleShot(true);
  quiet_.setInterval(kQuietMilliseconds);
  const auto later = [this] {
    Watch();  // a file replaced by a rename is watched again
    quiet_.start();
  };
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, later);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, later);
  connect(&quiet_, &QTimer::timeout, this, [this] {
    if (path_.isEmpty()) return;
    const QString now = Stamps();
    if (now == stamps_) return;
    stamps_ = now;
    emit changed();
  });
}

void SourceFollower::Follow(const QString& path) {
  quiet_.stop();
  const QStringList watched = watcher_.files() + watcher_.directories();
  if (!watched.isEmpty()) watcher_.removePaths(watched);
  path_ = path;
  stamps_ = path.isEmpty() ? QString() : Stamps();
  if (!path.isEmpty()) Watch();
}

void SourceFollower::Watch() {
  const QString folder = QFileInfo(path_).absolutePath();
  if (!watcher_.directories().contains(folder)) watcher_.addPath(folder);
  if (!watcher_.files().contains(path_) && QFileInfo::exists(path_)) watcher_.addPath(path_);
}

QString SourceFollower::Stamps() const {
  const std::string file = QFile::encodeName(path_).toStdString();
  QStringList inputs{path_};
  if (SourceKindOf(file) == SourceKind::PictureSequence) {
    TBMPLoader sequence(0, 0);
    if (sequence.FindSequence(file)) {
      inputs.clear();
      for (sequence.CurrentNumber = sequence.FirstNumber; inputs.size() < sequence.Count;
           ++sequence.CurrentNumber)
        inputs.append(QFile::decodeName(sequence.CurrentName().c_str()));
    }
  }
  QString stamps;
  for (const QString& input : inputs) {
    const QFileInfo info(input);
    stamps += QStringLiteral("%1 %2 %3 %4\n")
                  .arg(input)
                  .arg(info.exists() ? info.size() : -1)
                  .arg(info.lastModified().toMSecsSinceEpoch())
                  .arg(info.metadataChangeTime().toMSecsSinceEpoch());
  }
  return stamps;
}

}  // namespace zorvan::ui
