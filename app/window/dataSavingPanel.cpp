/*
 * Lays out the data-saving controls, ties them to the bindings and the main controller, and asks
 * for folders and experiment files through the chooser it was given. Clicks and typed text go out
 * to the controller's experimentFiles(); state comes back through the bindings for the buttons and
 * check boxes, and through showFields() for the folder and carrier fields. Answers to dialogs
 * arrive in callbacks, which hold the panel by QPointer because it may be gone by then.
 */
#include "window/dataSavingPanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "experiment/acquisition/mainController.h"

namespace mirvale {

TDataSavingPanel::TDataSavingPanel(TMainController& main, TBindings& bindings, TChooser choose, QWidget* parent)
    : QWidget(parent), FMain(main), FChoose(std::move(choose)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* group = new QGroupBox("Data saving", this);
  outer->addWidget(group);
  auto* grid = new QGridLayout(group);

  auto* path = named(new QPushButton("Path", group), "pathButton");
  path->setToolTip("Set the DIRECTORY NAME, under which data files are stored.");
  FDirectory = named(new QLineEdit(group), "dataDirectoryEdit");
  FDirectory->setReadOnly(true);
  grid->addWidget(path, 0, 0);
  grid->addWidget(FDirectory, 0, 1, 1, 2);

  auto* save = named(new QPushButton("Save", group), "dataSaveButton");
  auto* text = named(new QCheckBox("Save a text data file (.dat)", group), "saveTextDataCheckBox");
  auto* automatic = named(new QCheckBox("Automatic data save", group), "automaticDataSaveCheckBox");
  // Set only by experiment files: no one clicks it.
  auto* subdirectory =
      named(new QCheckBox("Create subdirectory automatically", group), "createSubdirectoryCheckBox");
  subdirectory->hide();
  grid->addWidget(save, 1, 0);
  grid->addWidget(automatic, 1, 1);
  grid->addWidget(text, 1, 2);

  grid->addWidget(new QLabel("Carrier frequency (MHz)", group), 2, 0, 1, 2);
  FCarrier = named(new QLineEdit(group), "carrierFrequencyEdit");
  grid->addWidget(FCarrier, 2, 2);

  auto* load = named(new QPushButton("Load Experiment", group), "loadExperimentButton");
  grid->addWidget(load, 3, 0);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);

  bindings.bind(TControlId::pathButton, path);
  bindings.bind(TControlId::dataSaveButton, save);
  bindings.bind(TControlId::saveTextDataCheckBox, text);
  bindings.bind(TControlId::automaticDataSaveCheckBox, automatic);
  // The bound function captures a bare pointer, so it must not be called once the panel has
  // deleted the box.
  bindings.bind(TControlId::createSubdirectoryCheckBox, [subdirectory](const TControl& s) {
    const QSignalBlocker blocker(subdirectory);
    subdirectory->setChecked(s.checked);
  });

  // clicked and textEdited fire on user input, not from setChecked or setText, so state shown in
  // these controls is not sent back to the controller as a new choice.
  connect(path, &QPushButton::clicked, this, [this] { pathButtonClick(); });
  connect(save, &QPushButton::clicked, this, [&main] { main.experimentFiles().saveDataNow(); });
  connect(text, &QCheckBox::clicked, this, [&main](bool checked) { main.experimentFiles().setTextDataSaved(checked); });
  connect(automatic, &QCheckBox::clicked, this,
          [&main](bool checked) { main.experimentFiles().setAutomaticDataSave(checked); });
  connect(FCarrier, &QLineEdit::textEdited, this,
          [&main](const QString& t) { main.experimentFiles().editCarrierFrequency(ss(t)); });
  connect(load, &QPushButton::clicked, this, [this] { chooseAndLoadExperiment(); });
  showFields();
}

void TDataSavingPanel::showFields() {
  const TAppState& s = FMain.state();
  // A field that already matches is left alone: setText would move the cursor to the end and drop
  // the selection, and the page's timer comes here every 200 ms, perhaps while someone is typing.
  if (FDirectory->text() != qs(s.dataFilePath)) FDirectory->setText(qs(s.dataFilePath));
  if (FCarrier->text() != qs(s.carrierFrequencyText)) {
    const QSignalBlocker blocker(FCarrier);
    FCarrier->setText(qs(s.carrierFrequencyText));
  }
}

void TDataSavingPanel::pathButtonClick() {
  const TAppState& s = FMain.state();
  FChoose(TWorkspaceDialog::setDataPath, s.dataFilePath, "",
          [panel = QPointer<TDataSavingPanel>(this)](const std::string& chosen) {
            if (!panel) return;
            // Cancelling gives an empty name: the folder stays, and the fields are shown again
            // either way.
            if (!chosen.empty()) panel->FMain.experimentFiles().setDataFolder(chosen);
            panel->showFields();
          });
}

// Three steps in order: the refusal during a run, the question about unsaved edits, the file
// dialog. During a run an empty name goes straight to the controller, and neither question nor
// dialog opens.
void TDataSavingPanel::chooseAndLoadExperiment() {
  // The refusal during a run comes before the file dialog.
  if (FMain.state().running) return FMain.experimentFiles().chooseAndLoadExperiment("");
  // The experiment's program replaces the editor text: unsaved edits are
  // asked about before the dialog.
  FMain.confirmEditorDiscard([panel = QPointer<TDataSavingPanel>(this)](bool yes) {
    if (!yes || !panel) return;
    panel->FChoose(TWorkspaceDialog::loadExperiment, panel->FMain.state().dataFilePath, "",
                   [panel](const std::string& chosen) {
                     if (!panel) return;
                     if (!chosen.empty()) panel->FMain.experimentFiles().chooseAndLoadExperiment(chosen);
                     // The load runs between the two checks, so the first one does not tell
                     // whether the panel still exists here.
                     if (panel) panel->showFields();
                   });
  });
}

}  // namespace mirvale
