/*
 * Builds two dialogs, one that shows and edits the style of a plot and one that edits a single
 * font. The style form keeps no style values of its own: user edits go to FController, and
 * controlChanged puts the controller's state back on the widgets. The font dialog works on a copy,
 * which chooseFont passes on only after OK. Colours travel as packed integers and become QColor or
 * CSS text only where Qt needs them. The form's constructor depends on its order: widgets first,
 * then the controller, then a first showing of every control, then the signal connections.
 */
#include "window/styleSettingForm.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "canvas/qtPlotCanvas.h"
#include "window/controlMirror.h"

namespace mirvale {

namespace {

// Style colours hold red in the lowest byte.
std::uint32_t styleColour(const QColor& c) {
  // Red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023, or 0x0080FF. Alpha is dropped.
  return static_cast<std::uint32_t>(c.red()) | static_cast<std::uint32_t>(c.green()) << 8 |
         static_cast<std::uint32_t>(c.blue()) << 16;
}

// QColor::name() gives "#rrggbb", with red first, so the text reads in the opposite byte order to
// the packed integer.
QString colourCss(std::uint32_t c) { return qtColour(c).name(); }

// The style sheet takes over the button's drawing, so it must also supply the focus border;
// without it keyboard users could not tell which swatch is selected.
void paintSwatch(QPushButton* swatch, std::uint32_t colour) {
  swatch->setStyleSheet("QPushButton { background-color: " + colourCss(colour) +
                        "; border: 1px solid #808080; } QPushButton:focus { border: 2px solid palette(highlight); }");
  swatch->setToolTip(colourCss(colour));
}

// A font field shows its font at most this large, so that a big axis font
// does not stretch the dialog.
constexpr int kFontFieldMaxPt = 16;
// The font dialog's size range, points.
constexpr int kFontSizeMaxPt = 72;

struct TSwatchRow {
  TStyleControlId id;
  const char* label;
};
// The order here must be that of the ids in TStyleControlId, without gaps: the form's constructor
// fills FSwatches by position in this table, while widgetOf finds a swatch through swatchIndex. A
// row out of place would paint the wrong button.
constexpr TSwatchRow kSwatches[6] = {{TStyleControlId::backgroundColorPanel, "Background"},
                                     {TStyleControlId::realColorPanel, "Real"},
                                     {TStyleControlId::imagColorPanel, "Imaginary"},
                                     {TStyleControlId::absColorPanel, "Absolute"},
                                     {TStyleControlId::polarPlotColorPanel, "Polar"},
                                     {TStyleControlId::axisColorPanel, "Axis"}};

// Valid only for the six colour panels: backgroundColorPanel gives 0 and axisColorPanel has to
// give 5. Other ids give an index outside FSwatches, so widgetOf calls it for those six cases
// alone.
int swatchIndex(TStyleControlId id) {
  return static_cast<int>(id) - static_cast<int>(TStyleControlId::backgroundColorPanel);
}

}  // namespace

// ------------------------------------------------------------ font dialog

TStyleFontDialog::TStyleFontDialog(const TStyleFont& font, QWidget* parent)
    : QDialog(parent), FColourValue(font.color) {
  setObjectName("styleFontDialog");
  setWindowTitle("Font");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QGridLayout;
  FName = named(new QFontComboBox(this), "fontNameBox");
  FName->setCurrentFont(QFont(qs(font.name)));
  // A font the machine lacks keeps its name: the plot falls back itself.
  if (FName->currentText() != qs(font.name)) FName->setEditText(qs(font.name));
  FSize = named(new QSpinBox(this), "fontSizeBox");
  FSize->setRange(1, kFontSizeMaxPt);
  // A size of 0 comes up as 1 and a size of 100 as 72. font() reads the box, so OK returns the
  // limited size even if the operator did not touch it.
  FSize->setValue(std::clamp(font.size, 1, kFontSizeMaxPt));
  FSize->setSuffix(" pt");
  form->addWidget(new QLabel("Font", this), 0, 0);
  form->addWidget(FName, 0, 1, 1, 3);
  form->addWidget(new QLabel("Size", this), 1, 0);
  form->addWidget(FSize, 1, 1);
  FColour = named(new QPushButton(this), "fontColorPanel");
  FColour->setFixedSize(40, 22);
  form->addWidget(new QLabel("Colour", this), 1, 2);
  form->addWidget(FColour, 1, 3);
  layout->addLayout(form);
  auto* styles = new QHBoxLayout;
  FBold = named(new QCheckBox("Bold", this), "fontBoldBox");
  FItalic = named(new QCheckBox("Italic", this), "fontItalicBox");
  FUnderline = named(new QCheckBox("Underline", this), "fontUnderlineBox");
  FStrikeOut = named(new QCheckBox("Strikeout", this), "fontStrikeOutBox");
  // Each style is one bit of font.style; font() puts the bits together again from the same four
  // boxes.
  FBold->setChecked(font.style & kFontBold);
  FItalic->setChecked(font.style & kFontItalic);
  FUnderline->setChecked(font.style & kFontUnderline);
  FStrikeOut->setChecked(font.style & kFontStrikeOut);
  for (QCheckBox* b : {FBold, FItalic, FUnderline, FStrikeOut}) styles->addWidget(b);
  layout->addLayout(styles);
  FSample = named(new QLabel("AaBb 0.5 kHz", this), "fontSample");
  FSample->setAlignment(Qt::AlignCenter);
  FSample->setMinimumHeight(60);
  FSample->setAutoFillBackground(true);
  layout->addWidget(FSample, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Connected after all the widgets exist and hold their starting values, because showSample reads
  // every one of them through font(). The call at the end of the constructor paints the first
  // sample.
  connect(FName, &QFontComboBox::currentTextChanged, this, [this] { showSample(); });
  connect(FSize, &QSpinBox::valueChanged, this, [this] { showSample(); });
  for (QCheckBox* b : {FBold, FItalic, FUnderline, FStrikeOut})
    connect(b, &QCheckBox::toggled, this, [this] { showSample(); });
  connect(FColour, &QPushButton::clicked, this, [this] {
    const QColor c = QColorDialog::getColor(qtColour(FColourValue), this, "Colour");
    // A cancelled colour dialog returns an invalid colour, and the old one stays.
    if (!c.isValid()) return;
    FColourValue = styleColour(c);
    showSample();
  });
  showSample();
}

// Collects the font from the widgets as they stand, so it serves the live sample as well as the
// final result. The colour comes from FColourValue, since the button only displays it. The name is
// the box's text and may be a font that is not installed.
TStyleFont TStyleFontDialog::font() const {
  TStyleFont f;
  f.name = ss(FName->currentText());
  f.size = FSize->value();
  f.style = static_cast<std::uint8_t>((FBold->isChecked() ? kFontBold : 0) | (FItalic->isChecked() ? kFontItalic : 0) |
                                      (FUnderline->isChecked() ? kFontUnderline : 0) |
                                      (FStrikeOut->isChecked() ? kFontStrikeOut : 0));
  f.color = FColourValue;
  return f;
}

void TStyleFontDialog::showSample() {
  const TStyleFont f = font();
  FSample->setFont(qtFont({f.name, f.style, f.size, f.color}));
  FSample->setStyleSheet("QLabel { color: " + colourCss(f.color) + "; background-color: black; }");
  paintSwatch(FColour, f.color);
}

// ---------------------------------------------------------- the dialog

TStyleSettingForm::TStyleSettingForm(TMainController& main, QWidget* parent) : QDialog(parent) {
  setObjectName("styleSettingForm");
  setWindowTitle("Style settings");
  setModal(true);
  auto* layout = new QVBoxLayout(this);

  auto* choice = new QGroupBox("Plot", this);
  auto* c = new QHBoxLayout(choice);
  FAcq = named(new QRadioButton("Acquisition", choice), "acqRadioButton");
  FProc = named(new QRadioButton("Process", choice), "procRadioButton");
  c->addWidget(FAcq);
  c->addWidget(FProc);
  c->addStretch();
  layout->addWidget(choice);

  auto* colours = new QGroupBox("Colours", this);
  auto* g = new QGridLayout(colours);
  // The labels take columns 0 and 2 and the swatches 1 and 3. For k = 4 the row is 4 % 3 = 1 and
  // the column (4 / 3) * 2 = 2, so the swatch lands in column 3.
  for (int k = 0; k < 6; ++k) {
    FSwatches[k] = named(new QPushButton(colours), controlName(kSwatches[k].id));
    FSwatches[k]->setFixedSize(44, 22);
    auto* label = new QLabel(kSwatches[k].label, colours);
    label->setBuddy(FSwatches[k]);
    // Two columns of three.
    const int row = k % 3, column = (k / 3) * 2;
    g->addWidget(label, row, column);
    g->addWidget(FSwatches[k], row, column + 1);
  }
  g->setColumnStretch(0, 1);
  g->setColumnStretch(2, 1);
  layout->addWidget(colours);

  auto* fonts = new QGroupBox("Fonts and widths", this);
  auto* f = new QGridLayout(fonts);
  FAxisFont = named(new QLineEdit(fonts), "axisFontEdit");
  FCanvasFont = named(new QLineEdit(fonts), "canvasFontEdit");
  // Read-only fields still take the focus, so eventFilter gets their key presses as well as their
  // clicks and opens the font dialog for both.
  for (QLineEdit* e : {FAxisFont, FCanvasFont}) {
    e->setReadOnly(true);
    e->setCursor(Qt::PointingHandCursor);
    e->setToolTip("Click to choose the font");
    e->setMinimumWidth(200);
    e->installEventFilter(this);
  }
  FAxisWidth = named(new QSpinBox(fonts), "axisWidthEdit");
  FPenWidth = named(new QSpinBox(fonts), "penWidthEdit");
  f->addWidget(new QLabel("Axis font", fonts), 0, 0);
  f->addWidget(FAxisFont, 0, 1, 1, 3);
  f->addWidget(new QLabel("Canvas font", fonts), 1, 0);
  f->addWidget(FCanvasFont, 1, 1, 1, 3);
  f->addWidget(new QLabel("Axis width", fonts), 2, 0);
  f->addWidget(FAxisWidth, 2, 1);
  f->addWidget(new QLabel("Pen width", fonts), 2, 2);
  f->addWidget(FPenWidth, 2, 3);
  f->setColumnStretch(1, 1);
  f->setColumnStretch(3, 1);
  layout->addWidget(fonts);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  layout->addWidget(buttons);
  // Close has the reject role in Qt, so it arrives as rejected. Edits have gone to the controller
  // one by one before that, and closing does not take them back.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  FController = std::make_unique<TStylePageController>(main, *this);
  // Relies on the ids running from 0 without gaps, with count as the last. FController is set by
  // now, so controlChanged no longer returns early.
  for (int k = 0; k < static_cast<int>(TStyleControlId::count); ++k) {
    const auto id = static_cast<TStyleControlId>(k);
    controlChanged(id, FController->control(id));
  }

  // clicked comes from the operator only, not from setChecked, so showing a radio button's state
  // does not select a style again.
  connect(FAcq, &QRadioButton::clicked, this, [this] { FController->editAcquisitionStyle(); });
  connect(FProc, &QRadioButton::clicked, this, [this] { FController->editProcessStyle(); });
  for (int k = 0; k < 6; ++k)
    connect(FSwatches[k], &QPushButton::clicked, this, [this, k] { chooseColor(kSwatches[k].id); });
  // valueChanged also fires for values set by code. Connecting after the first showing keeps those
  // starting values from going back to the controller as edits.
  connect(FAxisWidth, &QSpinBox::valueChanged, this, [this](int w) { FController->setAxisWidth(w); });
  connect(FPenWidth, &QSpinBox::valueChanged, this, [this](int w) { FController->setPenWidth(w); });
}

TStyleSettingForm::~TStyleSettingForm() = default;

// The style is selected before the dialog opens, so that it comes up with the right plot's values.
// open() returns at once instead of waiting for the dialog to close, which lets writeTour take its
// picture right after the call. Raising and activating matter when the dialog is already open
// behind another window.
void TStyleSettingForm::showFor(bool process) {
  if (process)
    FController->editProcessStyle();
  else
    FController->editAcquisitionStyle();
  open();
  raise();
  activateWindow();
}

// Has no default case, so a compiler that checks enum switches can report an id added without a
// widget. count gives null.
QWidget* TStyleSettingForm::widgetOf(TStyleControlId id) const {
  switch (id) {
    case TStyleControlId::acqRadioButton: return FAcq;
    case TStyleControlId::procRadioButton: return FProc;
    case TStyleControlId::backgroundColorPanel:
    case TStyleControlId::realColorPanel:
    case TStyleControlId::imagColorPanel:
    case TStyleControlId::absColorPanel:
    case TStyleControlId::polarPlotColorPanel:
    case TStyleControlId::axisColorPanel: return FSwatches[swatchIndex(id)];
    case TStyleControlId::axisFontEdit: return FAxisFont;
    case TStyleControlId::canvasFontEdit: return FCanvasFont;
    case TStyleControlId::axisWidthEdit: return FAxisWidth;
    case TStyleControlId::penWidthEdit: return FPenWidth;
    case TStyleControlId::count: break;
  }
  return nullptr;
}

void TStyleSettingForm::controlChanged(TStyleControlId id, const TControl& state) {
  // While the controller is being made the dialog waits for the first full
  // showing at the end of its constructor.
  if (!FController) return;
  QWidget* w = widgetOf(id);
  switch (id) {
    case TStyleControlId::axisFontEdit:
    case TStyleControlId::canvasFontEdit: showFontField(id, state); return;
    case TStyleControlId::acqRadioButton:
    case TStyleControlId::procRadioButton:
    case TStyleControlId::axisWidthEdit:
    case TStyleControlId::penWidthEdit: mirrorControl(w, state); return;
    case TStyleControlId::count: return;
    // Only the six colour panels get past this switch, which is what makes the cast to QPushButton
    // below valid.
    default: break;
  }
  // A colour swatch: its position is the colour.
  auto* swatch = static_cast<QPushButton*>(w);
  paintSwatch(swatch, static_cast<std::uint32_t>(state.position));
  swatch->setEnabled(state.enabled);
}

// Draws on two sources: the text, enabled state and background colour (in position) come from
// state, the font itself from the controller. FController must therefore be set, which
// controlChanged checks first.
void TStyleSettingForm::showFontField(TStyleControlId field, const TControl& state) {
  auto* edit = field == TStyleControlId::axisFontEdit ? FAxisFont : FCanvasFont;
  const TStyleFont f = FController->font(field);
  edit->setText(qs(state.text));
  edit->setEnabled(state.enabled);
  // The field's text in its own font and colour on the plot's background.
  edit->setFont(qtFont({f.name, f.style, std::min(f.size, kFontFieldMaxPt), f.color}));
  edit->setStyleSheet("QLineEdit { color: " + colourCss(f.color) +
                      "; background-color: " + colourCss(static_cast<std::uint32_t>(state.position)) + "; }");
}

// colorHook, when set, stands in for the modal dialog, so a choice can be made without an
// operator. An empty result, from the hook or from Cancel, leaves the controller uncalled. The
// swatch is not repainted here; that is the work of controlChanged.
void TStyleSettingForm::chooseColor(TStyleControlId panel) {
  const auto current = static_cast<std::uint32_t>(FController->control(panel).position);
  std::optional<std::uint32_t> chosen;
  if (colorHook) {
    chosen = colorHook(panel, current);
  } else {
    const QColor c = QColorDialog::getColor(qtColour(current), this, "Colour");
    if (c.isValid()) chosen = styleColour(c);
  }
  if (chosen) FController->colorChosen(panel, *chosen);
}

// Follows the same path as chooseColor, with fontHook in place of the dialog. exec() blocks until
// the dialog closes, so its widgets are still alive when font() reads them.
void TStyleSettingForm::chooseFont(TStyleControlId field) {
  const TStyleFont current = FController->font(field);
  std::optional<TStyleFont> chosen;
  if (fontHook) {
    chosen = fontHook(field, current);
  } else {
    TStyleFontDialog dialog(current, this);
    if (dialog.exec() == QDialog::Accepted) chosen = dialog.font();
  }
  if (chosen) FController->fontChosen(field, *chosen);
}

// Returning true ends the event here, so the line edit does not handle it too. Everything else,
// such as Tab or mouse moves, goes on to the normal handling.
bool TStyleSettingForm::eventFilter(QObject* watched, QEvent* event) {
  const bool fontField = watched == FAxisFont || watched == FCanvasFont;
  if (!fontField) return QDialog::eventFilter(watched, event);
  const auto field = watched == FAxisFont ? TStyleControlId::axisFontEdit : TStyleControlId::canvasFontEdit;
  if (event->type() == QEvent::MouseButtonPress) {
    chooseFont(field);
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    // Enter or Space open the font dialog as a click does.
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Key_Enter is the keypad's key and Key_Return the main one. If they were let through, the
    // dialog could take them as a press of its default button.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
      chooseFont(field);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace mirvale
