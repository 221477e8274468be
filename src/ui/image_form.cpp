#include "ui/image_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "common/zorvan_error.h"
#include "conversion/convert_file.h"
#include "pictures/picture_file.h"
#include "ui/about_box.h"
#include "ui/browser_panel.h"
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

// The toolbar's pictures, by ToolImage.
const char* const kToolImageFiles[] = {"refresh", "edit", "stretch", "settings", "continue",
                                       "pause",   "next", "close",   "takeback"};

constexpr int kFastTick = 100;
constexpr int kBlinkTick = 1500;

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

// The file types of the file-type box, as a file dialog takes them.
QString FileDialogFilters(const FilterComboBox& types) {
  QStringList filters;
  for (int i = 0; i < types.count(); ++i) {
    QString patterns = types.itemData(i).toString();
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    QString label = types.itemText(i);
    // The dialog adds nothing: a label that names its patterns already keeps them only once.
    const qsizetype bracket = label.indexOf(QLatin1String(" ("));
    if (bracket >= 0) label.truncate(bracket);
    filters << QStringLiteral("%1 (%2)").arg(label, patterns);
  }
  return filters.join(QStringLiteral(";;"));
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
                              Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                              Qt::WindowCloseButtonHint),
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
  // Room for a 320 x 200 frame beside the browser, within the screen.
  QSize start(900, 560);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    start = start.boundedTo(screen->availableGeometry().size() * 9 / 10);
  resize(start.expandedTo(minimumSizeHint()));
  browser->fileEdit->setFocus();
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
  // One icon per picture for the window's life: an icon made anew at each switch would leave
  // its scaled copies behind in Qt's pixmap cache, keyed by an icon that no longer exists.
  QIcon& icon = tool_icons_[image];
  if (icon.isNull())
    icon = QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(kToolImageFiles[image])));
  button->setIcon(icon);
  button->setProperty("imageIndex", image);
}

void TImageForm::CreateControls() {
  auto* client = new QWidget(this);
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

  progressBar = Named(new QProgressBar(client), "progressBar");
  progressBar->setTextVisible(false);
  progressBar->setRange(0, 100);
  progressBar->setValue(0);
  progressBar->setFixedHeight(9);

  // The browser on the left, the preview and the commands on the right; the preview takes every
  // pixel the window gains, and the splitter moves the border between them.
  browser = new BrowserPanel(client);

  auto* right = new QWidget(client);
  previewArea = Named(new QScrollArea(right), "previewArea");
  previewArea->setFrameShape(QFrame::Box);
  previewArea->setFrameShadow(QFrame::Sunken);
  previewArea->setWidgetResizable(true);
  previewArea->setMinimumSize(180, 120);
  previewPicture = Named(new PreviewPicture, "previewPicture");
  previewArea->setWidget(previewPicture);
  SetHint(previewPicture, QStringLiteral("Исходная картинка в цветах KDX|Двойной щелчок переносит "
                                         "картинку в редактор"));
  commandFrame = Named(NewBevel(right), "commandFrame");
  openButton = Named(new QPushButton(QStringLiteral("O&K"), commandFrame), "openButton");
  cancelButton = Named(new QPushButton(QStringLiteral("&Отмена"), commandFrame), "cancelButton");
  auto* commands = new QVBoxLayout(commandFrame);
  commands->setContentsMargins(5, 6, 5, 6);
  for (QPushButton* button : {openButton, cancelButton}) {
    button->setMinimumSize(160, 34);
    commands->addWidget(button);
  }
  auto* right_layout = new QVBoxLayout(right);
  right_layout->setContentsMargins(6, 6, 9, 6);
  right_layout->addWidget(previewArea, 1);
  right_layout->addWidget(commandFrame, 0, Qt::AlignRight);

  splitter = Named(new QSplitter(Qt::Horizontal, client), "splitter");
  splitter->addWidget(browser);
  splitter->addWidget(right);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setChildrenCollapsible(false);

  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(toolBar);
  layout->addWidget(progressBar);
  layout->addWidget(splitter, 1);

  // The window's cancel button: Esc presses it wherever the focus is.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, cancelButton, &QPushButton::click);

  // The status line, the frame counter and the hints, each in a place of its own.
  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("statusBar"));
  status->setSizeGripEnabled(true);
  statusLabel = Named(new ElidedLabel(status), "statusLabel");
  hintLabel = Named(new ElidedLabel(status), "hintLabel");
  frameCounter = Named(new QLabel(status), "frameCounter");
  for (QLabel* label : {statusLabel, hintLabel}) label->setMinimumWidth(60);
  frameCounter->setTextFormat(Qt::PlainText);
  frameCounter->setVisible(false);
  status->addWidget(statusLabel, 3);
  status->addWidget(frameCounter, 0);
  status->addPermanentWidget(hintLabel, 2);
  setStatusBar(status);
  counter_tick_ = new QTimer(this);
  counter_tick_->setInterval(1000);
  connect(counter_tick_, &QTimer::timeout, this,
          [this] { frameCounter->setText(FrameCounterText()); });

  blinkTimer = new QTimer(this);
  blinkTimer->setObjectName(QStringLiteral("blinkTimer"));
  blinkTimer->setInterval(kBlinkTick);

  connect(browser, &BrowserPanel::failed, this, &TImageForm::ReportError);
  On(browser, &BrowserPanel::openRequested, &TImageForm::OnOpenSelected);
  On(browser, &BrowserPanel::fileEditEntered, &TImageForm::OnFileEditEnter);
  On(openButton, &QPushButton::clicked, &TImageForm::OnOpenSelected);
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
  openItem = item(file, QStringLiteral("Открыть..."), "openItem", &TImageForm::OnOpenDialog,
                  QStringLiteral("Открыть файл, названный в окне выбора"));
  openItem->setShortcut(QKeySequence::Open);
  recentMenu = file->addMenu(QStringLiteral("Последние файлы"));
  recentMenu->setObjectName(QStringLiteral("recentMenu"));
  recentMenu->setEnabled(false);
  savePaletteItem = item(file, QStringLiteral("Сохранить палитру..."), "savePaletteItem",
                         &TImageForm::OnSavePalette,
                         QStringLiteral("Записать 64 цвета KDX файлом палитры для графических "
                                        "редакторов"));
  statusLogItem = item(file, QStringLiteral("Журнал состояния..."), "statusLogItem",
                       &TImageForm::OnShowStatusLog,
                       QStringLiteral("Последние строки состояния с их временем"));
  file->addSeparator();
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

  // The name box, with its text selected, as file managers and browsers give their address line.
  auto* name_box = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
  name_box->setContext(Qt::WindowShortcut);
  On(name_box, &QShortcut::activated, &TImageForm::OnFocusFileEdit);
}

// --- The status bar ---------------------------------------------------------------------------

void TImageForm::ShowStatus(const QString& text) {
  statusLabel->SetWholeText(text);
  if (text.isEmpty() || (!status_log_.isEmpty() && status_log_.back().endsWith(text))) return;
  status_log_ << QTime::currentTime().toString(QStringLiteral("HH:mm:ss  ")) + text;
  if (status_log_.size() > kStatusLog) status_log_.removeFirst();
}

QString TImageForm::HintText() const {
  return hintLabel->WholeText();
}

QString TImageForm::FrameCounterText() {
  if (!counter_tick_->isActive()) return QString();
  const int32_t max = host_.ProgressMax();
  const int32_t position = host_.ProgressPosition();
  // Before the source has told its frames or given one there is nothing to count (a question
  // about the file may be open), and the clock starts only when there is.
  if (!host_.FrameCountKnown() && position == 0) return QString();
  if (!conversion_time_.isValid()) conversion_time_.start();
  const QString frames = max > 0 && host_.FrameCountKnown()
                             ? QStringLiteral("кадр %1 из %2").arg(position).arg(max)
                             : QStringLiteral("кадр %1").arg(position);
  const qint64 seconds = conversion_time_.elapsed() / 1000;
  return QStringLiteral("%1, %2:%3")
      .arg(frames)
      .arg(seconds / 60)
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void TImageForm::ShowProgress(int32_t position, int32_t max) {
  // A range of 0-0 would turn the bar into a busy indicator; an empty bar is what is meant.
  progressBar->setRange(0, std::max(max, 1));
  progressBar->setValue(position);
  if (counter_tick_->isActive()) frameCounter->setText(FrameCounterText());
}

void TImageForm::OnShowStatusLog() {
  QDialog log(this);
  log.setWindowTitle(QStringLiteral("Журнал состояния"));
  auto* list = new QListWidget(&log);
  list->addItems(status_log_);
  list->scrollToBottom();
  auto* layout = new QVBoxLayout(&log);
  layout->addWidget(list);
  log.resize(QSize(640, 320).boundedTo(screen()->availableGeometry().size()));
  log.exec();
}

// --- The conversions' services ----------------------------------------------------------------

void TImageForm::PumpEvents() {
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

// --- Folders and files -------------------------------------------------------------------------

QString TImageForm::CurrentFolder() const {
  return browser->CurrentFolder();
}

bool TImageForm::SetCurrentFolder(const QString& folder) {
  return browser->SetCurrentFolder(folder);
}

int TImageForm::BrowserWidth() const {
  return splitter->sizes().value(0);
}

void TImageForm::SetBrowserWidth(int width) {
  const QList<int> sizes = splitter->sizes();
  const int total = std::max(sizes.value(0) + sizes.value(1), width + 1);
  splitter->setSizes({width, total - width});
}

ConversionResult TImageForm::OpenFile(const QString& path) {
  control_.CancelRequested = false;
  previewPicture->SetStretch(stretch_);
  const bool outermost = control_.RunningCount == 0;
  try {
    ConversionResult result;
    const std::string file = QFile::encodeName(path).toStdString();
    const SourceKind kind = SourceKindOf(file);
    // Picture files are shown first; one that cannot be shown is reported with its reason.
    switch (kind) {
      case SourceKind::Icon:
        previewPicture->LoadFile(path);
        setWindowIcon(QIcon(path));
        return result;
      case SourceKind::Metafile:
        previewPicture->LoadFile(path);
        return result;
      case SourceKind::Kdx:
        if (hooks.showLibrary) hooks.showLibrary(path);
        return result;
      case SourceKind::PictureSequence:
        previewPicture->LoadFile(path);
        break;
      case SourceKind::Img:
      case SourceKind::Flic:
      case SourceKind::Animation:
        break;
    }
    if (outermost) {
      host_.ForgetFrameCount();
      conversion_time_.invalidate();
      counter_tick_->start();
      frameCounter->setText(FrameCounterText());
      frameCounter->setVisible(true);
    }
    result = ConvertFile(host_, host_.JobFor(file, kind));
    if (outermost) {
      counter_tick_->stop();
      conversion_time_.invalidate();
      frameCounter->setVisible(false);
    }
    // A file that gave nothing leaves nothing of another file in the preview. A conversion
    // that runs around this one keeps drawing there, so it stays.
    if (result.end == ConversionEnd::Refused && outermost) previewPicture->Reset();
    return result;
  } catch (...) {
    if (outermost) {
      counter_tick_->stop();
      conversion_time_.invalidate();
      frameCounter->setVisible(false);
      previewPicture->Reset();
    }
    throw;
  }
}

ConversionResult TImageForm::OpenAndReport(const QString& path) {
  AddRecentFile(path);
  const ConversionResult result = OpenFile(path);
  switch (SourceKindOf(QFile::encodeName(path).toStdString())) {
    case SourceKind::Icon:
    case SourceKind::Metafile:
    case SourceKind::Kdx:
      break;
    default:
      ReportEnding(result, path);
  }
  return result;
}

void TImageForm::OnOpenSelected() {
  // A name typed into the name box and not yet applied is what "O&K" opens.
  if (browser->FileEditTyped()) {
    OnFileEditEnter();
    return;
  }
  OpenAndReport(browser->SelectedFile());
}

void TImageForm::OnFileEditEnter() {
  const QString path = browser->ApplyFileEdit();
  if (!path.isEmpty()) OpenAndReport(path);
}

void TImageForm::OnOpenDialog() {
  const QString caption = QStringLiteral("Открыть");
  const QString filters = FileDialogFilters(*browser->fileTypeList);
  const QString path = askOpenFile
                           ? askOpenFile(this, caption, CurrentFolder(), filters)
                           : QFileDialog::getOpenFileName(this, caption, CurrentFolder(), filters);
  if (path.isEmpty()) return;
  browser->SelectFile(path);
  OpenAndReport(path);
}

void TImageForm::OnSavePalette() {
  const QString caption = QStringLiteral("Сохранить палитру");
  const QStringList types = pictures::PaletteFileTypes();
  QString chosen = types.first();
  const QString path =
      askSavePalette ? askSavePalette(this, caption, types.join(QStringLiteral(";;")), &chosen)
                     : QFileDialog::getSaveFileName(this, caption, CurrentFolder(),
                                                    types.join(QStringLiteral(";;")), &chosen);
  if (path.isEmpty()) return;
  const Status<> saved =
      pictures::WritePaletteFile(QFile::encodeName(path).toStdString(), chosen == types.last());
  if (!saved.ok()) {
    messageBox(this, MessageRequest{QStringLiteral("Не удалось записать %1: %2")
                                        .arg(path, QString::fromStdString(saved.error)),
                                    QStringLiteral("Ошибка"), MessageIcon::Error, false});
  }
}

void TImageForm::OnFocusFileEdit() {
  browser->FocusFileEdit();
}

void TImageForm::AddRecentFile(const QString& path) {
  if (path.isEmpty()) return;
  const QString full = QFileInfo(path).absoluteFilePath();
  recent_files_.removeAll(full);
  recent_files_.prepend(full);
  while (recent_files_.size() > kRecentFiles) recent_files_.removeLast();
  FillRecentMenu();
}

void TImageForm::SetRecentFiles(const QStringList& files) {
  recent_files_.clear();
  for (const QString& file : files) {
    if (!file.isEmpty() && !recent_files_.contains(file) && recent_files_.size() < kRecentFiles)
      recent_files_ << file;
  }
  FillRecentMenu();
}

void TImageForm::FillRecentMenu() {
  recentMenu->clear();
  for (int i = 0; i < recent_files_.size(); ++i) {
    const QString path = recent_files_[i];
    QAction* item = recentMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(
        QString(path).replace(QLatin1Char('&'), QLatin1String("&&"))));
    connect(item, &QAction::triggered, this, [this, path] {
      Guarded([this, path] {
        browser->SelectFile(path);
        OpenAndReport(path);
      });
    });
  }
  recentMenu->setEnabled(!recent_files_.isEmpty());
}

void TImageForm::ReportEnding(const ConversionResult& result, const QString& source) {
  const QString library = QFileInfo(QFile::decodeName(result.library_path.c_str())).fileName();
  const QString frames = QString::number(result.frames_stored);
  const QString reason = QString::fromUtf8(result.reason);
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
  SetOwnHint(text);
  ShowStatus(text);
  browser->RefreshKeepingChoice();
  // A source that broke off without a word yet (a picture of a sequence that cannot be loaded)
  // is reported as an error is.
  if (result.end == ConversionEnd::Failed && !result.reason_shown) ReportError(reason);
  if (result.library_not_created && !result.reason_shown) {
    messageBox(this, MessageRequest{reason, QStringLiteral("Ошибка"), MessageIcon::Error, false});
  }
}

UnfinishedFlicAnswer TImageForm::AskUnfinishedFlic(const QString& file_name) {
  const QString name = QFileInfo(file_name).fileName();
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

bool TImageForm::AskReadAsPlayed(const QString& file_name, const QString& reason) {
  const QString name = QFileInfo(file_name).fileName();
  const YesNoAnswer answer = askQuestion(
      this, YesNoQuestion{QStringLiteral("Файл %1 записан не так, как читается по заголовку: %2.\n"
                                         "Прочитать его, как показывают проигрыватели?")
                              .arg(name, reason),
                          QStringLiteral("Флик другого формата"),
                          QStringLiteral("Больше не спрашивать")});
  // As with unfinished files: "Больше не спрашивать" with "Да" reads every FLIC so from now on.
  if (answer.yes && answer.checked) {
    settings_.SetReadAsPlayed(true);
    if (hooks.settingsChanged) hooks.settingsChanged();
  }
  return answer.yes;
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
      browser->SelectFile(info.absoluteFilePath());
      cancelled = OpenAndReport(info.absoluteFilePath()).end == ConversionEnd::Cancelled;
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

void TImageForm::OnRefresh() {
  browser->Refresh();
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
  hintLabel->SetWholeText(hint);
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
