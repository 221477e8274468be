/*
 * Builds a settings dialog of five scrollable tabs whose controls write straight into the caller's
 * ConversionSettings, with no confirming step. BoundSpin, BoundCheck and the tag list record
 * control and field in bindings_, and SettingsToControls walks that list to show settings that
 * were read anew. Setting a control fires the same signals as a user's change, so dependent
 * controls follow by themselves, but a control that already holds the value stays silent; that is
 * why some handlers are also called by hand. Each colour number is a spin field and a scroll bar
 * that keep each other in step.
 */
#include "ui/settings_dialog.h"

#include <algorithm>
#include <limits>
#include <optional>

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "kdx/kdx_format.h"
#include "ui/hints.h"
#include "ui/native_path.h"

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
  // Empty text and a lone sign spell no number.
  if (i == text.size()) return std::nullopt;
  // One more than the largest int, so that the smallest int can still be reached with a minus
  // sign.
  constexpr qint64 kCap = qint64{1} << 31;
  qint64 magnitude = 0;
  for (; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    // Capping at each digit keeps the product within 64 bits however long the text is. 99999999999
    // stops at 2147483648 and is clamped to 2147483647 at the end; with a minus sign it gives
    // -2147483648.
    magnitude = std::min(kCap, magnitude * 10 + (c.unicode() - '0'));
  }
  const qint64 value = negative ? -magnitude : magnitude;
  return static_cast<int>(
      std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// What a field holds on the way to a number. SpinEdit accepts such text and counts it as its
// minimum.
bool IsSignOnly(const QString& text) {
  return text.isEmpty() || text == QLatin1String("-") || text == QLatin1String("+");
}

// The letter after & in the caption becomes a shortcut that moves the focus to the buddy.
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

// The start value of the three brightness limits, within their range of 0 to 100.
constexpr int kInitialLimit = 99;

// A page in a scroll area of its own, so that the dialog fits a screen too small for its
// largest page (a large scale on a small screen) and the page is scrolled there instead.
QScrollArea* Scrollable(QWidget* page) {
  auto* area = new QScrollArea;
  area->setFrameShape(QFrame::NoFrame);
  // The page grows with the area and is scrolled once the area is smaller than the page can shrink
  // to.
  area->setWidgetResizable(true);
  area->setWidget(page);
  // The page keeps the tab's own background.
  area->viewport()->setAutoFillBackground(false);
  // Must come after setWidget, which turns the page's background filling on.
  page->setAutoFillBackground(false);
  return area;
}

}  // namespace

// --- SpinEdit ----------------------------------------------------------------------------------

int SpinEdit::TypedValue() const {
  // Reads what stands in the field, which may lie outside the range: with 300 typed into a field
  // that ends at 255 this gives 300, while value() gives 255. The pair handlers rely on that
  // difference.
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
  setWindowTitle(tr("Настройка Zorvan"));
  QFont dialog_font = font();
  // Families are tried in order, so the font the dialog started with serves where the first two
  // are not installed.
  dialog_font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                           dialog_font.family()});
  dialog_font.setBold(true);
  setFont(dialog_font);
  // The program's other windows stay usable while the settings are open.
  setModal(false);
  setSizeGripEnabled(true);

  pages = new QTabWidget(this);
  pages->setObjectName(QStringLiteral("pages"));
  // ActivePage, SetActivePage and kPageFlc go by a tab's position, so a change of this order
  // changes what those numbers mean.
  pages->addTab(Scrollable(CreateKdxPage()), tr("&KDX"));
  pages->addTab(Scrollable(CreateImgPage()), tr("&IMG"));
  pages->addTab(Scrollable(CreateFlcPage()), tr("&FLC"));
  pages->addTab(Scrollable(CreateColourPage()), tr("&Цвет"));
  pages->addTab(Scrollable(CreateCommonPage()), tr("&Общие"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pages);
  // The menu has to exist before SetStayOnTop below, which ticks its items.
  CreatePopupMenu();

  SettingsToControls();
  // Called by hand, like the next one: a control that already held its value gave no signal, and
  // the fields that depend on it would keep the wrong enabled state.
  OnFrameSizeChosen();
  OnSaveBmpToggled();
  SetStayOnTop(settings_.StayOnTop());
  pages->setCurrentIndex(kPageFlc);

  // The original size, or what a larger font needs; smaller than that, by the user or on a small
  // screen, the pages scroll.
  // A scroll area asks for little room whatever it holds: the pages' own wishes, with the tab
  // widget's bar and frame around them, are what shows every option without scrolling.
  QSize areas, contents;
  for (int page = 0; page < pages->count(); ++page) {
    // The cast holds because the tabs are added through Scrollable; a page added bare would break
    // it.
    const auto* area = static_cast<const QScrollArea*>(pages->widget(page));
    areas = areas.expandedTo(area->sizeHint());
    contents = contents.expandedTo(area->widget()->sizeHint());
  }
  // What the tab widget adds around its largest area. With a hint of 300 x 240 and areas of 280 x
  // 200 that is 20 x 40, so pages wishing for 400 x 380 ask for a dialog of 420 x 420.
  const QSize chrome = pages->sizeHint() - areas;
  resize(QSize(418, 357).expandedTo(sizeHint()).expandedTo(contents + chrome));
  // No position of its own: the program puts it beside the main window when it is first shown,
  // unless the settings file gives it one.
}

SpinEdit* TMultPageDlg::BoundSpin(QWidget* parent, const char* field) {
  // The result is used without a test, so field must be a name that the settings table has. The
  // entry is also kept in the connection and in bindings_ and must last as long as the dialog.
  const SettingField* f = FindSettingField(field);
  auto* spin = new SpinEdit(parent);
  // The range goes first, since setValue is held to the range in force and a new spin box has 0 to
  // 99. Connecting last keeps this first filling from being written back.
  spin->setRange(f->min, f->max);
  spin->setValue(f->get(settings_));
  connect(spin, &QSpinBox::valueChanged, this, [this, f](int value) { f->set(settings_, value); });
  bindings_.push_back({spin, f});
  return spin;
}

// Lays out two rows, caption in column 0 and field in column 1, and hands both fields back through
// the edit pointers. The grid belongs to nobody until the caller puts it into a layout or sets it
// on a group.
QGridLayout* TMultPageDlg::BoundXY(QWidget* parent, const XYRow& x, const XYRow& y) {
  auto* grid = new QGridLayout;
  int row = 0;
  for (const XYRow* r : {&x, &y}) {
    SpinEdit* spin = BoundSpin(parent, r->field);
    SetHint(spin, r->hint);
    QLabel* label = BuddyLabel(r->caption, spin, parent);
    grid->addWidget(label, row, 0);
    grid->addWidget(spin, row, 1);
    *r->edit = spin;
    // The custom KDX size is the one that asks for its labels, to enable and disable them with the
    // fields.
    if (r->label) *r->label = label;
    ++row;
  }
  return grid;
}

QHBoxLayout* TMultPageDlg::ButtonRow(QWidget* parent, std::initializer_list<RowButton> buttons) {
  auto* row = new QHBoxLayout;
  for (const RowButton& b : buttons) {
    QPushButton* button = NewButton(b.caption, b.name, parent);
    if (!b.hint.isEmpty()) SetHint(button, b.hint);
    // The handler is copied into the connection because the buttons list does not outlive this
    // call.
    connect(button, &QPushButton::clicked, this,
            [this, handler = b.handler] { (this->*handler)(); });
    row->addWidget(button);
    // A pointer to member lets a row's description name the dialog's member before the button
    // exists.
    this->*b.button = button;
  }
  return row;
}

QCheckBox* TMultPageDlg::BoundCheck(QWidget* parent, const QString& caption, const char* field) {
  const SettingField* f = FindSettingField(field);
  auto* box = new QCheckBox(caption, parent);
  // Any number but zero counts as on, and the box writes back 1 or 0.
  box->setChecked(f->get(settings_) != 0);
  connect(box, &QCheckBox::toggled, this, [this, f](bool on) { f->set(settings_, on ? 1 : 0); });
  bindings_.push_back({box, f});
  return box;
}

QWidget* TMultPageDlg::CreateKdxPage() {
  auto* page = new QWidget;

  frameSizeGroup = new QGroupBox(tr("Размер кадра &KDX в пикселах"), page);
  frameSizeGroup->setObjectName(QStringLiteral("frameSizeGroup"));
  SetHint(frameSizeGroup, tr("Значения проверяются только при создании KDX|"));
  frameSizeItems = new QButtonGroup(frameSizeGroup);
  auto* items = new QVBoxLayout(frameSizeGroup);
  const QString captions[4] = {tr("&128*64"), tr("1&28xИсходная высота "), tr("&Исходный"),
                               tr("&Пользовательский")};
  for (int i = 0; i < 4; ++i) {
    auto* item = new QRadioButton(captions[i], frameSizeGroup);
    // The id is stored as the frame size mode, and OnFrameSizeChosen looks for 3, so the order of
    // the captions is fixed.
    frameSizeItems->addButton(item, i);
    items->addWidget(item);
  }

  QGridLayout* custom = BoundXY(
      page, {"CustomWidth", tr("&X"), tr("|Ширина кадра KDX"), &customWidthEdit, &customWidthLabel},
      {"CustomHeight", tr("&Y"), tr("|Высота кадра KDX"), &customHeightEdit, &customHeightLabel});
  // The empty third row takes the spare height and keeps the two fields at the top.
  custom->setRowStretch(2, 1);

  startPositionGroup = new QGroupBox(tr("Начальная позиция кадра K&DX"), page);
  SetHint(startPositionGroup, tr("Значения проверяются в каждом кадре|"));
  // The record pushes each new start position into the running writer, if one is linked.
  startPositionGroup->setLayout(
      BoundXY(startPositionGroup, {"StartX", tr("X"), tr("|Позиция X кадра KDX"), &startXEdit},
              {"StartY", tr("Y"), tr("|Позиция Y кадра KDX"), &startYEdit}));

  writeFramesCheck = BoundCheck(page, tr("Записывать кадры в KDX"), "WriteFrames");
  SetHint(writeFramesCheck, tr("|Можно вырезать фрагменты исходного файла"));
  duplicateFramesCheck = BoundCheck(page, tr("Размножать пустые кадры"), "DuplicateFrames");
  SetHint(duplicateFramesCheck, tr("Для совместимости с форматом ресурсов других "
                                   "разработчиков|Установить если небходимо иметь отельную "
                                   "копию любого кадра"));

  auto* top = new QHBoxLayout;
  top->addWidget(frameSizeGroup, 1);
  top->addLayout(custom);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(top);
  layout->addWidget(startPositionGroup);
  layout->addWidget(writeFramesCheck);
  layout->addWidget(duplicateFramesCheck);
  layout->addStretch(1);

  // A choice toggles two buttons, the old one off and the new one on, so the handler runs twice.
  // It reads the checked id, not the signal's, so both runs agree.
  connect(frameSizeItems, &QButtonGroup::idToggled, this, [this] { OnFrameSizeChosen(); });
  return page;
}

QWidget* TMultPageDlg::CreateImgPage() {
  auto* page = new QWidget;

  imgSizeGroup = new QGroupBox(tr("Размеры кадра IMG"), page);
  SetHint(imgSizeGroup, tr("Абсолютные значения НЕТ проверки!"));
  imgSizeGroup->setLayout(
      BoundXY(imgSizeGroup, {"ImgWidth", tr("&X"), tr("|Ширина кадра IMG"), &imgWidthEdit},
              {"ImgHeight", tr("&Y"), tr("|Высота кадра IMG"), &imgHeightEdit}));

  scanImgAlwaysCheck = BoundCheck(page, tr("Сканировать I&MG всегда"), "ScanImgAlways");
  SetHint(scanImgAlwaysCheck, tr("Без этой отметки подсчёт кадров обходом записей идёт только "
                                 "для файлов IMG одного известного происхождения"));
  // The first letter is a Latin C, as the users of this dialog have always seen it.
  saveBmpCheck = BoundCheck(page, tr("Cохранять в файлах &BMP"), "SaveBmp");
  // A second connection on this box: BoundCheck's own writes the setting, this one just enables
  // the period field. The constructor calls the handler once for the state at start.
  connect(saveBmpCheck, &QCheckBox::toggled, this, [this] { OnSaveBmpToggled(); });
  bmpPeriodEdit = BoundSpin(page, "BmpPeriod");
  bmpPeriodLabel = BuddyLabel(tr("&Период"), bmpPeriodEdit, page);
  SetHint(bmpPeriodLabel, tr("1=~50Hz 2=~25Hz  3=~12,25Hz"));

  auto* period = new QHBoxLayout;
  period->addWidget(bmpPeriodLabel);
  period->addWidget(bmpPeriodEdit);
  period->addStretch(1);
  // A picture marked as a sprite sheet: its cells are the frames. 0 either way: no sheet.
  sheetGroup = new QGroupBox(tr("Лист кадров"), page);
  sheetGroup->setObjectName(QStringLiteral("sheetGroup"));
  SetHint(sheetGroup, tr("Рисунок режется на клетки слева направо, сверху вниз; "
                         "0 - рисунок один кадр"));
  QGridLayout* sheet = BoundXY(sheetGroup,
                               {"SheetCellWidth", tr("Ширина клетки"),
                                tr("|Ширина клетки листа кадров"), &sheetCellWidthEdit},
                               {"SheetCellHeight", tr("Высота клетки"),
                                tr("|Высота клетки листа кадров"), &sheetCellHeightEdit});
  // An empty third column takes the spare width, so the fields stay beside their captions.
  sheet->setColumnStretch(2, 1);
  sheetGroup->setLayout(sheet);
  for (SpinEdit* edit : {sheetCellWidthEdit, sheetCellHeightEdit})
    edit->setSpecialValueText(tr("нет"));
  sheetCellWidthEdit->setObjectName(QStringLiteral("sheetCellWidthEdit"));
  sheetCellHeightEdit->setObjectName(QStringLiteral("sheetCellHeightEdit"));

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(imgSizeGroup);
  layout->addWidget(sheetGroup);
  layout->addWidget(scanImgAlwaysCheck);
  layout->addWidget(saveBmpCheck);
  layout->addLayout(period);
  layout->addStretch(1);
  return page;
}

QWidget* TMultPageDlg::CreateFlcPage() {
  auto* page = new QWidget;
  acceptUnfinishedCheck = BoundCheck(page, tr("Принимать незавершённые флики"), "AcceptUnfinished");
  SetHint(acceptUnfinishedCheck, tr("|Преобразовывать и флики без признака завершения (флаги 0)"));
  readAsPlayedCheck =
      BoundCheck(page, tr("Читать флики, как их показывают проигрыватели"), "ReadAsPlayed");
  SetHint(readAsPlayedCheck,
          tr("|Цвета FLI, смена палитры, все кадры файла: как в проигрывателях"));
  // The other tabs have no close button; there Esc does the same through keyPressEvent.
  closeButton = NewButton(tr("&Закрыть"), "closeButton", page);
  closeButton->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  connect(closeButton, &QPushButton::clicked, this, [this] { OnCloseClicked(); });

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(acceptUnfinishedCheck);
  layout->addWidget(readAsPlayedCheck);
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(closeButton);
  layout->addLayout(buttons);
  return page;
}

void TMultPageDlg::CreatePair(Pair pair, QWidget* parent, int min, int max, const char* field) {
  // Indexed by Pair, so the names must follow the order of its values.
  static const char* const kNames[6] = {"limitRed",  "limitGreen",  "limitBlue",
                                        "offsetRed", "offsetGreen", "offsetBlue"};
  const auto i = static_cast<size_t>(pair);
  // Without a field the number lives in the spin box alone. With one, BoundSpin connects first, so
  // the setting is already written when OnPairEditChanged runs.
  SpinEdit* spin = field ? BoundSpin(parent, field) : new SpinEdit(parent);
  spin->setObjectName(QStringLiteral("%1Edit").arg(QLatin1String(kNames[i])));
  // This range replaces the one from the settings table; the bar gets the same, so that both can
  // hold the same numbers.
  spin->setRange(min, max);
  // Limits and offsets go through the colours in the same order, three places apart: offsetGreen
  // is at 4, and 4 % 3 = 1 picks green.
  spin->setStyleSheet(QStringLiteral("QSpinBox { background-color: %1; color: white; "
                                     "font-weight: bold; }")
                          .arg(QLatin1String(kPairColours[i % 3])));
  auto* bar = new QScrollBar(Qt::Horizontal, parent);
  bar->setObjectName(QStringLiteral("%1Bar").arg(QLatin1String(kNames[i])));
  bar->setRange(min, max);
  bar->setValue(spin->value());
  // Stored before the connections are made, because the handlers find both controls through these
  // arrays.
  pairEdits[i] = spin;
  pairBars[i] = bar;
  connect(spin, &QSpinBox::valueChanged, this, [this, pair] { OnPairEditChanged(pair); });
  connect(bar, &QScrollBar::valueChanged, this, [this, pair] { OnPairBarMoved(pair); });
}

QWidget* TMultPageDlg::CreateColourPage() {
  auto* page = new QWidget;

  // The brightness limits: shown, but nothing reads them, so they stay disabled.
  brightnessLimitGroup = new QGroupBox(tr("&Предел различения яркости НЕ РАБ."), page);
  auto* limits = new QGridLayout(brightnessLimitGroup);
  for (int row = 0; row < 3; ++row) {
    const auto pair = static_cast<Pair>(kLimitRed + row);
    CreatePair(pair, brightnessLimitGroup, 0, 100, nullptr);
    // The pair is connected by now, so its bar moves along through OnPairEditChanged.
    pairEdits[pair]->setValue(kInitialLimit);
    limits->addWidget(pairBars[pair], row, 0);
    limits->addWidget(pairEdits[pair], row, 1);
  }
  limits->addLayout(ButtonRow(brightnessLimitGroup,
                              {{&TMultPageDlg::limit70Button,
                                tr("&70%"),
                                "limit70Button",
                                {},
                                &TMultPageDlg::OnLimit70},
                               {&TMultPageDlg::limit85Button,
                                tr("&85%"),
                                "limit85Button",
                                {},
                                &TMultPageDlg::OnLimit85},
                               {&TMultPageDlg::limitResetButton, tr("&X"), "limitResetButton",
                                tr("Сброс"), &TMultPageDlg::OnLimitReset}}),
                    3, 0, 1, 2);
  // The limits are the first three pairs, so their positions serve as indexes here.
  for (int n = 0; n < 3; ++n) {
    pairEdits[static_cast<size_t>(n)]->setEnabled(false);
    pairBars[static_cast<size_t>(n)]->setEnabled(false);
  }
  for (QPushButton* b : {limitResetButton, limit70Button, limit85Button}) b->setEnabled(false);

  colourOffsetGroup = new QGroupBox(tr("&Яркость цвета"), page);
  SetHint(colourOffsetGroup, tr("Раекомендую установить все в 1"));
  auto* offsets = new QGridLayout(colourOffsetGroup);
  const char* const fields[3] = {"OffsetRed", "OffsetGreen", "OffsetBlue"};
  for (int row = 0; row < 3; ++row) {
    const auto pair = static_cast<Pair>(kOffsetRed + row);
    CreatePair(pair, colourOffsetGroup, -255, 255, fields[row]);
    offsets->addWidget(pairBars[pair], row, 0);
    offsets->addWidget(pairEdits[pair], row, 1);
  }
  offsets->addLayout(
      ButtonRow(colourOffsetGroup,
                {{&TMultPageDlg::offsetsUpButton, tr("+&+1"), "offsetsUpButton",
                  tr("Увеличить на +1 для всех цветов"), &TMultPageDlg::OnOffsetsUp},
                 {&TMultPageDlg::offsetsDownButton, tr("-&-1"), "offsetsDownButton",
                  tr("Уменьшить на -1 для всех цветов"), &TMultPageDlg::OnOffsetsDown},
                 {&TMultPageDlg::offsetsResetButton, tr("&0"), "offsetsResetButton", tr("Сброс"),
                  &TMultPageDlg::OnOffsetsReset}}),
      3, 0, 1, 2);

  useColourOffsetsCheck =
      BoundCheck(page, tr("Использовать насторойки цветов"), "UseColourOffsets");

  // The dither for true-colour sources, and its strength in percent.
  ditherCheck = BoundCheck(page, tr("Сглаживать переходы (растр)"), "Dither");
  ditherStrengthEdit = BoundSpin(page, "DitherStrength");
  ditherStrengthEdit->setObjectName(QStringLiteral("ditherStrengthEdit"));
  ditherStrengthEdit->setSuffix(QStringLiteral(" %"));
  auto* dither = new QHBoxLayout;
  dither->addWidget(ditherCheck);
  dither->addWidget(ditherStrengthEdit);
  dither->addStretch(1);

  // The colour key: which KDX colour transparent source pixels become, and below which alpha a
  // pixel counts as transparent.
  transparencyGroup = new QGroupBox(tr("Прозрачность"), page);
  transparencyGroup->setObjectName(QStringLiteral("transparencyGroup"));
  QGridLayout* transparency =
      BoundXY(transparencyGroup,
              {"TransparentColour", tr("Цвет KDX:"),
               tr("|Номер цвета KDX (1-63) для прозрачных точек исходника; "
                  "0 - все точки на чёрном, как без ключа"),
               &transparentColourEdit},
              {"AlphaThreshold", tr("Порог альфы:"),
               tr("|Точки с альфой ниже порога прозрачны, прочие кладутся на чёрное"),
               &alphaThresholdEdit});
  transparentColourSwatch = new QLabel(transparencyGroup);
  transparentColourSwatch->setObjectName(QStringLiteral("transparentColourSwatch"));
  // As high as the field beside it and half as wide again: a height of 24 gives 36 x 24.
  transparentColourSwatch->setFixedSize(transparentColourEdit->sizeHint().height() * 3 / 2,
                                        transparentColourEdit->sizeHint().height());
  transparentColourSwatch->setFrameShape(QFrame::Box);
  const auto show_key = [this](int k) {
    const Rgb c = KdxPaletteColour(static_cast<unsigned>(k));
    transparentColourSwatch->setStyleSheet(
        QStringLiteral("background-color: rgb(%1, %2, %3);").arg(c.r).arg(c.g).arg(c.b));
  };
  // Called once by hand, as the signal below comes only when the number changes.
  show_key(transparentColourEdit->value());
  connect(transparentColourEdit, &QSpinBox::valueChanged, this, show_key);
  // Column 2 of the first row is free in the grid that BoundXY makes, right beside the colour's
  // field.
  transparency->addWidget(transparentColourSwatch, 0, 2);
  transparency->setColumnStretch(3, 1);
  transparencyGroup->setLayout(transparency);
  transparentColourEdit->setObjectName(QStringLiteral("transparentColourEdit"));
  alphaThresholdEdit->setObjectName(QStringLiteral("alphaThresholdEdit"));

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(brightnessLimitGroup);
  layout->addWidget(colourOffsetGroup);
  layout->addWidget(useColourOffsetsCheck);
  layout->addLayout(dither);
  layout->addWidget(transparencyGroup);
  layout->addStretch(1);
  return page;
}

QWidget* TMultPageDlg::CreateCommonPage() {
  auto* page = new QWidget;
  previewInWindowCheck = BoundCheck(page, tr("П&редваритеьный просмотр в окне"), "PreviewInWindow");
  SetHint(previewInWindowCheck, tr("В ver 0.7 можно запускать по 2 флика!"));
  showFrameBoxCheck = BoundCheck(page, tr("&Показывать ограничивающую рамку  "), "ShowFrameBox");
  outputFolderEdit = new QLineEdit(page);
  outputFolderEdit->setObjectName(QStringLiteral("outputFolderEdit"));
  outputFolderEdit->setPlaceholderText(tr("рядом с исходным файлом"));
  outputFolderLabel = BuddyLabel(tr("Папка &библиотек KDX:"), outputFolderEdit, page);
  SetHint(outputFolderEdit,
          tr("Библиотеки и BMP файлы пишутся в эту папку; пусто - рядом с исходным файлом"));
  // The text shown can lack bytes of the real name. While it equals the shown form of
  // output_folder_, the exact folder is stored; any other text counts as typed by the user. A
  // folder with a byte that is not UTF-8 thus keeps that byte as long as the text is not edited.
  connect(outputFolderEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
    settings_.SetOutputFolder(PathBytes(text == ShownPath(output_folder_) ? output_folder_ : text));
  });
  outputFolderButton = NewButton(tr("..."), "outputFolderButton", page);
  SetHint(outputFolderButton, tr("Выбрать папку библиотек"));
  connect(outputFolderButton, &QPushButton::clicked, this, [this] { OnOutputFolderPick(); });
  auto* folder = new QHBoxLayout;
  folder->addWidget(outputFolderEdit, 1);
  folder->addWidget(outputFolderButton);
  asepriteTagsCombo = new QComboBox(page);
  asepriteTagsCombo->setObjectName(QStringLiteral("asepriteTagsCombo"));
  // The longer choice is read whole in the open list; the closed box keeps to the page.
  asepriteTagsCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  asepriteTagsCombo->setMinimumContentsLength(8);
  asepriteTagsCombo->addItems({tr("все кадры"), tr("каждая метка — своя библиотека")});
  asepriteTagsLabel = BuddyLabel(tr("&Метки Aseprite:"), asepriteTagsCombo, page);
  SetHint(asepriteTagsCombo, tr("Файл Aseprite даёт одну библиотеку всех кадров или по библиотеке "
                                "ИМЯ_МЕТКА.KDX на каждую метку"));
  const SettingField* split_tags = FindSettingField("SplitTags");
  asepriteTagsCombo->setCurrentIndex(split_tags->get(settings_));
  // Connected after the first index is set. Index 1 turns splitting on; any other, also -1 for no
  // choice, is stored as 0.
  connect(asepriteTagsCombo, &QComboBox::currentIndexChanged, this,
          [this, split_tags](int index) { split_tags->set(settings_, index == 1 ? 1 : 0); });
  // Added by hand, as the helpers serve spin and check boxes; with it SettingsToControls refreshes
  // the list too.
  bindings_.push_back({asepriteTagsCombo, split_tags});
  // This list has no binding and no handler: its choice is read and set through ChosenLanguage and
  // SetChosenLanguage.
  languageCombo = new QComboBox(page);
  languageCombo->setObjectName(QStringLiteral("languageCombo"));
  // In LanguageChoice's order.
  languageCombo->addItems({tr("как в системе"), tr("русский"), tr("английский")});
  languageLabel = BuddyLabel(tr("&Язык окон:"), languageCombo, page);
  SetHint(languageCombo, tr("Язык меню, окон и сообщений; действует со следующего запуска"));
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(previewInWindowCheck);
  layout->addWidget(showFrameBoxCheck);
  layout->addWidget(outputFolderLabel);
  layout->addLayout(folder);
  layout->addWidget(asepriteTagsLabel);
  layout->addWidget(asepriteTagsCombo);
  layout->addWidget(languageLabel);
  layout->addWidget(languageCombo);
  layout->addStretch(1);
  return page;
}

void TMultPageDlg::CreatePopupMenu() {
  popupMenu = new QMenu(this);
  QMenu* placement = popupMenu->addMenu(tr("&Размещение Окна"));
  standardPlacementItem = placement->addAction(tr("&Стандартное"));
  stayOnTopItem = placement->addAction(tr("&Поверх остальных"));
  // An action group is exclusive by default, so ticking one placement clears the other.
  auto* group = new QActionGroup(this);
  for (QAction* item : {standardPlacementItem, stayOnTopItem}) {
    item->setCheckable(true);
    group->addAction(item);
  }
  // triggered comes from a user's choice and not from setChecked, so SetStayOnTop can tick the
  // items without being called again.
  connect(stayOnTopItem, &QAction::triggered, this, [this] { OnStayOnTopChosen(); });
  connect(standardPlacementItem, &QAction::triggered, this,
          [this] { OnStandardPlacementChosen(); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  // The point comes in the dialog's coordinates, while popup wants those of the screen.
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popupMenu->popup(mapToGlobal(at)); });
}

// --- Showing ----------------------------------------------------------------------------------

void TMultPageDlg::ShowOnTab(int tab) {
  // A negative tab keeps the page that is open.
  if (tab >= 0) SetActivePage(tab);
  show();
  // For a dialog that is open already, show does nothing; these bring it to the front and give it
  // the focus.
  raise();
  activateWindow();
}

int TMultPageDlg::ActivePage() const {
  return pages->currentIndex();
}

void TMultPageDlg::SetActivePage(int tab) {
  // A number outside the tabs lands on the nearest one: of five tabs, 9 opens the last and -1 the
  // first.
  pages->setCurrentIndex(std::clamp(tab, 0, pages->count() - 1));
}

void TMultPageDlg::SettingsRead(int32_t active_page) {
  SettingsToControls();
  // By hand, since checking a radio button that is checked already gives no signal.
  OnFrameSizeChosen();
  if (settings_.StayOnTop() != stayOnTopItem->isChecked()) SetStayOnTop(settings_.StayOnTop());
  SetActivePage(active_page);
}

void TMultPageDlg::SettingsToControls() {
  // A control that changes signals it, and its connection writes the value back into the settings
  // as the control holds it. The bars of the colour offsets are not listed here: they follow their
  // fields.
  for (const Binding& b : bindings_) {
    const int32_t value = b.field->get(settings_);
    if (auto* spin = qobject_cast<QSpinBox*>(b.control)) {
      spin->setValue(value);
    } else if (auto* box = qobject_cast<QCheckBox*>(b.control)) {
      box->setChecked(value != 0);
    } else if (auto* combo = qobject_cast<QComboBox*>(b.control)) {
      combo->setCurrentIndex(value);
    }
  }
  SetFrameSizeItem(settings_.FrameSizeMode());
  // Must be set before the text, whose handler compares against it. With the old folder still
  // there, the shown form would be taken for typed text and bytes that are not UTF-8 would be
  // lost.
  output_folder_ = PathFromBytes(settings_.OutputFolder());
  outputFolderEdit->setText(ShownPath(output_folder_));
}

LanguageChoice TMultPageDlg::ChosenLanguage() const {
  // The index is the value of the choice, so the list and LanguageChoice must keep one order. No
  // selection, -1, counts as the first entry.
  return static_cast<LanguageChoice>(std::clamp(languageCombo->currentIndex(), 0, 2));
}

void TMultPageDlg::SetChosenLanguage(LanguageChoice choice) {
  languageCombo->setCurrentIndex(static_cast<int>(choice));
}

void TMultPageDlg::OnOutputFolderPick() {
  const QString shown = outputFolderEdit->text();
  // Untouched text stands for the exact folder behind it; edited text is taken as it was typed.
  const QString start = shown == ShownPath(output_folder_) ? output_folder_ : shown;
  const QString folder = FromDialog(QFileDialog::getExistingDirectory(
      this, tr("Папка библиотек KDX"), DialogStart(start, false)));
  // A cancelled dialog gives an empty name, and the folder stays as it was.
  if (folder.isEmpty()) return;
  // Before the text, for the same reason as in SettingsToControls.
  output_folder_ = folder;
  outputFolderEdit->setText(ShownPath(folder));
}

void TMultPageDlg::keyPressEvent(QKeyEvent* event) {
  // Esc closes the dialog from every tab, as the close button does: it only hides, so nothing
  // set is lost.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    OnCloseClicked();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// --- Handlers ---------------------------------------------------------------------------------

void TMultPageDlg::OnFrameSizeChosen() {
  // With no button checked this is -1, which is stored as the mode and read back by
  // SetFrameSizeItem as no choice.
  const int item = frameSizeItems->checkedId();
  settings_.SetFrameSizeMode(item);
  const bool custom = item == 3;
  // One label's state stands for all four controls, which change together below.
  if (custom == customWidthLabel->isEnabled()) return;
  for (QWidget* w :
       {static_cast<QWidget*>(customWidthLabel), static_cast<QWidget*>(customHeightLabel),
        static_cast<QWidget*>(customWidthEdit), static_cast<QWidget*>(customHeightEdit)})
    w->setEnabled(custom);
}

void TMultPageDlg::SetFrameSizeItem(int item) {
  if (item >= 0) {
    // item must be one of the ids 0 to 3 here, since the group returns null for an unknown id. The
    // group unchecks the other button, and the signals run OnFrameSizeChosen.
    frameSizeItems->button(item)->setChecked(true);
    return;
  }
  // No size chosen: no item checked, which an exclusive group does not allow by itself.
  frameSizeItems->setExclusive(false);
  for (QAbstractButton* b : frameSizeItems->buttons()) b->setChecked(false);
  // Exclusive again at once, or the user could check several sizes.
  frameSizeItems->setExclusive(true);
}

void TMultPageDlg::OnSaveBmpToggled() {
  bmpPeriodEdit->setEnabled(saveBmpCheck->isChecked());
}

// The two handlers call each other until field and bar agree, and the comparison ends the round.
// When 300 is typed into an offset, the bar stops at 255 and its handler puts 255 into the field.
void TMultPageDlg::OnPairEditChanged(int pair) {
  SpinEdit* spin = pairEdits.at(static_cast<size_t>(pair));
  QScrollBar* bar = pairBars.at(static_cast<size_t>(pair));
  // The bar holds the number within its range; when that moves it, its own handler shows the
  // limit in the field.
  if (spin->TypedValue() != bar->value()) bar->setValue(spin->TypedValue());
  // Stored even when the numbers agree already; a change that passes through both handlers just
  // stores it twice.
  control_.PaletteChanged = control_.LastPaletteChange;
}

void TMultPageDlg::OnPairBarMoved(int pair) {
  SpinEdit* spin = pairEdits.at(static_cast<size_t>(pair));
  QScrollBar* bar = pairBars.at(static_cast<size_t>(pair));
  // The bar has no binding of its own: a moved offset reaches the settings because the field
  // changes here and its connection writes it.
  if (spin->TypedValue() != bar->value()) spin->setValue(bar->value());
  control_.PaletteChanged = control_.LastPaletteChange;
}

void TMultPageDlg::SetLimits(int value) {
  // Relies on the three limits being neighbours in Pair, as the loops over the offsets do on
  // theirs.
  for (int i = kLimitRed; i <= kLimitBlue; ++i) pairEdits[i]->setValue(value);
}

// Each colour is held to its own range, so steps at the edge change the differences between them:
// 255, 254, 10 becomes 255, 255, 11 after one step up, and a step down does not bring the first
// numbers back.
void TMultPageDlg::StepOffsets(int step) {
  for (int i = kOffsetRed; i <= kOffsetBlue; ++i)
    pairEdits[i]->setValue(pairEdits[i]->value() + step);
}

void TMultPageDlg::OnOffsetsReset() {
  for (int i = kOffsetRed; i <= kOffsetBlue; ++i) pairEdits[i]->setValue(0);
}

std::array<int, 3> TMultPageDlg::BrightnessLimits() const {
  // Red, green, blue, as held within the range, unlike TypedValue.
  return {pairEdits[kLimitRed]->value(), pairEdits[kLimitGreen]->value(),
          pairEdits[kLimitBlue]->value()};
}

void TMultPageDlg::OnStayOnTopChosen() {
  SetStayOnTop(true);
}

void TMultPageDlg::OnStandardPlacementChosen() {
  SetStayOnTop(false);
}

void TMultPageDlg::SetStayOnTop(bool on) {
  // The setting and the menu's ticks are brought up to date even when the window needs no change.
  settings_.SetStayOnTop(on);
  standardPlacementItem->setChecked(!on);
  stayOnTopItem->setChecked(on);
  // Leaving early when the flag is right already spares an open dialog from being hidden and shown
  // again.
  if (on == bool(windowFlags() & Qt::WindowStaysOnTopHint)) return;
  // Changing a window's flags hides it; an open dialog stays open where it was.
  const bool shown = isVisible();
  // Read before the flag changes, as the dialog is hidden after that.
  const QRect place = geometry();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  // A dialog that was hidden stays hidden, as when the constructor comes here before the first
  // showing.
  if (shown) {
    setGeometry(place);
    show();
  }
}

}  // namespace zorvan::ui
