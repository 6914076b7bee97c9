/*
 * Builds the tool tabs as plain Qt forms and wires them to FCommands in both directions. What the
 * user does travels from a widget's signal straight to a command or setter; what changes comes
 * back through controlChanged and the pane overrides, which look up the widgets in FBound and
 * FPanes. The tab builders fill both maps through bind and memo, so the tabs have to exist before
 * the view is registered and the first state is shown. State is shown with the widget's signals
 * blocked, so it does not return as if the user had entered it.
 */
#include "window/dataProcessCommands.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "window/acqPlotWidget.h"

namespace mirvale {

// The object is a QObject child of `tabs` and goes with it. The tabs appear in the order of the
// addTab calls.
TProcessCommandTabs::TProcessCommandTabs(TDataProcessController& page, QTabWidget* tabs, TAcqPlotWidget* plot)
    : QObject(tabs), FCommands(page), FTabs(tabs) {
  tabs->addTab(exportImportTab(), "Export / import");
  tabs->addTab(textDataTab(), "Text data");
  tabs->addTab(statisticsTab(), "Statictics");
  tabs->addTab(tentativeTab(), "tentative");
  tabs->addTab(miscTab(), "Misc");
  tabs->addTab(misc2Tab(), "Misc (2)");
  // The page is kept because showReturnValues brings it to the front later and returnValuesTab
  // hands it out.
  FReturnValues = returnValuesPage();
  tabs->addTab(FReturnValues, "Return values");
  // Assigning the handler replaces whichever one the plot had. Clicks are passed on whatever tab
  // is in front and whatever is checked; the commands have to decide what a click means.
  plot->onLeftClick = [this](int x, int widthPx) { FCommands.pickOnPlot(x, widthPx); };
  // This comes after the last tab is built: a report arriving earlier would find no widget in
  // FBound, and a pane report would throw from FPanes.at.
  FCommands.setView(this);
  // Brings the fresh widgets to the state the commands already hold. The loop counts from 0 up to
  // `count`, so the ids must stay consecutive with `count` last. An id without a widget is
  // harmless here, since controlChanged ignores it.
  for (int k = 0; k < static_cast<int>(TProcessCommandId::count); ++k) {
    const auto id = static_cast<TProcessCommandId>(k);
    controlChanged(id, FCommands.control(id));
  }
}

// The body runs before the members are destroyed, so the commands let go of this view while its
// maps still exist.
TProcessCommandTabs::~TProcessCommandTabs() { FCommands.setView(nullptr); }

QWidget* TProcessCommandTabs::field(TProcessCommandId id, const char* name, QWidget* parent) {
  auto* edit = named(new QLineEdit(parent), name);
  edit->setMaximumWidth(140);
  bind(id, edit);
  // textEdited fires for the user's typing but not for setText, so a text set by the mirror is not
  // reported as an edit. Each keystroke sends the whole text of the field, unfinished numbers
  // included.
  connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& text) { FCommands.fieldEdited(id, ss(text)); });
  return edit;
}

// Makes a read-only pane and registers its mirror under `pane`. Every pane the commands write to
// needs one, because the pane overrides look it up with at().
QPlainTextEdit* TProcessCommandTabs::memo(TProcessCommandPane pane, const char* name, QWidget* parent) {
  auto* edit = named(new QPlainTextEdit(parent), name);
  edit->setReadOnly(true);
  // Without wrapping, each line of the controller stays one row; long lines scroll sideways.
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  // emplace keeps the first entry for a key, so a second memo made for the same pane would never
  // be written to. The peaks list stays at its first line, the other panes follow their newest.
  FPanes.emplace(pane, TPaneMirror(edit, pane == TProcessCommandPane::peaksMemo ? TPaneMirror::TShown::firstLine
                                                                                : TPaneMirror::TShown::lastLine));
  return edit;
}

QCheckBox* TProcessCommandTabs::checkBox(TProcessCommandId id, const char* name, const QString& caption,
                                         QWidget* parent) {
  auto* box = named(new QCheckBox(caption, parent), name);
  bind(id, box);
  // clicked, unlike toggled, is not emitted when the program calls setChecked, so only the user's
  // own change reaches the commands.
  connect(box, &QCheckBox::clicked, this, [this, id](bool on) { FCommands.setChecked(id, on); });
  return box;
}

QWidget* TProcessCommandTabs::exportImportTab() {
  auto* tab = named(new QWidget(FTabs), "processExportImportTab");
  auto* layout = new QVBoxLayout(tab);
  QPushButton* exportButton = button("exportAmpPhaseButton", "Export amplitude and phase", tab);
  QCheckBox* reverse = checkBox(TProcessCommandId::reversePhaseCheckBox, "reversePhaseCheckBox", "Reverse phase", tab);
  layout->addLayout(rowOf({exportButton, reverse}));
  QPushButton* vnmr = button("vnmrButton", "Vnmr", tab);
  QPushButton* bruker = button("importBrukerButton", "Import Bruker data", tab);
  layout->addLayout(rowOf({vnmr, bruker}));
  QPushButton* jcamp = button("exportJcampButton", "Export JCAMP-DX", tab);
  jcamp->setToolTip("The current FID or spectrum as JCAMP-DX 5.01 (the imaginary part as a second block)");
  layout->addLayout(rowOf({jcamp}));
  layout->addStretch(1);
  // Buttons hold no state to mirror, so they are not bound and just call their command. Passing
  // `this` as the context ends the connection when this object is destroyed, even if the button
  // still exists.
  connect(jcamp, &QPushButton::clicked, this, [this] { FCommands.exportJcamp(); });
  connect(exportButton, &QPushButton::clicked, this, [this] { FCommands.exportAmplitudeAndPhase(); });
  connect(vnmr, &QPushButton::clicked, this, [this] { FCommands.readVnmr(); });
  connect(bruker, &QPushButton::clicked, this, [this] { FCommands.importBrukerData(); });
  return tab;
}

QWidget* TProcessCommandTabs::textDataTab() {
  auto* tab = named(new QWidget(FTabs), "processTextDataTab");
  auto* layout = new QHBoxLayout(tab);
  // Not made with memo(): the user types here, and the lines are the items of a control instead of
  // a pane. It is therefore bound, and mirrorControl rewrites it only if its lines differ from the
  // items.
  auto* box = named(new QPlainTextEdit(tab), "textTableMemo");
  box->setLineWrapMode(QPlainTextEdit::NoWrap);
  bind(TProcessCommandId::textTableMemo, box);
  layout->addWidget(box, 1);
  auto* side = new QVBoxLayout;
  auto* form = new QFormLayout;
  form->addRow("MHz / ppm (sf1)", field(TProcessCommandId::tableSf1Edit, "tableSf1Edit", tab));
  form->addRow("dwell time / us", field(TProcessCommandId::tableDwEdit, "tableDwEdit", tab));
  side->addLayout(form);
  auto* time = named(new QRadioButton("time", tab), "tableTimeRadioButton");
  auto* frequency = named(new QRadioButton("frequency", tab), "tableFrequencyRadioButton");
  // The group's ids are the numbers handed to setTableDomain, 0 for time and 1 for frequency.
  // controlChanged reads itemIndex by the same numbering, so the two places must change together.
  auto* group = new QButtonGroup(tab);
  group->addButton(time, 0);
  group->addButton(frequency, 1);
  time->setChecked(true);
  side->addLayout(rowOf({time, frequency}));
  QPushButton* open = button("textTableOpenButton", "Open", tab);
  QPushButton* clear = button("textTableClearButton", "Clear", tab);
  QPushButton* create = button("textTableCreateButton", "CREATE", tab);
  side->addLayout(rowOf({open, clear, create}, TRowEnd::none));
  side->addStretch(1);
  layout->addLayout(side);
  // textChanged also fires when the program replaces the text, so this relies on the mirror
  // blocking the box's signals; otherwise showing a table would send it back as an edit. Each
  // change sends all the lines, and an empty box sends an empty list.
  connect(box, &QPlainTextEdit::textChanged, this, [this, box] { FCommands.textTableEdited(paneLinesOf(box)); });
  // idClicked answers only to clicks, so checking a radio button from controlChanged does not call
  // setTableDomain again.
  connect(group, &QButtonGroup::idClicked, this, [this](int id) { FCommands.setTableDomain(id); });
  connect(open, &QPushButton::clicked, this, [this] { FCommands.openTextTable(); });
  connect(clear, &QPushButton::clicked, this, [this] { FCommands.clearTextTable(); });
  connect(create, &QPushButton::clicked, this, [this] { FCommands.createFromTextTable(); });
  return tab;
}

QWidget* TProcessCommandTabs::statisticsTab() {
  auto* tab = named(new QWidget(FTabs), "processStatisticsTab");
  auto* layout = new QVBoxLayout(tab);
  auto* row = new QHBoxLayout;
  QPushButton* snr = button("SNRButton", "SNR", tab);
  row->addWidget(snr);
  // The stretch factor gives the label the rest of the row, leaving the button at its own width.
  row->addWidget(new QLabel("mean, standard deviation and their ratio of the real part of a single FID", tab), 1);
  layout->addLayout(row);
  layout->addWidget(memo(TProcessCommandPane::SNRMemo, "SNRMemo", tab), 1);
  connect(snr, &QPushButton::clicked, this, [this] { FCommands.snr(); });
  return tab;
}

QWidget* TProcessCommandTabs::tentativeTab() {
  auto* tab = named(new QWidget(FTabs), "processTentativeTab");
  auto* layout = new QHBoxLayout(tab);
  auto* side = new QVBoxLayout;
  auto* form = new QFormLayout;
  form->addRow("Gyromagnetic ratio (MHz/T)",
               field(TProcessCommandId::gyromagneticRatioEdit, "gyromagneticRatioEdit", tab));
  // The object name differs from the control's id here, so a search for the widget must use the
  // longer name.
  form->addRow("Carrier frequency (MHz)", field(TProcessCommandId::carrierFrequencyEdit, "fieldCarrierFrequencyEdit", tab));
  side->addLayout(form);
  QPushButton* get = button("getFieldButton", "Get Field", tab);
  QPushButton* save = button("saveFieldButton", "Save", tab);
  side->addLayout(rowOf({get, save}));
  side->addStretch(1);
  layout->addLayout(side);
  layout->addWidget(memo(TProcessCommandPane::fieldMemo, "fieldMemo", tab), 1);
  connect(get, &QPushButton::clicked, this, [this] { FCommands.getField(); });
  connect(save, &QPushButton::clicked, this, [this] { FCommands.saveField(); });
  return tab;
}

QWidget* TProcessCommandTabs::miscTab() {
  auto* tab = named(new QWidget(FTabs), "processMiscTab");
  auto* layout = new QVBoxLayout(tab);
  auto* box = new QGroupBox("Append/prepend data points manually", tab);
  auto* inner = new QVBoxLayout(box);
  auto* form = new QFormLayout;
  form->addRow("Real", field(TProcessCommandId::pointRealEdit, "pointRealEdit", box));
  form->addRow("Imag", field(TProcessCommandId::pointImagEdit, "pointImagEdit", box));
  inner->addLayout(form);
  auto* prepend = named(new QRadioButton("Prepend", box), "prependRadioButton");
  // Radio buttons with the same parent exclude each other, so these two need no button group.
  // Prepend is never bound: it is simply the state in which Append is off.
  prepend->setChecked(true);
  auto* append = named(new QRadioButton("Append", box), "appendRadioButton");
  bind(TProcessCommandId::appendRadioButton, append);
  QPushButton* apply = button("addPointButton", "Apply", box);
  inner->addLayout(rowOf({prepend, append, apply}));
  layout->addWidget(box);
  layout->addStretch(1);
  // toggled is needed here instead of clicked: choosing Prepend switches Append off without a
  // click on Append, and only toggled(false) reports that. The mirror's own changes stay silent
  // because it blocks this button's signals.
  connect(append, &QRadioButton::toggled, this,
          [this](bool on) { FCommands.setChecked(TProcessCommandId::appendRadioButton, on); });
  connect(apply, &QPushButton::clicked, this, [this] { FCommands.addPoint(); });
  return tab;
}

// "Peaks and integrals": peaks marked on the spectrum with their ppm, and
// integral regions picked with two clicks on the plot, each list shown as
// the CSV it is saved as.
QWidget* TProcessCommandTabs::peaksAndIntegrals(QWidget* tab) {
  auto* box = named(new QGroupBox("Peaks and integrals", tab), "peaksAndIntegralsGroup");
  auto* inner = new QVBoxLayout(box);
  QPushButton* pick = button("pickPeaksButton", "Pick peaks", box);
  auto* thresholdLabel = new QLabel("Threshold", box);
  QWidget* threshold = field(TProcessCommandId::peakThresholdEdit, "peakThresholdEdit", box);
  threshold->setToolTip("A fraction of the largest line; lines below 5 deviations of the noise are never peaks");
  QPushButton* savePeaks = button("savePeaksButton", "Save peaks", box);
  inner->addLayout(rowOf({pick, thresholdLabel, threshold, savePeaks}));
  QCheckBox* regions = checkBox(TProcessCommandId::integralCheckBox, "integralCheckBox", "Pick integral regions", box);
  QPushButton* saveIntegrals = button("saveIntegralsButton", "Save integrals", box);
  QPushButton* clear = button("clearMarksButton", "Clear", box);
  inner->addLayout(rowOf({regions, saveIntegrals, clear}));
  // The hint after a region's first click has a row of its own, kept while
  // it is hidden, and wraps: showing it moves nothing and never widens the
  // window, so the second click lands where the user aimed.
  auto* hint = named(new QLabel(box), "integralHintLabel");
  hint->setWordWrap(true);
  QSizePolicy hintPolicy = hint->sizePolicy();
  hintPolicy.setRetainSizeWhenHidden(true);
  hint->setSizePolicy(hintPolicy);
  // Once bound, the hint takes both its text and its visibility from the control's state.
  bind(TProcessCommandId::integralHintLabel, hint);
  inner->addWidget(hint);
  auto* lists = new QHBoxLayout;
  // The lists may shrink to three lines (they scroll), so that the hint's
  // row costs the plot above no height.
  for (const auto& [pane, name] : {std::pair{TProcessCommandPane::peaksMemo, "peaksMemo"},
                                   std::pair{TProcessCommandPane::integralMemo, "integralMemo"}}) {
    QPlainTextEdit* list = memo(pane, name, box);
    // Three lines of text, the frame at top and bottom, and room for the horizontal scroll bar
    // that unwrapped lines can bring up. With a line spacing of 16, a frame of 1 and a bar of 15
    // pixels this gives 48 + 2 + 15 = 65.
    list->setMinimumHeight(3 * list->fontMetrics().lineSpacing() + 2 * list->frameWidth() +
                           list->horizontalScrollBar()->sizeHint().height());
    lists->addWidget(list, 1);
  }
  inner->addLayout(lists);
  connect(pick, &QPushButton::clicked, this, [this] { FCommands.pickPeaks(); });
  connect(savePeaks, &QPushButton::clicked, this, [this] { FCommands.savePeaks(); });
  connect(saveIntegrals, &QPushButton::clicked, this, [this] { FCommands.saveIntegrals(); });
  connect(clear, &QPushButton::clicked, this, [this] { FCommands.clearMarks(); });
  return box;
}

QWidget* TProcessCommandTabs::misc2Tab() {
  auto* tab = named(new QWidget(FTabs), "processMisc2Tab");
  auto* layout = new QHBoxLayout(tab);
  auto* left = new QVBoxLayout;

  QPushButton* alias = button("aliasButton", "Alias", tab);
  left->addLayout(rowOf({alias, field(TProcessCommandId::aliasCountEdit, "aliasCountEdit", tab)}));
  auto* note = named(new QLabel("Creates arrayed data by copying the current FID as many times as indicated. "
                                "Works only when the current data is not an array.",
                                tab),
                     "aliasNote");
  // Wrapping keeps the long sentence from setting the least width of the tab.
  note->setWordWrap(true);
  left->addWidget(note);

  auto* domain = new QGroupBox("Data domain", tab);
  auto* domainRow = new QHBoxLayout(domain);
  QPushButton* toggle = button("toggleDomainButton", "Toggle time / frequency", domain);
  QCheckBox* ppm = checkBox(TProcessCommandId::ppmCheckBox, "ppmCheckBox", "ppm", domain);
  ppm->setToolTip("Frequency axis in ppm instead of kHz: 0 ppm where the data set's file puts it, else at the carrier sf1");
  domainRow->addWidget(toggle);
  domainRow->addWidget(ppm);
  domainRow->addStretch(1);
  left->addWidget(domain);
  // The group gets the tab as its parent and is placed here; its widgets are bound like those
  // built directly in this method.
  left->addWidget(peaksAndIntegrals(tab));
  left->addStretch(1);
  // Only the left column has a stretch factor, so it takes the spare width and the noise box stays
  // narrow.
  layout->addLayout(left, 1);

  auto* noise = new QGroupBox("Artificial noise generator", tab);
  auto* noiseLayout = new QVBoxLayout(noise);
  auto* form = new QFormLayout;
  form->addRow("al", field(TProcessCommandId::noiseALEdit, "noiseALEdit", noise));
  form->addRow("length_2D", field(TProcessCommandId::noiseLengthEdit, "noiseLengthEdit", noise));
  form->addRow("Noise amplitude", field(TProcessCommandId::noiseAmplitudeEdit, "noiseAmplitudeEdit", noise));
  noiseLayout->addLayout(form);
  QPushButton* generate = button("generateButton", "Generate", noise);
  noiseLayout->addWidget(generate);
  noiseLayout->addStretch(1);
  layout->addWidget(noise);

  connect(alias, &QPushButton::clicked, this, [this] { FCommands.alias(); });
  connect(toggle, &QPushButton::clicked, this, [this] { FCommands.toggleDomain(); });
  connect(generate, &QPushButton::clicked, this, [this] { FCommands.generate(); });
  return tab;
}

QWidget* TProcessCommandTabs::returnValuesPage() {
  auto* tab = named(new QWidget(FTabs), "processReturnValuesTab");
  auto* layout = new QHBoxLayout(tab);
  layout->addWidget(memo(TProcessCommandPane::returnValueMemo, "returnValueMemo", tab), 1);
  auto* right = new QVBoxLayout;
  QPushButton* array = button("returnValuesArrayButton", "Array", tab);
  QCheckBox* pivot = checkBox(TProcessCommandId::setPivotCheckBox, "setPivotCheckBox", "Set Pivot", tab);
  // The box only sets the control. The click itself arrives through the plot's handler, which is
  // the same with the box on or off.
  pivot->setToolTip("The next click on the plot sets the pivot of the first-order phase");
  auto* hint = named(new QLabel(tab), "pivotHintLabel");
  bind(TProcessCommandId::pivotHintLabel, hint);
  right->addLayout(rowOf({array, pivot, hint}));
  right->addWidget(memo(TProcessCommandPane::returnValueArrayMemo, "returnValueArrayMemo", tab), 1);
  layout->addLayout(right, 1);
  connect(array, &QPushButton::clicked, this, [this] { FCommands.valuesAcrossArray(); });
  return tab;
}

// Shows one control's state in every widget bound to its id. An id without a widget is skipped,
// except the text table's domain, which is shown by a pair of radio buttons instead of one bound
// widget.
void TProcessCommandTabs::controlChanged(TProcessCommandId id, const TControl& state) {
  auto it = FBound.find(id);
  if (it == FBound.end()) {
    if (id != TProcessCommandId::tableDomainRadioGroup) return;
    // The two radio buttons of the text table's domain.
    for (const char* name : {"tableTimeRadioButton", "tableFrequencyRadioButton"}) {
      // The search goes down through all the pages by object name, so renaming either radio button
      // in textDataTab would silently stop it from following the state.
      auto* radio = FTabs->findChild<QRadioButton*>(name);
      if (!radio) continue;
      const QSignalBlocker blocker(radio);
      // With itemIndex 1, time gets (true == false), so off, and frequency gets (true == true), so
      // on. Any other index selects time. An exclusive group refuses to uncheck its checked
      // button, but checking the other one releases it, so the pair ends up right in either order.
      radio->setChecked((state.itemIndex == 1) == (std::string(name) == "tableFrequencyRadioButton"));
    }
    return;
  }
  for (QWidget* w : it->second) mirrorControl(w, state);
}

void TProcessCommandTabs::paneLineAdded(TProcessCommandPane pane, const std::string& line) {
  // at() throws for a pane that has no memo, so a new pane id needs its memo in one of the tabs
  // before the commands write to it.
  FPanes.at(pane).add(line);
}
void TProcessCommandTabs::paneLastLineSet(TProcessCommandPane pane, const std::string& line) {
  // On a pane without lines, setLast adds the line, so a progress line needs no separate first
  // call.
  FPanes.at(pane).setLast(line);
}
void TProcessCommandTabs::paneFirstLineDeleted(TProcessCommandPane pane) { FPanes.at(pane).deleteFirst(); }
// Clearing also resets the mirror's line count to 0, so the next line added becomes the first one
// instead of landing below an empty line.
void TProcessCommandTabs::paneCleared(TProcessCommandPane pane) { FPanes.at(pane).clear(); }

void TProcessCommandTabs::showReturnValues() { FTabs->setCurrentWidget(FReturnValues); }

}  // namespace mirvale
