/*
 * Builds the acquisition page with its side tabs and ties the widgets to the main controller. The
 * constructors create the controls, bind them to control ids, through which the controller's state
 * is shown on them, and connect their signals to controller calls. Where the controller may settle
 * on something other than what was clicked, the handler shows its state again at once. Many
 * handlers listen to signals that Qt sends for the user's actions alone, such as textEdited and
 * activated, so showing a state does not send it back. The controller and the bindings are held by
 * reference and must outlive these widgets.
 */
#include "window/acquisitionPages.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "experiment/acquisition/mainController.h"
#include "window/acqPlotWidget.h"
#include "window/fidChooser.h"
#include "window/filterPage.h"
#include "window/gpibPage.h"

namespace mirvale {

namespace {

// The panel of tabs beside the plot, and what its frames and the filter
// page's margins take around the widest tab row.
constexpr int kSideTabsWidthPx = 330;
constexpr int kSideTabsFramePx = 16;

// Makes a read-only pane with letters of one width and no wrapping, so that columns stay aligned
// and each line of output stays one line. The parent owns the pane.
QPlainTextEdit* logPane(const char* name, QWidget* parent) {
  auto* p = named(new QPlainTextEdit(parent), name);
  p->setReadOnly(true);
  p->setLineWrapMode(QPlainTextEdit::NoWrap);
  p->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  return p;
}

// A terminal: read-only text whose keys go to the controller, which edits
// the last line.
QPlainTextEdit* terminal(const char* name, QWidget* parent, std::function<void(char)> keyPress) {
  auto* t = logPane(name, parent);
  // Neither flag allows editing: text can be selected and copied, but a typed key does not enter
  // the pane by itself.
  t->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Focus comes by click or by Tab; without it the pane would receive no keys to pass on.
  t->setFocusPolicy(Qt::StrongFocus);
  new TKeyForwarder(t, std::move(keyPress));
  return t;
}

}  // namespace

// ------------------------------------------------------- plot controls

TPlotControls::TPlotControls(TMainController& main, TBindings& bindings, QWidget* parent) : QWidget(parent) {
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setVerticalSpacing(2);
  FIni = named(new QSlider(Qt::Horizontal, this), "iniTrackBar");
  FFin = named(new QSlider(Qt::Horizontal, this), "finTrackBar");
  FFixRange = named(new QCheckBox("Fix plot range", this), "fixPlotRangeCheckBox");
  auto* range = new QHBoxLayout;
  range->addWidget(FIni, 1);
  range->addWidget(FFin, 1);
  range->addWidget(FFixRange);
  layout->addLayout(range, 0, 0, 1, 2);

  auto* display = new QGroupBox("Display option", this);
  auto* d = new QHBoxLayout(display);
  d->setContentsMargins(6, 2, 6, 2);
  FReal = named(new QCheckBox("Real", display), "realCheckBox");
  FImag = named(new QCheckBox("Imag", display), "imagCheckBox");
  FAbs = named(new QCheckBox("Abs", display), "absCheckBox");
  FPolar = named(new QCheckBox("Polar Plot", display), "polarPlotCheckBox");
  for (QCheckBox* b : {FReal, FImag, FAbs, FPolar}) d->addWidget(b);
  layout->addWidget(display, 1, 0);

  auto* scale = new QGroupBox("Scale", this);
  auto* s = new QHBoxLayout(scale);
  s->setContentsMargins(6, 2, 6, 2);
  // The three buttons share the parent scale, so Qt keeps just one of them on. Their names end in
  // CheckBox although they are radio buttons; they agree with the control ids bound below.
  FReceiverScale = named(new QRadioButton("Receiver scale", scale), "receiverScaleCheckBox");
  FDataScale = named(new QRadioButton("Data scale", scale), "dataScaleCheckBox");
  FManualScale = named(new QRadioButton("Manual scale", scale), "manualScaleCheckBox");
  FPlus = named(new QPushButton("+", scale), "plusButton");
  FMinus = named(new QPushButton("-", scale), "minusButton");
  for (QPushButton* b : {FPlus, FMinus}) b->setFixedWidth(28);
  // The list type is spelled out because radio buttons and push buttons mixed in plain braces give
  // the compiler no common element type.
  for (QWidget* w : std::initializer_list<QWidget*>{FReceiverScale, FDataScale, FManualScale, FPlus, FMinus})
    s->addWidget(w);
  layout->addWidget(scale, 1, 1);

  // Made without a parent and left out of this panel's layout; the layout it is added to later
  // gives it its parent.
  FOffset = named(new QScrollBar(Qt::Vertical), "vOffsetScrollBar");

  // Pairs each widget with the id under which the controller knows it. A control added to this
  // panel needs a row here as well, or the loop below does not bind it.
  const std::pair<QWidget*, TControlId> widgets[] = {
      {FIni, TControlId::iniTrackBar},           {FFin, TControlId::finTrackBar},
      {FFixRange, TControlId::fixPlotRangeCheckBox}, {FReal, TControlId::realCheckBox},
      {FImag, TControlId::imagCheckBox},         {FAbs, TControlId::absCheckBox},
      {FPolar, TControlId::polarPlotCheckBox},   {FReceiverScale, TControlId::receiverScaleCheckBox},
      {FDataScale, TControlId::dataScaleCheckBox}, {FManualScale, TControlId::manualScaleCheckBox},
      {FPlus, TControlId::plusButton},           {FMinus, TControlId::minusButton},
      {FOffset, TControlId::vOffsetScrollBar}};
  for (const auto& [w, id] : widgets) bindings.bind(id, w);

  // Shows the controller's state of one control again. Qt has already toggled a check box when
  // clicked arrives, so without this a refused change would leave a tick that the controller does
  // not have. The handlers below copy this small function, which itself holds only references.
  auto resync = [&main, &bindings](TControlId id) { bindings.show(id, main.control(id)); };
  for (auto [box, id] : {std::pair{FReal, TControlId::realCheckBox}, std::pair{FImag, TControlId::imagCheckBox},
                         std::pair{FAbs, TControlId::absCheckBox}})
    connect(box, &QCheckBox::clicked, this, [&main, resync, id](bool on) {
      main.plot().showPart(id, on);
      resync(id);
    });
  connect(FPolar, &QCheckBox::clicked, this, [&main, resync](bool on) {
    main.plot().setPolarPlot(on);
    resync(TControlId::polarPlotCheckBox);
  });
  connect(FFixRange, &QCheckBox::clicked, this, [&main, resync](bool on) {
    main.plot().fixRange(on);
    resync(TControlId::fixPlotRangeCheckBox);
  });
  for (auto [radio, id] : {std::pair{FReceiverScale, TControlId::receiverScaleCheckBox},
                           std::pair{FDataScale, TControlId::dataScaleCheckBox},
                           std::pair{FManualScale, TControlId::manualScaleCheckBox}})
    connect(radio, &QRadioButton::clicked, this, [&main, id] { main.plot().chooseScaleMode(id); });
  connect(FPlus, &QPushButton::clicked, this, [&main] { main.plot().scaleUp(); });
  connect(FMinus, &QPushButton::clicked, this, [&main] { main.plot().scaleDown(); });
  // Unlike clicked, valueChanged is also sent when the program moves the bar, unless its signals
  // are blocked at that time.
  connect(FOffset, &QScrollBar::valueChanged, this, [&main](int p) { main.plot().setVerticalOffset(p); });
  // The controller may hold a bar back (a range of at least one point); the
  // bar then shows where it stopped.
  connect(FIni, &QSlider::valueChanged, this, [&main, resync](int p) {
    // Showing the state may move the bar again from within its own handler. That comes to an end,
    // because Qt sends valueChanged only when the value differs from the one before.
    main.plot().setFirstPointShown(p);
    resync(TControlId::iniTrackBar);
  });
  connect(FFin, &QSlider::valueChanged, this, [&main, resync](int p) {
    main.plot().setLastPointShown(p);
    resync(TControlId::finTrackBar);
  });
}

// --------------------------------------------------- interface panel

TInterfacePanel::TInterfacePanel(TMainController& main, TBindings& bindings, QWidget* parent) : QWidget(parent) {
  setObjectName("InterfacePanel");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FTabs = named(new QTabWidget(this), "terminalTabs");
  layout->addWidget(FTabs);

  auto* ppgPage = new QWidget(FTabs);
  auto* ppgLayout = new QHBoxLayout(ppgPage);
  ppgLayout->setContentsMargins(2, 2, 2, 2);
  FPPGTerminal = terminal("TerminalMemo", ppgPage, [&main](char k) { main.terminals().typeToPPG(k); });
  ppgLayout->addWidget(FPPGTerminal, 1);
  auto* ppgButtons = new QVBoxLayout;
  auto* build = named(new QPushButton("build number", ppgPage), "getBuildNumberButton");
  auto* clk = named(new QPushButton("CLK Freq.", ppgPage), "getCLKFreqButton");
  auto* clear = named(new QPushButton("Clear", ppgPage), "clearButton");
  ppgButtons->addWidget(build);
  ppgButtons->addWidget(clk);
  ppgButtons->addStretch();
  ppgLayout->addLayout(ppgButtons);
  // "Clear" stays hidden: start-up runs it once.
  clear->hide();
  FTabs->addTab(ppgPage, "Pulse Programmer");

  FRcvrTerminal = terminal("RCVRTerminalMemo", FTabs, [&main](char k) { main.terminals().typeToReceiver(k); });
  FTabs->addTab(FRcvrTerminal, "Receiver");
  auto* info = logPane("infoMemo2", FTabs);
  FTabs->addTab(info, "Information");
  auto* varInfo = logPane("VariableInfoMemo", FTabs);
  FTabs->addTab(varInfo, "Variables");
  FGPIBPage = new TGPIBPage(FTabs);
  FTabs->addTab(FGPIBPage, "GPIB-488");
  // Without a GPIB instrument the page goes; it comes back at its place.
  FGPIBPage->onUsedChanged = [this](bool used) {
    // indexOf gives -1 while the page is not among the tabs, so a repeated call with the same
    // value neither adds it twice nor removes another tab. removeTab does not delete the page,
    // which is why FGPIBPage can be added again later; as the last tab it finds its old place at
    // the end.
    const int k = FTabs->indexOf(FGPIBPage);
    if (!used && k >= 0) FTabs->removeTab(k);
    if (used && k < 0) FTabs->addTab(FGPIBPage, "GPIB-488");
  };

  // Keys typed in the two terminals go to the controller, and the text it makes of them comes back
  // through these pane bindings.
  bindings.bindPane(TPaneId::TerminalMemo, FPPGTerminal);
  bindings.bindPane(TPaneId::RCVRTerminalMemo, FRcvrTerminal);
  bindings.bindPane(TPaneId::infoMemo2, info);
  bindings.bindPane(TPaneId::VariableInfoMemo, varInfo);
  // Takes over only the enabled state. The visible flag of the control is left aside, so the
  // button stays hidden whatever that flag says.
  bindings.bind(TControlId::clearButton, [clear](const TControl& s) { setEnabledKeepingFocus(clear, s.enabled); });

  connect(build, &QPushButton::clicked, this, [&main] { main.terminals().askPPGBuildNumber(); });
  connect(clk, &QPushButton::clicked, this, [&main] { main.terminals().askPPGClockFrequency(); });
  connect(clear, &QPushButton::clicked, this, [&main] { main.terminals().clearPPG(); });
}

// Touches no tab itself: it marks the instrument as unused, and the tab is taken out by the
// onUsedChanged handler set in the constructor.
void TInterfacePanel::removeGPIBPage() { FGPIBPage->controller().setUsed(false); }

// ------------------------------------------------------ Variables tab

TVariablesPage::TVariablesPage(TMainController& main, TBindings& bindings, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  auto* list = named(new QTreeWidget(this), "VariableListView");
  list->setHeaderLabels({"Variable", "Caption", "Value"});
  // The list is flat, so no room is kept for the arrows that would open a branch.
  list->setRootIsDecorated(false);
  list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  layout->addWidget(list, 1);
  auto* label = named(new QLabel(this), "variableEditLabel");
  layout->addWidget(label);
  auto* row = new QHBoxLayout;
  auto* edit = named(new QLineEdit(this), "VariableEdit");
  auto* unit = named(new QComboBox(this), "timeUnitBox");
  auto* apply = named(new QPushButton("Apply", this), "applyButton");
  row->addWidget(edit, 1);
  row->addWidget(unit);
  row->addWidget(apply);
  layout->addLayout(row);

  bindings.bind(TControlId::VariableListView, list);
  bindings.bind(TControlId::variableEditLabel, label);
  bindings.bind(TControlId::VariableEdit, edit);
  bindings.bind(TControlId::timeUnitBox, unit);
  bindings.bind(TControlId::applyButton, apply);

  // The controller selects by row number, so the rows must stand in the order it knows. An item
  // nested below another would give -1 here, since only top-level items are counted.
  connect(list, &QTreeWidget::itemClicked, this,
          [list, &main](QTreeWidgetItem* item) { main.variables().select(list->indexOfTopLevelItem(item)); });
  // textEdited is sent for the user's typing and not for setText, so a value shown by the bindings
  // does not return as an edit.
  connect(edit, &QLineEdit::textEdited, this, [&main](const QString& t) { main.variables().editValue(ss(t)); });
  // Only Enter goes this way; the keys that change the text are covered by textEdited above.
  new TKeyForwarder(edit, [&main](char k) { main.variables().typeValueKey(k); }, TKeyForwarder::TKeys::enterOnly);
  connect(unit, &QComboBox::activated, this, [&main](int k) { main.variables().chooseUnit(k); });
  connect(apply, &QPushButton::clicked, this, [&main] { main.variables().applyValue(); });
}

// ---------------------------------------------------------- Array tab

TArrayPage::TArrayPage(TMainController& main, TBindings& bindings, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  auto* enable = named(new QCheckBox("Enable Array experiment", this), "enableArrayCheckBox");
  // As wide as its caption: a click beside the caption does not toggle it.
  layout->addWidget(enable, 0, Qt::AlignLeft);
  auto* group = named(new QGroupBox(this), "arrayGroup");
  auto* g = new QVBoxLayout(group);
  auto* combo = named(new QComboBox(group), "variableComboBox");
  g->addWidget(combo);
  // The two radio buttons have a widget of their own, so that they form one exclusive pair and can
  // be disabled or hidden together.
  auto* kinds = named(new QWidget(group), "arrayKindRadioGroup");
  auto* k = new QHBoxLayout(kinds);
  k->setContentsMargins(0, 0, 0, 0);
  auto* linear = named(new QRadioButton("Linear array", kinds), "linearArrayRadio");
  auto* random = named(new QRadioButton("Random array", kinds), "randomArrayRadio");
  k->addWidget(linear);
  k->addWidget(random);
  g->addWidget(kinds);

  auto* variable = named(new QGroupBox(group), "variableGroup");
  auto* v = new QVBoxLayout(variable);
  auto* linearPanel = named(new QWidget(variable), "linearPanel");
  auto* form = new QGridLayout(linearPanel);
  form->setContentsMargins(0, 0, 0, 0);
  auto* initial = named(new QLineEdit(linearPanel), "initialValueEdit");
  auto* initialUnit = named(new QComboBox(linearPanel), "initialUnitBox");
  auto* increment = named(new QLineEdit(linearPanel), "incrementEdit");
  auto* incrementUnit = named(new QComboBox(linearPanel), "incrementUnitBox");
  auto* length = named(new QLineEdit(linearPanel), "arrayLengthEdit");
  auto* linearApply = named(new QPushButton("Apply", linearPanel), "arrayApplyButton");
  form->addWidget(new QLabel("Initial Value", linearPanel), 0, 0);
  form->addWidget(initial, 0, 1);
  form->addWidget(initialUnit, 0, 2);
  form->addWidget(new QLabel("Increment", linearPanel), 1, 0);
  form->addWidget(increment, 1, 1);
  form->addWidget(incrementUnit, 1, 2);
  form->addWidget(new QLabel("Array Length", linearPanel), 2, 0);
  form->addWidget(length, 2, 1);
  // The length has no unit, so the button takes the cell where the rows above have their unit box.
  form->addWidget(linearApply, 2, 2);
  v->addWidget(linearPanel);
  // Built together with the linear panel and placed below it. While its binding keeps it hidden it
  // takes no room in the layout, so the group shrinks to what is shown.
  auto* randomPanel = named(new QWidget(variable), "randomPanel");
  auto* r = new QVBoxLayout(randomPanel);
  r->setContentsMargins(0, 0, 0, 0);
  auto* instruction = new QLabel(randomPanel);
  instruction->setWordWrap(true);
  auto* memo = named(new QPlainTextEdit(randomPanel), "randomArrayMemo");
  auto* randomApply = named(new QPushButton("Apply", randomPanel), "randomArrayApplyButton");
  r->addWidget(instruction);
  r->addWidget(memo, 1);
  r->addWidget(randomApply);
  v->addWidget(randomPanel);
  g->addWidget(variable);
  layout->addWidget(group);
  layout->addWidget(new QLabel("Arrayed variables", this));
  auto* applied = named(new QListWidget(this), "ArrayVariableListBox");
  layout->addWidget(applied, 1);

  bindings.bind(TControlId::enableArrayCheckBox, enable);
  bindings.bind(TControlId::arrayGroup, group);
  bindings.bind(TControlId::variableComboBox, combo);
  // One control stands for both buttons: itemIndex 1 means the random array and any other value
  // the linear one. The clicks below send the same numbers, 0 for linear and 1 for random.
  bindings.bind(TControlId::arrayKindRadioGroup, [kinds, linear, random](const TControl& s) {
    // Both buttons are blocked because turning one on also turns the other off, and neither change
    // should be reported while the controller's state is being shown.
    const QSignalBlocker b1(linear), b2(random);
    (s.itemIndex == 1 ? random : linear)->setChecked(true);
    setEnabledKeepingFocus(kinds, s.enabled);
    kinds->setVisible(s.visible);
  });
  bindings.bind(TControlId::variableGroup, variable);
  bindings.bind(TControlId::linearPanel, linearPanel);
  // The control's text goes to the instruction label, which has no id of its own, while the
  // enabled and visible states apply to the whole panel.
  bindings.bind(TControlId::randomPanel, [randomPanel, instruction](const TControl& s) {
    instruction->setText(qs(s.text));
    setEnabledKeepingFocus(randomPanel, s.enabled);
    randomPanel->setVisible(s.visible);
  });
  bindings.bind(TControlId::initialValueEdit, initial);
  bindings.bind(TControlId::incrementEdit, increment);
  bindings.bind(TControlId::arrayLengthEdit, length);
  bindings.bind(TControlId::initialUnitBox, initialUnit);
  bindings.bind(TControlId::incrementUnitBox, incrementUnit);
  bindings.bind(TControlId::randomArrayMemo, memo);
  bindings.bind(TControlId::arrayApplyButton, linearApply);
  bindings.bind(TControlId::randomArrayApplyButton, randomApply);
  bindings.bind(TControlId::ArrayVariableListBox, applied);

  connect(enable, &QCheckBox::clicked, this, [&main, &bindings](bool on) {
    main.run().enableArrays(on);
    // The box has already toggled when clicked arrives. If the controller keeps arrays as they
    // were, this sets the tick back.
    bindings.show(TControlId::enableArrayCheckBox, main.control(TControlId::enableArrayCheckBox));
  });
  connect(combo, &QComboBox::activated, this, [&main](int k) { main.run().chooseVariableToArray(k); });
  connect(linear, &QRadioButton::clicked, this, [&main] { main.run().chooseArrayKind(0); });
  connect(random, &QRadioButton::clicked, this, [&main] { main.run().chooseArrayKind(1); });
  // One handler serves the three fields, and the id tells the controller which of them changed.
  // The text goes on at each keystroke, so unfinished numbers and an empty text arrive too.
  for (auto [edit, id] : {std::pair{initial, TControlId::initialValueEdit}, std::pair{increment, TControlId::incrementEdit},
                          std::pair{length, TControlId::arrayLengthEdit}})
    connect(edit, &QLineEdit::textEdited, this, [&main, id](const QString& t) { main.run().setArrayField(id, ss(t)); });
  connect(initialUnit, &QComboBox::activated, this,
          [&main](int k) { main.run().setArrayUnit(TControlId::initialUnitBox, k); });
  connect(incrementUnit, &QComboBox::activated, this,
          [&main](int k) { main.run().setArrayUnit(TControlId::incrementUnitBox, k); });
  // This editor has no signal for the user's typing alone: textChanged is also sent when the
  // program sets the text with signals on. The whole list is handed over each time, not just the
  // line that changed.
  connect(memo, &QPlainTextEdit::textChanged, this, [&main, memo] { main.run().setRandomArrayLines(paneLinesOf(memo)); });
  connect(linearApply, &QPushButton::clicked, this, [&main] { main.run().applyLinearArray(); });
  connect(randomApply, &QPushButton::clicked, this, [&main] { main.run().applyRandomArray(); });
}

// -------------------------------------------------------- Options tab

TOptionsPage::TOptionsPage(TMainController& main, TBindings& bindings, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  auto* transfer = named(new QGroupBox("Data Transfer Option", this), "dataTransferOptionGroup");
  auto* t = new QGridLayout(transfer);
  auto* every = named(new QRadioButton("Data transfer every scan", transfer), "stepRadioButton1");
  auto* everyN = named(new QRadioButton("Data transfer every", transfer), "stepRadioButton2");
  auto* step = named(new QComboBox(transfer), "stepComboBox");
  // Editable, but with NoInsert below: a number typed here can be used without becoming an entry
  // of the list.
  step->setEditable(true);
  step->setInsertPolicy(QComboBox::NoInsert);
  // Zero to six digits: 250 passes, while 1.5 and -3 cannot be typed. The empty text must be
  // allowed, or the field could not be cleared before a new number is typed; what it means is left
  // to the controller.
  step->lineEdit()->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,6}"), step));
  t->addWidget(every, 0, 0, 1, 3, Qt::AlignLeft);
  t->addWidget(everyN, 1, 0);
  t->addWidget(step, 1, 1);
  t->addWidget(new QLabel("scans", transfer), 1, 2);
  // An explicit group ties this pair together whatever other buttons share the parent. nacqGroup
  // does the same for the scans per sequence, so the two choices do not affect each other.
  auto* stepGroup = new QButtonGroup(transfer);
  stepGroup->addButton(every);
  stepGroup->addButton(everyN);

  auto* perSequence = new QGroupBox("Scans per single sequence", transfer);
  auto* p = new QGridLayout(perSequence);
  auto* one = named(new QRadioButton("1 (Default)", perSequence), "nacqRadioButton1");
  auto* more = named(new QRadioButton("More than 1", perSequence), "nacqRadioButton2");
  auto* nacq = named(new QComboBox(perSequence), "nacqComboBox");
  p->addWidget(one, 0, 0);
  p->addWidget(more, 1, 0);
  p->addWidget(nacq, 1, 1);
  auto* nacqGroup = new QButtonGroup(perSequence);
  nacqGroup->addButton(one);
  nacqGroup->addButton(more);
  t->addWidget(perSequence, 2, 0, 1, 3);
  auto* nst = named(new QComboBox(transfer), "NSTComboBox");
  t->addWidget(nst, 3, 0, 1, 3);
  layout->addWidget(transfer);

  auto* repeat = named(new QCheckBox("Repeat scan", this), "RepeatScanCheckBox");
  auto* fft = named(new QCheckBox("FFT", this), "fft_RepeatScanCheckBox");
  auto* spin = named(new QCheckBox("Spin-noise spectroscopy (under test)", this), "spinNoiseCheckBox");
  auto* repeatRow = new QHBoxLayout;
  repeatRow->addWidget(repeat);
  repeatRow->addWidget(fft);
  repeatRow->addStretch();
  layout->addLayout(repeatRow);
  layout->addWidget(spin, 0, Qt::AlignLeft);
  layout->addStretch();

  bindings.bind(TControlId::dataTransferOptionGroup, transfer);
  bindings.bind(TControlId::stepRadioButton1, every);
  bindings.bind(TControlId::stepRadioButton2, everyN);
  bindings.bind(TControlId::stepComboBox, step);
  bindings.bind(TControlId::nacqRadioButton1, one);
  bindings.bind(TControlId::nacqRadioButton2, more);
  bindings.bind(TControlId::nacqComboBox, nacq);
  bindings.bind(TControlId::NSTComboBox, nst);
  bindings.bind(TControlId::RepeatScanCheckBox, repeat);
  bindings.bind(TControlId::fft_RepeatScanCheckBox, fft);
  bindings.bind(TControlId::spinNoiseCheckBox, spin);

  connect(every, &QRadioButton::clicked, this, [&main] { main.options().transferEveryScan(); });
  connect(everyN, &QRadioButton::clicked, this, [&main] { main.options().transferEveryStepOfScans(); });
  // The function type is spelled out because a lambda returning bool would also fit a handler of
  // type void(char), and its answer whether the key is taken would then be lost.
  new TKeyForwarder(step->lineEdit(), std::function<bool(char)>([&main](char k) { return main.options().transferStepTakesKey(k); }));
  connect(step->lineEdit(), &QLineEdit::textEdited, this, [&main](const QString& t) { main.options().editTransferStepText(ss(t)); });
  // A number chosen from the list, or a text pasted or left behind, comes
  // to the controller too; leaving the box shows the number in force.
  connect(step, &QComboBox::textActivated, this, [&main](const QString& t) { main.options().editTransferStepText(ss(t)); });
  // Sent on Enter and when the box loses the focus. Passing an Enter key in both cases makes a
  // number that was typed and left behind count like one that was confirmed.
  connect(step->lineEdit(), &QLineEdit::editingFinished, this, [&main] { main.options().transferStepTakesKey(kEnterKey); });
  connect(step, &QComboBox::activated, this, [&main, step](int k) { main.options().editTransferStepText(ss(step->itemText(k))); });
  connect(one, &QRadioButton::clicked, this, [&main] { main.options().runOneScanPerSequence(); });
  connect(more, &QRadioButton::clicked, this, [&main] { main.options().runScansPerSequenceShown(); });
  // The entry's text goes on, not its index: an entry "4" at index 2 is sent as 4. The box is not
  // editable, so no typed text has to be handled.
  connect(nacq, &QComboBox::activated, this, [&main, nacq](int k) { main.options().editScansPerSequenceText(ss(nacq->itemText(k))); });
  connect(nst, &QComboBox::activated, this, [&main, &bindings](int k) {
    main.options().chooseAcquisitionMode(k);
    // The box already shows the entry the user picked, so it is set back here if the controller
    // stays with another mode.
    bindings.show(TControlId::NSTComboBox, main.control(TControlId::NSTComboBox));
  });
  // Connects one check box to one setter, given as a pointer to a member function of
  // TAcquisitionOptions, and shows the state that results. The inner handler copies id and click,
  // because the parameters of box are gone by the time the user clicks.
  auto box = [this, &main, &bindings](QCheckBox* b, TControlId id, void (TAcquisitionOptions::*click)(bool)) {
    connect(b, &QCheckBox::clicked, this, [&main, &bindings, id, click](bool on) {
      (main.options().*click)(on);
      bindings.show(id, main.control(id));
    });
  };
  box(repeat, TControlId::RepeatScanCheckBox, &TAcquisitionOptions::setRepeatScan);
  box(fft, TControlId::fft_RepeatScanCheckBox, &TAcquisitionOptions::setRepeatScanFFT);
  box(spin, TControlId::spinNoiseCheckBox, &TAcquisitionOptions::setSpinNoise);
}

// ----------------------------------------------------------- NMR page

TNMRPage::TNMRPage(TMainController& main, TBindings& bindings, QWidget* parent) : QWidget(parent), FMain(main) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* left = new QVBoxLayout;
  // The stretch gives this column all the spare width, while the side tabs keep the fixed width
  // set further down.
  layout->addLayout(left, 1);

  auto* bar = new QHBoxLayout;
  auto* run = named(new QPushButton("Run", this), "runStopButton");
  run->setMinimumWidth(70);
  auto* transfer = named(new QPushButton("TRANSFER", this), "transferButtonNMR");
  auto* scans = named(new QLineEdit(this), "acqCountEdit");
  // The counters are for reading only. With NoFocus as well, neither a click nor Tab moves the
  // focus to them, so keys stay with the control in use.
  scans->setReadOnly(true);
  scans->setFocusPolicy(Qt::NoFocus);
  scans->setMinimumWidth(130);
  auto* arrays = named(new QLineEdit(this), "arrayCountEdit");
  arrays->setReadOnly(true);
  arrays->setFocusPolicy(Qt::NoFocus);
  arrays->setMinimumWidth(150);
  auto* phaseLabel = new QLabel("Acq Phase", this);
  auto* phase = named(new QLineEdit(this), "AcqPhaseEdit");
  phase->setMaximumWidth(60);
  // Two small buttons in one widget act as an up-down control, so that a single id can enable or
  // hide both.
  auto* upDown = named(new QWidget(this), "AcqPhaseUpDown");
  auto* ud = new QVBoxLayout(upDown);
  ud->setContentsMargins(0, 0, 0, 0);
  ud->setSpacing(0);
  auto* up = named(new QToolButton(upDown), "AcqPhaseUp");
  auto* down = named(new QToolButton(upDown), "AcqPhaseDown");
  up->setArrowType(Qt::UpArrow);
  down->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {up, down}) b->setFixedSize(18, 12);
  ud->addWidget(up);
  ud->addWidget(down);
  bar->addWidget(run);
  bar->addWidget(transfer);
  bar->addWidget(scans);
  bar->addWidget(arrays);
  bar->addStretch();
  bar->addWidget(phaseLabel);
  bar->addWidget(phase);
  bar->addWidget(upDown);
  left->addLayout(bar);
  auto* current = named(new QLabel(this), "currentPPGLabel");
  left->addWidget(current);

  // The plot receives functions instead of values and asks the controller anew for each picture,
  // so a new set or record needs no more than a redraw. The return type TPlotView& is needed:
  // without it the lambda would return a copy, and the range tools would change that copy instead
  // of the controller's view.
  FPlot = new TAcqPlotWidget([&main] { return std::shared_ptr<const TFID_2D>(main.plot().data()); },
                             [&main]() -> TPlotView& { return main.state().acqView; },
                             [&main] { return main.plot().record(); },
                             [&main] { return main.state().dataAcquired; }, this);
  FPlot->onRangeChanged = [&main] { main.plot().rangeChanged(); };
  FPlot->onFIDStep = [&main](int direction) { main.plot().stepFID(direction); };
  FFIDChooser = new TFIDChooser("acqFIDChooser", this);
  FFIDChooser->onChosen = [&main](std::uint32_t k) { main.plot().showFID(k); };
  FFIDChooser->onStacked = [this, &main](bool on) {
    // Written straight into the view, without a controller call that could ask for the picture, so
    // the redraw is requested here.
    main.state().acqView.stacked = on;
    FPlot->requestRedraw();
  };
  // The chooser follows what was really drawn: k is already limited to the set, and 0 and 0 mean
  // that no FID is shown.
  FPlot->onDrawn = [this](std::uint32_t k, std::uint32_t n) { FFIDChooser->showFID(k, n); };
  FPlotControls = new TPlotControls(main, bindings, this);
  auto* plotRow = new QHBoxLayout;
  plotRow->setSpacing(0);
  plotRow->addWidget(FPlot, 1);
  // The offset bar is made by the plot controls but stands beside the plot, so the controls must
  // exist before this row is filled.
  plotRow->addWidget(FPlotControls->offsetBar());
  left->addLayout(plotRow, 1);
  left->addWidget(FPlotControls);

  FShowHide = named(new QPushButton("Hide interface", this), "ShowHideInterfaceButton");
  // Opens the style settings with the acquisition plot's style chosen.
  FStyleSet = named(new QPushButton("Style setting", this), "styleSetButton");
  auto* hideRow = new QHBoxLayout;
  hideRow->addWidget(FStyleSet);
  hideRow->addSpacing(12);
  hideRow->addWidget(FFIDChooser);
  hideRow->addStretch();
  hideRow->addWidget(FShowHide);
  left->addLayout(hideRow);
  FInterface = new TInterfacePanel(main, bindings, this);
  // ShowHideInterfaceButtonClick sets the same height when it brings the panel back, so the two
  // numbers must be changed together.
  FInterface->setFixedHeight(150);
  left->addWidget(FInterface);

  FSideTabs = named(new QTabWidget(this), "sideTabs");
  FSideTabs->addTab(new TVariablesPage(main, bindings, FSideTabs), "Variables");
  // The index is kept to recognise below that the Array tab is being left. It holds only while no
  // tab is inserted or removed before this one.
  FArrayTab = FSideTabs->addTab(new TArrayPage(main, bindings, FSideTabs), "Array");
  FSideTabs->addTab(new TOptionsPage(main, bindings, FSideTabs), "Options");
  FFilter = new TFilterPage(main, FSideTabs);
  FSideTabs->addTab(FFilter, "Digital Filter");
  // The filter's three response pages make the widest row of the panel:
  // the panel takes the width their captions need, so that "RCVR Com." is
  // not hidden behind scroll arrows.
  const auto* responseTabs = FFilter->findChild<QTabWidget*>("responsePages");
  // If no such tabs are found the width counts as 0, and the panel keeps its usual 330.
  const int responseWidthPx = responseTabs ? responseTabs->tabBar()->sizeHint().width() : 0;
  // A tab row of 340 gives 340 + 16 = 356. One of 300 gives 316, which is below 330, so 330 is
  // used.
  FSideTabs->setFixedWidth(std::max(kSideTabsWidthPx, responseWidthPx + kSideTabsFramePx));
  layout->addWidget(FSideTabs);

  bindings.bind(TControlId::runStopButton, run);
  bindings.bind(TControlId::transferButton, transfer);
  bindings.bind(TControlId::acqCountEdit, scans);
  bindings.bind(TControlId::arrayCountEdit, arrays);
  bindings.bind(TControlId::AcqPhaseEdit, phase);
  // Both arrows follow the state of their common widget, so they need no ids of their own.
  bindings.bind(TControlId::AcqPhaseUpDown, [upDown](const TControl& s) {
    setEnabledKeepingFocus(upDown, s.enabled);
    upDown->setVisible(s.visible);
  });
  bindings.bind(TControlId::currentPPGLabel, current);
  bindings.bind(TControlId::filterGroup, [this](const TControl& s) {
    if (FFilter) setEnabledKeepingFocus(FFilter, s.enabled);
  });
  // The bar belongs to the plot widget, which centres it over the picture; only its range, value
  // and visibility are set here.
  bindings.bind(TControlId::USBTxProgressBar, [this](const TControl& s) {
    QProgressBar* bar = FPlot->progressBar();
    // The range is set before the value, because Qt ignores a value outside the range. The maximum
    // is at least 1, since a range of 0 to 0 would turn the bar into a busy indicator.
    bar->setRange(0, std::max(1, s.maxValue));
    bar->setValue(s.position);
    bar->setVisible(s.visible);
  });

  connect(run, &QPushButton::clicked, this, [&main] { main.run().runOrStop(); });
  connect(transfer, &QPushButton::clicked, this, [&main] { main.run().transferProgram(); });
  new TKeyForwarder(phase, std::function<bool(char)>([&main](char k) { return main.options().acqPhaseTakesKey(k); }));
  connect(phase, &QLineEdit::textEdited, this, [&main](const QString& t) { main.options().editAcqPhaseText(ss(t)); });
  connect(up, &QToolButton::clicked, this, [&main] { main.options().stepAcqPhase(true); });
  connect(down, &QToolButton::clicked, this, [&main] { main.options().stepAcqPhase(false); });
  connect(FShowHide, &QPushButton::clicked, this, [this] { ShowHideInterfaceButtonClick(); });
  connect(FSideTabs, &QTabWidget::currentChanged, this, [this, &main](int) {
    // Leaving the Array tab with an array half set disables it.
    if (FSideTabs->property("last").toInt() == FArrayTab) main.run().leaveArrayPage();
    // currentChanged names only the new tab, so it is remembered here as the one to be left next
    // time. Going from Array (1) to Options (2), last is still 1 and equals FArrayTab, so
    // leaveArrayPage runs; then last becomes 2.
    FSideTabs->setProperty("last", FSideTabs->currentIndex());
  });
  // The first addTab made tab 0 current before the handler was connected, so the starting value
  // has to be set by hand.
  FSideTabs->setProperty("last", 0);
  // The plot's width goes along with the column, so the controller can relate the pixel to a point
  // without knowing the widget.
  FPlot->onLeftClick = [&main](int x, int widthPx) { main.plot().placeCursor(x, widthPx); };
}

void TNMRPage::ShowHideInterfaceButtonClick() {
  // isVisible is also false while a parent is hidden, so a call made before the page is on screen
  // takes the second branch.
  if (FInterface->height() > 0 && FInterface->isVisible()) {
    // The panel is put away, not destroyed: its panes stay bound and go on receiving text. The
    // button's caption names what the next click will do.
    FInterface->setFixedHeight(0);
    FInterface->hide();
    FShowHide->setText("Show interface");
  } else {
    FInterface->show();
    FInterface->setFixedHeight(150);
    FShowHide->setText("Hide interface");
  }
}

}  // namespace mirvale
