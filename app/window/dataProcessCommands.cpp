#include "window/dataProcessCommands.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "window/acqPlotWidget.h"

namespace mirvale {

namespace {

QPushButton* button(const char* name, const QString& caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  return b;
}

}  // namespace

TProcessCommandTabs::TProcessCommandTabs(TDataProcessController& page, QTabWidget* tabs, TAcqPlotWidget* plot)
    : QObject(tabs), FCommands(page), FTabs(tabs) {
  tabs->addTab(exportImportTab(), "Export / import");
  tabs->addTab(textDataTab(), "Text data");
  tabs->addTab(statisticsTab(), "Statictics");
  tabs->addTab(tentativeTab(), "tentative");
  tabs->addTab(miscTab(), "Misc");
  tabs->addTab(misc2Tab(), "Misc (2)");
  FReturnValues = returnValuesPage();
  tabs->addTab(FReturnValues, "Return values");
  plot->onLeftClick = [this](int x, int widthPx) { FCommands.plotClicked(x, widthPx); };
  FCommands.setView(this);
  for (int k = 0; k < static_cast<int>(TProcessCommandId::count); ++k) {
    const auto id = static_cast<TProcessCommandId>(k);
    controlChanged(id, FCommands.control(id));
  }
}

TProcessCommandTabs::~TProcessCommandTabs() { FCommands.setView(nullptr); }

QWidget* TProcessCommandTabs::field(TProcessCommandId id, const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setMaximumWidth(140);
  bind(id, edit);
  connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& text) { FCommands.fieldEdited(id, ss(text)); });
  return edit;
}

QPlainTextEdit* TProcessCommandTabs::memo(TProcessCommandPane pane, const char* name, QWidget* parent) {
  auto* edit = new QPlainTextEdit(parent);
  edit->setObjectName(name);
  edit->setReadOnly(true);
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  FPanes.emplace(pane, TPaneMirror(edit));
  return edit;
}

QWidget* TProcessCommandTabs::exportImportTab() {
  auto* tab = new QWidget(FTabs);
  tab->setObjectName("processExportImportTab");
  auto* layout = new QVBoxLayout(tab);
  auto* exportRow = new QHBoxLayout;
  QPushButton* exportButton = button("exportAmpPhaseButton", "Export amplitude and phase", tab);
  auto* reverse = new QCheckBox("Reverse phase", tab);
  reverse->setObjectName("reversePhaseCheckBox");
  bind(TProcessCommandId::reversePhaseCheckBox, reverse);
  exportRow->addWidget(exportButton);
  exportRow->addWidget(reverse);
  exportRow->addStretch(1);
  layout->addLayout(exportRow);
  auto* importRow = new QHBoxLayout;
  QPushButton* vnmr = button("vnmrButton", "Vnmr", tab);
  QPushButton* bruker = button("importBrukerButton", "Import Bruker data", tab);
  importRow->addWidget(vnmr);
  importRow->addWidget(bruker);
  importRow->addStretch(1);
  layout->addLayout(importRow);
  layout->addStretch(1);
  connect(exportButton, &QPushButton::clicked, this, [this] { FCommands.exportAmplitudeAndPhase(); });
  connect(reverse, &QCheckBox::clicked, this,
          [this](bool on) { FCommands.setChecked(TProcessCommandId::reversePhaseCheckBox, on); });
  connect(vnmr, &QPushButton::clicked, this, [this] { FCommands.readVnmr(); });
  connect(bruker, &QPushButton::clicked, this, [this] { FCommands.importBrukerData(); });
  return tab;
}

QWidget* TProcessCommandTabs::textDataTab() {
  auto* tab = new QWidget(FTabs);
  tab->setObjectName("processTextDataTab");
  auto* layout = new QHBoxLayout(tab);
  auto* box = new QPlainTextEdit(tab);
  box->setObjectName("textTableMemo");
  box->setLineWrapMode(QPlainTextEdit::NoWrap);
  bind(TProcessCommandId::textTableMemo, box);
  layout->addWidget(box, 1);
  auto* side = new QVBoxLayout;
  auto* form = new QFormLayout;
  form->addRow("MHz / ppm (sf1)", field(TProcessCommandId::tableSf1Edit, "tableSf1Edit", tab));
  form->addRow("dwell time / us", field(TProcessCommandId::tableDwEdit, "tableDwEdit", tab));
  side->addLayout(form);
  auto* domainRow = new QHBoxLayout;
  auto* time = new QRadioButton("time", tab);
  time->setObjectName("tableTimeRadioButton");
  auto* frequency = new QRadioButton("frequency", tab);
  frequency->setObjectName("tableFrequencyRadioButton");
  auto* group = new QButtonGroup(tab);
  group->addButton(time, 0);
  group->addButton(frequency, 1);
  time->setChecked(true);
  domainRow->addWidget(time);
  domainRow->addWidget(frequency);
  domainRow->addStretch(1);
  side->addLayout(domainRow);
  auto* buttons = new QHBoxLayout;
  QPushButton* open = button("textTableOpenButton", "Open", tab);
  QPushButton* clear = button("textTableClearButton", "Clear", tab);
  QPushButton* create = button("textTableCreateButton", "CREATE", tab);
  buttons->addWidget(open);
  buttons->addWidget(clear);
  buttons->addWidget(create);
  side->addLayout(buttons);
  side->addStretch(1);
  layout->addLayout(side);
  connect(box, &QPlainTextEdit::textChanged, this, [this, box] { FCommands.textTableEdited(paneLinesOf(box)); });
  connect(group, &QButtonGroup::idClicked, this, [this](int id) { FCommands.setTableDomain(id); });
  connect(open, &QPushButton::clicked, this, [this] { FCommands.openTextTable(); });
  connect(clear, &QPushButton::clicked, this, [this] { FCommands.clearTextTable(); });
  connect(create, &QPushButton::clicked, this, [this] { FCommands.createFromTextTable(); });
  return tab;
}

QWidget* TProcessCommandTabs::statisticsTab() {
  auto* tab = new QWidget(FTabs);
  tab->setObjectName("processStatisticsTab");
  auto* layout = new QVBoxLayout(tab);
  auto* row = new QHBoxLayout;
  QPushButton* snr = button("SNRButton", "SNR", tab);
  row->addWidget(snr);
  row->addWidget(new QLabel("mean, standard deviation and their ratio of the real part of a single FID", tab), 1);
  layout->addLayout(row);
  layout->addWidget(memo(TProcessCommandPane::SNRMemo, "SNRMemo", tab), 1);
  connect(snr, &QPushButton::clicked, this, [this] { FCommands.snr(); });
  return tab;
}

QWidget* TProcessCommandTabs::tentativeTab() {
  auto* tab = new QWidget(FTabs);
  tab->setObjectName("processTentativeTab");
  auto* layout = new QHBoxLayout(tab);
  auto* side = new QVBoxLayout;
  auto* form = new QFormLayout;
  form->addRow("Gyromagnetic ratio (MHz/T)",
               field(TProcessCommandId::gyromagneticRatioEdit, "gyromagneticRatioEdit", tab));
  form->addRow("Carrier frequency (MHz)", field(TProcessCommandId::carrierFrequencyEdit, "fieldCarrierFrequencyEdit", tab));
  side->addLayout(form);
  auto* buttons = new QHBoxLayout;
  QPushButton* get = button("getFieldButton", "Get Field", tab);
  QPushButton* save = button("saveFieldButton", "Save", tab);
  buttons->addWidget(get);
  buttons->addWidget(save);
  buttons->addStretch(1);
  side->addLayout(buttons);
  side->addStretch(1);
  layout->addLayout(side);
  layout->addWidget(memo(TProcessCommandPane::fieldMemo, "fieldMemo", tab), 1);
  connect(get, &QPushButton::clicked, this, [this] { FCommands.getField(); });
  connect(save, &QPushButton::clicked, this, [this] { FCommands.saveField(); });
  return tab;
}

QWidget* TProcessCommandTabs::miscTab() {
  auto* tab = new QWidget(FTabs);
  tab->setObjectName("processMiscTab");
  auto* layout = new QVBoxLayout(tab);
  auto* box = new QGroupBox("Append/prepend data points manually", tab);
  auto* inner = new QVBoxLayout(box);
  auto* form = new QFormLayout;
  form->addRow("Real", field(TProcessCommandId::pointRealEdit, "pointRealEdit", box));
  form->addRow("Imag", field(TProcessCommandId::pointImagEdit, "pointImagEdit", box));
  inner->addLayout(form);
  auto* row = new QHBoxLayout;
  auto* prepend = new QRadioButton("Prepend", box);
  prepend->setObjectName("prependRadioButton");
  prepend->setChecked(true);
  auto* append = new QRadioButton("Append", box);
  append->setObjectName("appendRadioButton");
  bind(TProcessCommandId::appendRadioButton, append);
  QPushButton* apply = button("addPointButton", "Apply", box);
  row->addWidget(prepend);
  row->addWidget(append);
  row->addWidget(apply);
  row->addStretch(1);
  inner->addLayout(row);
  layout->addWidget(box);
  layout->addStretch(1);
  connect(append, &QRadioButton::toggled, this,
          [this](bool on) { FCommands.setChecked(TProcessCommandId::appendRadioButton, on); });
  connect(apply, &QPushButton::clicked, this, [this] { FCommands.addPoint(); });
  return tab;
}

QWidget* TProcessCommandTabs::misc2Tab() {
  auto* tab = new QWidget(FTabs);
  tab->setObjectName("processMisc2Tab");
  auto* layout = new QHBoxLayout(tab);
  auto* left = new QVBoxLayout;

  auto* aliasRow = new QHBoxLayout;
  QPushButton* alias = button("aliasButton", "Alias", tab);
  aliasRow->addWidget(alias);
  aliasRow->addWidget(field(TProcessCommandId::aliasCountEdit, "aliasCountEdit", tab));
  aliasRow->addStretch(1);
  left->addLayout(aliasRow);
  auto* note = new QLabel(
      "Creates arrayed data by copying the current FID as many times as indicated. "
      "Works only when the current data is not an array.",
      tab);
  note->setObjectName("aliasNote");
  note->setWordWrap(true);
  left->addWidget(note);

  auto* domain = new QGroupBox("Data domain", tab);
  auto* domainRow = new QHBoxLayout(domain);
  QPushButton* toggle = button("toggleDomainButton", "Toggle time / frequency", domain);
  auto* ppm = new QCheckBox("ppm", domain);
  ppm->setObjectName("ppmCheckBox");
  ppm->setToolTip("Frequency axis in ppm of sf1 (offset from the carrier / sf1) instead of kHz");
  bind(TProcessCommandId::ppmCheckBox, ppm);
  domainRow->addWidget(toggle);
  domainRow->addWidget(ppm);
  domainRow->addStretch(1);
  left->addWidget(domain);
  left->addStretch(1);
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
  connect(ppm, &QCheckBox::clicked, this, [this](bool on) { FCommands.setChecked(TProcessCommandId::ppmCheckBox, on); });
  connect(generate, &QPushButton::clicked, this, [this] { FCommands.generate(); });
  return tab;
}

QWidget* TProcessCommandTabs::returnValuesPage() {
  auto* tab = new QWidget(FTabs);
  tab->setObjectName("processReturnValuesTab");
  auto* layout = new QHBoxLayout(tab);
  layout->addWidget(memo(TProcessCommandPane::returnValueMemo, "returnValueMemo", tab), 1);
  auto* right = new QVBoxLayout;
  QPushButton* array = button("returnValuesArrayButton", "Array", tab);
  auto* pivot = new QCheckBox("Set Pivot", tab);
  pivot->setObjectName("setPivotCheckBox");
  pivot->setToolTip("A click on the plot sets the pivot of the first-order phase");
  bind(TProcessCommandId::setPivotCheckBox, pivot);
  auto* row = new QHBoxLayout;
  row->addWidget(array);
  row->addWidget(pivot);
  row->addStretch(1);
  right->addLayout(row);
  right->addWidget(memo(TProcessCommandPane::returnValueArrayMemo, "returnValueArrayMemo", tab), 1);
  layout->addLayout(right, 1);
  connect(array, &QPushButton::clicked, this, [this] { FCommands.valuesAcrossArray(); });
  connect(pivot, &QCheckBox::clicked, this,
          [this](bool on) { FCommands.setChecked(TProcessCommandId::setPivotCheckBox, on); });
  return tab;
}

void TProcessCommandTabs::controlChanged(TProcessCommandId id, const TControl& state) {
  auto it = FBound.find(id);
  if (it == FBound.end()) {
    if (id != TProcessCommandId::tableDomainRadioGroup) return;
    // The two radio buttons of the text table's domain.
    for (const char* name : {"tableTimeRadioButton", "tableFrequencyRadioButton"}) {
      auto* radio = FTabs->findChild<QRadioButton*>(name);
      if (!radio) continue;
      const QSignalBlocker blocker(radio);
      radio->setChecked((state.itemIndex == 1) == (std::string(name) == "tableFrequencyRadioButton"));
    }
    return;
  }
  for (QWidget* w : it->second) mirrorControl(w, state);
}

void TProcessCommandTabs::paneLineAdded(TProcessCommandPane pane, const std::string& line) {
  FPanes.at(pane).add(line);
}
void TProcessCommandTabs::paneLastLineSet(TProcessCommandPane pane, const std::string& line) {
  FPanes.at(pane).setLast(line);
}
void TProcessCommandTabs::paneFirstLineDeleted(TProcessCommandPane pane) { FPanes.at(pane).deleteFirst(); }
void TProcessCommandTabs::paneCleared(TProcessCommandPane pane) { FPanes.at(pane).clear(); }

void TProcessCommandTabs::showReturnValues() { FTabs->setCurrentWidget(FReturnValues); }

}  // namespace mirvale
