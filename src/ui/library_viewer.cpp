/*
 * Shows the frames of one KDX library in a window, plays them, and saves them as PNG files, a GIF
 * or a sprite sheet. OpenLibrary reads the file and fills frames_ with the directory places that
 * can be read; position_ indexes frames_, and ShowPosition brings picture, slider, table and label
 * to that position. updating_ marks changes the code makes to its own controls, so their signals
 * are not taken for the user's. Zoom changes pass through ApplyZoom. A watcher and a short timer
 * lead to ReloadLibrary, which reads the file again, waiting while saving_ or reloading_ is set.
 */
#include "ui/library_viewer.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "common/version.h"
#include "gif/gif_writer.h"
#include "kdx/sprite_sheet.h"
#include "pictures/picture_file.h"
#include "ui/native_path.h"
#include "ui/path_watcher.h"

namespace zorvan::ui {

namespace {

// A free function has no tr(), so the translation context is named by hand.
QString Caption(const QString& name) {
  return QCoreApplication::translate("LibraryViewer", "%1 — библиотека KDX").arg(name);
}
// Dark enough to frame the picture, light enough that colour 0 stands out as black.
const QColor kGround(48, 48, 52);

// The entry name as the writer stores it: Windows-1251, padded with spaces.
QString EntryName(const KdxDirectoryEntry& e) {
  // One character comes out per byte, so the padding stays in the result and the text is as long
  // as the Name field.
  QString name;
  for (uint8_t b : e.Name) {
    if (b >= 0x20 && b < 0x7F) {
      name += QChar(b);
    } else if (b >= 0xC0) {
      // The capital and small letters lie in one unbroken run in both encodings, so one offset
      // serves: 0xC0 becomes U+0410 and 0xFF becomes U+044F. Ё and ё lie outside the run and are
      // mapped below.
      name += QChar(0x0410 + (b - 0xC0));  // А-я
    } else if (b == 0xA8 || b == 0xB8) {
      name += QChar(b == 0xA8 ? 0x0401 : 0x0451);  // Ё ё
    } else {
      // Control characters, 0x7F and the remaining high bytes get a visible mark, so a damaged
      // name still keeps its length.
      name += QLatin1Char('?');
    }
  }
  return name;
}

QString FromStd(const std::string& text) {
  return QString::fromUtf8(text);
}

QToolButton* NewMediaButton(QWidget* parent, QStyle::StandardPixmap icon, const QString& tip) {
  auto* button = new QToolButton(parent);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setToolTip(tip);
  button->setAutoRaise(true);
  // A click leaves the keyboard focus where it was, for instance on the picture.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

// --- FrameView ---------------------------------------------------------------------------------

FrameView::FrameView(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(false);
  // Qt does not clear the widget before an opaque paint event, so paintEvent has to cover the
  // whole rectangle itself. That also avoids flicker during playback.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// Frames of one size only need a repaint; the layout is told when the size differs. The minimum
// size is not touched here, so after a change of frame size SetZoom has to follow, as it does in
// OpenLibrary through FitToView.
void FrameView::SetFrame(const QImage& frame) {
  const bool resized = frame.size() != frame_.size();
  frame_ = frame;
  if (resized) updateGeometry();
  update();
}

void FrameView::SetZoom(double zoom) {
  zoom_ = zoom;
  // The scroll area stretches this widget to its viewport but not below the minimum size, so this
  // is what makes scroll bars appear once the zoomed frame outgrows the room.
  setMinimumSize(sizeHint());
  updateGeometry();
  update();
}

QSize FrameView::sizeHint() const {
  if (frame_.isNull()) return QSize(0, 0);
  return QSize(std::max(1, int(std::lround(frame_.width() * zoom_))),
               std::max(1, int(std::lround(frame_.height() * zoom_))));
}

// Where the frame is drawn: centred in the widget, which may be larger than the frame. A 320 by
// 200 picture in a 600 by 400 widget starts at 140, 100.
QRect FrameView::Target() const {
  const QSize size = sizeHint();
  return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

// From widget pixels to frame pixels, the inverse of WidgetPoint. The result may lie outside the
// frame when the point is on the surrounding ground. The zoom must not be zero.
QPointF FrameView::FramePoint(QPoint widget_point) const {
  return QPointF(widget_point - Target().topLeft()) / zoom_;
}

QPointF FrameView::WidgetPoint(QPointF frame_point) const {
  return frame_point * zoom_ + QPointF(Target().topLeft());
}

void FrameView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Fills the whole widget even when there is no frame, as the opaque paint attribute demands.
  painter.fillRect(rect(), kGround);
  if (frame_.isNull()) return;
  // Scaling without smoothing: at a whole zoom each library pixel becomes a square of zoom x
  // zoom, and every pixel shown is one of the library's colours.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(Target(), frame_);
}

// --- LibraryViewer -----------------------------------------------------------------------------

LibraryViewer::LibraryViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("LibraryViewer"));
  setWindowTitle(tr("Библиотека KDX"));
  // The save commands ask for a path through askSaveFile and askFolder, and take an empty answer
  // as a cancelled dialog.
  askSaveFile = [](QWidget* p, const QString& caption, const QString& suggested,
                   const QString& filter) {
    return FromDialog(
        QFileDialog::getSaveFileName(p, caption, DialogStart(suggested, true), filter), suggested);
  };
  askFolder = [](QWidget* p, const QString& caption, const QString& start) {
    return FromDialog(QFileDialog::getExistingDirectory(p, caption, DialogStart(start, false)));
  };
  CreateControls();
  resize(760, 520);
}

LibraryViewer::~LibraryViewer() = default;

// The labels wrap, so their height depends on the width. The plain hint does not account for that,
// so the height is raised to what the layout needs at the hinted width.
QSize LibraryViewer::minimumSizeHint() const {
  QSize hint = QWidget::minimumSizeHint();
  if (layout() && layout()->hasHeightForWidth())
    hint.setHeight(std::max(hint.height(), layout()->minimumHeightForWidth(hint.width())));
  return hint;
}

void LibraryViewer::CreateControls() {
  HeaderLabel = new QLabel(this);
  // The header contains a file name, which as plain text cannot be taken for markup.
  HeaderLabel->setTextFormat(Qt::PlainText);
  HeaderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  DamageLabel = new QLabel(this);
  DamageLabel->setTextFormat(Qt::PlainText);
  DamageLabel->setWordWrap(true);
  DamageLabel->setStyleSheet(QStringLiteral("color: #b00000;"));
  DamageLabel->hide();

  View = new FrameView;
  ViewArea = new QScrollArea;
  ViewArea->setWidget(View);
  // The view fills the viewport when the frame is smaller, which lets FrameView centre it; its
  // minimum size takes over when the frame is larger.
  ViewArea->setWidgetResizable(true);
  ViewArea->setAlignment(Qt::AlignCenter);
  ViewArea->setBackgroundRole(QPalette::Dark);
  ViewArea->setFocusPolicy(Qt::StrongFocus);

  // Rows are directory places and the five columns follow the order of the cells in
  // FillDirectoryTable; both the selection handler and ShowPosition rely on a row number being an
  // entry number.
  DirectoryTable = new QTableWidget(0, 5);
  DirectoryTable->setHorizontalHeaderLabels(
      {tr("№"), tr("Имя"), tr("Длина кодов"), tr("Смещение"), tr("Запись")});
  DirectoryTable->verticalHeader()->hide();
  DirectoryTable->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  DirectoryTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  DirectoryTable->setSelectionMode(QAbstractItemView::SingleSelection);
  DirectoryTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DirectoryTable->horizontalHeader()->setStretchLastSection(true);
  // Sized to their contents once a library is read (SizeToContents); the user may widen them.
  DirectoryTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);

  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter->addWidget(ViewArea);
  splitter->addWidget(DirectoryTable);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  splitter->setChildrenCollapsible(false);
  // The picture gets the larger share; the table wants only its columns' width.
  splitter->setSizes({600, 360});

  FirstButton = NewMediaButton(this, QStyle::SP_MediaSkipBackward, tr("Первый кадр (Home)"));
  PreviousButton = NewMediaButton(this, QStyle::SP_MediaSeekBackward, tr("Предыдущий кадр (←)"));
  PlayButton = NewMediaButton(this, QStyle::SP_MediaPlay, tr("Пуск/Пауза (Пробел)"));
  NextButton = NewMediaButton(this, QStyle::SP_MediaSeekForward, tr("Следующий кадр (→)"));
  LastButton = NewMediaButton(this, QStyle::SP_MediaSkipForward, tr("Последний кадр (End)"));
  FrameSlider = new QSlider(Qt::Horizontal);
  FrameSlider->setRange(0, 0);
  FrameSlider->setFocusPolicy(Qt::NoFocus);
  FrameLabel = new QLabel;
  FpsEdit = new QSpinBox;
  FpsEdit->setRange(kGifMinFps, kGifMaxFps);
  FpsEdit->setValue(kGifDefaultFps);
  FpsEdit->setSuffix(tr(" кадр/с"));
  FpsEdit->setToolTip(tr("Скорость показа и GIF, кадров в секунду"));
  ZoomEdit = new QSpinBox;
  // Below the whole zooms: fitting the frame to the view.
  ZoomEdit->setRange(kMinZoom - 1, kMaxZoom);
  // A spin box shows this text in place of its minimum, so the value kMinZoom - 1 reads as fitting
  // to the window.
  ZoomEdit->setSpecialValueText(tr("по окну"));
  ZoomEdit->setSuffix(QStringLiteral("×"));
  ZoomEdit->setToolTip(tr("Масштаб (Ctrl+колесо, +, −; 0 — по окну)"));
  FrameSlider->setMinimumWidth(6 * fontMetrics().averageCharWidth());

  auto* transport = new QHBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(FirstButton), static_cast<QWidget*>(PreviousButton),
                     static_cast<QWidget*>(PlayButton), static_cast<QWidget*>(NextButton),
                     static_cast<QWidget*>(LastButton)}) {
    transport->addWidget(w);
  }
  transport->addWidget(FrameLabel);
  transport->addStretch(1);
  transport->addWidget(new QLabel(tr("Скорость:")));
  transport->addWidget(FpsEdit);
  transport->addWidget(new QLabel(tr("Масштаб:")));
  transport->addWidget(ZoomEdit);

  SaveFrameButton = new QPushButton(tr("Сохранить кадр..."));
  SaveAllButton = new QPushButton(tr("Сохранить все кадры..."));
  SaveGifButton = new QPushButton(tr("Сохранить как GIF..."));
  SaveSheetButton = new QPushButton(tr("Сохранить как лист спрайтов..."));
  // A long status (a saved file's full path) is shortened, whole in its tooltip; the header
  // wraps. The window never grows for either once it is shown.
  StatusLabel = new ElidedLabel;
  HeaderLabel->setWordWrap(true);
  HeaderLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Two rows of two, so that the four fit a small screen beside the status.
  auto* buttons = new QGridLayout;
  buttons->addWidget(SaveFrameButton, 0, 0);
  buttons->addWidget(SaveAllButton, 0, 1);
  buttons->addWidget(SaveGifButton, 1, 0);
  buttons->addWidget(SaveSheetButton, 1, 1);
  auto* saving = new QHBoxLayout;
  saving->addLayout(buttons);
  saving->addWidget(StatusLabel, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(HeaderLabel);
  layout->addWidget(DamageLabel);
  layout->addWidget(splitter, 1);
  // The slider has a row of its own: its length is the window's, whatever the row below holds.
  layout->addWidget(FrameSlider);
  layout->addLayout(transport);
  layout->addLayout(saving);

  PlayTimer = new QTimer(this);
  // SetFps needs both FpsEdit and PlayTimer to exist. The value was put into FpsEdit before its
  // signal was connected, so the timer gets its interval only through this call.
  SetFps(kGifDefaultFps);
  LibraryWatcher = new PathWatcher(this);
  ReloadTimer = new QTimer(this);
  // Each start() begins the wait anew, so a burst of change notices while a file is being written
  // ends in one read, 150 ms after the last of them.
  ReloadTimer->setSingleShot(true);
  ReloadTimer->setInterval(150);
  connect(LibraryWatcher, &PathWatcher::changed, this, [this] { LibraryMayHaveChanged(); });
  connect(ReloadTimer, &QTimer::timeout, this, [this] { Guarded([this] { ReloadLibrary(); }); });
  for (const QKeySequence& keys :
       {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &QWidget::close);
  }

  // Connects a signal to a handler without arguments: whatever the signal carries is dropped, and
  // the handler runs through Guarded so that an error is reported in this window.
  const auto on = [this](auto* sender, auto signal, auto handler) {
    connect(sender, signal, this, [this, handler](auto&&...) { Guarded([&] { handler(); }); });
  };
  on(FirstButton, &QToolButton::clicked, [this] {
    Pause();
    First();
  });
  on(PreviousButton, &QToolButton::clicked, [this] { StepBy(-1); });
  on(PlayButton, &QToolButton::clicked, [this] { TogglePlay(); });
  on(NextButton, &QToolButton::clicked, [this] { StepBy(1); });
  on(LastButton, &QToolButton::clicked, [this] {
    Pause();
    Last();
  });
  on(SaveFrameButton, &QPushButton::clicked, [this] { SaveFrame(); });
  on(SaveAllButton, &QPushButton::clicked, [this] { SaveAllFrames(); });
  on(SaveGifButton, &QPushButton::clicked, [this] { SaveGif(); });
  on(SaveSheetButton, &QPushButton::clicked, [this] { SaveSheet(); });
  // Playback wraps round: with 5 frames, position 4 is followed by 0. It calls ShowPosition
  // directly because StepBy would pause the timer.
  connect(PlayTimer, &QTimer::timeout, this, [this] {
    if (FrameCount() > 0) ShowPosition((position_ + 1) % FrameCount());
  });
  connect(FrameSlider, &QSlider::valueChanged, this, [this](int value) {
    // ShowPosition moves the slider too. Without this check the first tick of the timer would end
    // the playback it belongs to.
    if (updating_) return;
    Pause();
    ShowPosition(value);
  });
  connect(FpsEdit, &QSpinBox::valueChanged, this, [this](int fps) { SetFps(fps); });
  connect(ZoomEdit, &QSpinBox::valueChanged, this, [this](int zoom) {
    if (updating_) return;
    // The one value below the whole zooms stands for fitting. ApplyZoom sets it under updating_,
    // so it gets here only when the user chose it.
    if (zoom < kMinZoom) {
      FitToView();
    } else {
      SetZoom(zoom);
    }
  });
  // Wheel and resize events of the picture area arrive at the viewport, not at the scroll area
  // itself.
  ViewArea->viewport()->installEventFilter(this);
  connect(DirectoryTable, &QTableWidget::itemSelectionChanged, this, [this] {
    if (updating_) return;
    const QList<QTableWidgetItem*> selected = DirectoryTable->selectedItems();
    if (selected.isEmpty()) return;
    // A row is an entry number, while ShowPosition wants an index into frames_. With frames_
    // holding 0, 2, 3, row 2 is position 1; a row of an unreadable entry is not found and is
    // ignored.
    const auto it = std::find(frames_.begin(), frames_.end(), selected.front()->row());
    if (it == frames_.end()) return;
    Pause();
    ShowPosition(static_cast<int>(it - frames_.begin()));
  });

  // The keys work wherever the focus is in this window, except where a field edits text.
  const auto key = [this](QKeySequence sequence, std::function<void()> action) {
    auto* shortcut = new QShortcut(sequence, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, action] { Guarded(action); });
  };
  key(Qt::Key_Space, [this] { TogglePlay(); });
  key(Qt::Key_Left, [this] { StepBy(-1); });
  key(Qt::Key_Right, [this] { StepBy(1); });
  key(Qt::Key_Home, [this] {
    Pause();
    First();
  });
  key(Qt::Key_End, [this] {
    Pause();
    Last();
  });
  // On many keyboards plus is typed with Shift on the equals key, so the bare equals key zooms in
  // as well.
  for (QKeySequence in : {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal),
                          QKeySequence(QKeySequence::ZoomIn)}) {
    key(in, [this] { ZoomIn(); });
  }
  for (QKeySequence out : {QKeySequence(Qt::Key_Minus), QKeySequence(QKeySequence::ZoomOut)}) {
    key(out, [this] { ZoomOut(); });
  }
  key(Qt::Key_0, [this] { FitToView(); });
}

// Runs a command so that a failure RunGuarded turns into a message is shown by ShowError. Buttons,
// keys and the reload timer come through here.
void LibraryViewer::Guarded(const std::function<void()>& command) {
  RunGuarded(command, [this](const QString& message) { ShowError(message); });
}

void LibraryViewer::ShowError(const QString& text) {
  messageBox(this, MessageRequest{ErrorReportText(text), windowTitle(), MessageIcon::Error, false});
}

// Reads and checks the file first and changes the viewer only after both steps have succeeded, so
// on an error the previous library stays on screen and the caller gets the text. ReloadLibrary
// depends on this. A damaged library still opens, with the frames that can be read.
Status<> LibraryViewer::OpenLibrary(const QString& path) {
  const QString name = ShownPath(PathFileName(path));
  Result<std::vector<uint8_t>> file = ReadKdxFileBytes(PathBytes(path));
  if (!file.ok()) {
    return Status<>::Error(
        tr("Не удалось прочитать %1: %2").arg(ShownPath(path), FromStd(file.error)).toStdString());
  }
  Result<KdxLibrary> library = KdxLibrary::FromBytes(std::move(*file.value), KdxOpening::Tolerant);
  if (!library.ok()) {
    return Status<>::Error(tr("%1 не является библиотекой KDX (%2)")
                               .arg(ShownPath(path), FromStd(library.error))
                               .toStdString());
  }
  const std::vector<KdxLibraryEntry>& entries = library.value->Entries();
  QString damage;
  if (library.value->DirectoryCut()) {
    // The second number appears twice on purpose. Places count from zero, so the number of entries
    // read is also the place of the first lost one: with 4 of 10 read, entries 0 to 3 exist and
    // reading stops at 4.
    damage = tr("Каталог обрезан: из %1 записей в файле есть %2; запись %2 и "
                "дальнейшие не читаются.")
                 .arg(library.value->AnnouncedCount())
                 .arg(entries.size());
  } else if (!library.value->Damage().empty()) {
    // Only the first unreadable entry is described; the table gives the reason for each of the
    // others in its own row.
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].Readable()) continue;
      damage = tr("Запись %1 не читается: %2.").arg(i).arg(FromStd(entries[i].error));
      break;
    }
  }
  std::vector<int> frames;
  // The frames keep the numbers of their directory places, so unreadable entries leave gaps:
  // places 0, 2 and 3 become positions 0, 1 and 2.
  for (size_t place : library.value->ReadablePlaces()) frames.push_back(static_cast<int>(place));

  // The timer stops before frames_ and library_ are replaced. From here on nothing returns an
  // error.
  Pause();
  // ReloadLibrary passes path_ itself, so this may assign the member to itself, which QString
  // allows.
  path_ = path;
  library_ = std::move(*library.value);
  frames_ = std::move(frames);
  damage_ = damage;
  position_ = -1;
  setWindowTitle(Caption(name));
  HeaderLabel->setText(HeaderText());
  DamageLabel->setText(damage_);
  DamageLabel->setVisible(!damage_.isEmpty());
  StatusLabel->SetWholeText(QString());
  FillDirectoryTable();
  // A smaller range can pull the slider's value down and emit valueChanged, which must not count
  // as the user moving it.
  updating_ = true;
  FrameSlider->setRange(0, std::max(0, FrameCount() - 1));
  updating_ = false;
  for (QWidget* w : {static_cast<QWidget*>(SaveFrameButton), static_cast<QWidget*>(SaveAllButton),
                     static_cast<QWidget*>(SaveGifButton), static_cast<QWidget*>(SaveSheetButton),
                     static_cast<QWidget*>(PlayButton)}) {
    w->setEnabled(FrameCount() > 0);
  }

  // Notes the state of the file on disk, so that LibraryMayHaveChanged can pass over notices that
  // leave it as it was.
  read_stamp_ = FileStamp();
  WatchLibrary();
  // A reload happens without the user asking, so it must not bring the window to the front or take
  // the focus from other work.
  if (!reloading_) {
    show();
    raise();
    activateWindow();
    ViewArea->setFocus();
  }
  // The order matters: FittingZoom measures the frame in the view, so a frame has to be set first,
  // and SizeToContents changes the table's minimum width and with it the room left for the
  // picture.
  ShowPosition(0);
  SizeToContents();
  FitToView();
  // Asked for last among the visible steps, so the readable frames are already behind the message
  // when it appears.
  if (!damage_.isEmpty()) {
    messageBox(this, MessageRequest{tr("%1: %2\nПоказаны кадры, которые удалось "
                                       "прочитать: %3 из %4.")
                                        .arg(name, damage_)
                                        .arg(FrameCount())
                                        .arg(library_->AnnouncedCount()),
                                    windowTitle(), MessageIcon::Warning, false});
  }
  if (FrameCount() > 1) Play();
  return Status<>::Ok();
}

QString LibraryViewer::HeaderText() const {
  if (!library_) return {};
  const std::vector<KdxLibraryEntry>& entries = library_->Entries();
  // Entries beyond the number of records are those that reuse another's record: 10 entries with 7
  // records give 3 shared.
  const size_t shared = entries.size() - library_->RecordCount();
  const QString size =
      library_->FrameWidth() == 0
          ? QStringLiteral("—")
          : QStringLiteral("%1 × %2").arg(library_->FrameWidth()).arg(library_->FrameHeight());
  return tr("%1 — кадров: %2, размер кадра: %3, байт кодов: %4, общих записей: %5")
      .arg(ShownPath(PathFileName(path_)))
      .arg(entries.size())
      .arg(size)
      .arg(library_->CodeBytes())
      .arg(shared);
}

// Rebuilds the table with one row per directory entry, readable or not, so that row numbers stay
// equal to entry numbers. library_ must be set.
void LibraryViewer::FillDirectoryTable() {
  DirectoryTable->clearContents();
  const std::vector<KdxLibraryEntry>& entries = library_->Entries();
  DirectoryTable->setRowCount(static_cast<int>(entries.size()));
  for (int row = 0; row < static_cast<int>(entries.size()); ++row) {
    const KdxLibraryEntry& e = entries[static_cast<size_t>(row)];
    // A negative shares_with means the entry has a record to itself; otherwise it is the number of
    // the entry it shares with.
    QString record = e.shares_with < 0 ? tr("своя") : tr("общая с %1").arg(e.shares_with);
    if (!e.Readable()) record += tr(", не читается: ") + FromStd(e.error);
    // Entries are numbered by their place in the directory, which is also what a library of ours
    // stores as their index; a damaged one may say otherwise.
    const QString cells[] = {QString::number(row), EntryName(e.entry),
                             QString::number(e.entry.CodeLength),
                             QString::number(e.entry.DataOffset), record};
    for (int column = 0; column < 5; ++column) {
      // The table takes ownership of the item in setItem and deletes it when the contents are
      // cleared.
      auto* item = new QTableWidgetItem(cells[column]);
      if (column != 1 && column != 4) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // An entry that cannot be shown cannot be chosen either.
      if (!e.Readable()) item->setFlags(Qt::NoItemFlags);
      DirectoryTable->setItem(row, column, item);
    }
  }
}

// Turns the position among readable frames into the directory entry number, or -1 when no frame is
// shown.
int LibraryViewer::EntryShown() const {
  return position_ >= 0 ? frames_[position_] : -1;
}

QImage LibraryViewer::FrameShown() const {
  return View->Frame();
}

// The one place that changes the frame on screen. It takes a position in frames_, not an entry
// number, and leaves playback as it is; callers acting for the user pause first.
void LibraryViewer::ShowPosition(int position) {
  if (frames_.empty()) {
    position_ = -1;
    View->SetFrame(QImage());
    FrameLabel->setText(tr("нет кадров"));
    return;
  }
  // A position from before a reload may be past the end now: 9 in a library of 6 frames becomes 5.
  // A former -1 becomes 0.
  position_ = std::clamp(position, 0, FrameCount() - 1);
  const int entry = frames_[position_];
  // Every entry shown was read once already, so this read cannot fail.
  Result<KdxFrame> frame = library_->Frame(static_cast<size_t>(entry));
  // If the read does fail, the view goes empty while the slider, table and label still move to the
  // entry.
  View->SetFrame(frame.ok() ? pictures::KdxFrameImage(*frame.value) : QImage());
  // Moving the slider and selecting the row emit the same signals as the user's actions, which
  // would pause playback and call this method again.
  updating_ = true;
  FrameSlider->setValue(position_);
  DirectoryTable->selectRow(entry);
  DirectoryTable->scrollToItem(DirectoryTable->item(entry, 0));
  updating_ = false;
  FrameLabel->setText(tr("кадр %1 (%2 из %3)").arg(entry).arg(position_ + 1).arg(FrameCount()));
}

void LibraryViewer::StepBy(int delta) {
  Pause();
  if (FrameCount() == 0) return;
  // In C++ the remainder of a negative number is negative, so the count is added before a second
  // remainder. With 5 frames, a step back from 0 gives -1, then 4; a step on from 4 gives 0.
  ShowPosition(((position_ + delta) % FrameCount() + FrameCount()) % FrameCount());
}

bool LibraryViewer::Playing() const {
  return PlayTimer->isActive();
}

// A single frame does not play. The button is refreshed either way, so its icon follows the
// timer's real state.
void LibraryViewer::Play() {
  if (FrameCount() > 1) PlayTimer->start();
  UpdatePlayButton();
}

void LibraryViewer::Pause() {
  PlayTimer->stop();
  UpdatePlayButton();
}

void LibraryViewer::TogglePlay() {
  if (Playing()) {
    Pause();
  } else {
    Play();
  }
}

void LibraryViewer::UpdatePlayButton() {
  // The two icons are fetched together on first use and kept, so testing one of them is enough.
  if (play_icon_.isNull()) {
    play_icon_ = style()->standardIcon(QStyle::SP_MediaPlay);
    pause_icon_ = style()->standardIcon(QStyle::SP_MediaPause);
  }
  PlayButton->setIcon(Playing() ? pause_icon_ : play_icon_);
}

int LibraryViewer::Fps() const {
  return FpsEdit->value();
}

void LibraryViewer::SetFps(int fps) {
  fps = std::clamp(fps, kGifMinFps, kGifMaxFps);
  // Setting the box emits valueChanged, which calls SetFps again with the same number; the
  // comparison ends it there.
  if (FpsEdit->value() != fps) FpsEdit->setValue(fps);
  // Milliseconds per frame, rounded to the nearest: 15 frames per second give 1007 / 15 = 67
  // rather than 66.
  PlayTimer->setInterval((1000 + fps / 2) / fps);
}

void LibraryViewer::SetZoom(int zoom) {
  ApplyZoom(std::clamp(zoom, kMinZoom, kMaxZoom), false, std::nullopt);
}

void LibraryViewer::FitToView() {
  ApplyZoom(FittingZoom(), true, std::nullopt);
}

// The optional point is in viewport coordinates and stays under the cursor. The small addition
// absorbs rounding error, so 2.9999999 counts as 3 and goes to 4, while 2.5 goes to 3.
void LibraryViewer::ZoomIn(std::optional<QPoint> at) {
  // From a fitted zoom below 1, or between whole ones, the next whole one up.
  const int next = std::max(kMinZoom, int(std::floor(zoom_ + 1e-6)) + 1);
  ApplyZoom(std::min(next, kMaxZoom), false, at);
}

void LibraryViewer::ZoomOut(std::optional<QPoint> at) {
  // The mirror of ZoomIn: 3 goes to 2, and 2.5 also goes to 2.
  const int next = int(std::ceil(zoom_ - 1e-6)) - 1;
  if (next < kMinZoom) return;  // below 1x only fitting goes
  ApplyZoom(std::min(next, kMaxZoom), false, at);
}

// SetZoom, FitToView, ZoomIn and ZoomOut all end here. fit records whether the zoom should follow
// the window's size, which eventFilter looks at; a chosen zoom switches that off.
void LibraryViewer::ApplyZoom(double zoom, bool fit, std::optional<QPoint> at) {
  QWidget* viewport = ViewArea->viewport();
  const QPoint fixed = at.value_or(viewport->rect().center());
  // Taken before the view gets its new zoom, since FramePoint works with the zoom the view has
  // now.
  const QPointF frame_point = View->FramePoint(View->mapFrom(viewport, fixed));
  fit_ = fit;
  zoom_ = zoom;
  // Without the guard the box would report the new value back, calling FitToView or SetZoom from
  // inside this change.
  updating_ = true;
  ZoomEdit->setValue(fit ? kMinZoom - 1 : int(zoom));
  updating_ = false;
  ZoomEdit->setToolTip(fit ? tr("Масштаб по окну: %1 %").arg(std::lround(zoom * 100))
                           : tr("Масштаб (Ctrl+колесо, +, −; 0 — по окну)"));
  View->SetZoom(zoom);
  // The scroll area sizes the view on its next layout: have it now, so the point can be kept.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  if (!at) return;
  // Finds where the same frame point has landed and scrolls by the difference: if it was at x 100
  // and is now at 250, the bar moves on by 150. The scroll bars clamp to their range, so near an
  // edge the point may shift.
  const QPoint now = View->mapTo(viewport, View->WidgetPoint(frame_point).toPoint());
  QScrollBar* across = ViewArea->horizontalScrollBar();
  QScrollBar* down = ViewArea->verticalScrollBar();
  across->setValue(across->value() + now.x() - fixed.x());
  down->setValue(down->value() + now.y() - fixed.y());
}

// The largest zoom at which the whole frame is visible: a whole number from 1 up, a fraction
// below. A 320 by 200 frame in a room of 1000 by 700 allows 3.125 and gets 3; in 160 by 150 it
// gets 0.5.
double LibraryViewer::FittingZoom() const {
  const QSize frame = View->Frame().size();
  // With no frame there is nothing to divide by.
  if (frame.isEmpty()) return kMinZoom;
  // The room without scroll bars: a fitted frame needs none.
  const QSize room = ViewArea->maximumViewportSize();
  const double fits =
      std::min(double(room.width()) / frame.width(), double(room.height()) / frame.height());
  // The lower bound keeps the longer side at one pixel or more and the zoom above zero, even when
  // the room is empty; FramePoint divides by it.
  if (fits < 1) return std::max(fits, 1.0 / std::max(frame.width(), frame.height()));
  return std::clamp(int(fits), kMinZoom, kMaxZoom);
}

void LibraryViewer::SizeToContents() {
  QHeaderView* header = DirectoryTable->horizontalHeader();
  // Each column as wide as its heading or its widest cell, whichever is wider.
  DirectoryTable->resizeColumnsToContents();
  // Starts with what the columns do not cover: the frame on both sides and a vertical scroll bar,
  // counted even when it is not showing.
  int needed =
      2 * DirectoryTable->frameWidth() + DirectoryTable->verticalScrollBar()->sizeHint().width();
  const int last = DirectoryTable->columnCount() - 1;
  for (int column = 0; column < last; ++column) needed += header->sectionSize(column);
  // The last one stretches, never narrower than a default section; a damaged entry's reason
  // there may be longer than the window, and scrolls.
  needed += std::max(header->sectionSizeHint(last), header->defaultSectionSize());
  DirectoryTable->setMinimumWidth(needed);

  // The label's width is reserved for its longest text, so the controls beside it stay put while
  // the numbers change during playback.
  QString longest = tr("нет кадров");
  if (library_) {
    // The highest entry number and the frame count give the widest text: 120 entries with 118
    // readable make frame 119, 118 of 118.
    const int entries = static_cast<int>(library_->Entries().size());
    const QString widest =
        tr("кадр %1 (%2 из %2)").arg(std::max(0, entries - 1)).arg(std::max(1, FrameCount()));
    if (fontMetrics().horizontalAdvance(widest) > fontMetrics().horizontalAdvance(longest)) {
      longest = widest;
    }
  }
  // Digits are of one width in the fonts we ship; the 8 covers the others.
  longest.replace(QRegularExpression(QStringLiteral("[0-9]")), QStringLiteral("8"));
  // Fractional advances round up, so the label never falls a pixel short of its own text.
  FrameLabel->setMinimumWidth(
      int(std::ceil(QFontMetricsF(FrameLabel->font()).horizontalAdvance(longest))) + 1);
}

// Watches the picture's viewport for two things: a resize, which refits the frame while fitting is
// on, and the wheel with Ctrl, which zooms about the cursor. Other events go on to their usual
// handling.
bool LibraryViewer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ViewArea->viewport()) {
    if (event->type() == QEvent::Resize && fit_) {
      // After the resize is through, so the scroll area has settled its own layout.
      QTimer::singleShot(0, this, [this] {
        // Checked again because the user may have chosen a zoom between the resize and this call.
        if (fit_) ApplyZoom(FittingZoom(), true, std::nullopt);
      });
    }
    if (event->type() == QEvent::Wheel) {
      auto* wheel = static_cast<QWheelEvent*>(event);
      if (wheel->modifiers() & Qt::ControlModifier) {
        constexpr int kNotch = 120;  // eighths of a degree in one step of a wheel
        // Fine wheels and touchpads send less than a full step at a time, so the rest is carried
        // over: two turns of 60 make one notch. The division rounds towards zero, so -150 gives
        // one notch down and leaves -30.
        const int turn = wheel_rest_.y() + wheel->angleDelta().y();
        const int notches = turn / kNotch;
        wheel_rest_.setY(turn - notches * kNotch);
        const QPoint at = wheel->position().toPoint();
        // One call per notch, as each moves to the next whole zoom from wherever the last one
        // ended.
        for (int i = 0; i < std::abs(notches); ++i) {
          if (notches > 0) {
            ZoomIn(at);
          } else {
            ZoomOut(at);
          }
        }
        // The event stops here; otherwise the scroll area would scroll as well as zoom.
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void LibraryViewer::showEvent(QShowEvent* event) {
  has_place_ = true;
  QWidget::showEvent(event);
}

void LibraryViewer::hideEvent(QHideEvent* event) {
  Pause();  // a closed viewer does not go on drawing
  QWidget::hideEvent(event);
}

// --- Saving ------------------------------------------------------------------------------------

QString LibraryViewer::FrameFileName(int entry) const {
  // The number in the name is the directory entry, not the position, so files match the table's
  // rows and unreadable entries leave gaps. Only the last suffix is dropped: a.b.kdx gives a.b.
  return PathFromBytes(
      KdxFrameFileName(PathBytes(QFileInfo(path_).completeBaseName()), static_cast<size_t>(entry)));
}

// True when the library is whole or the user accepts an incomplete result. The commands that save
// all frames ask this before asking where to save.
bool LibraryViewer::AgreeToSaveReadable() {
  if (damage_.isEmpty()) return true;
  return messageBox(this, MessageRequest{tr("%1\nНе читаются кадры: %2. Сохранить "
                                            "кадры, которые удалось прочитать (%3 "
                                            "из %4)?")
                                             .arg(damage_, FromStd(library_->MissingPlaces()))
                                             .arg(FrameCount())
                                             .arg(library_->AnnouncedCount()),
                                         windowTitle(), MessageIcon::Question, true});
}

void LibraryViewer::SaveFrame() {
  if (position_ < 0) return;
  const QString suggested = JoinPath(PathFolder(path_), FrameFileName(EntryShown()));
  const QString target =
      askSaveFile(this, tr("Сохранить кадр"), suggested, tr("Рисунки PNG (*.png)"));
  if (target.isEmpty()) return;
  // The image given to the view is written, so the zoom on screen has no effect on the file.
  const Status<> saved = pictures::WritePicture(FrameShown(), PathBytes(target), "PNG");
  if (!saved.ok()) {
    return ShowError(tr("Не удалось записать %1: %2")
                         .arg(ShownPath(target), QString::fromStdString(saved.error)));
  }
  StatusLabel->SetWholeText(tr("Кадр сохранён: %1").arg(ShownPath(target)));
}

// Writes each readable frame as its own PNG into a chosen folder. A cancel or a failure stops the
// run, and the files already written stay.
void LibraryViewer::SaveAllFrames() {
  if (frames_.empty()) return;
  Pause();
  if (!AgreeToSaveReadable()) return;
  const QString folder = askFolder(this, tr("Сохранить все кадры в папку"), PathFolder(path_));
  if (folder.isEmpty()) return;
  // One question for the whole set, not one per file.
  const auto existing = std::count_if(frames_.begin(), frames_.end(), [&](int entry) {
    return PathExists(JoinPath(folder, FrameFileName(entry)));
  });
  if (existing > 0 &&
      !messageBox(this, MessageRequest{
                            tr("В папке %1 уже есть файлы кадров (%2, "
                               "всего %3). Заменить их?")
                                .arg(ShownPath(folder), ShownPath(FrameFileName(frames_.front())))
                                .arg(existing),
                            windowTitle(), MessageIcon::Question, true})) {
    return;
  }
  QString failure;
  {
    // The progress dialog lets events through while frames are written, so the reload timer can
    // fire in the middle. saving_ makes ReloadLibrary wait instead of replacing library_ under the
    // loop; the rollback clears it however the block is left.
    const QScopedValueRollback<bool> saving(saving_, true);
    QProgressDialog progress(tr("Кадры записываются..."), tr("Отмена"), 0, FrameCount(), this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    int written = 0;
    const std::vector<size_t> places(frames_.begin(), frames_.end());
    // Entries sharing one record have it decoded once; each still gets its own file.
    library_->ForEachFrame(places, [&](size_t entry, const Result<KdxFrame>& frame) {
      // Returning false ends the run; a cancel leaves failure empty and so is not reported as an
      // error.
      if (progress.wasCanceled()) return false;
      const QString target = JoinPath(folder, FrameFileName(static_cast<int>(entry)));
      const Status<> saved = frame.ok()
                                 ? pictures::WritePicture(pictures::KdxFrameImage(*frame.value),
                                                          PathBytes(target), "PNG")
                                 : Status<>::Error(frame.error);
      if (!saved.ok()) {
        failure = tr("Не удалось записать %1: %2; записано кадров: %3")
                      .arg(ShownPath(target), QString::fromStdString(saved.error))
                      .arg(written);
        return false;
      }
      progress.setValue(++written);
      return true;
    });
    // A cancelled run comes here too, and the two numbers then show how far it got, for example 12
    // of 40.
    if (failure.isEmpty()) {
      StatusLabel->SetWholeText(tr("Записано кадров: %1 из %2 в %3")
                                    .arg(written)
                                    .arg(FrameCount())
                                    .arg(ShownPath(folder)));
    }
  }
  // Told once the progress has gone and the saving is over, as the other errors are.
  if (!failure.isEmpty()) ShowError(failure);
}

void LibraryViewer::SaveGif() {
  if (frames_.empty()) return;
  Pause();
  if (!AgreeToSaveReadable()) return;
  const QString suggested =
      JoinPath(PathFolder(path_), QFileInfo(path_).completeBaseName() + QStringLiteral(".gif"));
  const QString target =
      askSaveFile(this, tr("Сохранить как GIF"), suggested, tr("Анимация GIF (*.gif)"));
  if (target.isEmpty()) return;
  const std::vector<size_t> shown(frames_.begin(), frames_.end());
  // Declared outside the block so the result outlives the progress dialog and can be reported
  // after it.
  Status<> written = Status<>::Ok();
  {
    const QScopedValueRollback<bool> saving(saving_, true);
    QProgressDialog progress(tr("GIF записывается..."), tr("Отмена"), 0, FrameCount(), this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    bool cancelled = false;
    // The writer reports its progress through the callback, whose false answer asks it to stop.
    // cancelled is kept apart from the returned status so that the user's choice is told from a
    // real failure.
    written = WriteLibraryGif(*library_, shown, PathBytes(target), Fps(), [&](size_t done, size_t) {
      progress.setValue(static_cast<int>(done));
      cancelled = progress.wasCanceled();
      return !cancelled;
    });
    progress.reset();
    // Handled before the status is looked at, so a cancel leaves a line in the window and no error
    // box.
    if (cancelled) {
      StatusLabel->SetWholeText(tr("GIF не записан: отменено"));
      return;
    }
    if (written.ok()) {
      StatusLabel->SetWholeText(tr("GIF записан: %1 (кадров: %2, %3 кадр/с)")
                                    .arg(ShownPath(target))
                                    .arg(FrameCount())
                                    .arg(Fps()));
    }
  }
  // Told once the progress has gone and the saving is over, as the other errors are.
  if (!written.ok()) ShowError(tr("GIF не записан: %1").arg(FromStd(written.error)));
}

void LibraryViewer::SaveSheet() {
  if (frames_.empty()) return;
  Pause();
  if (!AgreeToSaveReadable()) return;
  const QString suggested =
      JoinPath(PathFolder(path_), QFileInfo(path_).completeBaseName() + QStringLiteral(".png"));
  QString target = askSaveFile(this, tr("Сохранить как лист спрайтов"), suggested,
                               tr("Лист спрайтов PNG (*.png)"));
  if (target.isEmpty()) return;
  // The picture is a PNG whatever name was typed, and its JSON is named after it.
  if (QFileInfo(target).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) != 0)
    target += QStringLiteral(".png");
  SpriteSheetRequest request;
  // The JSON names the picture as text: bytes that are no UTF-8 as U+FFFD.
  request.image = NameAsText(PathFileName(target)).toStdString();
  // Milliseconds per frame, rounded as SetFps does it, so the sheet states the speed at which the
  // viewer plays.
  request.duration = (1000 + Fps() / 2) / Fps();
  request.app_version = kVersion;
  const Result<SpriteSheet> sheet =
      MakeSpriteSheet(*library_, std::vector<size_t>(frames_.begin(), frames_.end()), request);
  Result<std::vector<uint8_t>> png = sheet.ok() ? pictures::EncodeSheetPng(*sheet.value)
                                                : Result<std::vector<uint8_t>>::Error(sheet.error);
  const std::string picture = PathBytes(target);
  const std::string json = SpriteSheetJsonPath(picture);
  // An error from making the sheet was passed on into png, and from there into written, so one
  // check below reports all three steps. The sheet's JSON is touched only when png succeeded,
  // which means the sheet did too.
  const Status<> written = png.ok()
                               ? WriteSpriteSheetFiles(picture, *png.value, json, sheet.value->json)
                               : Status<>::Error(png.error);
  if (!written.ok()) {
    return ShowError(tr("Лист спрайтов не записан: %1").arg(FromStd(written.error)));
  }
  StatusLabel->SetWholeText(tr("Лист спрайтов записан: %1 и %2 (кадров: %3)")
                                .arg(ShownPath(target), ShownPath(PathFromBytes(json)))
                                .arg(FrameCount()));
}

// --- Reading again ---------------------------------------------------------------------------

QString LibraryViewer::FileStamp() const {
  const FileStampValue file = StampOf(path_);
  // An empty stamp means the file could not be found; ReloadLibrary tells a deleted library by it.
  if (file.size < 0) return {};
  // A library renamed over the old one is another file, changed at another moment.
  return QStringLiteral("%1 %2 %3").arg(file.size).arg(file.modified_ns).arg(file.changed_ns);
}

// Watches both the file and its folder: the folder still gives notice when the file is deleted or
// replaced and a watch on the file itself is lost. Paths left from an earlier library are dropped,
// and calling this again adds nothing twice.
void LibraryViewer::WatchLibrary() {
  const QString folder = PathFolder(AbsolutePath(path_));
  for (const QString& p : LibraryWatcher->Paths())
    if (p != path_ && p != folder) LibraryWatcher->Remove(p);
  if (!LibraryWatcher->Watches(folder)) LibraryWatcher->Add(folder);
  if (!LibraryWatcher->Watches(path_)) LibraryWatcher->Add(path_);
}

void LibraryViewer::LibraryMayHaveChanged() {
  // A closed viewer reads the library when it is opened again.
  if (path_.isEmpty() || !isVisible()) return;
  WatchLibrary();  // the file replaced by a rename is watched again
  // Another file of the folder changed (a temporary being written beside it): nothing to read.
  if (FileStamp() == read_stamp_) return;
  // Restarts the wait if it is already running, so the read follows the last change.
  ReloadTimer->start();
}

// Reads the library again and puts back the position, zoom and playback, which OpenLibrary resets.
// If the file is gone or unreadable, the frames read before stay on screen and the status line
// says so.
void LibraryViewer::ReloadLibrary() {
  if (path_.isEmpty()) return;
  // The message about damage in OpenLibrary can let the timer fire during a reload, just as the
  // progress dialogs can during saving. The timer is started again until neither is under way.
  if (saving_ || reloading_) {  // after the frames being written, or the read under way
    ReloadTimer->start();
    return;
  }
  const QString stamp = FileStamp();
  if (stamp.isEmpty()) {
    // Remembering the empty stamp makes the file's return count as a change, while further notices
    // from the folder do not repeat this.
    read_stamp_ = stamp;
    StatusLabel->SetWholeText(
        tr("Файл %1 удалён; показано прочитанное раньше").arg(ShownPath(path_)));
    return;
  }
  // Taken before OpenLibrary, which goes to the first frame, fits the zoom and starts playing.
  const int position = position_;
  const double zoom = zoom_;
  const bool fitting = fit_;
  const bool playing = Playing();
  reloading_ = true;
  const Status<> opened = OpenLibrary(path_);
  reloading_ = false;
  if (!opened.ok()) {
    // Half written by another program, say: what was shown stays, and the next change is read.
    read_stamp_ = stamp;
    StatusLabel->SetWholeText(tr("%1; показано прочитанное раньше").arg(FromStd(opened.error)));
    return;
  }
  // ShowPosition clamps, so a library that has become shorter shows its last frame.
  ShowPosition(position);
  if (fitting) {
    FitToView();
  } else {
    // A zoom that is not fitted is a whole number, so the conversion loses nothing.
    SetZoom(int(zoom));
  }
  if (playing) {
    Play();
  } else {
    // OpenLibrary has started playback if there is more than one frame, so a viewer that was
    // paused has to be paused again.
    Pause();
  }
  // Set at the end because OpenLibrary clears the status line.
  StatusLabel->SetWholeText(tr("Библиотека прочитана заново в %1")
                                .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
}

}  // namespace zorvan::ui
