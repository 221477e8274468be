#include "ui/image_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolButton>

#include "common/zorvan_error.h"
#include "conversion/convert_file.h"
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
const QString kStartMask = QStringLiteral("*.flc;*.fli;*.img");

// ImageList1, by index.
const char* const kToolImages[9] = {"refresh", "edit", "stretch", "settings", "continue",
                                    "pause",   "next", "close",   "takeback"};
constexpr int kImageContinue = 4;
constexpr int kImagePause = 5;

constexpr int kFastTick = 100;
constexpr int kBlinkTick = 1500;

QString FromLocal(const std::string& text) {
  return QString::fromUtf8(text);
}

QFrame* NewBevel(QWidget* parent, const QRect& place) {
  auto* bevel = new QFrame(parent);
  bevel->setFrameShape(QFrame::Box);
  bevel->setFrameShadow(QFrame::Sunken);
  bevel->setGeometry(place);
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
  FileEdit->setFocus();
}

TImageForm::~TImageForm() = default;

void TImageForm::FormCreate() {
  control_.PictureReturned = false;
  Image1->Reset();
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) Guarded([this] { N2Click(); });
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

QToolButton* TImageForm::AddToolButton(QWidget* bar, int image, const char* name,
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

void TImageForm::SetToolImage(QToolButton* button, int image) {
  button->setIcon(QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(kToolImages[image]))));
  button->setProperty("imageIndex", image);
}

void TImageForm::CreateControls() {
  auto* client = new QWidget(this);
  client->setFixedSize(629, 322);
  setCentralWidget(client);

  ToolBar1 = new QFrame(client);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setGeometry(0, 0, 629, 36);
  auto* bar_layout = new QHBoxLayout(ToolBar1);
  bar_layout->setContentsMargins(2, 2, 2, 2);
  bar_layout->setSpacing(0);
  ToolButton1 = AddToolButton(ToolBar1, 0, "ToolButton1",
                              QStringLiteral("Обновить|Обновить содержиное каталога"));
  AddSeparator(ToolBar1, 8);
  ToolButton2 =
      AddToolButton(ToolBar1, 1, "ToolButton2",
                    QStringLiteral("Редактировать|Редактировать картинку из окна просмотра"));
  ToolButton10 =
      AddToolButton(ToolBar1, 8, "ToolButton10",
                    QStringLiteral("Вернуть|Вернуть картинку из редактора в окно просмотра"));
  AddSeparator(ToolBar1, 8);
  ToolButton4 = AddToolButton(ToolBar1, 2, "ToolButton4",
                              QStringLiteral("Растянуть|Растянуть  картинку в окне просмотра"));
  ToolButton4->setCheckable(true);
  AddSeparator(ToolBar1, 26);
  ToolButton6 = AddToolButton(ToolBar1, 3, "ToolButton6",
                              QStringLiteral("Настройка|Настройка параметров программы"));
  AddSeparator(ToolBar1, 26);
  ToolButton12 =
      AddToolButton(ToolBar1, kImagePause, "ToolButton12", QStringLiteral("Пауза/Продолжить|"));
  ToolButton13 = AddToolButton(ToolBar1, 6, "ToolButton13", QStringLiteral("Следущий кадр|"));
  ToolButton13->setEnabled(false);
  AddSeparator(ToolBar1, 46);
  ToolButton9 =
      AddToolButton(ToolBar1, 7, "ToolButton9", QStringLiteral("Закрыть|Выйти из программы"));
  ToolButton9->setVisible(false);
  AddSeparator(ToolBar1, 46);
  bar_layout->addStretch(1);

  ProgressBar1 = new QProgressBar(client);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setGeometry(0, 36, 629, 9);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);

  FileEdit = new QLineEdit(kStartMask, client);
  FileEdit->setObjectName(QStringLiteral("FileEdit"));
  FileEdit->setGeometry(9, 57, 219, 24);

  PathLabel = new QLabel(client);
  PathLabel->setObjectName(QStringLiteral("PathLabel"));
  PathLabel->setGeometry(244, 58, 373, 20);
  PathLabel->setTextFormat(Qt::PlainText);
  SetHint(PathLabel, QStringLiteral("Версия 0.3 от 25 Июня 96"));

  FileListBox1 = new FileListBox(client);
  FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
  FileListBox1->setGeometry(9, 89, 219, 193);

  DirectoryListBox1 = new DirectoryListBox(client);
  DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
  DirectoryListBox1->setGeometry(240, 89, 182, 196);

  FilterComboBox1 = new FilterComboBox(client);
  FilterComboBox1->setObjectName(QStringLiteral("FilterComboBox1"));
  FilterComboBox1->setGeometry(9, 289, 219, 24);

  DriveComboBox1 = new DriveComboBox(client);
  DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
  DriveComboBox1->setGeometry(241, 290, 182, 22);

  Bevel1 = NewBevel(client, QRect(430, 89, 178, 114));
  Image1 = new PreviewPicture(client);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(434, 93, 170, 106);
  SetHint(Image1, QStringLiteral("Исходная картинка в цветах KDX|Двойной щелчок переносит "
                                 "картинку в редактор"));

  Bevel2 = NewBevel(client, QRect(436, 222, 170, 86));
  DoKDX = new QPushButton(QStringLiteral("O&K"), client);
  DoKDX->setObjectName(QStringLiteral("DoKDX"));
  DoKDX->setGeometry(441, 228, 160, 34);
  Button1 = new QPushButton(QStringLiteral("&Отмена"), client);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(441, 268, 160, 34);
  // The window's cancel button: Esc presses it wherever the focus is.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, Button1, &QPushButton::click);

  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("StatusBar1"));
  status->setFixedHeight(25);
  status->setSizeGripEnabled(false);
  setStatusBar(status);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(kBlinkTick);

  // The links between the browser's controls.
  FileListBox1->SetMask(kStartMask);
  connect(FileListBox1, &FileListBox::changed, this, [this] {
    const QString entry = FileListBox1->SelectedEntry();
    FileEdit->setText(entry.isEmpty() ? FileListBox1->Mask() : entry);
  });
  connect(FilterComboBox1, &FilterComboBox::maskChanged, FileListBox1, &FileListBox::SetMask);
  connect(DirectoryListBox1, &DirectoryListBox::directoryChanged, this, &TImageForm::FolderChanged);
  connect(DriveComboBox1, &DriveComboBox::driveChosen, this, [this](const QString& root) {
    Guarded([&] {
      if (!SetCurrentFolder(root)) {
        DriveComboBox1->ShowVolumeOf(CurrentFolder());
        throw ZorvanError(QStringLiteral("Не удалось открыть папку %1").arg(root).toStdString());
      }
    });
  });
  DirectoryListBox1->SetDirectory(QDir::currentPath());

  On(FileListBox1, &QListWidget::itemDoubleClicked, &TImageForm::FileListBox1Click);
  On(DoKDX, &QPushButton::clicked, &TImageForm::FileListBox1Click);
  On(FileEdit, &QLineEdit::returnPressed, &TImageForm::FileEditKeyPress);
  On(Image1, &PreviewPicture::doubleClicked, &TImageForm::ViewBtnClick);
  On(ToolButton1, &QToolButton::clicked, &TImageForm::N2Click);
  On(ToolButton2, &QToolButton::clicked, &TImageForm::ViewBtnClick);
  On(ToolButton10, &QToolButton::clicked, &TImageForm::ToolButton10Click);
  On(ToolButton4, &QToolButton::released, &TImageForm::ToolButton4MouseUp);
  On(ToolButton6, &QToolButton::clicked, &TImageForm::SaveBtnClick);
  On(ToolButton12, &QToolButton::clicked, &TImageForm::SpeedButton6Click);
  On(ToolButton13, &QToolButton::pressed, &TImageForm::SpeedButton5MouseDown);
  On(ToolButton13, &QToolButton::released, &TImageForm::SpeedButton5MouseUp);
  On(Button1, &QPushButton::clicked, &TImageForm::Button1Click);
  On(Timer1, &QTimer::timeout, &TImageForm::Timer1Timer);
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
  file->setObjectName(QStringLiteral("File1"));
  N2 = item(file, QStringLiteral("&Обновить"), "N2", &TImageForm::N2Click,
            QStringLiteral("Обновить содержиное каталога"));
  N4 = item(file, QStringLiteral("&Отмена"), "N4", &TImageForm::Button1Click,
            QStringLiteral("Отменить текущее преобразование файла"));
  file->addSeparator()->setObjectName(QStringLiteral("N3"));
  Exit1 = item(file, QStringLiteral("&Закрыть"), "Exit1", &TImageForm::Exit1Click,
               QStringLiteral("Выйти из программы"));

  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Правка"));
  edit->setObjectName(QStringLiteral("N10"));
  N7 = item(edit, QStringLiteral("Р&едактировать"), "N7", &TImageForm::ViewBtnClick,
            QStringLiteral("Редактировать картинку из окна просмотра"));
  // The menu twins of the pause and next-frame buttons act like them.
  N11 = item(edit, QStringLiteral("&Пауза"), "N11", &TImageForm::SpeedButton6Click);
  N11->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  N12 = item(edit, QStringLiteral("Следущий кадр"), "N12", nullptr);
  N12->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
  N12->setEnabled(false);
  connect(N12, &QAction::triggered, this, [this] {
    Guarded([this] {
      SpeedButton5MouseDown();
      SpeedButton5MouseUp();
    });
  });

  QMenu* param = menuBar()->addMenu(QStringLiteral("П&араметры"));
  param->setObjectName(QStringLiteral("Param1"));
  KDX1 = item(param, QStringLiteral("&KDX"), "KDX1", &TImageForm::KDX1Click,
              QStringLiteral("|Настройка библиотек KDX"));
  IMG1 = item(param, QStringLiteral("&IMG"), "IMG1", &TImageForm::IMG1Click,
              QStringLiteral("|Настройка роликов IMG"));
  N1 = item(param, QStringLiteral("&Цвет"), "N1", &TImageForm::N1Click,
            QStringLiteral("|Настройка цвета"));
  N14 = item(param, QStringLiteral("&Восстановить параметры"), "N14", &TImageForm::LoadDesktop);
  N13 = item(param, QStringLiteral("&Сохранить параметры"), "N13", &TImageForm::SaveDesktop);
  param->addSeparator()->setObjectName(QStringLiteral("N6"));
  N5 = item(param, QStringLiteral("&Растянуть"), "N5", &TImageForm::N5Click);
  N5->setCheckable(true);

  QMenu* help = menuBar()->addMenu(QStringLiteral("&?"));
  help->setObjectName(QStringLiteral("Help1"));
  N8 = item(help, QStringLiteral("&Вызов справки"), "N8", &TImageForm::N8Click,
            QStringLiteral("Справка программы"));
  N8->setShortcut(QKeySequence(Qt::Key_F1));
  help->addSeparator()->setObjectName(QStringLiteral("N9"));
  About1 = item(help, QStringLiteral("&О программе"), "About1", &TImageForm::About1Click);
}

// --- The conversion host -----------------------------------------------------------------------

std::string TImageForm::SelectedFileName() {
  return QFile::encodeName(FileListBox1->FileName()).toStdString();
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
  ProgressBar1->setRange(0, std::max(max, 1));
  SetProgressPosition(progress_position_);
}

void TImageForm::SetProgressPosition(int32_t position) {
  progress_position_ = std::clamp(position, 0, std::max(progress_max_, 0));
  ProgressBar1->setValue(progress_position_);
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
  return *Image1;
}

bool TImageForm::LoadPicture(const std::string& path) {
  try {
    Image1->LoadFile(QFile::decodeName(path.c_str()));
    return true;
  } catch (const ZorvanError&) {
    return false;
  }
}

bool TImageForm::SavePreviewBmp(const std::string& path) {
  try {
    Image1->SaveBmp(QFile::decodeName(path.c_str()));
    return true;
  } catch (const ZorvanError&) {
    return false;
  }
}

// --- Folders and files -------------------------------------------------------------------------

QString TImageForm::CurrentFolder() const {
  return DirectoryListBox1->Directory();
}

bool TImageForm::SetCurrentFolder(const QString& folder) {
  return DirectoryListBox1->SetDirectory(folder);
}

void TImageForm::FolderChanged(const QString& folder) {
  // The conversions write their numbered BMP files into the current folder.
  QDir::setCurrent(folder);
  FileListBox1->SetDirectory(folder);
  PathLabel->setText(
      PathLabel->fontMetrics().elidedText(folder, Qt::ElideMiddle, PathLabel->width()));
  DriveComboBox1->ShowVolumeOf(folder);
}

void TImageForm::FileListBox1Click() {
  control_.CancelRequested = false;
  Image1->SetStretch(ToolButton4->isChecked());
  const QString path = FileListBox1->FileName();
  // Picture files are shown first; one that cannot be shown is reported with its reason.
  switch (SourceKindOf(QFile::encodeName(path).toStdString())) {
    case SourceKind::Icon:
      Image1->LoadFile(path);
      setWindowIcon(QIcon(path));
      break;
    case SourceKind::Metafile:
      Image1->LoadFile(path);
      break;
    case SourceKind::BmpSequence:
      Image1->LoadFile(path);
      ConvertFile(*this);
      break;
    case SourceKind::Img:
    case SourceKind::Flic:
      ConvertFile(*this);
      break;
  }
}

void TImageForm::FileEditKeyPress() {
  const QString text = FileEdit->text();
  if (text.isEmpty() ||
      QString::compare(text, FileListBox1->FileName(), Qt::CaseInsensitive) == 0) {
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
    FileListBox1->SetMask(file_part);
  } else if (!file_part.isEmpty() && !FileListBox1->SelectEntry(file_part)) {
    // A file that the mask hides becomes the mask, so that it can be listed and chosen.
    if (!QFileInfo(QDir(CurrentFolder()).filePath(file_part)).isFile()) {
      throw ZorvanError(invalid.toStdString());
    }
    FileListBox1->SetMask(file_part);
    FileListBox1->SelectEntry(file_part);
  }
}

void TImageForm::N2Click() {
  const QString text = FileEdit->text();
  DirectoryListBox1->Update();
  FileListBox1->Update();
  if (QString::compare(text, FileListBox1->FileName(), Qt::CaseInsensitive) != 0) {
    FileListBox1->SelectEntry(text);
  }
}

// --- The preview picture and the picture editor ------------------------------------------------

void TImageForm::ViewBtnClick() {
  if (hooks.showPicture) hooks.showPicture(Image1->Picture());
}

void TImageForm::ToolButton10Click() {
  if (!hooks.takePicture) return;
  if (std::optional<QImage> picture = hooks.takePicture()) {
    Image1->SetPicture(*picture);
    control_.PictureReturned = true;
  }
}

void TImageForm::N5Click() {
  stretch_ = !stretch_;
  N5->setChecked(stretch_);
  ToolButton4->setChecked(stretch_);
  Image1->SetStretch(stretch_);
}

// --- Settings ----------------------------------------------------------------------------------

void TImageForm::SaveBtnClick() {
  if (hooks.showSettings) hooks.showSettings(-1);
}

void TImageForm::KDX1Click() {
  if (hooks.showSettings) hooks.showSettings(0);
}

void TImageForm::IMG1Click() {
  if (hooks.showSettings) hooks.showSettings(1);
}

void TImageForm::N1Click() {
  if (hooks.showSettings) hooks.showSettings(3);
}

void TImageForm::LoadDesktop() {
  if (hooks.loadDesktop) hooks.loadDesktop();
}

void TImageForm::SaveDesktop() {
  if (hooks.saveDesktop) hooks.saveDesktop();
}

// --- Pause, next frame, blinking -----------------------------------------------------------------

void TImageForm::SpeedButton6Click() {
  control_.Paused = !control_.Paused;
  if (control_.Paused) {
    Timer1->start();
  } else {
    Timer1->stop();
  }
  ToolButton13->setEnabled(control_.Paused);
  N12->setEnabled(control_.Paused);
  if (control_.Paused) {
    SetToolImage(ToolButton12, kImageContinue);
    SetHint(ToolButton12, QStringLiteral("Продолжить|"));
  } else {
    SetToolImage(ToolButton12, kImagePause);
    SetHint(ToolButton12, QStringLiteral("Пауза|"));
    FlashWindow(false);
  }
}

void TImageForm::Timer1Timer() {
  if (NextHeld) {
    control_.StepRequest = true;
    if (!FlashOn) return;
  }
  FlashOn = !FlashOn;
  FlashWindow(FlashOn);
}

void TImageForm::SpeedButton5MouseDown() {
  NextHeld = true;
  Timer1->setInterval(kFastTick);
}

void TImageForm::SpeedButton5MouseUp() {
  NextHeld = false;
  if (!FlashOn) FlashWindow(true);
  Timer1->setInterval(kBlinkTick);
  control_.StepRequest = true;
}

void TImageForm::FlashWindow(bool invert) {
  caption_flashed_ = invert && !caption_flashed_;
  setWindowTitle(caption_flashed_ ? kFlashedCaption : kCaption);
}

// --- Quitting, help, About -----------------------------------------------------------------------

void TImageForm::Exit1Click() {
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

void TImageForm::N8Click() {
  if (!help_window_) help_window_ = new HelpWindow(this);
  help_window_->ShowContents();
}

void TImageForm::About1Click() {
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
