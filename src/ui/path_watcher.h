#pragma once

#include <map>

#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

namespace zorvan::ui {

// Tells when a watched file or folder changes, through inotify. It takes the window's paths
// (ui/native_path.h) and watches them by their bytes, which QFileSystemWatcher would encode as
// UTF-8 and so lose for a name that is not. A file is watched for writes, attributes, and its
// removal or renaming (after which it is watched no more: a file renamed over it is another
// file, to be watched again); a folder for names added, removed or renamed in it.
class PathWatcher : public QObject {
  Q_OBJECT

 public:
  explicit PathWatcher(QObject* parent = nullptr);
  ~PathWatcher() override;

  // False when the path cannot be watched (it is missing, or past the system's limit).
  bool Add(const QString& path);
  void Remove(const QString& path);
  void Clear();
  bool Watches(const QString& path) const { return watches_.count(path) != 0; }
  QStringList Paths() const;

 signals:
  void changed(const QString& path);

 private:
  void ReadEvents();
  void Forget(int watch);

  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  std::map<QString, int> watches_;
};

}  // namespace zorvan::ui
