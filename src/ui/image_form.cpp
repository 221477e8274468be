#include "ui/image_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "common/zorvan_error.h"
#include "conversion/convert_file.h"
#include "kdx/kdx_saver.h"
#include "pictures/animation_file.h"
#include "pictures/picture_file.h"
#include "preview/bmp_writer.h"
#include "ui/about_box.h"
#include "ui/file_browser.h"
#include "ui/help_window.h"
#include "ui/hints.h"
#include "ui/preview_picture.h"
#include "ui/zorvan_program.h"

// Resources of a static library must be registered by hand, from outside any namespace.
static void InitZorvanResources() {
  Q_INIT_RESOURCE(zorvan);
}

namespace zorvan::ui {

namespace {

const QString kCaption = QStringLiteral("Преобразование анимационных файлов 32");
// The caption's flashed look: the blinking that says a conversion is held.
const QString kFlashedCaption = QStringLiteral("■ ■ ■  ") + kCaption + QStringLiteral("  ■ ■ ■");
const QString kStartMask = QStringLiteral("*.flc;*.fli;*.img;*.gif;*.webp");

// The toolbar's pictures, by ToolImage.
const char* const kToolImageFiles[] = {"refresh", "edit", "stretch", "settings", "continue",
                                       "pause",   "next", "close",   "takeback"};

constexpr int kFastTick = 100;
constexpr int kBlinkTick = 1500;

QString FromLocal(const std::string& text) {
  return QString::fromUtf8(text);
}

template <typename Control>
Control* Named(Control* control, const char* name) {
  control->setObjectName(QLatin1String(name));
  return control;
}

QFrame* NewBevel(QWidget* parent) {
  auto* bevel = new QFrame(parent);
  bevel->setFrameShape(QFrame::Box);
  bevel->setFrameShadow(QFrame::Sunken);
  return bevel;
}

// A separator of the toolbar: a fixed gap with an etched line in its middle.
void AddSeparator(QWidget* bar, int width) {
  auto* gap = new QWidget(bar);
  gap->setFixedWidth(width);
  auto* line = new QFrame(gap);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(width / 2 - 1, 3, 2, 26);
  bar->layout()->addWidget(gap);
}

}  // namespace

TImageForm::TImageForm(ConversionSettings& settings, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      settings_(settings) {
  InitZorvanResources();
  setObjectName(QStringLiteral("ImageForm"));
  setWindowTitle(kCaption);
  setWindowIcon(ProgramIcon());
  QFont form_font = font();
  form_font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                         form_font.family()});
  setFont(form_font);
  own_hint_ = QStringLiteral("Отладочная версия (FLI). Сборка:11");

  CreateControls();
  CreateMenus();
  FormCreate();
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  fileEdit->setFocus();
  setAcceptDrops(true);
}

TImageForm::~TImageForm() = default;

void TImageForm::FormCreate() {
  control_.PictureReturned = false;
  previewPicture->Reset();
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) Guarded([this] { OnRefresh(); });
          });
}

template <typename Sender, typename Signal>
void TImageForm::On(Sender* sender, Signal signal, void (TImageForm::*handler)()) {
  connect(sender, signal, this,
          [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
}

void TImageForm::Guarded(const std::function<void()>& command) {
  RunGuarded(command, [this](const QString& message) { ReportError(message); });
}

void TImageForm::ReportError(const QString& message) {
  messageBox(this, MessageRequest{ErrorReportText(message), ApplicationTitle(), MessageIcon::Error,
                                  false});
}

QToolButton* TImageForm::AddToolButton(QWidget* bar, ToolImage image, const char* name,
                                       const QString& hint) {
  auto* button = new QToolButton(bar);
  button->setObjectName(QString::fromLatin1(name));
  button->setFixedSize(33, 32);
  button->setIconSize(QSize(26, 26));
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  SetToolImage(button, image);
  SetHint(button, hint);
  bar->layout()->addWidget(button);
  return button;
}

void TImageForm::SetToolImage(QToolButton* button, ToolImage image) {
  button->setIcon(
      QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(kToolImageFiles[image]))));
  button->setProperty("imageIndex", image);
}

void TImageForm::ArrangeControls() {
  // The places are those of the original form; a row or column grows only where the font (a
  // larger system font, a file type with a long label) needs more room than they give.
  const auto taller = [](int design, const QWidget* w) {
    return std::max(design, w->sizeHint().height());
  };
  const int edit_height = taller(24, fileEdit);
  const int label_height = std::max(20, pathLabel->fontMetrics().height() + 2);
  const int combo_height = std::max(taller(24, fileTypeList), taller(22, driveList));
  const int left_width = std::max(219, fileTypeList->ColumnWidth());
  // Volume names can be long mount paths: the drive list keeps its width and shows them in full
  // when it opens.
  const int middle_width = 182;
  const int button_width =
      std::max({160, openButton->sizeHint().width(), cancelButton->sizeHint().width()});
  const int button_height =
      std::max({34, openButton->sizeHint().height(), cancelButton->sizeHint().height()});

  const int middle = 9 + left_width + 12;
  const int right = middle + middle_width + 8;
  const int lists_top = 57 + edit_height + 8;
  const int combos_top = lists_top + 193 + 7;
  const int width = std::max(629, right + 11 + button_width + 28);
  const int height =
      std::max(combos_top + combo_height, lists_top + 139 + 2 * button_height + 12) + 9;

  centralWidget()->setFixedSize(width, height);
  toolBar->setGeometry(0, 0, width, 36);
  progressBar->setGeometry(0, 36, width, 9);
  fileEdit->setGeometry(9, 57, left_width, edit_height);
  pathLabel->setGeometry(middle + 4, 58, width - middle - 16, label_height);
  fileList->setGeometry(9, lists_top, left_width, 193);
  folderList->setGeometry(middle, lists_top, middle_width, 196);
  fileTypeList->setGeometry(9, combos_top, left_width, combo_height);
  driveList->setGeometry(middle + 1, combos_top + 1, middle_width, combo_height - 2);
  previewFrame->setGeometry(right, lists_top, 178, 114);
  previewPicture->setGeometry(right + 4, lists_top + 4, 170, 106);
  const int buttons_left = right + 11;
  const int buttons_top = lists_top + 139;
  commandFrame->setGeometry(buttons_left - 5, buttons_top - 6, button_width + 10,
                            2 * button_height + 18);
  openButton->setGeometry(buttons_left, buttons_top, button_width, button_height);
  cancelButton->setGeometry(buttons_left, buttons_top + button_height + 6, button_width,
                            button_height);
  if (!CurrentFolder().isEmpty()) ShowFolderName(CurrentFolder());
  arranged_ = true;
}

void TImageForm::ShowFolderName(const QString& folder) {
  pathLabel->setText(
      pathLabel->fontMetrics().elidedText(folder, Qt::ElideMiddle, pathLabel->width()));
}

void TImageForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The font is set before the controls exist.
  if (event->type() == QEvent::FontChange && arranged_) ArrangeControls();
}

void TImageForm::CreateControls() {
  auto* client = new QWidget(this);
  client->setFixedSize(629, 322);
  setCentralWidget(client);

  toolBar = Named(new QFrame(client), "toolBar");
  auto* bar_layout = new QHBoxLayout(toolBar);
  bar_layout->setContentsMargins(2, 2, 2, 2);
  bar_layout->setSpacing(0);
  // The toolbar's buttons from left to right, each followed by a gap of the given width (none
  // for 0) with an etched line in it.
  struct ToolRow {
    QToolButton* TImageForm::*button;
    ToolImage image;
    const char* name;
    QString hint;
    int gap_after;
  };
  const ToolRow tools[] = {
      {&TImageForm::refreshButton, kImageRefresh, "refreshButton",
       QStringLiteral("Обновить|Обновить содержиное каталога"), 8},
      {&TImageForm::editPictureButton, kImageEdit, "editPictureButton",
       QStringLiteral("Редактировать|Редактировать картинку из окна просмотра"), 0},
      {&TImageForm::takeBackButton, kImageTakeBack, "takeBackButton",
       QStringLiteral("Вернуть|Вернуть картинку из редактора в окно просмотра"), 8},
      {&TImageForm::stretchButton, kImageStretch, "stretchButton",
       QStringLiteral("Растянуть|Растянуть  картинку в окне просмотра"), 26},
      {&TImageForm::settingsButton, kImageSettings, "settingsButton",
       QStringLiteral("Настройка|Настройка параметров программы"), 26},
      {&TImageForm::pauseButton, kImagePause, "pauseButton", QStringLiteral("Пауза/Продолжить|"),
       0},
      {&TImageForm::nextFrameButton, kImageNextFrame, "nextFrameButton",
       QStringLiteral("Следущий кадр|"), 46},
      {&TImageForm::quitButton, kImageQuit, "quitButton",
       QStringLiteral("Закрыть|Выйти из программы"), 46},
  };
  for (const ToolRow& tool : tools) {
    this->*tool.button = AddToolButton(toolBar, tool.image, tool.name, tool.hint);
    if (tool.gap_after != 0) AddSeparator(toolBar, tool.gap_after);
  }
  stretchButton->setCheckable(true);
  nextFrameButton->setEnabled(false);
  quitButton->setVisible(false);
  bar_layout->addStretch(1);

  // Their places are ArrangeControls' business.
  progressBar = Named(new QProgressBar(client), "progressBar");
  progressBar->setTextVisible(false);
  progressBar->setRange(0, 100);
  progressBar->setValue(0);
  fileEdit = Named(new QLineEdit(kStartMask, client), "fileEdit");
  pathLabel = Named(new QLabel(client), "pathLabel");
  pathLabel->setTextFormat(Qt::PlainText);
  SetHint(pathLabel, QStringLiteral("Версия 0.3 от 25 Июня 96"));
  fileList = Named(new FileListBox(client), "fileList");
  folderList = Named(new DirectoryListBox(client), "folderList");
  fileTypeList = Named(new FilterComboBox(client), "fileTypeList");
  driveList = Named(new DriveComboBox(client), "driveList");
  previewFrame = NewBevel(client);
  previewPicture = Named(new PreviewPicture(client), "previewPicture");
  SetHint(previewPicture, QStringLiteral("Исходная картинка в цветах KDX|Двойной щелчок переносит "
                                         "картинку в редактор"));
  commandFrame = NewBevel(client);
  openButton = Named(new QPushButton(QStringLiteral("O&K"), client), "openButton");
  cancelButton = Named(new QPushButton(QStringLiteral("&Отмена"), client), "cancelButton");
  // The window's cancel button: Esc presses it wherever the focus is.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, cancelButton, &QPushButton::click);

  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("statusBar"));
  status->setFixedHeight(std::max(25, status->fontMetrics().height() + 8));
  status->setSizeGripEnabled(false);
  setStatusBar(status);

  // The file type list keeps the column ArrangeControls gives it (its popup shows long labels in
  // full); adjusting it to its contents would let Qt widen it over the drive list a moment later.
  ArrangeControls();

  blinkTimer = new QTimer(this);
  blinkTimer->setObjectName(QStringLiteral("blinkTimer"));
  blinkTimer->setInterval(kBlinkTick);

  // The links between the browser's controls.
  fileList->SetMask(kStartMask);
  connect(fileList, &FileListBox::changed, this, [this] {
    const QString entry = fileList->SelectedEntry();
    fileEdit->setText(entry.isEmpty() ? fileList->Mask() : entry);
  });
  connect(fileTypeList, &FilterComboBox::maskChanged, fileList, &FileListBox::SetMask);
  connect(folderList, &DirectoryListBox::directoryChanged, this, &TImageForm::FolderChanged);
  connect(driveList, &DriveComboBox::driveChosen, this, [this](const QString& root) {
    Guarded([&] {
      if (!SetCurrentFolder(root)) {
        driveList->ShowVolumeOf(CurrentFolder());
        throw ZorvanError(QStringLiteral("Не удалось открыть папку %1").arg(root).toStdString());
      }
    });
  });
  // The file list follows the folder on disk: a library just written, files copied in by another
  // program.
  folder_watcher_ = new QFileSystemWatcher(this);
  folder_changed_ = new QTimer(this);
  folder_changed_->setSingleShot(true);
  folder_changed_->setInterval(150);
  connect(folder_watcher_, &QFileSystemWatcher::directoryChanged, folder_changed_,
          qOverload<>(&QTimer::start));
  connect(folder_changed_, &QTimer::timeout, this,
          [this] { Guarded([this] { RefreshFileList(); }); });
  folderList->SetDirectory(QDir::currentPath());

  On(fileList, &FileListBox::entryChosen, &TImageForm::OnOpenSelected);
  On(openButton, &QPushButton::clicked, &TImageForm::OnOpenSelected);
  On(fileEdit, &QLineEdit::returnPressed, &TImageForm::OnFileEditEnter);
  On(previewPicture, &PreviewPicture::doubleClicked, &TImageForm::OnEditPicture);
  On(refreshButton, &QToolButton::clicked, &TImageForm::OnRefresh);
  On(editPictureButton, &QToolButton::clicked, &TImageForm::OnEditPicture);
  On(takeBackButton, &QToolButton::clicked, &TImageForm::OnTakePictureBack);
  On(stretchButton, &QToolButton::released, &TImageForm::OnStretchReleased);
  On(settingsButton, &QToolButton::clicked, &TImageForm::OnShowSettings);
  On(pauseButton, &QToolButton::clicked, &TImageForm::OnPauseClicked);
  On(nextFrameButton, &QToolButton::pressed, &TImageForm::OnNextFramePressed);
  On(nextFrameButton, &QToolButton::released, &TImageForm::OnNextFrameReleased);
  On(cancelButton, &QPushButton::clicked, &TImageForm::OnCancel);
  On(blinkTimer, &QTimer::timeout, &TImageForm::OnBlinkTimer);
}

void TImageForm::CreateMenus() {
  const auto item = [this](QMenu* menu, const QString& caption, const char* name,
                           void (TImageForm::*handler)(), const QString& hint = QString()) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty()) SetHint(action, hint);
    if (handler) On(action, &QAction::triggered, handler);
    return action;
  };

  QMenu* file = menuBar()->addMenu(QStringLiteral("&Файл"));
  file->setObjectName(QStringLiteral("fileMenu"));
  refreshItem = item(file, QStringLiteral("&Обновить"), "refreshItem", &TImageForm::OnRefresh,
                     QStringLiteral("Обновить содержиное каталога"));
  cancelItem = item(file, QStringLiteral("&Отмена"), "cancelItem", &TImageForm::OnCancel,
                    QStringLiteral("Отменить текущее преобразование файла"));
  file->addSeparator();
  quitItem = item(file, QStringLiteral("&Закрыть"), "quitItem", &TImageForm::OnQuit,
                  QStringLiteral("Выйти из программы"));

  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Правка"));
  edit->setObjectName(QStringLiteral("editMenu"));
  editPictureItem =
      item(edit, QStringLiteral("Р&едактировать"), "editPictureItem", &TImageForm::OnEditPicture,
           QStringLiteral("Редактировать картинку из окна просмотра"));
  // The menu twins of the pause and next-frame buttons act like them.
  pauseItem = item(edit, QStringLiteral("&Пауза"), "pauseItem", &TImageForm::OnPauseClicked);
  pauseItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  nextFrameItem = item(edit, QStringLiteral("Следущий кадр"), "nextFrameItem", nullptr);
  nextFrameItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
  nextFrameItem->setEnabled(false);
  connect(nextFrameItem, &QAction::triggered, this, [this] {
    Guarded([this] {
      OnNextFramePressed();
      OnNextFrameReleased();
    });
  });

  QMenu* param = menuBar()->addMenu(QStringLiteral("П&араметры"));
  param->setObjectName(QStringLiteral("settingsMenu"));
  kdxSettingsItem = item(param, QStringLiteral("&KDX"), "kdxSettingsItem",
                         &TImageForm::OnKdxSettings, QStringLiteral("|Настройка библиотек KDX"));
  imgSettingsItem = item(param, QStringLiteral("&IMG"), "imgSettingsItem",
                         &TImageForm::OnImgSettings, QStringLiteral("|Настройка роликов IMG"));
  colourSettingsItem = item(param, QStringLiteral("&Цвет"), "colourSettingsItem",
                            &TImageForm::OnColourSettings, QStringLiteral("|Настройка цвета"));
  restoreSettingsItem = item(param, QStringLiteral("&Восстановить параметры"),
                             "restoreSettingsItem", &TImageForm::LoadDesktop);
  saveSettingsItem = item(param, QStringLiteral("&Сохранить параметры"), "saveSettingsItem",
                          &TImageForm::SaveDesktop);
  param->addSeparator();
  stretchItem =
      item(param, QStringLiteral("&Растянуть"), "stretchItem", &TImageForm::OnToggleStretch);
  stretchItem->setCheckable(true);

  QMenu* help = menuBar()->addMenu(QStringLiteral("&?"));
  help->setObjectName(QStringLiteral("helpMenu"));
  helpItem = item(help, QStringLiteral("&Вызов справки"), "helpItem", &TImageForm::OnHelp,
                  QStringLiteral("Справка программы"));
  helpItem->setShortcut(QKeySequence(Qt::Key_F1));
  help->addSeparator();
  aboutItem = item(help, QStringLiteral("&О программе"), "aboutItem", &TImageForm::OnAbout);
}

// --- The conversion host -----------------------------------------------------------------------

std::string TImageForm::SelectedFileName() {
  return QFile::encodeName(fileList->FileName()).toStdString();
}

void TImageForm::SetStatusText(const std::string& text) {
  statusBar()->showMessage(FromLocal(text));
}

QString TImageForm::StatusText() const {
  return statusBar()->currentMessage();
}

void TImageForm::SetOwnHint(const std::string& text) {
  own_hint_ = FromLocal(text);
}

void TImageForm::SetProgressMax(int32_t max) {
  progress_max_ = max;
  // A range of 0-0 would turn the bar into a busy indicator; an empty bar is what is meant.
  progressBar->setRange(0, std::max(max, 1));
  SetProgressPosition(progress_position_);
}

void TImageForm::SetProgressPosition(int32_t position) {
  progress_position_ = std::clamp(position, 0, std::max(progress_max_, 0));
  progressBar->setValue(progress_position_);
}

void TImageForm::MessageBox(const std::string& text, const std::string& caption, MessageIcon icon) {
  messageBox(this, MessageRequest{FromLocal(text), FromLocal(caption), icon, false});
}

bool TImageForm::AskOkCancel(const std::string& text, const std::string& caption) {
  return messageBox(
      this, MessageRequest{FromLocal(text), FromLocal(caption), MessageIcon::Question, true});
}

void TImageForm::ProcessMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  const ConversionControl& c = control_;
  if (c.Paused && !c.StepRequest && !c.CancelRequested && !terminated_) {
    // A held conversion pumps in a loop: sleep until the next event instead of spinning. The
    // short timer bounds the sleep, so the loop still looks at its fields now and then.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(20);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

DrawingSurface& TImageForm::Preview() {
  return *previewPicture;
}

Status<PictureLoadFailure> TImageForm::LoadPicture(const std::string& path) {
  Result<QImage, pictures::PictureFailure> picture = pictures::ReadPicture(path);
  if (!picture.ok()) return Status<PictureLoadFailure>::Error(picture.error);
  previewPicture->SetPicture(*picture.value);
  return Status<PictureLoadFailure>::Ok();
}

std::unique_ptr<FrameSource> TImageForm::OpenAnimation(const std::string& path) {
  Result<std::unique_ptr<FrameSource>> opened = pictures::OpenAnimationFile(path);
  if (!opened.ok()) throw ZorvanError(opened.error);
  return std::move(*opened.value);
}

std::string TImageForm::LibraryTarget(const std::string& source) {
  const std::string& folder = settings_.OutputFolder();
  return folder.empty() ? std::string() : KdxLibraryPath(source, folder);
}

Status<> TImageForm::SavePreviewBmp(const std::string& path) {
  return WriteBmp8(*previewPicture, path);
}

// --- Folders and files -------------------------------------------------------------------------

QString TImageForm::CurrentFolder() const {
  return folderList->Directory();
}

bool TImageForm::SetCurrentFolder(const QString& folder) {
  return folderList->SetDirectory(folder);
}

void TImageForm::FolderChanged(const QString& folder) {
  // The conversions write their numbered BMP files into the current folder.
  QDir::setCurrent(folder);
  if (!folder_watcher_->directories().isEmpty())
    folder_watcher_->removePaths(folder_watcher_->directories());
  folder_watcher_->addPath(folder);
  fileList->SetDirectory(folder);
  ShowFolderName(folder);
  driveList->ShowVolumeOf(folder);
}

void TImageForm::OnOpenSelected() {
  control_.CancelRequested = false;
  previewPicture->SetStretch(stretchButton->isChecked());
  const QString path = fileList->FileName();
  // Picture files are shown first; one that cannot be shown is reported with its reason.
  switch (SourceKindOf(QFile::encodeName(path).toStdString())) {
    case SourceKind::Icon:
      previewPicture->LoadFile(path);
      setWindowIcon(QIcon(path));
      break;
    case SourceKind::Metafile:
      previewPicture->LoadFile(path);
      break;
    case SourceKind::PictureSequence:
      previewPicture->LoadFile(path);
      ReportEnding(ConvertFile(*this), path);
      break;
    case SourceKind::Img:
    case SourceKind::Flic:
    case SourceKind::Animation:
      ReportEnding(ConvertFile(*this), path);
      break;
    case SourceKind::Kdx:
      if (hooks.showLibrary) hooks.showLibrary(path);
      break;
  }
}

void TImageForm::ReportEnding(const ConversionResult& result, const QString& source) {
  last_end_ = result.end;
  const QString library = QFileInfo(QFile::decodeName(result.library_path.c_str())).fileName();
  const QString frames = QString::number(result.frames_stored);
  const QString reason = FromLocal(result.reason);
  QString text;
  switch (result.end) {
    case ConversionEnd::Done:
      text = QStringLiteral("%1: сохранено кадров: %2").arg(library, frames);
      break;
    case ConversionEnd::Cancelled:
      text =
          QStringLiteral("%1: преобразование прервано, сохранено кадров: %2").arg(library, frames);
      break;
    case ConversionEnd::Failed:
      text = QStringLiteral("%1: преобразование не закончено (%2), сохранено кадров: %3")
                 .arg(library, reason, frames);
      break;
    case ConversionEnd::Refused:
      text = source.isEmpty() ? reason
                              : QStringLiteral("%1: %2").arg(QFileInfo(source).fileName(), reason);
      break;
  }
  SetOwnHint(text.toStdString());
  statusBar()->showMessage(text);
  application_hint_ = text;
  RefreshFileList();
  // A source that broke off without a word yet (a picture of a sequence that cannot be loaded)
  // is reported as an error is.
  if (result.end == ConversionEnd::Failed && !result.reason_shown) ReportError(reason);
  if (result.library_not_created && !result.reason_shown) {
    messageBox(this, MessageRequest{reason, QStringLiteral("Ошибка"), MessageIcon::Error, false});
  }
}

UnfinishedFlicAnswer TImageForm::AskUnfinishedFlic(const std::string& file_name) {
  const QString name = QFileInfo(QFile::decodeName(file_name.c_str())).fileName();
  const YesNoAnswer answer = askQuestion(
      this,
      YesNoQuestion{QStringLiteral("Файл %1 не помечен как завершённый: так его записывают "
                                   "многие программы. Преобразовать его?")
                        .arg(name),
                    QStringLiteral("Незавершённый флик"), QStringLiteral("Больше не спрашивать")});
  if (!answer.yes) return UnfinishedFlicAnswer::Decline;
  // "Больше не спрашивать" with "Да" takes every such file from now on; with "Нет" there is no
  // setting that would refuse them without a word, so the question stays.
  if (answer.checked) {
    settings_.SetAcceptUnfinished(true);
    if (hooks.settingsChanged) hooks.settingsChanged();
  }
  return UnfinishedFlicAnswer::Convert;
}

bool TImageForm::AskReadAsPlayed(const std::string& file_name,
                                 const std::function<std::string()>& why) {
  const std::string reason = why();
  if (reason.empty()) return false;
  const QString name = QFileInfo(QFile::decodeName(file_name.c_str())).fileName();
  const YesNoAnswer answer = askQuestion(
      this, YesNoQuestion{QStringLiteral("Файл %1 записан не так, как читается по заголовку: %2.\n"
                                         "Прочитать его, как показывают проигрыватели?")
                              .arg(name, QString::fromStdString(reason)),
                          QStringLiteral("Флик другого формата"),
                          QStringLiteral("Больше не спрашивать")});
  // As with unfinished files: "Больше не спрашивать" with "Да" reads every FLIC so from now on.
  if (answer.yes && answer.checked) {
    settings_.SetReadAsPlayed(true);
    if (hooks.settingsChanged) hooks.settingsChanged();
  }
  return answer.yes;
}

void TImageForm::OnFileEditEnter() {
  const QString text = fileEdit->text();
  if (text.isEmpty() || QString::compare(text, fileList->FileName(), Qt::CaseInsensitive) == 0) {
    return;
  }
  const QString invalid = QStringLiteral("Invalid file name - %1").arg(text);

  // A path moves the folder list; what follows the last "/" is a mask or a file name.
  QString folder_part, file_part;
  if (QFileInfo(QDir(CurrentFolder()).absoluteFilePath(text)).isDir()) {
    folder_part = text;
  } else {
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    folder_part = text.left(slash + 1);
    file_part = text.mid(slash + 1);
  }
  if (!folder_part.isEmpty() && !SetCurrentFolder(folder_part)) {
    throw ZorvanError(invalid.toStdString());
  }
  if (file_part.contains(QLatin1Char('*')) || file_part.contains(QLatin1Char('?'))) {
    fileList->SetMask(file_part);
  } else if (!file_part.isEmpty() && !fileList->SelectEntry(file_part)) {
    // A file that the mask hides becomes the mask, so that it can be listed and chosen.
    if (!QFileInfo(QDir(CurrentFolder()).filePath(file_part)).isFile()) {
      throw ZorvanError(invalid.toStdString());
    }
    fileList->SetMask(file_part);
    fileList->SelectEntry(file_part);
  }
}

void TImageForm::OpenPaths(const QStringList& paths) {
  for (const QString& path : paths) {
    if (terminated_) return;
    const QFileInfo info(path);
    bool cancelled = false;
    Guarded([&] {
      if (info.isDir()) {
        if (!SetCurrentFolder(info.absoluteFilePath()))
          throw ZorvanError(QStringLiteral("Не удалось открыть папку %1").arg(path).toStdString());
        return;
      }
      if (!info.isFile())
        throw ZorvanError(QStringLiteral("Файл %1 не найден").arg(path).toStdString());
      if (!SetCurrentFolder(info.absolutePath()))
        throw ZorvanError(
            QStringLiteral("Не удалось открыть папку %1").arg(info.absolutePath()).toStdString());
      // A file that the chosen file type hides is shown among all files.
      if (!fileList->SelectEntry(info.fileName())) {
        fileTypeList->setCurrentIndex(fileTypeList->findData(QStringLiteral("*.*")));
        fileList->SelectEntry(info.fileName());
      }
      last_end_ = ConversionEnd::Done;
      OnOpenSelected();
      cancelled = last_end_ == ConversionEnd::Cancelled;
    });
    if (cancelled) return;
  }
}

void TImageForm::dragEnterEvent(QDragEnterEvent* event) {
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      return;
    }
  }
}

void TImageForm::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  event->acceptProposedAction();
  // Opened once the drop is over: the program that dragged the files waits for the drop to end,
  // and a conversion runs for as long as it takes.
  QTimer::singleShot(0, this, [this, paths] { OpenPaths(paths); });
}

void TImageForm::RefreshFileList() {
  const QString edit_text = fileEdit->text();
  const QString selected = fileList->SelectedEntry();
  {
    const QSignalBlocker quiet(fileList);
    folderList->Update();
    fileList->Update();
    if (!selected.isEmpty()) fileList->SelectEntry(selected);
  }
  // The edit keeps what the user typed there; only a selected file that has gone changes it.
  if (fileList->SelectedEntry() != selected) {
    emit fileList->changed();
  } else {
    fileEdit->setText(edit_text);
  }
}

void TImageForm::OnRefresh() {
  const QString text = fileEdit->text();
  folderList->Update();
  fileList->Update();
  if (QString::compare(text, fileList->FileName(), Qt::CaseInsensitive) != 0) {
    fileList->SelectEntry(text);
  }
}

// --- The preview picture and the picture editor ------------------------------------------------

void TImageForm::OnEditPicture() {
  if (hooks.showPicture) hooks.showPicture(previewPicture->Picture());
}

void TImageForm::OnTakePictureBack() {
  if (!hooks.takePicture) return;
  if (std::optional<QImage> picture = hooks.takePicture()) {
    previewPicture->SetPicture(*picture);
    control_.PictureReturned = true;
  }
}

void TImageForm::OnToggleStretch() {
  stretch_ = !stretch_;
  stretchItem->setChecked(stretch_);
  stretchButton->setChecked(stretch_);
  previewPicture->SetStretch(stretch_);
}

// --- Settings ----------------------------------------------------------------------------------

void TImageForm::OnShowSettings() {
  if (hooks.showSettings) hooks.showSettings(-1);
}

void TImageForm::OnKdxSettings() {
  if (hooks.showSettings) hooks.showSettings(0);
}

void TImageForm::OnImgSettings() {
  if (hooks.showSettings) hooks.showSettings(1);
}

void TImageForm::OnColourSettings() {
  if (hooks.showSettings) hooks.showSettings(3);
}

void TImageForm::LoadDesktop() {
  if (hooks.loadDesktop) hooks.loadDesktop();
}

void TImageForm::SaveDesktop() {
  if (hooks.saveDesktop) hooks.saveDesktop();
}

// --- Pause, next frame, blinking -----------------------------------------------------------------

void TImageForm::OnPauseClicked() {
  control_.Paused = !control_.Paused;
  if (control_.Paused) {
    blinkTimer->start();
  } else {
    blinkTimer->stop();
  }
  nextFrameButton->setEnabled(control_.Paused);
  nextFrameItem->setEnabled(control_.Paused);
  if (control_.Paused) {
    SetToolImage(pauseButton, kImageContinue);
    SetHint(pauseButton, QStringLiteral("Продолжить|"));
  } else {
    SetToolImage(pauseButton, kImagePause);
    SetHint(pauseButton, QStringLiteral("Пауза|"));
    FlashWindow(false);
  }
}

void TImageForm::OnBlinkTimer() {
  if (NextHeld) {
    control_.StepRequest = true;
    if (!FlashOn) return;
  }
  FlashOn = !FlashOn;
  FlashWindow(FlashOn);
}

void TImageForm::OnNextFramePressed() {
  NextHeld = true;
  blinkTimer->setInterval(kFastTick);
}

void TImageForm::OnNextFrameReleased() {
  NextHeld = false;
  if (!FlashOn) FlashWindow(true);
  blinkTimer->setInterval(kBlinkTick);
  control_.StepRequest = true;
}

void TImageForm::FlashWindow(bool invert) {
  caption_flashed_ = invert && !caption_flashed_;
  setWindowTitle(caption_flashed_ ? kFlashedCaption : kCaption);
}

// --- Quitting, help, About -----------------------------------------------------------------------

void TImageForm::OnQuit() {
  // The loop ends without closing the window, so the close handler (and the save) does not run.
  terminated_ = true;
  QCoreApplication::exit(0);
}

void TImageForm::closeEvent(QCloseEvent* event) {
  bool saved = false;
  Guarded([this, &saved] {
    SaveDesktop();
    saved = true;
  });
  if (!saved) {
    event->ignore();
    return;
  }
  event->accept();
  terminated_ = true;
  QCoreApplication::exit(0);
}

void TImageForm::OnHelp() {
  if (!help_window_) help_window_ = new HelpWindow(this);
  help_window_->ShowContents();
}

void TImageForm::OnAbout() {
  if (!about_box_) about_box_ = new TAboutBox(this);
  about_box_->exec();
}

// --- Hints ---------------------------------------------------------------------------------------

QString TImageForm::LongHintAt(const QWidget* widget) const {
  for (; widget && widget != this; widget = widget->parentWidget()) {
    const QString hint = HintOf(widget);
    if (!hint.isEmpty()) return SplitHint(hint).status;
  }
  return own_hint_;
}

void TImageForm::ShowHint(const QString& hint) {
  if (hint == application_hint_) return;
  application_hint_ = hint;
  statusBar()->showMessage(application_hint_);
}

bool TImageForm::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    // A highlighted menu item's status text.
    ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QMainWindow::event(event);
}

bool TImageForm::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::Enter || type == QEvent::Leave) && watched->isWidgetType()) {
    const auto* widget = static_cast<const QWidget*>(watched);
    // The settings dialog's hints reach the status line too, as everywhere in the program.
    const QWidget* window = widget->window();
    if (window == this || window->objectName() == QLatin1String("MultPageDlg")) {
      Guarded([&] {
        // Leaving a control puts the pointer on its parent, unless it enters a sibling, whose
        // own enter comes next.
        const QWidget* under = type == QEvent::Enter ? widget : widget->parentWidget();
        ShowHint(LongHintAt(under));
      });
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace zorvan::ui
