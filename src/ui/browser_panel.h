#pragma once

#include <functional>

#include <QString>
#include <QWidget>

#include "common/result.h"

class QLabel;
class QLineEdit;
class QTimer;

namespace zorvan::ui {

class DirectoryListBox;
class DriveComboBox;
class FileListBox;
class FilterComboBox;
class PathWatcher;

// The main window's file browser: the name box, the folder's path, the file list, the folder
// list, the file-type choice and the drive choice, linked to each other, and following the
// folder on disk. It chooses files; opening them is the window's business.
class BrowserPanel : public QWidget {
  Q_OBJECT

 public:
  explicit BrowserPanel(QWidget* parent = nullptr);

  QString CurrentFolder() const;
  // Makes the folder list show a folder; false, with nothing changed, when it cannot be entered.
  bool SetCurrentFolder(const QString& folder);
  // The selected file's full path, or an empty string.
  QString SelectedFile() const;
  // Shows a file in its folder and selects it; the file list shows every file when the chosen
  // file type hides it. An error, naming the file or its folder, when either cannot be found.
  Status<> SelectFile(const QString& path);
  // What the name box holds, applied: a folder is entered, a mask (with "*" or "?") becomes the
  // file list's mask, and a file name or path, from the current folder or from the root, is
  // selected. Gives that file's full path (or the selected file's, when the box shows its
  // name), or nothing when the text named a folder or a mask. An error, naming the text, when it
  // names nothing that exists.
  Result<QString> ApplyFileEdit();
  // Whether the name box holds something other than the selected file's name or the mask.
  bool FileEditTyped() const;
  // Puts the cursor into the name box with its whole text selected.
  void FocusFileEdit();
  // Re-reads the folder shown and selects the entry the name box names.
  void Refresh();
  // Re-reads the folder shown, keeping the selected file and what the name box holds.
  void RefreshKeepingChoice();

  QLineEdit* fileEdit;
  QLabel* pathLabel;
  FileListBox* fileList;
  DirectoryListBox* folderList;
  FilterComboBox* fileTypeList;
  DriveComboBox* driveList;

 signals:
  // An entry was double-clicked, or Enter pressed on it.
  void openRequested();
  // Enter in the name box.
  void fileEditEntered();
  // Something the panel did by itself (entering a drive, re-reading the folder) failed.
  void failed(const QString& message);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FolderChanged(const QString& folder);
  // The folder in the path label, shortened in its middle to the label's width.
  void ShowFolderName();
  void Guarded(const std::function<void()>& command);

  PathWatcher* folder_watcher_;
  QTimer* folder_changed_;  // gathers the changes of one burst into one re-reading
};

}  // namespace zorvan::ui
