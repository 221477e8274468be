#include "ui/file_browser.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QAbstractItemView>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QStyle>

#include "ui/native_path.h"

namespace zorvan::ui {

namespace {

// Folding works on single UTF-16 units, so letters beyond Latin, such as "Ж" and "ж", match too.
bool SameChar(QChar a, QChar b) {
  return a == b || a.toCaseFolded() == b.toCaseFolded();
}

// "*" takes any run of characters, "?" any one. Backtracks only to the last "*", so it ends in
// at most name length x pattern length steps.
bool Glob(const QString& name, const QString& pattern) {
  // star is the place of the last "*" met, or -1 before the first one; star_n is where the name
  // goes on after the run that "*" takes at present.
  qsizetype n = 0, p = 0, star = -1, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() &&
               (pattern[p] == QLatin1Char('?') || SameChar(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (star >= 0) {
      // On a mismatch the last "*" takes one more character and the rest is tried again. "aab"
      // against "*ab": "a" fits, the second "a" is not "b", so star_n becomes 1, and from there
      // "ab" fits to the end.
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == QLatin1Char('*')) ++p;
  // Pattern characters still left here would need more name than there is.
  return p == pattern.size();
}

// A file being written (NAME.zorvan-unfinished, -2, -3 ...): it becomes NAME when it is whole,
// or goes away; it is nothing to open.
bool IsUnfinishedWrite(const QString& name) {
  static const QRegularExpression unfinished(QStringLiteral("\\.zorvan-unfinished(-[0-9]+)?$"));
  return unfinished.match(name).hasMatch();
}

}  // namespace

bool MatchesMask(const QString& name, const QString& mask) {
  // An empty mask gives no patterns, so it matches no file.
  const QStringList patterns = mask.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  for (QString pattern : patterns) {
    pattern = pattern.trimmed();
    if (Glob(name, pattern)) return true;
    // "README" fails "*.*" for want of a dot; with the last two characters cut off, the pattern is
    // "*" and takes it. A name that has a dot never gets this second try.
    if (pattern.endsWith(QLatin1String(".*")) && !name.contains(QLatin1Char('.')) &&
        Glob(name, pattern.chopped(2))) {
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QListWidget::itemSelectionChanged, this, &FileListBox::changed);
  connect(this, &QListWidget::itemDoubleClicked, this, &FileListBox::entryChosen);
}

void FileListBox::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Enter with nothing selected goes on to the base class.
  if (enter && !SelectedEntry().isEmpty()) {
    event->accept();
    emit entryChosen();
    return;
  }
  QListWidget::keyPressEvent(event);
}

void FileListBox::SetDirectory(const QString& directory) {
  directory_ = directory;
  Fill(false);
}

void FileListBox::SetMask(const QString& mask) {
  mask_ = mask;
  Fill(false);
}

void FileListBox::Update() {
  Fill(true);
}

void FileListBox::Fill(bool keep_when_same) {
  // Listed by their bytes: a name that is not UTF-8 is shown, opened and converted as it is.
  QStringList files;
  if (!directory_.isEmpty()) {
    for (const QString& name : ListFolder(directory_, FolderEntries::Files)) {
      if (MatchesMask(name, mask_) && !IsUnfinishedWrite(name)) files << name;
    }
  }
  std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
  if (keep_when_same && files.size() == count()) {
    // The same files: the entries stay as they are, so a click or a double-click that is on its
    // way (the window re-reads the folder when it is activated by that very click) still finds
    // the entry it began on, and the selection stays.
    bool same = true;
    for (int i = 0; same && i < count(); ++i) same = EntryName(item(i)) == files[i];
    if (same) return;
  }
  {
    const QSignalBlocker quiet(this);
    clear();
    for (const QString& name : files) {
      const QString shown = ShownPath(name);
      // The glyph goes by the name's type, which its text tells as well as the bytes.
      auto* entry = new QListWidgetItem(
          icons_.icon(QFileInfo(JoinPath(directory_, NameAsText(name)))), shown);
      entry->setData(kNameRole, name);
      addItem(entry);
    }
  }
  emit changed();
}

QString FileListBox::EntryName(const QListWidgetItem* entry) {
  return entry->data(kNameRole).toString();
}

QString FileListBox::SelectedEntry() const {
  const QList<QListWidgetItem*> items = selectedItems();
  return items.isEmpty() ? QString() : EntryName(items.front());
}

QString FileListBox::SelectedEntryShown() const {
  const QList<QListWidgetItem*> items = selectedItems();
  return items.isEmpty() ? QString() : items.front()->text();
}

QString FileListBox::FileName() const {
  const QString entry = SelectedEntry();
  return entry.isEmpty() ? QString() : JoinPath(directory_, entry);
}

bool FileListBox::SelectEntry(const QString& name) {
  // The name itself first; then, for a name typed or read from a list, its shown form.
  for (const bool shown : {false, true}) {
    for (int i = 0; i < count(); ++i) {
      const QString entry = shown ? item(i)->text() : EntryName(item(i));
      if (entry.compare(name, Qt::CaseInsensitive) == 0) {
        setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
        return true;
      }
    }
  }
  clearSelection();
  setCurrentRow(-1);
  return false;
}

// ---------------------------------------------------------------------------------------------

DirectoryListBox::DirectoryListBox(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setIndentation(10);
  // Every folder shown is open already: no branch marks to click.
  setStyleSheet(QStringLiteral("QTreeView::branch { image: none; border-image: none; }"));
  // The path is copied out of the item before SetDirectory runs, because Update deletes the items,
  // the activated one included.
  connect(this, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item) { SetDirectory(item->data(0, Qt::UserRole).toString()); });
}

bool DirectoryListBox::SetDirectory(const QString& directory) {
  const QString path = AbsolutePath(directory, directory_);
  if (!FolderCanBeEntered(path)) return false;
  const bool changed = path != directory_;
  directory_ = path;
  Update();
  if (changed) emit directoryChanged(directory_);
  return true;
}

void DirectoryListBox::Update() {
  const QIcon open_icon = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed_icon = style()->standardIcon(QStyle::SP_DirClosedIcon);
  clear();

  // The chain of open folders, from the root down to the current one: worked out from the path's
  // text, whose names may be no UTF-8.
  std::vector<QString> chain;
  for (QString folder = directory_; !folder.isEmpty();) {
    chain.push_back(folder);
    if (folder == QLatin1String("/")) break;
    folder = PathFolder(folder);
  }
  std::reverse(chain.begin(), chain.end());
  QTreeWidgetItem* parent = nullptr;
  for (const QString& folder : chain) {
    const QString name = folder == QLatin1String("/") ? folder : PathFileName(folder);
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, ShownPath(name));
    item->setIcon(0, open_icon);
    item->setData(0, Qt::UserRole, folder);
    parent = item;
  }

  QStringList children = ListFolder(directory_, FolderEntries::Folders);
  std::sort(children.begin(), children.end(), [](const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
  for (const QString& child : children) {
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, ShownPath(child));
    item->setIcon(0, closed_icon);
    item->setData(0, Qt::UserRole, JoinPath(directory_, child));
  }
  expandAll();
  setCurrentItem(parent);
  if (parent) scrollToItem(parent);
}

// ---------------------------------------------------------------------------------------------

FilterComboBox::FilterComboBox(QWidget* parent) : QComboBox(parent) {
  // The picture rows name every extension they take, which makes them too long for the column
  // of the form: the closed box keeps to the other rows, and its list opens as wide as the
  // longest row, so every row is read whole there.
  struct Row {
    const char* label;
    const char* mask;
    bool wider_than_column;
  };
  const Row rows[] = {
      {QT_TR_NOOP("Анимационные ролики"), "*.flc;*.fli;*.img;*.gif;*.webp;*.aseprite;*.ase", false},
      {QT_TR_NOOP("All files (*.*)"), "*.*", false},
      {QT_TR_NOOP("Ролики IMG (*.img)"), "*.img", false},
      {QT_TR_NOOP("АниПро фильм (*.flc)"), "*.flc", false},
      {QT_TR_NOOP("Ани фильм (*.fli)"), "*.fli", false},
      {QT_TR_NOOP("Autodesk flics"), "*.flc;*.fli", false},
      {QT_TR_NOOP("Image Files (*.bmp, *.ico, *.wmf)"), "*.bmp;*.ico;*.wmf", false},
      {QT_TR_NOOP("Bitmap Files (*.bmp)"), "*.bmp", false},
      {QT_TR_NOOP("Icons (*.ico)"), "*.ico", false},
      {QT_TR_NOOP("Библиотеки KDX (*.kdx)"), "*.kdx", false},
      {QT_TR_NOOP("Анимации GIF и WebP (*.gif;*.webp)"), "*.gif;*.webp", true},
      {QT_TR_NOOP("Нумерованные рисунки (*.png;*.bmp;*.jpg;*.tga;*.tif;*.webp)"),
       "*.png;*.bmp;*.jpg;*.tga;*.tif;*.webp", true},
      {QT_TR_NOOP("Aseprite (*.aseprite *.ase)"), "*.aseprite;*.ase", false},
  };
  for (const Row& row : rows) {
    addItem(tr(row.label), QString::fromUtf8(row.mask));
    if (row.wider_than_column) setItemData(count() - 1, true, kWiderThanColumnRole);
  }
  connect(this, &QComboBox::currentIndexChanged, this, [this] { emit maskChanged(Mask()); });
}

// Takes the longest text out of the base hint and puts the longest unmarked one in. With a hint of
// 400, a longest row of 350 and a longest unmarked row of 200, the width is 250.
int FilterComboBox::ColumnWidth() const {
  int widest = 0;
  int widest_in_column = 0;
  for (int i = 0; i < count(); ++i) {
    const int text = fontMetrics().horizontalAdvance(itemText(i));
    widest = std::max(widest, text);
    if (!itemData(i, kWiderThanColumnRole).toBool())
      widest_in_column = std::max(widest_in_column, text);
  }
  // The size hint is the widest row's text plus the frame and the arrow.
  return QComboBox::sizeHint().width() - widest + widest_in_column;
}

QSize FilterComboBox::sizeHint() const {
  return QSize(ColumnWidth(), QComboBox::sizeHint().height());
}

QSize FilterComboBox::minimumSizeHint() const {
  return sizeHint();
}

void FilterComboBox::showPopup() {
  // The base hint still counts the marked rows, unlike this class's own sizeHint.
  view()->setMinimumWidth(QComboBox::sizeHint().width());
  QComboBox::showPopup();
}

QString FilterComboBox::Mask() const {
  return currentData().toString();
}

// ---------------------------------------------------------------------------------------------

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent) {
  Update();
  // activated comes from a choice by the user, not from setCurrentIndex, so ShowVolumeOf does not
  // enter a folder.
  connect(this, &QComboBox::activated, this,
          [this](int index) { emit driveChosen(itemData(index).toString()); });
}

void DriveComboBox::Update() {
  std::vector<QStorageInfo> volumes;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (volume.isValid() && volume.isReady() && QFileInfo(volume.rootPath()).isDir()) {
      volumes.push_back(volume);
    }
  }
  std::sort(volumes.begin(), volumes.end(), [](const QStorageInfo& a, const QStorageInfo& b) {
    return a.rootPath() < b.rootPath();
  });
  // The refilled box shows its first volume until ShowVolumeOf is called again.
  const QSignalBlocker quiet(this);
  clear();
  const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
  for (const QStorageInfo& volume : volumes) {
    // A root path reported more than once gets a single row.
    if (findData(volume.rootPath()) >= 0) continue;
    QString label = volume.rootPath();
    const QString name = volume.displayName();
    if (!name.isEmpty() && name != label) label += QStringLiteral("  [%1]").arg(name);
    addItem(icon, label, volume.rootPath());
  }
}

// The longest root that holds the folder wins: "/mnt/a/x" belongs to "/mnt/a" rather than "/". The
// added slash keeps "/mnt/ab" from counting as part of "/mnt/a". With no match the index is -1 and
// the box shows no volume.
void DriveComboBox::ShowVolumeOf(const QString& directory) {
  int best = -1;
  qsizetype best_length = -1;
  for (int i = 0; i < count(); ++i) {
    const QString root = itemData(i).toString();
    const bool holds =
        directory == root ||
        directory.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
    if (holds && root.size() > best_length) {
      best = i;
      best_length = root.size();
    }
  }
  const QSignalBlocker quiet(this);
  setCurrentIndex(best);
}

}  // namespace zorvan::ui
