/*
 * Builds the browser's controls and links them by signals, so that a folder change takes the same
 * path wherever it starts. Typed names, chosen drives and SelectFile all ask the folder list to
 * enter a folder, and its directoryChanged leads to FolderChanged, which brings the process, the
 * watcher and the other controls into line. The folder list therefore holds the current folder,
 * and no second copy is kept here. Methods with a caller return their errors, while work started
 * by a drive choice or a change on disk reports through the failed signal.
 */
#include "ui/browser_panel.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

#include "ui/file_browser.h"
#include "ui/hints.h"
#include "ui/message_box.h"
#include "ui/native_path.h"
#include "ui/path_watcher.h"

namespace zorvan::ui {

namespace {

const QString kStartMask = QStringLiteral("*.flc;*.fli;*.img;*.gif;*.webp;*.aseprite;*.ase");

template <typename Control>
Control* Named(Control* control, const char* name) {
  control->setObjectName(QLatin1String(name));
  return control;
}

// Only these two characters make a mask: "a[1].flc" is a plain name.
bool IsMask(const QString& name) {
  return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

std::string NotFound(const QString& name) {
  return QCoreApplication::translate("BrowserPanel", "Файл %1 не найден")
      .arg(ShownPath(name))
      .toStdString();
}

std::string FolderNotEntered(const QString& folder) {
  return QCoreApplication::translate("BrowserPanel", "Не удалось открыть папку %1")
      .arg(ShownPath(folder))
      .toStdString();
}

}  // namespace

BrowserPanel::BrowserPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("browser"));
  fileEdit = Named(new QLineEdit(kStartMask, this), "fileEdit");
  pathLabel = Named(new QLabel(this), "pathLabel");
  // Without this, Qt would guess the format, and a folder name that looks like markup would be
  // shown as rich text.
  pathLabel->setTextFormat(Qt::PlainText);
  // The label shows as much of the path as fits; it never widens the column.
  pathLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  pathLabel->setMinimumWidth(40);
  SetHint(pathLabel, tr("Версия 0.3 от 25 Июня 96"));
  fileList = Named(new FileListBox(this), "fileList");
  folderList = Named(new DirectoryListBox(this), "folderList");
  fileTypeList = Named(new FilterComboBox(this), "fileTypeList");
  driveList = Named(new DriveComboBox(this), "driveList");
  // Volume names can be long mount paths: the closed box keeps to its column and its list
  // shows them whole.
  driveList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  driveList->setMinimumContentsLength(8);
  for (QWidget* list : {static_cast<QWidget*>(fileList), static_cast<QWidget*>(folderList)}) {
    list->setMinimumSize(100, 80);
  }

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(9, 6, 6, 6);
  grid->setHorizontalSpacing(10);
  grid->addWidget(fileEdit, 0, 0);
  grid->addWidget(pathLabel, 0, 1);
  grid->addWidget(fileList, 1, 0);
  grid->addWidget(folderList, 1, 1);
  grid->addWidget(fileTypeList, 2, 0);
  grid->addWidget(driveList, 2, 1);
  grid->setRowStretch(1, 1);
  // Stretch shares width 6 to 5: of 220 pixels, 120 go to the files and 100 to the folders, as far
  // as the minimum sizes allow.
  grid->setColumnStretch(0, 6);
  grid->setColumnStretch(1, 5);

  // The links between the controls.
  fileList->SetMask(kStartMask);
  connect(fileList, &FileListBox::changed, this, [this] {
    const QString entry = fileList->SelectedEntryShown();
    fileEdit->setText(entry.isEmpty() ? fileList->Mask() : entry);
  });
  connect(fileList, &FileListBox::entryChosen, this, &BrowserPanel::openRequested);
  connect(fileEdit, &QLineEdit::returnPressed, this, &BrowserPanel::fileEditEntered);
  connect(fileTypeList, &FilterComboBox::maskChanged, fileList, &FileListBox::SetMask);
  connect(folderList, &DirectoryListBox::directoryChanged, this, &BrowserPanel::FolderChanged);
  connect(driveList, &DriveComboBox::driveChosen, this, [this](const QString& root) {
    // Starts as true so that an exception from SetCurrentFolder, which leaves it unset, is not
    // also told as a folder that could not be entered.
    bool entered = true;
    Guarded([&] {
      entered = SetCurrentFolder(root);
      // The box already shows the refused drive, so it is put back to the volume of the folder
      // still open.
      if (!entered) driveList->ShowVolumeOf(CurrentFolder());
    });
    if (!entered) emit failed(QString::fromStdString(FolderNotEntered(root)));
  });
  // The file list follows the folder on disk: a library just written, files copied in by another
  // program.
  folder_watcher_ = new PathWatcher(this);
  folder_changed_ = new QTimer(this);
  folder_changed_->setSingleShot(true);
  // Each change starts the wait anew: changes at 0, 100 and 200 ms give one re-reading at 350 ms.
  folder_changed_->setInterval(150);
  connect(folder_watcher_, &PathWatcher::changed, folder_changed_, qOverload<>(&QTimer::start));
  connect(folder_changed_, &QTimer::timeout, this,
          [this] { Guarded([this] { RefreshKeepingChoice(); }); });
  // Comes last because FolderChanged needs the links and the watcher made above.
  folderList->SetDirectory(CurrentDirectory());
}

void BrowserPanel::Guarded(const std::function<void()>& command) {
  RunGuarded(command, [this](const QString& message) { emit failed(message); });
}

QString BrowserPanel::CurrentFolder() const {
  return folderList->Directory();
}

bool BrowserPanel::SetCurrentFolder(const QString& folder) {
  return folderList->SetDirectory(folder);
}

QString BrowserPanel::SelectedFile() const {
  return fileList->FileName();
}

void BrowserPanel::FolderChanged(const QString& folder) {
  // The conversions write their numbered BMP files into the current folder.
  SetCurrentDirectory(folder);
  // Cleared first, so that folders left earlier no longer cause re-readings.
  folder_watcher_->Clear();
  folder_watcher_->Add(folder);
  fileList->SetDirectory(folder);
  ShowFolderName();
  driveList->ShowVolumeOf(folder);
}

void BrowserPanel::ShowFolderName() {
  const QString folder = CurrentFolder();
  pathLabel->setText(
      pathLabel->fontMetrics().elidedText(ShownPath(folder), Qt::ElideMiddle, pathLabel->width()));
}

// The shortened text is cut for one width, so it is made again from the full path at each resize.
void BrowserPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ShowFolderName();
}

Status<> BrowserPanel::SelectFile(const QString& path) {
  const QString full = AbsolutePath(path, CurrentFolder());
  // Tested before the folder is entered, so a missing file leaves the browser where it was.
  if (!PathIsFile(full)) return Status<>::Error(NotFound(path));
  const QString folder = PathFolder(full);
  if (!SetCurrentFolder(folder)) return Status<>::Error(FolderNotEntered(folder));
  // A file that the chosen file type hides is shown among all files.
  if (!fileList->SelectEntry(PathFileName(full))) {
    // The new choice reaches the file list through maskChanged, so the wider mask must be in place
    // before the second SelectEntry.
    fileTypeList->setCurrentIndex(fileTypeList->findData(QStringLiteral("*.*")));
    fileList->SelectEntry(PathFileName(full));
  }
  return Status<>::Ok();
}

bool BrowserPanel::FileEditTyped() const {
  const QString text = fileEdit->text();
  return !text.isEmpty() && text != fileList->Mask() &&
         QString::compare(text, fileList->SelectedEntryShown(), Qt::CaseInsensitive) != 0;
}

Result<QString> BrowserPanel::ApplyFileEdit() {
  using Answer = Result<QString>;
  const QString text = fileEdit->text().trimmed();
  if (text.isEmpty()) return Answer::Ok();
  if (QString::compare(text, fileList->SelectedEntryShown(), Qt::CaseInsensitive) == 0)
    return Answer::Ok(SelectedFile());
  const QString path = AbsolutePath(text, CurrentFolder());
  // Tested before the mask, so a folder with "*" or "?" in its own name can still be entered.
  if (PathIsDir(path)) {
    if (!SetCurrentFolder(path)) return Answer::Error(FolderNotEntered(text));
    return Answer::Ok();
  }
  // What follows the last "/" is a mask or a file name; what comes before it, a folder.
  const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
  const QString name = text.mid(slash + 1);
  // A name listed here, written in any case, as the masks are matched.
  if (slash < 0 && !IsMask(name) && fileList->SelectEntry(name)) return Answer::Ok(SelectedFile());
  if (IsMask(name)) {
    if (slash >= 0 && !SetCurrentFolder(text.left(slash + 1)))
      return Answer::Error(FolderNotEntered(text.left(slash)));
    fileList->SetMask(name);
    return Answer::Ok();
  }
  // SelectFile makes the same test, but would name the resolved path and not the text as typed.
  if (!PathIsFile(path)) return Answer::Error(NotFound(text));
  if (Status<> selected = SelectFile(path); !selected.ok()) return Answer::Error(selected.error);
  return Answer::Ok(SelectedFile());
}

void BrowserPanel::FocusFileEdit() {
  fileEdit->setFocus(Qt::ShortcutFocusReason);
  fileEdit->selectAll();
}

void BrowserPanel::Refresh() {
  // Read before the updates, since a changed signal from the file list rewrites the box.
  const QString text = fileEdit->text();
  folderList->Update();
  fileList->Update();
  if (QString::compare(text, fileList->SelectedEntryShown(), Qt::CaseInsensitive) != 0) {
    fileList->SelectEntry(text);
  }
}

void BrowserPanel::RefreshKeepingChoice() {
  const QString edit_text = fileEdit->text();
  const QString selected = fileList->SelectedEntry();
  {
    // Keeps the list's passing states during the update from overwriting the name box; the block
    // ends with this scope, before changed is emitted below.
    const QSignalBlocker quiet(fileList);
    folderList->Update();
    fileList->Update();
    if (!selected.isEmpty()) fileList->SelectEntry(selected);
  }
  // The edit keeps what the user typed there; only a selected file that has gone changes it.
  if (fileList->SelectedEntry() != selected) {
    // Emitted by hand because the blocker swallowed the list's own signal; the box then shows the
    // mask or the entry now selected.
    emit fileList->changed();
  } else {
    fileEdit->setText(edit_text);
  }
}

}  // namespace zorvan::ui
