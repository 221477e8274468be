#pragma once

#include <QComboBox>
#include <QFileIconProvider>
#include <QListWidget>
#include <QStringList>
#include <QTreeWidget>

namespace zorvan::ui {

// Whether a file name matches one of the ";"-separated masks. Masks match without regard to case,
// as users of this tool expect from its DOS-era masks, and "name.*" also takes a name without an
// extension, so "*.*" lists every file.
bool MatchesMask(const QString& name, const QString& mask);

// The file list (fileList): the files of one folder that match the mask, sorted by name
// without regard to case, each with its file glyph.
class FileListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit FileListBox(QWidget* parent = nullptr);

  QString Directory() const { return directory_; }
  QString Mask() const { return mask_; }
  // Each of these re-reads the list, which then has no entry selected; Update keeps the list
  // and its selection when the folder holds the same files.
  void SetDirectory(const QString& directory);
  void SetMask(const QString& mask);
  void Update();

  // The selected entry's name, or an empty string. Names are the window's paths
  // (ui/native_path.h): they keep bytes that are not UTF-8, and the entries show their shown
  // form.
  QString SelectedEntry() const;
  // The selected entry as the list shows it.
  QString SelectedEntryShown() const;
  // An entry's name (its text is the name's shown form).
  static QString EntryName(const QListWidgetItem* entry);
  static constexpr int kNameRole = Qt::UserRole;
  // The selected entry's full path, or an empty string.
  QString FileName() const;
  // Selects the entry whose name (or, failing that, shown form) equals name without regard to
  // case; with none, no entry stays selected. Returns whether one is selected.
  bool SelectEntry(const QString& name);

 signals:
  // The selection or the list changed: the linked edit shows the selected name or the mask.
  void changed();
  // An entry was double-clicked, or Enter was pressed on the selected one: open it.
  void entryChosen();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Fill(bool keep_when_same);

  QString directory_;
  QString mask_;
  QFileIconProvider icons_;
};

// The folder list (folderList): the folders from the root down to the current one, each
// shown open, then the current folder's own folders. Activating a folder enters it.
class DirectoryListBox : public QTreeWidget {
  Q_OBJECT

 public:
  explicit DirectoryListBox(QWidget* parent = nullptr);

  QString Directory() const { return directory_; }
  // Enters a folder (relative names count from the current one). Returns false, leaving the list
  // as it was, when the folder cannot be entered.
  bool SetDirectory(const QString& directory);
  // Re-reads the current folder's folders.
  void Update();

 signals:
  void directoryChanged(const QString& directory);

 private:
  QString directory_;
};

// The file-type choice (fileTypeList): rows of a label and a mask.
class FilterComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit FilterComboBox(QWidget* parent = nullptr);
  QString Mask() const;
  // The width the form's column needs for the closed box; see the rows. The box asks for no
  // more.
  int ColumnWidth() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // Marks a row whose text may be cut in the closed box; its list shows it whole.
  static constexpr int kWiderThanColumnRole = Qt::UserRole + 1;

 protected:
  void showPopup() override;

 signals:
  void maskChanged(const QString& mask);
};

// The drive choice (driveList): the mounted volumes. Choosing one enters its root folder.
class DriveComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit DriveComboBox(QWidget* parent = nullptr);
  // Re-reads the mounted volumes.
  void Update();
  // Shows the volume that holds a folder, without entering anything.
  void ShowVolumeOf(const QString& directory);

 signals:
  void driveChosen(const QString& root);
};

}  // namespace zorvan::ui
