#include "ui/settings_dialog.h"

#include <algorithm>
#include <limits>
#include <optional>

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/hints.h"

namespace zorvan::ui {

namespace {

// The whole number a text spells (an optional sign, then digits), held within 32 bits; nothing
// for any other text.
std::optional<int> TypedNumber(const QString& text) {
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
    negative = text[i] == QLatin1Char('-');
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  constexpr qint64 kCap = qint64{1} << 31;
  qint64 magnitude = 0;
  for (; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    magnitude = std::min(kCap, magnitude * 10 + (c.unicode() - '0'));
  }
  const qint64 value = negative ? -magnitude : magnitude;
  return static_cast<int>(
      std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool IsSignOnly(const QString& text) {
  return text.isEmpty() || text == QLatin1String("-") || text == QLatin1String("+");
}

QLabel* BuddyLabel(const QString& caption, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(caption, parent);
  label->setBuddy(buddy);
  return label;
}

QPushButton* NewButton(const QString& caption, const char* name, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  // Enter in a field must not press a button.
  button->setAutoDefault(false);
  return button;
}

// The colour that a pair's spin field is drawn on: red, green, blue.
const char* const kPairColours[3] = {"rgb(255, 0, 0)", "rgb(0, 128, 0)", "rgb(0, 0, 255)"};

constexpr int kInitialLimit = 99;

}  // namespace

// --- SpinEdit ----------------------------------------------------------------------------------

int SpinEdit::TypedValue() const {
  return TypedNumber(cleanText()).value_or(minimum());
}

QValidator::State SpinEdit::validate(QString& text, int& /*pos*/) const {
  return IsSignOnly(text) || TypedNumber(text) ? QValidator::Acceptable : QValidator::Invalid;
}

int SpinEdit::valueFromText(const QString& text) const {
  // The spin box holds the result within its range.
  return TypedNumber(text).value_or(minimum());
}

// --- The dialog --------------------------------------------------------------------------------

TMultPageDlg::TMultPageDlg(ConversionSettings& settings, ConversionControl& control,
                           QWidget* parent)
    : QDialog(parent), settings_(settings), control_(control) {
  setObjectName(QStringLiteral("MultPageDlg"));
  setWindowTitle(QStringLiteral("Настройка Zorvan"));
  QFont dialog_font = font();
  dialog_font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                           dialog_font.family()});
  dialog_font.setBold(true);
  setFont(dialog_font);
  setModal(false);
  setSizeGripEnabled(true);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->addTab(CreateKdxPage(), QStringLiteral("&KDX"));
  PageControl1->addTab(CreateImgPage(), QStringLiteral("&IMG"));
  PageControl1->addTab(CreateFlcPage(), QStringLiteral("&FLC"));
  PageControl1->addTab(CreateColourPage(), QStringLiteral("&Цвет"));
  PageControl1->addTab(CreateCommonPage(), QStringLiteral("&Общие"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(PageControl1);
  CreatePopupMenu();

  SettingsToControls();
  RadioGroup1Click();
  CheckBox5Click();
  SetStayOnTop(settings_.StayOnTop());
  PageControl1->setCurrentIndex(kPageFlc);

  setMinimumSize(415, 353);
  resize(418, 357);
  move(10, 10);
}

SpinEdit* TMultPageDlg::BoundSpin(QWidget* parent, const char* field) {
  const SettingField* f = FindSettingField(field);
  auto* spin = new SpinEdit(parent);
  spin->setRange(f->min, f->max);
  spin->setValue(f->get(settings_));
  connect(spin, &QSpinBox::valueChanged, this, [this, f](int value) { f->set(settings_, value); });
  bindings_.push_back({spin, f});
  return spin;
}

QCheckBox* TMultPageDlg::BoundCheck(QWidget* parent, const QString& caption, const char* field) {
  const SettingField* f = FindSettingField(field);
  auto* box = new QCheckBox(caption, parent);
  box->setChecked(f->get(settings_) != 0);
  connect(box, &QCheckBox::toggled, this, [this, f](bool on) { f->set(settings_, on ? 1 : 0); });
  bindings_.push_back({box, f});
  return box;
}

QWidget* TMultPageDlg::CreateKdxPage() {
  auto* page = new QWidget;

  RadioGroup1 = new QGroupBox(QStringLiteral("Размер кадра &KDX в пикселах"), page);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  SetHint(RadioGroup1, QStringLiteral("Значения проверяются только при создании KDX|"));
  RadioGroup1Items = new QButtonGroup(RadioGroup1);
  auto* items = new QVBoxLayout(RadioGroup1);
  const QString captions[4] = {QStringLiteral("&128*64"), QStringLiteral("1&28xИсходная высота "),
                               QStringLiteral("&Исходный"), QStringLiteral("&Пользовательский")};
  for (int i = 0; i < 4; ++i) {
    auto* item = new QRadioButton(captions[i], RadioGroup1);
    RadioGroup1Items->addButton(item, i);
    items->addWidget(item);
  }

  SpinEdit10 = BoundSpin(page, "CustomWidth");
  SetHint(SpinEdit10, QStringLiteral("|Ширина кадра KDX"));
  SpinEdit11 = BoundSpin(page, "CustomHeight");
  SetHint(SpinEdit11, QStringLiteral("|Высота кадра KDX"));
  Label4 = BuddyLabel(QStringLiteral("&X"), SpinEdit10, page);
  Label5 = BuddyLabel(QStringLiteral("&Y"), SpinEdit11, page);
  auto* custom = new QGridLayout;
  custom->addWidget(Label4, 0, 0);
  custom->addWidget(SpinEdit10, 0, 1);
  custom->addWidget(Label5, 1, 0);
  custom->addWidget(SpinEdit11, 1, 1);
  custom->setRowStretch(2, 1);

  GroupBox1 = new QGroupBox(QStringLiteral("Начальная позиция кадра K&DX"), page);
  SetHint(GroupBox1, QStringLiteral("Значения проверяются в каждом кадре|"));
  // The record pushes each new start position into the running writer, if one is linked.
  SpinEdit12 = BoundSpin(GroupBox1, "StartX");
  SetHint(SpinEdit12, QStringLiteral("|Позиция X кадра KDX"));
  SpinEdit13 = BoundSpin(GroupBox1, "StartY");
  SetHint(SpinEdit13, QStringLiteral("|Позиция Y кадра KDX"));
  auto* start = new QGridLayout(GroupBox1);
  start->addWidget(new QLabel(QStringLiteral("X"), GroupBox1), 0, 0);
  start->addWidget(SpinEdit12, 0, 1);
  start->addWidget(new QLabel(QStringLiteral("Y"), GroupBox1), 1, 0);
  start->addWidget(SpinEdit13, 1, 1);

  CheckBox2 = BoundCheck(page, QStringLiteral("Записывать кадры в KDX"), "WriteFrames");
  SetHint(CheckBox2, QStringLiteral("|Можно вырезать фрагменты исходного файла"));
  CheckBox4 = BoundCheck(page, QStringLiteral("Размножать пустые кадры"), "DuplicateFrames");
  SetHint(CheckBox4, QStringLiteral("Для совместимости с форматом ресурсов других "
                                    "разработчиков|Установить если небходимо иметь отельную "
                                    "копию любого кадра"));

  auto* top = new QHBoxLayout;
  top->addWidget(RadioGroup1, 1);
  top->addLayout(custom);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(top);
  layout->addWidget(GroupBox1);
  layout->addWidget(CheckBox2);
  layout->addWidget(CheckBox4);
  layout->addStretch(1);

  connect(RadioGroup1Items, &QButtonGroup::idToggled, this, [this] { RadioGroup1Click(); });
  return page;
}

QWidget* TMultPageDlg::CreateImgPage() {
  auto* page = new QWidget;

  GroupBox4 = new QGroupBox(QStringLiteral("Размеры кадра IMG"), page);
  SetHint(GroupBox4, QStringLiteral("Абсолютные значения НЕТ проверки!"));
  SpinEdit8 = BoundSpin(GroupBox4, "ImgWidth");
  SetHint(SpinEdit8, QStringLiteral("|Ширина кадра IMG"));
  SpinEdit9 = BoundSpin(GroupBox4, "ImgHeight");
  SetHint(SpinEdit9, QStringLiteral("|Высота кадра IMG"));
  auto* size = new QGridLayout(GroupBox4);
  size->addWidget(BuddyLabel(QStringLiteral("&X"), SpinEdit8, GroupBox4), 0, 0);
  size->addWidget(SpinEdit8, 0, 1);
  size->addWidget(BuddyLabel(QStringLiteral("&Y"), SpinEdit9, GroupBox4), 1, 0);
  size->addWidget(SpinEdit9, 1, 1);

  CheckBox3 = BoundCheck(page, QStringLiteral("Сканировать I&MG всегда"), "ScanImgAlways");
  SetHint(CheckBox3, QStringLiteral("Без этой отметки подсчёт кадров обходом записей идёт только "
                                    "для файлов IMG одного известного происхождения"));
  // The first letter is a Latin C, as the users of this dialog have always seen it.
  CheckBox5 = BoundCheck(page, QStringLiteral("Cохранять в файлах &BMP"), "SaveBmp");
  connect(CheckBox5, &QCheckBox::toggled, this, [this] { CheckBox5Click(); });
  SpinEdit7 = BoundSpin(page, "BmpPeriod");
  Label1 = BuddyLabel(QStringLiteral("&Период"), SpinEdit7, page);
  SetHint(Label1, QStringLiteral("1=~50Hz 2=~25Hz  3=~12,25Hz"));

  auto* period = new QHBoxLayout;
  period->addWidget(Label1);
  period->addWidget(SpinEdit7);
  period->addStretch(1);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(GroupBox4);
  layout->addWidget(CheckBox3);
  layout->addWidget(CheckBox5);
  layout->addLayout(period);
  layout->addStretch(1);
  return page;
}

QWidget* TMultPageDlg::CreateFlcPage() {
  auto* page = new QWidget;
  CheckBox8 = BoundCheck(page, QStringLiteral("Принимать незавершённые флики"), "AcceptUnfinished");
  SetHint(CheckBox8, QStringLiteral("|Преобразовывать и флики без признака завершения (флаги 0)"));
  CancelBtn = NewButton(QStringLiteral("&Закрыть"), "CancelBtn", page);
  CancelBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(CheckBox8);
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
  return page;
}

void TMultPageDlg::CreatePair(int n, QWidget* parent, int min, int max, const char* field) {
  SpinEdit* spin = field ? BoundSpin(parent, field) : new SpinEdit(parent);
  spin->setObjectName(QStringLiteral("SpinEdit%1").arg(n));
  spin->setRange(min, max);
  spin->setStyleSheet(QStringLiteral("QSpinBox { background-color: %1; color: white; "
                                     "font-weight: bold; }")
                          .arg(QLatin1String(kPairColours[(n - 1) % 3])));
  auto* bar = new QScrollBar(Qt::Horizontal, parent);
  bar->setObjectName(QStringLiteral("ScrollBar%1").arg(n));
  bar->setRange(min, max);
  bar->setValue(spin->value());
  SpinEdits[static_cast<size_t>(n - 1)] = spin;
  ScrollBars[static_cast<size_t>(n - 1)] = bar;
  connect(spin, &QSpinBox::valueChanged, this, [this, n] { SpinEditChange(n); });
  connect(bar, &QScrollBar::valueChanged, this, [this, n] { ScrollBarChange(n); });
}

QWidget* TMultPageDlg::CreateColourPage() {
  auto* page = new QWidget;

  // The brightness limits: shown, but nothing reads them, so they stay disabled.
  GroupBox2 = new QGroupBox(QStringLiteral("&Предел различения яркости НЕ РАБ."), page);
  auto* limits = new QGridLayout(GroupBox2);
  for (int n = 1; n <= 3; ++n) {
    CreatePair(n, GroupBox2, 0, 100, nullptr);
    SpinEdits[static_cast<size_t>(n - 1)]->setValue(kInitialLimit);
    limits->addWidget(ScrollBars[static_cast<size_t>(n - 1)], n - 1, 0);
    limits->addWidget(SpinEdits[static_cast<size_t>(n - 1)], n - 1, 1);
  }
  Button2 = NewButton(QStringLiteral("&70%"), "Button2", GroupBox2);
  Button3 = NewButton(QStringLiteral("&85%"), "Button3", GroupBox2);
  Button1 = NewButton(QStringLiteral("&X"), "Button1", GroupBox2);
  SetHint(Button1, QStringLiteral("Сброс"));
  auto* limit_buttons = new QHBoxLayout;
  for (QPushButton* b : {Button2, Button3, Button1}) limit_buttons->addWidget(b);
  limits->addLayout(limit_buttons, 3, 0, 1, 2);
  for (int n = 0; n < 3; ++n) {
    SpinEdits[static_cast<size_t>(n)]->setEnabled(false);
    ScrollBars[static_cast<size_t>(n)]->setEnabled(false);
  }
  for (QPushButton* b : {Button1, Button2, Button3}) b->setEnabled(false);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

  GroupBox3 = new QGroupBox(QStringLiteral("&Яркость цвета"), page);
  SetHint(GroupBox3, QStringLiteral("Раекомендую установить все в 1"));
  auto* offsets = new QGridLayout(GroupBox3);
  const char* const fields[3] = {"OffsetRed", "OffsetGreen", "OffsetBlue"};
  for (int n = 4; n <= 6; ++n) {
    CreatePair(n, GroupBox3, -255, 255, fields[n - 4]);
    offsets->addWidget(ScrollBars[static_cast<size_t>(n - 1)], n - 4, 0);
    offsets->addWidget(SpinEdits[static_cast<size_t>(n - 1)], n - 4, 1);
  }
  Button4 = NewButton(QStringLiteral("+&+1"), "Button4", GroupBox3);
  SetHint(Button4, QStringLiteral("Увеличить на +1 для всех цветов"));
  Button5 = NewButton(QStringLiteral("-&-1"), "Button5", GroupBox3);
  SetHint(Button5, QStringLiteral("Уменьшить на -1 для всех цветов"));
  Button6 = NewButton(QStringLiteral("&0"), "Button6", GroupBox3);
  SetHint(Button6, QStringLiteral("Сброс"));
  auto* offset_buttons = new QHBoxLayout;
  for (QPushButton* b : {Button4, Button5, Button6}) offset_buttons->addWidget(b);
  offsets->addLayout(offset_buttons, 3, 0, 1, 2);
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });

  CheckBox6 =
      BoundCheck(page, QStringLiteral("Использовать насторойки цветов"), "UseColourOffsets");

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(GroupBox2);
  layout->addWidget(GroupBox3);
  layout->addWidget(CheckBox6);
  layout->addStretch(1);
  return page;
}

QWidget* TMultPageDlg::CreateCommonPage() {
  auto* page = new QWidget;
  CheckBox1 =
      BoundCheck(page, QStringLiteral("П&редваритеьный просмотр в окне"), "PreviewInWindow");
  SetHint(CheckBox1, QStringLiteral("В ver 0.7 можно запускать по 2 флика!"));
  CheckBox7 =
      BoundCheck(page, QStringLiteral("&Показывать ограничивающую рамку  "), "ShowFrameBox");
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(CheckBox1);
  layout->addWidget(CheckBox7);
  layout->addStretch(1);
  return page;
}

void TMultPageDlg::CreatePopupMenu() {
  PopupMenu1 = new QMenu(this);
  QMenu* placement = PopupMenu1->addMenu(QStringLiteral("&Размещение Окна"));
  N3 = placement->addAction(QStringLiteral("&Стандартное"));
  N2 = placement->addAction(QStringLiteral("&Поверх остальных"));
  auto* group = new QActionGroup(this);
  for (QAction* item : {N3, N2}) {
    item->setCheckable(true);
    group->addAction(item);
  }
  connect(N2, &QAction::triggered, this, [this] { N2Click(); });
  connect(N3, &QAction::triggered, this, [this] { N3Click(); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });
}

// --- Showing ----------------------------------------------------------------------------------

void TMultPageDlg::ShowOnTab(int tab) {
  if (tab >= 0) SetActivePage(tab);
  show();
  raise();
  activateWindow();
}

int TMultPageDlg::ActivePage() const {
  return PageControl1->currentIndex();
}

void TMultPageDlg::SetActivePage(int tab) {
  PageControl1->setCurrentIndex(std::clamp(tab, 0, PageControl1->count() - 1));
}

void TMultPageDlg::SettingsRead(int32_t active_page) {
  SettingsToControls();
  RadioGroup1Click();
  if (settings_.StayOnTop() != N2->isChecked()) SetStayOnTop(settings_.StayOnTop());
  SetActivePage(active_page);
}

void TMultPageDlg::SettingsToControls() {
  for (const Binding& b : bindings_) {
    const int32_t value = b.field->get(settings_);
    if (auto* spin = qobject_cast<QSpinBox*>(b.control)) {
      spin->setValue(value);
    } else if (auto* box = qobject_cast<QCheckBox*>(b.control)) {
      box->setChecked(value != 0);
    }
  }
  SetFrameSizeItem(settings_.FrameSizeMode());
}

void TMultPageDlg::keyPressEvent(QKeyEvent* event) {
  // Esc presses the close button, and only while the button's tab is shown; the dialog is never
  // rejected behind the user's back.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (CancelBtn->isVisible()) CancelBtn->click();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// --- Handlers ---------------------------------------------------------------------------------

void TMultPageDlg::RadioGroup1Click() {
  const int item = RadioGroup1Items->checkedId();
  settings_.SetFrameSizeMode(item);
  const bool custom = item == 3;
  if (custom == Label4->isEnabled()) return;
  for (QWidget* w : {static_cast<QWidget*>(Label4), static_cast<QWidget*>(Label5),
                     static_cast<QWidget*>(SpinEdit10), static_cast<QWidget*>(SpinEdit11)})
    w->setEnabled(custom);
}

void TMultPageDlg::SetFrameSizeItem(int item) {
  if (item >= 0) {
    RadioGroup1Items->button(item)->setChecked(true);
    return;
  }
  // No size chosen: no item checked, which an exclusive group does not allow by itself.
  RadioGroup1Items->setExclusive(false);
  for (QAbstractButton* b : RadioGroup1Items->buttons()) b->setChecked(false);
  RadioGroup1Items->setExclusive(true);
}

void TMultPageDlg::CheckBox5Click() {
  SpinEdit7->setEnabled(CheckBox5->isChecked());
}

void TMultPageDlg::SpinEditChange(int n) {
  SpinEdit* spin = SpinEdits[static_cast<size_t>(n - 1)];
  QScrollBar* bar = ScrollBars[static_cast<size_t>(n - 1)];
  // The bar holds the number within its range; when that moves it, its own handler shows the
  // limit in the field.
  if (spin->TypedValue() != bar->value()) bar->setValue(spin->TypedValue());
  control_.PaletteChanged = control_.LastPaletteChange;
}

void TMultPageDlg::ScrollBarChange(int n) {
  SpinEdit* spin = SpinEdits[static_cast<size_t>(n - 1)];
  QScrollBar* bar = ScrollBars[static_cast<size_t>(n - 1)];
  if (spin->TypedValue() != bar->value()) spin->setValue(bar->value());
  control_.PaletteChanged = control_.LastPaletteChange;
}

void TMultPageDlg::SetLimits(int value) {
  for (size_t i = 0; i < 3; ++i) SpinEdits[i]->setValue(value);
}

void TMultPageDlg::StepOffsets(int step) {
  for (size_t i = 3; i < 6; ++i) SpinEdits[i]->setValue(SpinEdits[i]->value() + step);
}

void TMultPageDlg::Button6Click() {
  for (size_t i = 3; i < 6; ++i) SpinEdits[i]->setValue(0);
}

std::array<int, 3> TMultPageDlg::BrightnessLimits() const {
  return {SpinEdits[0]->value(), SpinEdits[1]->value(), SpinEdits[2]->value()};
}

void TMultPageDlg::N2Click() {
  SetStayOnTop(true);
}

void TMultPageDlg::N3Click() {
  SetStayOnTop(false);
}

void TMultPageDlg::SetStayOnTop(bool on) {
  settings_.SetStayOnTop(on);
  N3->setChecked(!on);
  N2->setChecked(on);
  if (on == bool(windowFlags() & Qt::WindowStaysOnTopHint)) return;
  // Changing a window's flags hides it; an open dialog stays open where it was.
  const bool shown = isVisible();
  const QRect place = geometry();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  if (shown) {
    setGeometry(place);
    show();
  }
}

}  // namespace zorvan::ui
