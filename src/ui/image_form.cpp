/*
 * Runs the main window of a converter of animation files: a file browser, a preview, a toolbar and
 * a status bar around a conversion controller. Each command is one QAction, and the menus and
 * bound buttons work through it, so what a command may do at the moment is kept in one place. The
 * window and the running conversion share the fields of control_: handlers set the pause and step
 * requests while PumpEvents lets events in, and the conversion goes by them. The picture editor,
 * the settings and the library window are reached through hooks, and a command whose hook is empty
 * does nothing. The constructor must make the actions before the controls that are bound to them.
 */
#include "ui/image_form.h"

#include <optional>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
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

#include "pictures/picture_file.h"
#include "ui/about_box.h"
#include "ui/browser_panel.h"
#include "ui/file_browser.h"
#include "ui/help_window.h"
#include "ui/hints.h"
#include "ui/native_path.h"
#include "ui/preview_picture.h"
#include "ui/window_places.h"
#include "ui/zorvan_program.h"

// Resources of a static library must be registered by hand, from outside any namespace.
static void InitZorvanResources() {
  Q_INIT_RESOURCE(zorvan);
}

namespace zorvan::ui {

namespace {

// A free function has no tr() of its own, so the translation context is named by hand.
QString Caption() {
  return QCoreApplication::translate("TImageForm", "Преобразование анимационных файлов 32");
}
// The caption's flashed look: the blinking that says a conversion is held.
QString FlashedCaption() {
  return QStringLiteral("■ ■ ■  ") + Caption() + QStringLiteral("  ■ ■ ■");
}

// The toolbar's pictures, by ToolImage.
const char* const kToolImageFiles[] = {"refresh", "edit", "stretch", "settings", "continue",
                                       "pause",   "next", "close",   "takeback"};

// The blink timer's period in milliseconds while the next-frame button is held. Each tick asks for
// a step, so a held button asks for ten a second.
constexpr int kFastTick = 100;
// The period of the ordinary blinking: the caption looks flashed for 1.5 s and plain for 1.5 s.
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
  // Qt separates the types by ";;" and the patterns of one type by spaces. A label "Autodesk
  // flics" with the mask "*.flc;*.fli" becomes "Autodesk flics (*.flc *.fli)".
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
  // One pixel left of the middle and two wide: in a gap of 8 the line covers x = 3 and 4, which
  // leaves 3 pixels on either side. The bar must already have its layout, since the gap is added
  // to it below.
  line->setGeometry(width / 2 - 1, 3, 2, 26);
  bar->layout()->addWidget(gap);
}

}  // namespace

TImageForm::TImageForm(ConversionSettings& settings, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                              Qt::WindowCloseButtonHint),
      settings_(settings) {
  // Comes first, because the toolbar's pictures are looked up among the resources.
  InitZorvanResources();
  setObjectName(QStringLiteral("ImageForm"));
  setWindowTitle(Caption());
  setWindowIcon(ProgramIcon());
  QFont form_font = font();
  // The form's former family stays last in the list, for systems that have neither of the first
  // two.
  form_font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                         form_font.family()});
  setFont(form_font);
  own_hint_ = tr("Отладочная версия (FLI). Сборка:11");

  // The order matters. CreateControls binds its buttons to the actions, UpdateActions reaches for
  // the pause button and the recent files menu, and FormCreate resets the preview, so each step
  // needs what the one before it made.
  CreateActions();
  CreateControls();
  UpdateActions();
  FormCreate();
  // Room for a 320 x 200 frame beside the browser, within the screen.
  QSize start(900, 560);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    start = start.boundedTo(screen->availableGeometry().size() * 9 / 10);
  // Nine tenths of the free screen area is the limit: with 800 x 600 free, the start size becomes
  // 720 x 540. The window's minimum still wins when it is larger.
  resize(start.expandedTo(minimumSizeHint()));
  browser_->fileEdit->setFocus();
  setAcceptDrops(true);
}

TImageForm::~TImageForm() = default;

void TImageForm::FormCreate() {
  control_.PictureReturned = false;
  preview_picture_->Reset();
  // A filter on the application sees the events of every widget, which is how eventFilter finds
  // the hints of controls in the settings dialog as well as in this window.
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) {
            // The folder may have changed while another program was in front, so it is read again
            // on return.
            if (state == Qt::ApplicationActive) Guarded([this] { OnRefresh(); });
          });
}

// Connects a signal to a handler of this window so that the handler runs under Guarded. The lambda
// takes no arguments, so signals that carry some, such as triggered(bool), fit the same plain
// handlers. With this window as the context, the connection ends with it.
template <typename Sender, typename Signal>
void TImageForm::On(Sender* sender, Signal signal, void (TImageForm::*handler)()) {
  connect(sender, signal, this,
          [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
}

// Gives RunGuarded the command and ReportError as the way to show its messages. Lambdas that are
// connected without On must call this themselves.
void TImageForm::Guarded(const std::function<void()>& command) {
  RunGuarded(command, [this](const QString& message) { ReportError(message); });
}

void TImageForm::ReportError(const QString& message) {
  messageBox(this, MessageRequest{ErrorReportText(message), ApplicationTitle(), MessageIcon::Error,
                                  false});
}

// --- Commands ------------------------------------------------------------------------------------

void TImageForm::CreateActions() {
  // The first four values index both menus and menu_of, so the rows of menus must keep this order.
  // kNoMenu is the size of menu_of as well as the mark of a command without a menu item.
  enum Menu { kFile, kEdit, kSettings, kHelp, kNoMenu };
  struct MenuRow {
    const char* name;
    QString title;
  };
  const MenuRow menus[] = {{"fileMenu", tr("&Файл")},
                           {"editMenu", tr("&Правка")},
                           {"settingsMenu", tr("П&араметры")},
                           {"helpMenu", tr("&?")}};
  // Every command, the menu items in their menus' order. A hint here is the menu item's; a
  // button's own hint is in the toolbar's table.
  struct CommandRow {
    Command command;
    Menu menu;
    bool separated;  // a separator before the item
    const char* name;
    QString text;
    QString hint;
    QKeySequence shortcut;
    void (TImageForm::*handler)();
    bool checkable = false;  // ticked in UpdateActions
  };
  // A hint that begins with "|" has an empty tooltip part, so only its status text is left.
  const CommandRow rows[] = {
      {Command::Open, kFile, false, "openItem", tr("Открыть..."),
       tr("Открыть файл, названный в окне выбора"), QKeySequence::Open, &TImageForm::OnOpenDialog},
      {Command::SavePalette, kFile, false, "savePaletteItem", tr("Сохранить палитру..."),
       tr("Записать 64 цвета KDX файлом палитры для графических редакторов"), QKeySequence(),
       &TImageForm::OnSavePalette},
      {Command::StatusLog, kFile, false, "statusLogItem", tr("Журнал состояния..."),
       tr("Последние строки состояния с их временем"), QKeySequence(),
       &TImageForm::OnShowStatusLog},
      {Command::ConvertOnChange, kFile, false, "convertOnChangeItem",
       tr("Преобразовывать заново при изменении"),
       tr("Преобразовать последний файл заново, когда он или рисунок его "
          "последовательности изменится"),
       QKeySequence(), &TImageForm::OnToggleConvertOnChange, /*checkable=*/true},
      {Command::Refresh, kFile, true, "refreshItem", tr("&Обновить"),
       tr("Обновить содержиное каталога"), QKeySequence(), &TImageForm::OnRefresh},
      {Command::Cancel, kFile, false, "cancelItem", tr("&Отмена"),
       tr("Отменить текущее преобразование файла"), QKeySequence(), &TImageForm::OnCancel},
      {Command::Quit, kFile, true, "quitItem", tr("&Закрыть"), tr("Выйти из программы"),
       QKeySequence(), &TImageForm::OnQuit},
      {Command::EditPicture, kEdit, false, "editPictureItem", tr("Р&едактировать"),
       tr("Редактировать картинку из окна просмотра"), QKeySequence(), &TImageForm::OnEditPicture},
      // The menu items of the pause and next-frame buttons act like them.
      {Command::Pause, kEdit, false, "pauseItem", tr("&Пауза"), QString(),
       QKeySequence(Qt::CTRL | Qt::Key_P), &TImageForm::OnPauseClicked},
      {Command::NextFrame, kEdit, false, "nextFrameItem", tr("Следущий кадр"), QString(),
       QKeySequence(Qt::CTRL | Qt::Key_B), &TImageForm::OnNextFrameStep},
      {Command::KdxSettings, kSettings, false, "kdxSettingsItem", tr("&KDX"),
       tr("|Настройка библиотек KDX"), QKeySequence(), &TImageForm::OnKdxSettings},
      {Command::ImgSettings, kSettings, false, "imgSettingsItem", tr("&IMG"),
       tr("|Настройка роликов IMG"), QKeySequence(), &TImageForm::OnImgSettings},
      {Command::ColourSettings, kSettings, false, "colourSettingsItem", tr("&Цвет"),
       tr("|Настройка цвета"), QKeySequence(), &TImageForm::OnColourSettings},
      {Command::RestoreSettings, kSettings, false, "restoreSettingsItem",
       tr("&Восстановить параметры"), QString(), QKeySequence(), &TImageForm::LoadDesktop},
      {Command::SaveSettings, kSettings, false, "saveSettingsItem", tr("&Сохранить параметры"),
       QString(), QKeySequence(), &TImageForm::SaveDesktop},
      {Command::Stretch, kSettings, true, "stretchItem", tr("&Растянуть"), QString(),
       QKeySequence(), &TImageForm::OnToggleStretch, /*checkable=*/true},
      {Command::Help, kHelp, false, "helpItem", tr("&Вызов справки"), tr("Справка программы"),
       QKeySequence(Qt::Key_F1), &TImageForm::OnHelp},
      {Command::About, kHelp, true, "aboutItem", tr("&О программе"), QString(), QKeySequence(),
       &TImageForm::OnAbout},
      {Command::OpenSelected, kNoMenu, false, "openSelectedAction", tr("O&K"), QString(),
       QKeySequence(), &TImageForm::OnOpenSelected},
      {Command::TakePictureBack, kNoMenu, false, "takeBackAction", tr("Вернуть"), QString(),
       QKeySequence(), &TImageForm::OnTakePictureBack},
      {Command::Settings, kNoMenu, false, "settingsAction", tr("Настройка"), QString(),
       QKeySequence(), &TImageForm::OnShowSettings},
  };

  QMenu* menu_of[kNoMenu];
  for (int m = 0; m < kNoMenu; ++m) {
    menu_of[m] = menuBar()->addMenu(menus[m].title);
    menu_of[m]->setObjectName(QLatin1String(menus[m].name));
  }
  for (const CommandRow& row : rows) {
    auto* action = new QAction(row.text, this);
    action->setObjectName(QLatin1String(row.name));
    if (!row.hint.isEmpty()) SetHint(action, row.hint);
    if (!row.shortcut.isEmpty()) action->setShortcut(row.shortcut);
    action->setCheckable(row.checkable);
    On(action, &QAction::triggered, row.handler);
    // Kept by command, so the order of the rows shapes the menus only and Action() does not depend
    // on it.
    actions_[Index(row.command)] = action;
    // Such a command still runs from the button that BindButton ties to it.
    if (row.menu == kNoMenu) continue;
    if (row.separated) menu_of[row.menu]->addSeparator();
    menu_of[row.menu]->addAction(action);
  }
  for (QAction* action : actions_) Q_ASSERT(action);  // every command has its row

  // The files opened last, right under "Открыть...".
  QMenu* file = menu_of[kFile];
  recent_menu_ = new QMenu(tr("Последние файлы"), file);
  recent_menu_->setObjectName(QStringLiteral("recentMenu"));
  const QList<QAction*> items = file->actions();
  // The menu goes before the item that follows "Открыть...". If no item followed, value() would
  // give null and insertMenu would append, so the place holds either way.
  file->insertMenu(items.value(items.indexOf(Action(Command::Open)) + 1), recent_menu_);

  // The name box, with its text selected, as file managers and browsers give their address line.
  auto* name_box = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
  name_box->setContext(Qt::WindowShortcut);
  On(name_box, &QShortcut::activated, &TImageForm::OnFocusFileEdit);
}

// Brings the actions, the pause button's look and the recent files menu in line with the fields
// they stand for. Code that changes such a field calls this afterwards; the bound buttons then
// follow their actions by themselves.
void TImageForm::UpdateActions() {
  const bool paused = control_.Paused;
  // An empty preview has nothing to edit.
  Action(Command::EditPicture)->setEnabled(preview_picture_ && preview_picture_->HasFrame());
  Action(Command::NextFrame)->setEnabled(paused);
  // A click has already flipped the tick when the handler runs, and this sets it to what the field
  // says. setChecked sends toggled and not triggered, so the handler is not started again.
  Action(Command::Stretch)->setChecked(stretch_);
  Action(Command::ConvertOnChange)->setChecked(convert_on_change_);
  recent_menu_->setEnabled(!recent_files_.isEmpty());
  QAbstractButton* pause = Button(Command::Pause);
  SetToolImage(pause, paused ? kImageContinue : kImagePause);
  // Three texts: the button offers to continue while paused, names both uses before the first
  // pause, and offers only the pause once there has been one.
  SetHint(pause, paused         ? tr("Продолжить|")
                 : paused_once_ ? tr("Пауза|")
                                : tr("Пауза/Продолжить|"));
}

// Makes a button another face of an existing action. The button takes its enabled and checked
// states from the action and triggers it, so handlers change the action and never the button. How
// it triggers depends on press.
void TImageForm::BindButton(QAbstractButton* button, Command command, Press press) {
  QAction* action = Action(command);
  buttons_[Index(command)] = button;
  button->setCheckable(action->isCheckable());
  const auto follow = [button, action] {
    button->setEnabled(action->isEnabled());
    if (action->isCheckable()) button->setChecked(action->isChecked());
  };
  // The button is the context object, so the connection goes away with it.
  connect(action, &QAction::changed, button, follow);
  // The changed signal tells of later changes only, so the present state is copied once by hand.
  follow();
  switch (press) {
    case Press::Click:
      connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
      break;
    case Press::Release:
      connect(button, &QAbstractButton::released, action, &QAction::trigger);
      break;
    // A held button does not trigger its action, because it needs the press and the release apart.
    // The menu item with the same action runs OnNextFrameStep instead.
    case Press::Hold:
      // Only the next-frame button is held: a press starts the frames, the release ends them.
      On(button, &QAbstractButton::pressed, &TImageForm::OnNextFramePressed);
      On(button, &QAbstractButton::released, &TImageForm::OnNextFrameReleased);
      break;
  }
}

QToolButton* TImageForm::AddToolButton(QWidget* bar, ToolImage image, const char* name,
                                       const QString& hint) {
  auto* button = new QToolButton(bar);
  button->setObjectName(QString::fromLatin1(name));
  button->setFixedSize(33, 32);
  button->setIconSize(QSize(26, 26));
  button->setAutoRaise(true);
  // A click leaves the keyboard focus where it was, for example in the name box.
  button->setFocusPolicy(Qt::NoFocus);
  SetToolImage(button, image);
  SetHint(button, hint);
  bar->layout()->addWidget(button);
  return button;
}

void TImageForm::SetToolImage(QAbstractButton* button, ToolImage image) {
  // A picture is loaded when a button first needs it and then kept, so the pause button can change
  // between its two pictures without reading them again.
  QIcon& icon = tool_icons_[image];
  if (icon.isNull())
    icon = QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(kToolImageFiles[image])));
  button->setIcon(icon);
  // Records which picture the button shows, which its QIcon cannot tell.
  button->setProperty("imageIndex", image);
}

// Builds the client area from top to bottom, then the status bar and the blink timer, and connects
// them. It runs once, after CreateActions, because BindButton and the double-click connection look
// up actions.
void TImageForm::CreateControls() {
  auto* client = new QWidget(this);
  setCentralWidget(client);

  tool_bar_ = Named(new QFrame(client), "toolBar");
  auto* bar_layout = new QHBoxLayout(tool_bar_);
  bar_layout->setContentsMargins(2, 2, 2, 2);
  bar_layout->setSpacing(0);
  // The toolbar's buttons from left to right, each followed by a gap of the given width (none
  // for 0) with an etched line in it. The quit button is hidden and runs nothing.
  struct ToolRow {
    std::optional<Command> command;
    Press press;
    ToolImage image;
    const char* name;
    QString hint;
    int gap_after;
  };
  const ToolRow tools[] = {
      {Command::Refresh, Press::Click, kImageRefresh, "refreshButton",
       tr("Обновить|Обновить содержиное каталога"), 8},
      {Command::EditPicture, Press::Click, kImageEdit, "editPictureButton",
       tr("Редактировать|Редактировать картинку из окна просмотра"), 0},
      {Command::TakePictureBack, Press::Click, kImageTakeBack, "takeBackButton",
       tr("Вернуть|Вернуть картинку из редактора в окно просмотра"), 8},
      {Command::Stretch, Press::Release, kImageStretch, "stretchButton",
       tr("Растянуть|Растянуть  картинку в окне просмотра"), 26},
      {Command::Settings, Press::Click, kImageSettings, "settingsButton",
       tr("Настройка|Настройка параметров программы"), 26},
      {Command::Pause, Press::Click, kImagePause, "pauseButton", tr("Пауза/Продолжить|"), 0},
      {Command::NextFrame, Press::Hold, kImageNextFrame, "nextFrameButton", tr("Следущий кадр|"),
       46},
      {std::nullopt, Press::Click, kImageQuit, "quitButton", tr("Закрыть|Выйти из программы"), 46},
  };
  for (const ToolRow& tool : tools) {
    QToolButton* button = AddToolButton(tool_bar_, tool.image, tool.name, tool.hint);
    if (tool.command) {
      BindButton(button, *tool.command, tool.press);
    } else {
      button->setVisible(false);
    }
    if (tool.gap_after != 0) AddSeparator(tool_bar_, tool.gap_after);
  }
  bar_layout->addStretch(1);

  progress_bar_ = Named(new QProgressBar(client), "progressBar");
  progress_bar_->setTextVisible(false);
  progress_bar_->setRange(0, 100);
  progress_bar_->setValue(0);
  progress_bar_->setFixedHeight(9);

  // The browser on the left, the preview and the commands on the right; the preview takes every
  // pixel the window gains, and the splitter moves the border between them.
  browser_ = new BrowserPanel(client);

  auto* right = new QWidget(client);
  auto* preview_area = Named(new QScrollArea(right), "previewArea");
  preview_area->setFrameShape(QFrame::Box);
  preview_area->setFrameShadow(QFrame::Sunken);
  // The picture widget fills the visible area, and scroll bars appear once its minimum size is
  // larger than that.
  preview_area->setWidgetResizable(true);
  preview_area->setMinimumSize(180, 120);
  // Made without a parent, because the scroll area takes ownership in setWidget.
  preview_picture_ = Named(new PreviewPicture, "previewPicture");
  preview_area->setWidget(preview_picture_);
  SetHint(preview_picture_, tr("Исходная картинка в цветах KDX|Двойной щелчок "
                               "переносит картинку в редактор"));
  auto* command_frame = Named(NewBevel(right), "commandFrame");
  auto* open_button = Named(new QPushButton(tr("O&K"), command_frame), "openButton");
  auto* cancel_button = Named(new QPushButton(tr("&Отмена"), command_frame), "cancelButton");
  BindButton(open_button, Command::OpenSelected, Press::Click);
  BindButton(cancel_button, Command::Cancel, Press::Click);
  auto* commands = new QVBoxLayout(command_frame);
  commands->setContentsMargins(5, 6, 5, 6);
  for (QPushButton* button : {open_button, cancel_button}) {
    button->setMinimumSize(160, 34);
    commands->addWidget(button);
  }
  auto* right_layout = new QVBoxLayout(right);
  right_layout->setContentsMargins(6, 6, 9, 6);
  right_layout->addWidget(preview_area, 1);
  right_layout->addWidget(command_frame, 0, Qt::AlignRight);

  splitter_ = Named(new QSplitter(Qt::Horizontal, client), "splitter");
  splitter_->addWidget(browser_);
  splitter_->addWidget(right);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  // Neither side can be dragged shut, so the browser and the preview both stay within reach.
  splitter_->setChildrenCollapsible(false);

  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tool_bar_);
  layout->addWidget(progress_bar_);
  layout->addWidget(splitter_, 1);

  // The window's cancel button: Esc presses it wherever the focus is.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  // Esc goes through the button and its action, so it cancels just as a click does.
  connect(escape, &QShortcut::activated, cancel_button, &QPushButton::click);

  // The status line, the frame counter and the hints, each in a place of its own.
  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("statusBar"));
  status->setSizeGripEnabled(true);
  status_label_ = Named(new ElidedLabel(status), "statusLabel");
  hint_label_ = Named(new ElidedLabel(status), "hintLabel");
  frame_counter_ = Named(new QLabel(status), "frameCounter");
  // These labels ignore the width of their text, so without a minimum the status bar could squeeze
  // them to nothing.
  for (QLabel* label : {status_label_, hint_label_}) label->setMinimumWidth(60);
  frame_counter_->setTextFormat(Qt::PlainText);
  frame_counter_->setVisible(false);
  library_link_ = Named(new QLabel(status), "libraryLink");
  // Rich text is needed for the link, which is why OfferLibrary escapes the file name it puts in.
  library_link_->setTextFormat(Qt::RichText);
  library_link_->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                         Qt::LinksAccessibleByKeyboard);
  library_link_->setVisible(false);
  // The link's address is the fixed word "open"; the file to show is whatever offered_library_
  // holds at the time of the click.
  connect(library_link_, &QLabel::linkActivated, this, [this] {
    Guarded([this] {
      if (!hooks.showLibrary || offered_library_.isEmpty()) return;
      if (const Status<> shown = hooks.showLibrary(offered_library_); !shown.ok())
        ReportError(QString::fromStdString(shown.error));
    });
  });
  // Spare width is shared 3 to 2 between the status text and the hint. The link and the counter
  // have factor 0 and take only the room they need.
  status->addWidget(status_label_, 3);
  status->addWidget(library_link_, 0);
  status->addWidget(frame_counter_, 0);
  status->addPermanentWidget(hint_label_, 2);
  setStatusBar(status);
  connect(&controller_, &ConversionController::frameCounterChanged, this,
          &TImageForm::ShowFrameCounter);
  On(&controller_, &ConversionController::sourceChanged, &TImageForm::OnFollowedSourceChanged);

  // Made but not started: OnPauseClicked starts and stops it, so it ticks only during a pause.
  blink_timer_ = new QTimer(this);
  blink_timer_->setObjectName(QStringLiteral("blinkTimer"));
  blink_timer_->setInterval(kBlinkTick);

  connect(browser_, &BrowserPanel::failed, this, &TImageForm::ReportError);
  On(browser_, &BrowserPanel::openRequested, &TImageForm::OnOpenSelected);
  On(browser_, &BrowserPanel::fileEditEntered, &TImageForm::OnFileEditEnter);
  connect(preview_picture_, &PreviewPicture::doubleClicked, Action(Command::EditPicture),
          &QAction::trigger);
  // Whether the preview holds a frame decides whether the picture can be edited, so the commands
  // are brought up to date with it.
  connect(preview_picture_, &PreviewPicture::frameChanged, this, [this] { UpdateActions(); });
  On(blink_timer_, &QTimer::timeout, &TImageForm::OnBlinkTimer);
}

// --- The status bar ---------------------------------------------------------------------------

void TImageForm::ShowStatus(const QString& text) {
  status_label_->SetWholeText(text);
  // An empty text clears the line without a log entry. Log lines begin with the time, so a
  // repeated text is found by comparing the end of the last line.
  if (text.isEmpty() || (!status_log_.isEmpty() && status_log_.back().endsWith(text))) return;
  status_log_ << QTime::currentTime().toString(QStringLiteral("HH:mm:ss  ")) + text;
  // Each call adds at most one line, so dropping the oldest one is enough to keep the limit.
  if (status_log_.size() > kStatusLog) status_log_.removeFirst();
}

QString TImageForm::HintText() const {
  return hint_label_->WholeText();
}

void TImageForm::ShowProgress(int32_t position, int32_t max) {
  // A range of 0-0 would turn the bar into a busy indicator; an empty bar is what is meant.
  progress_bar_->setRange(0, std::max(max, 1));
  progress_bar_->setValue(position);
  controller_.ProgressMoved();
}

void TImageForm::ShowFrameCounter(bool shown, const QString& text) {
  frame_counter_->setText(text);
  frame_counter_->setVisible(shown);
}

void TImageForm::OnShowStatusLog() {
  QDialog log(this);
  log.setWindowTitle(tr("Журнал состояния"));
  auto* list = new QListWidget(&log);
  // The list gets a copy of the log, so lines added while the box is open appear when it is next
  // opened.
  list->addItems(status_log_);
  list->scrollToBottom();
  auto* layout = new QVBoxLayout(&log);
  layout->addWidget(list);
  log.resize(QSize(640, 320).boundedTo(screen()->availableGeometry().size()));
  log.exec();
}

// --- The conversions' services ----------------------------------------------------------------

void TImageForm::PumpEvents() {
  // Takes the events that are already waiting. Handlers run from inside the conversion here, so a
  // click on pause, next frame or cancel can change the fields tested below.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  const ConversionControl& c = control_;
  // Sleep only when there is nothing to act on: a requested step, a cancel or a quit must get back
  // to the conversion without delay.
  if (c.Paused && !c.StepRequest && !c.CancelRequested && !terminated_) {
    // A held conversion pumps in a loop: sleep until the next event instead of spinning. The
    // short timer bounds the sleep, so the loop still looks at its fields now and then.
    QTimer wake;
    wake.setSingleShot(true);
    // With no other event, the wait ends after 20 ms, which gives the loop about fifty looks a
    // second.
    wake.start(20);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

// --- Folders and files -------------------------------------------------------------------------

QString TImageForm::CurrentFolder() const {
  return browser_->CurrentFolder();
}

bool TImageForm::SetCurrentFolder(const QString& folder) {
  return browser_->SetCurrentFolder(folder);
}

int TImageForm::BrowserWidth() const {
  return splitter_->sizes().value(0);
}

void TImageForm::SetBrowserWidth(int width) {
  const QList<int> sizes = splitter_->sizes();
  // The sum is kept, so only the border moves: sizes 300 and 600 with a width of 400 become 400
  // and 500. If the panes have no size yet, width + 1 leaves the preview one pixel, and its size
  // never comes out as zero or less.
  const int total = std::max(sizes.value(0) + sizes.value(1), width + 1);
  splitter_->setSizes({width, total - width});
}

ConversionResult TImageForm::OpenAndReport(const QString& path) {
  // Listed before the conversion starts, so the file is in the menu while it runs and also after
  // it fails or is cancelled. An empty path is not listed.
  AddRecentFile(path);
  return controller_.OpenAndReport(path);
}

void TImageForm::OnOpenSelected() {
  // A name typed into the name box and not yet applied is what "O&K" opens.
  if (browser_->FileEditTyped()) {
    OnFileEditEnter();
    return;
  }
  OpenAndReport(browser_->SelectedFile());
}

void TImageForm::OnFileEditEnter() {
  const Result<QString> path = browser_->ApplyFileEdit();
  if (!path.ok()) return ReportError(QString::fromStdString(path.error));
  // An empty path is a success that names no file, so there is nothing to convert.
  if (!path.value->isEmpty()) OpenAndReport(*path.value);
}

void TImageForm::OnOpenDialog() {
  const QString caption = tr("Открыть");
  const QString filters = FileDialogFilters(*browser_->fileTypeList);
  // askOpenFile takes the place of Qt's dialog when it is set. Its answer is used as it is, while
  // the one from Qt passes through FromDialog.
  const QString path = askOpenFile
                           ? askOpenFile(this, caption, CurrentFolder(), filters)
                           : FromDialog(QFileDialog::getOpenFileName(
                                 this, caption, DialogStart(CurrentFolder(), false), filters));
  if (path.isEmpty()) return;
  // The browser has to show the file first; if it cannot, the conversion is not started.
  if (const Status<> selected = browser_->SelectFile(path); !selected.ok())
    return ReportError(QString::fromStdString(selected.error));
  OpenAndReport(path);
}

void TImageForm::OnSavePalette() {
  const QString caption = tr("Сохранить палитру");
  const QStringList types = pictures::PaletteFileTypes();
  // Goes in as the type selected at first and comes back as the one the user chose. Both the
  // extension and the format below depend on it.
  QString chosen = types.first();
  QString path = askSavePalette
                     ? askSavePalette(this, caption, types.join(QStringLiteral(";;")), &chosen)
                     : FromDialog(QFileDialog::getSaveFileName(
                           this, caption, DialogStart(CurrentFolder(), false),
                           types.join(QStringLiteral(";;")), &chosen));
  if (path.isEmpty()) return;
  // A name typed without an extension takes the one of the type chosen, as editors do.
  if (QFileInfo(path).suffix().isEmpty()) {
    // Relies on a type ending with its pattern and one closing bracket: from "(*.abc)" the part
    // after the last star is ".abc)", and without its final character ".abc".
    const qsizetype star = chosen.lastIndexOf(QStringLiteral("*."));
    if (star >= 0) path += chosen.mid(star + 1).chopped(1);
  }
  // The writer is told only whether the last type was chosen, so the order of PaletteFileTypes
  // matters here.
  const Status<> saved = pictures::WritePaletteFile(PathBytes(path), chosen == types.last());
  if (!saved.ok()) {
    messageBox(this, MessageRequest{tr("Не удалось записать %1: %2")
                                        .arg(ShownPath(path), QString::fromStdString(saved.error)),
                                    tr("Ошибка"), MessageIcon::Error, false});
  }
}

void TImageForm::OnFocusFileEdit() {
  browser_->FocusFileEdit();
}

void TImageForm::AddRecentFile(const QString& path) {
  if (path.isEmpty()) return;
  // A full path still names the same file after the current folder changes, and it lets the next
  // line find an earlier entry.
  const QString full = AbsolutePath(path);
  // Removing the old entry first moves a file to the top instead of listing it twice: with A, B, C
  // listed, opening C gives C, A, B.
  recent_files_.removeAll(full);
  recent_files_.prepend(full);
  while (recent_files_.size() > kRecentFiles) recent_files_.removeLast();
  FillRecentMenu();
}

void TImageForm::SetRecentFiles(const QStringList& files) {
  recent_files_.clear();
  for (const QString& file : files) {
    // The given order is kept. Empty names and repeats are skipped without using up a place, and
    // files beyond kRecentFiles are left out.
    if (!file.isEmpty() && !recent_files_.contains(file) && recent_files_.size() < kRecentFiles)
      recent_files_ << file;
  }
  FillRecentMenu();
}

void TImageForm::FillRecentMenu() {
  recent_menu_->clear();
  for (int i = 0; i < recent_files_.size(); ++i) {
    const QString path = recent_files_[i];
    // The number is the item's access key, and an "&" in the path is doubled so that it is shown
    // and not taken for another. The path is inserted last, so a "%1" in a file name is not
    // mistaken for a placeholder.
    QAction* item = recent_menu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(
        ShownPath(path).replace(QLatin1Char('&'), QLatin1String("&&"))));
    // Opening a file reorders the list and refills this menu, so the handler holds its own copy of
    // the path and not a position in the list.
    connect(item, &QAction::triggered, this, [this, path] {
      Guarded([this, path] {
        if (const Status<> selected = browser_->SelectFile(path); !selected.ok())
          return ReportError(QString::fromStdString(selected.error));
        OpenAndReport(path);
      });
    });
  }
  // The menu is enabled only while it has entries.
  UpdateActions();
}

void TImageForm::OpenPaths(const QStringList& paths) {
  for (const QString& path : paths) {
    // Looked at before every path, because a conversion lets events in and the user may have quit
    // during the last one.
    if (terminated_) return;
    const QString full = path.isEmpty() ? path : AbsolutePath(path);
    // The lambda cannot leave the loop itself, so it hands the outcome out. After any failure this
    // stays false and the next path is tried.
    bool cancelled = false;
    Guarded([&] {
      if (PathIsDir(full)) {
        if (!SetCurrentFolder(full))
          ReportError(tr("Не удалось открыть папку %1").arg(ShownPath(path)));
        // Leaves only the lambda; the loop goes on with the next path, now in the entered folder.
        return;
      }
      if (const Status<> selected = browser_->SelectFile(full); !selected.ok())
        return ReportError(QString::fromStdString(selected.error));
      cancelled = OpenAndReport(full).end == ConversionEnd::Cancelled;
    });
    // Cancelling one file ends the whole row: of ten files, a cancel during the third leaves seven
    // unopened.
    if (cancelled) return;
  }
}

void TImageForm::dragEnterEvent(QDragEnterEvent* event) {
  for (const QUrl& url : event->mimeData()->urls()) {
    // One local file is enough to accept the drag; dropEvent leaves out the addresses that are not
    // local.
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      return;
    }
  }
}

void TImageForm::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    // The address's own bytes: toLocalFile() would read a name that is not UTF-8 as another.
    if (url.isLocalFile())
      paths << PathFromBytes(
          QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
  }
  event->acceptProposedAction();
  // Opened once the drop is over: the program that dragged the files waits for the drop to end,
  // and a conversion runs for as long as it takes.
  QTimer::singleShot(0, this, [this, paths] { OpenPaths(paths); });
}

void TImageForm::OnRefresh() {
  browser_->Refresh();
}

// --- The preview picture and the picture editor ------------------------------------------------

void TImageForm::OnEditPicture() {
  if (hooks.showPicture) hooks.showPicture(preview_picture_->Picture());
}

void TImageForm::OnTakePictureBack() {
  if (!hooks.takePicture) return;
  // Without a value there is no picture to take, and both the preview and the flag stay as they
  // were.
  if (std::optional<QImage> picture = hooks.takePicture()) {
    preview_picture_->SetPicture(*picture);
    control_.PictureReturned = true;
  }
}

void TImageForm::OnToggleStretch() {
  stretch_ = !stretch_;
  preview_picture_->SetStretch(stretch_);
  UpdateActions();
}

void TImageForm::OnToggleConvertOnChange() {
  convert_on_change_ = !convert_on_change_;
  controller_.SetFollowing(convert_on_change_);
  UpdateActions();
}

void TImageForm::OnFollowedSourceChanged() {
  // Tested again at every arrival, because the option may have been switched off, or the program
  // told to quit, while a delayed signal was on its way.
  if (!convert_on_change_ || terminated_) return;
  // A conversion runs (or a box is open inside one): the change is taken once it has ended.
  if (control_.RunningCount > 0) {
    // Sends the same signal again after the quiet time, which leads back to this handler. It
    // repeats until no conversion runs, so the change is put off and not lost.
    QTimer::singleShot(SourceFollower::kQuietMilliseconds, &controller_,
                       &ConversionController::sourceChanged);
    return;
  }
  controller_.ConvertAgain();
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

// Without a hook the save counts as done, so closeEvent can still let the window go. It returns
// the error instead of showing it, because closeEvent needs to know the outcome.
Status<> TImageForm::WriteDesktop() {
  return hooks.saveDesktop ? hooks.saveDesktop() : Status<>::Ok();
}

void TImageForm::SaveDesktop() {
  if (const Status<> saved = WriteDesktop(); !saved.ok())
    ReportError(QString::fromStdString(saved.error));
}

// --- Pause, next frame, blinking -----------------------------------------------------------------

void TImageForm::OnPauseClicked() {
  // PumpEvents reads this flag, so a click handled there takes effect within the same call.
  control_.Paused = !control_.Paused;
  controller_.PauseChanged();
  if (control_.Paused) {
    paused_once_ = true;
    blink_timer_->start();
  } else {
    blink_timer_->stop();
    // Brings the plain caption back, whichever phase the blinking had reached.
    FlashWindow(false);
  }
  UpdateActions();
}

void TImageForm::OnBlinkTimer() {
  // While the button is held, each tick asks for a step. The first tick that finds the flash on
  // puts it out; later ones return early, so the caption stays plain instead of flickering ten
  // times a second.
  if (NextHeld) {
    control_.StepRequest = true;
    if (!FlashOn) return;
  }
  FlashOn = !FlashOn;
  FlashWindow(FlashOn);
}

void TImageForm::OnNextFramePressed() {
  NextHeld = true;
  // Only the pace changes here. The command is enabled during a pause, when the timer already
  // runs, and the first step from a tick comes 100 ms after the press.
  blink_timer_->setInterval(kFastTick);
}

// The menu item and Ctrl+B have no press and release of their own, so both halves run at once. No
// tick falls between them, and the result is a single step.
void TImageForm::OnNextFrameStep() {
  OnNextFramePressed();
  OnNextFrameReleased();
}

void TImageForm::OnNextFrameReleased() {
  NextHeld = false;
  // Turns the caption over at once but leaves FlashOn alone, so the next ordinary tick sets
  // FlashOn and turns it over again.
  if (!FlashOn) FlashWindow(true);
  blink_timer_->setInterval(kBlinkTick);
  // The release asks for a step itself, so a click too short for any 100 ms tick still moves one
  // frame.
  control_.StepRequest = true;
}

void TImageForm::FlashWindow(bool invert) {
  // True turns the caption over from its present look and false always gives the plain one. Two
  // calls with true in a row therefore end where they began.
  caption_flashed_ = invert && !caption_flashed_;
  setWindowTitle(caption_flashed_ ? FlashedCaption() : Caption());
}

// --- Quitting, help, About -----------------------------------------------------------------------

void TImageForm::OnQuit() {
  // The loop ends without closing the window, so the close handler (and the save) does not run.
  terminated_ = true;
  // exit() only tells the event loop to return. OpenPaths, PumpEvents and the handler of followed
  // changes learn of the end from terminated_.
  QCoreApplication::exit(0);
}

void TImageForm::closeEvent(QCloseEvent* event) {
  // Becomes true only after a successful write, so a failure of any kind keeps the window open and
  // the settings can still be saved.
  bool saved = false;
  Guarded([this, &saved] {
    const Status<> written = WriteDesktop();
    // Returns from the lambda only; the test below then refuses the close.
    if (!written.ok()) return ReportError(QString::fromStdString(written.error));
    saved = true;
  });
  if (!saved) {
    event->ignore();
    return;
  }
  event->accept();
  terminated_ = true;
  // Ends the program even when other windows are still open, where Qt by itself would wait for the
  // last one to close.
  QCoreApplication::exit(0);
}

void TImageForm::OnHelp() {
  if (!help_window_) {
    help_window_ = new HelpWindow(this);
    // Set up once, before the window is shown for the first time. The window is kept afterwards,
    // so it is not set up again.
    KeepOnScreenAtEveryShow(*help_window_);
  }
  help_window_->ShowContents();
}

void TImageForm::OnAbout() {
  if (!about_box_) about_box_ = new TAboutBox(this);
  about_box_->exec();
}

// --- Hints ---------------------------------------------------------------------------------------

QString TImageForm::LongHintAt(const QWidget* widget) const {
  // Climbs from the control to the nearest parent with a hint, and falls back to the window's own.
  // The refresh button gives the text after its "|". A hint like "Пауза|" is found too, and its
  // empty second part leaves the line empty.
  for (; widget && widget != this; widget = widget->parentWidget()) {
    const QString hint = HintOf(widget);
    if (!hint.isEmpty()) return SplitHint(hint).status;
  }
  return own_hint_;
}

void TImageForm::SetOwnHint(const QString& hint) {
  // Must be asked before own_hint_ changes. If a control's hint is on display it stays, and the
  // new text appears once the pointer moves off.
  const bool shown = application_hint_ == own_hint_;
  own_hint_ = hint;
  if (shown) ShowHint(hint);
}

// Puts a link to a library into the status bar, or takes it away when the path is empty. The link
// shows the file name alone, and its tooltip shows the whole path.
void TImageForm::OfferLibrary(const QString& path) {
  offered_library_ = path;
  library_link_->setVisible(!path.isEmpty());
  if (path.isEmpty()) return;
  library_link_->setText(
      tr("<a href=\"open\">открыть %1</a>").arg(ShownPath(PathFileName(path)).toHtmlEscaped()));
  library_link_->setToolTip(PlainToolTip(tr("Показать %1 в окне библиотеки").arg(ShownPath(path))));
}

void TImageForm::ShowHint(const QString& hint) {
  // Moving the pointer between controls without hints of their own yields the same text again,
  // which needs no new cutting.
  if (hint == application_hint_) return;
  application_hint_ = hint;
  hint_label_->SetWholeText(hint);
}

bool TImageForm::event(QEvent* event) {
  // QMainWindow would show the tip as a temporary message, which hides the status text, the link
  // and the counter while it lasts. Handling the event here puts it in the hint label instead.
  if (event->type() == QEvent::StatusTip) {
    // A highlighted menu item's status text.
    ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QMainWindow::event(event);
}

bool TImageForm::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Every event of the program passes through here, so the cheap test of the type comes first.
  if ((type == QEvent::Enter || type == QEvent::Leave) && watched->isWidgetType()) {
    const auto* widget = static_cast<const QWidget*>(watched);
    // The settings dialog's hints reach the status line too, as everywhere in the program.
    const QWidget* window = widget->window();
    // The settings dialog is known only by its object name, so renaming it there would silence its
    // hints here.
    if (window == this || window->objectName() == QLatin1String("MultPageDlg")) {
      Guarded([&] {
        // Leaving a control puts the pointer on its parent, unless it enters a sibling, whose
        // own enter comes next.
        const QWidget* under = type == QEvent::Enter ? widget : widget->parentWidget();
        // Leaving a top-level window gives a null parent, for which LongHintAt returns the
        // window's own hint.
        ShowHint(LongHintAt(under));
      });
    }
  }
  // The filter only watches: enter and leave events still go on to their widgets.
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace zorvan::ui
