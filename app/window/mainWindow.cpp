/*
 * Builds the tabs over the main and workspace controllers and turns the controllers' calls into
 * changes of widgets, panes, dialogs and the current page. attach() has to come first, since
 * showAll() and attachExperiments() use the controllers it stores; releasePages() ends the
 * connection before those controllers go. Pages are handed the shared FBindings, through which
 * later control and pane changes find their widgets by id. Questions and file choices answer
 * through callbacks, and the hooks, when set, replace the boxes and answer on the spot.
 */
#include "window/dialogs.h"
#include "window/mainWindow.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>

#include "experiment/configuration/configuration.h"
#include "experiment/acquisition/mainController.h"
#include "window/acqPlotWidget.h"
#include "window/acquisitionPages.h"
#include "window/dataProcessPage.h"
#include "window/experimentsPage.h"
#include "window/filterPage.h"
#include "window/gpibPage.h"
#include "window/styleSettingForm.h"
#include "window/workspacePages.h"

namespace mirvale {

namespace {


QString colourName(TTextColour c) {
  switch (c) {
    case TTextColour::red: return "#c00000";
    case TTextColour::green: return "#007000";
    case TTextColour::navy: return "#000080";
    // Black leaves the switch and shares the final return, which also serves a value outside the
    // enumeration.
    case TTextColour::black: break;
  }
  return "#000000";
}

// A page to come, with the caption it will carry.
QWidget* placeholder(const QString& name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  label->setEnabled(false);
  return label;
}

// The box layout under `layout` that holds `widget`, or null.
QBoxLayout* layoutHolding(QLayout* layout, QWidget* widget) {
  // Ends the recursion: an item that is a widget or a spacer has no layout, so the call made for
  // it arrives here with null.
  if (!layout) return nullptr;
  // indexOf() sees only the direct items of a layout, hence the descent below. A holder that is
  // not a box layout gives null through the cast, and the search stops there.
  if (layout->indexOf(widget) >= 0) return qobject_cast<QBoxLayout*>(layout);
  for (int k = 0; k < layout->count(); ++k)
    if (QBoxLayout* found = layoutHolding(layout->itemAt(k)->layout(), widget)) return found;
  return nullptr;
}

}  // namespace

TMainWindow::TMainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName("MainForm");
  setWindowTitle(kWindowTitle);
  FPages = new QTabWidget(this);
  FPages->setObjectName("PageControl");
  setCentralWidget(FPages);
  FLinkStatus = new QLabel(this);
  FLinkStatus->setObjectName("linkStatus");
  statusBar()->addPermanentWidget(FLinkStatus);
  // Ctrl+Q leaves through the normal shutdown.
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  // The shortcut also works while another window of the program, such as a dialog without its own
  // modality, is active.
  quit->setContext(Qt::ApplicationShortcut);
  // close() passes through closeEvent(), so closeRequested can still refuse.
  connect(quit, &QShortcut::activated, this, &QWidget::close);
}

TMainWindow::~TMainWindow() = default;

void TMainWindow::attach(TMainController& main, TWorkspaceController& workspace, bool simulated) {
  // Both pointers are stored before any page is built, because showAll() at the end reads every
  // control and pane through them.
  FMain = &main;
  FWorkspace = &workspace;
  FEditor = new TEditorPage(workspace, FBindings, FPages);
  FRecent = new TRecentFilesPage(workspace, FBindings, FPages);
  FCompiled = new TCompiledPage(workspace, main, FBindings, FPages);
  FNMR = new TNMRPage(main, FBindings, FPages);
  FPages->addTab(FEditor, "PPG Editor");
  FPages->addTab(FRecent, "Recent Files");
  FPages->addTab(FCompiled, "Compiled PPG");
  FPages->addTab(new TModulationPage(workspace, FBindings, FPages), "Modulation");
  FPages->addTab(FNMR, "NMR");
  // Pages still to come take their places here.
  FProcess = new TDataProcessPage([&main]() -> const TFID_2D* { return main.state().acqData.get(); },
                                  temporaryFIDFolder(), FPages);
  // Messages of this page take the window's own path, so a messageHook set on the window receives
  // them too.
  FProcess->messageHook = [this](const std::string& text) { showMessage(text); };
  FPages->addTab(FProcess, "Data Process");
  // Needs the NMR page and the process page, both of which it connects to the style dialog.
  attachStyleSettings(main);
  // attachExperiments() finds this page again by its object name and puts the real one at the same
  // position.
  FPages->addTab(placeholder("ExperimentsPage", "Experiment files, data saving and the job queue.", FPages),
                 "Experiments");
  if (simulated) {
    setWindowTitle(QString(kWindowTitle) + " - virtual spectrometer");
    // Kept as well as shown, because usbLinkStateChanged() puts this name back when the link
    // opens. For a real link it stays empty, and so does the status label while all is well.
    FLinkName = "virtual spectrometer";
    FLinkStatus->setText(FLinkName);
  }
  showAll();
}

void TMainWindow::attachExperiments(TJobQueue& queue) {
  // If the placeholder is not found, indexOf() gets null and returns -1, and the page is appended
  // at the end instead.
  const int k = FPages->indexOf(FPages->findChild<QWidget*>("ExperimentsPage"));
  FExperiments = new TExperimentsPage(*FMain, queue, FBindings,
                                      [this](TWorkspaceDialog d, const std::string& folder, const std::string& name,
                                             std::function<void(const std::string&)> chosen) {
                                        chooseFile(d, folder, name, std::move(chosen));
                                      });
  if (k >= 0) {
    QWidget* old = FPages->widget(k);
    // removeTab() takes the page out of the tabs but does not delete it, so the placeholder is
    // deleted separately, once control is back in the event loop.
    FPages->removeTab(k);
    old->deleteLater();
    FPages->insertTab(k, FExperiments, "Experiments");
  } else {
    FPages->addTab(FExperiments, "Experiments");
  }
  // The new page was given FBindings after the showAll() of attach(), so its widgets need the
  // present state now.
  showAll();
}

void TMainWindow::attachStyleSettings(TMainController& main) {
  FStyle = new TStyleSettingForm(main, this);
  // A process style changed in the dialog goes into procData at once; a
  // data set that replaces procData takes it when it is first drawn.
  FStyle->controller().applyProcStyle = [this](const TPlotStyle& style) {
    // Sets the style on the view that exists now and asks for a redraw, so the change shows
    // without waiting for new data.
    FProcess->controller().procView().setStyle(style);
    FProcess->plot()->requestRedraw();
  };
  // Runs before a draw and reads the style from the main controller's state at that moment. The
  // captured reference is why releasePages() clears this hook.
  FProcess->plot()->beforeDraw = [&main](TPlotView& view) { view.setStyle(main.state().procStyle); };
  connect(FNMR->styleSetButton(), &QPushButton::clicked, this, [this] { FStyle->showFor(false); });
  // The process plot's "Style setting" sits beside its "Auto Scale".
  auto* processStyle = new QPushButton("Style setting");
  processStyle->setObjectName("procFIDStyleSetButton");
  QWidget* autoScale = FProcess->findChild<QWidget*>("processAutoScaleCheckBox");
  // The search starts at the layout of the check box's direct parent. In the process plot controls
  // that is the "Scale" group, where the box has index 0, so the button goes in at index 1, ahead
  // of "+".
  QBoxLayout* row = autoScale ? layoutHolding(autoScale->parentWidget()->layout(), autoScale) : nullptr;
  if (row) {
    row->insertWidget(row->indexOf(autoScale) + 1, processStyle);
  } else {
    processStyle->setParent(FProcess);
  }
  connect(processStyle, &QPushButton::clicked, this, [this] { FStyle->showFor(true); });
}

void TMainWindow::releasePages() {
  // The controllers go next, the widgets after them: a widget that still
  // speaks when the window closes (a focused box finishing its edit) must
  // not reach a controller that is gone.
  for (QWidget* w : findChildren<QWidget*>()) w->blockSignals(true);
  // The dialog and the Experiments page are set to null after deletion, so the accessors do not
  // hand out dangling pointers and a second delete does nothing.
  delete FStyle;
  FStyle = nullptr;
  // The hook holds a reference to the main controller, and a late paint must not follow it once
  // that controller is gone.
  if (FProcess) FProcess->plot()->beforeDraw = nullptr;
  delete FExperiments;
  FExperiments = nullptr;
  // The filter page owns its controller, which was built over the main controller, so both are
  // deleted while the main controller still exists.
  if (FNMR) delete FNMR->filterPage();
}

void TMainWindow::removeGPIBPage() {
  if (FNMR) FNMR->interfacePanel()->removeGPIBPage();
}

TGPIBPage* TMainWindow::gpibPage() const { return FNMR ? FNMR->interfacePanel()->gpibPage() : nullptr; }

bool TMainWindow::showPageNamed(const QString& caption) {
  for (int k = 0; k < FPages->count(); ++k) {
    // A page marked for unsaved edits ("PPG Editor *") keeps its name.
    QString text = FPages->tabText(k);
    if (text.endsWith(" *")) text.chop(2);
    // The comparison uses the caption without its mark, so callers pass "PPG Editor" whether or
    // not there are unsaved edits.
    if (text != caption) continue;
    FPages->setCurrentIndex(k);
    return true;
  }
  return false;
}

void TMainWindow::showAll() {
  // The loops cast each index to an id, which relies on the ids running from 0 to the count less
  // one without gaps.
  for (int k = 0; k < static_cast<int>(kControlCount); ++k) {
    const auto id = static_cast<TControlId>(k);
    FBindings.show(id, FMain->control(id));
  }
  for (int k = 0; k < static_cast<int>(kWorkspaceControlCount); ++k) {
    const auto id = static_cast<TWorkspaceControlId>(k);
    FBindings.show(id, FWorkspace->control(id));
  }
  for (int k = 0; k < static_cast<int>(kPaneCount); ++k) {
    const auto id = static_cast<TPaneId>(k);
    // setAll() replaces the whole text, whereas the pane methods below change single lines. A pane
    // without a widget is skipped.
    if (TPaneMirror* p = FBindings.pane(id)) p->setAll(FMain->pane(id));
  }
  for (int k = 0; k < static_cast<int>(kWorkspacePaneCount); ++k) {
    const auto id = static_cast<TWorkspacePaneId>(k);
    // Takes the same path as a live change, so the colour and the count on the Warnings tab are
    // set here as well.
    workspacePaneChanged(id, FWorkspace->pane(id));
  }
}

// ------------------------------------------------------------- dialogs

void TMainWindow::showMessage(const std::string& text) {
  if (messageHook) return messageHook(text);
  openMessageBox(this, text);
}

void TMainWindow::showError(const std::string& text) {
  // A hook gets errors and plain messages alike, with nothing to tell them apart.
  if (messageHook) return messageHook(text);
  openMessageBox(this, text, true);
}

void TMainWindow::ask(const std::string& text, std::function<void(bool)> answered) {
  // With a hook the answer arrives before ask() returns; with the box it arrives later. Callers
  // must put whatever depends on the answer into the callback.
  if (questionHook) return answered(questionHook(text));
  openQuestion(this, text, std::move(answered));
}

void TMainWindow::chooseFile(TWorkspaceDialog dialog, const std::string& folder, const std::string& fileName,
                             std::function<void(const std::string&)> chosen) {
  if (fileHook) return chosen(fileHook(dialog, folder, fileName));
  // The dialog starts at the file name if there is one, otherwise at the folder: folder "/data"
  // with an empty name starts at "/data".
  const QString start = qs(fileName.empty() ? folder : fileName);
  const QString programs = "Pulse programs (*.ppg *.txt);;All files (*)";
  const QString texts = "Text files (*.txt);;All files (*)";
  const QString experiments = "mirvale NMR experimental file (*.exp)";
  auto open = [&](const char* caption, const QString& filter, TFileDialogMode mode = TFileDialogMode::open) {
    // This moves the callback away, so open() may run only once per call. Each case returns
    // straight after it, which keeps that rule.
    openFileDialog(this, caption, start, filter, mode, std::move(chosen));
  };
  // The workspace asks about an existing file itself; the data path's name
  // becomes a folder, so nothing is overwritten there.
  const auto ownQuestion = TFileDialogMode::saveWithoutOverwriteQuestion;
  switch (dialog) {
    case TWorkspaceDialog::openPPG: return open("Open", programs);
    case TWorkspaceDialog::savePPGAs: return open("Save As", programs, ownQuestion);
    case TWorkspaceDialog::exportCompiled: return open("Export to File", texts, ownQuestion);
    case TWorkspaceDialog::openModParams: return open("Open", texts);
    case TWorkspaceDialog::saveModSeq: return open("Save", texts, TFileDialogMode::save);
    case TWorkspaceDialog::setDataPath: return open("Path", "Enter directory name (*)", ownQuestion);
    case TWorkspaceDialog::loadExperiment: return open("Load Experiment", experiments);
    case TWorkspaceDialog::addJob: return open("Add job", experiments);
  }
  // Reached only by a dialog value without a case. The callback has not been moved yet and is
  // answered with an empty name, so the caller is not left waiting.
  chosen("");
}

// -------------------------------------------------- controls and panes

void TMainWindow::controlChanged(TControlId id, const TControl& state) { FBindings.show(id, state); }

void TMainWindow::controlChanged(TWorkspaceControlId id, const TControl& state) {
  FBindings.show(id, state);
}

void TMainWindow::paneLineAdded(TPaneId id, const std::string& line) {
  // A pane that no page has registered yields null, and the change is dropped; showAll() fetches
  // the full text later.
  if (TPaneMirror* p = FBindings.pane(id)) p->add(line);
}

void TMainWindow::paneLastLineSet(TPaneId id, const std::string& line) {
  if (TPaneMirror* p = FBindings.pane(id)) p->setLast(line);
}

void TMainWindow::paneFirstLineDeleted(TPaneId id) {
  if (TPaneMirror* p = FBindings.pane(id)) p->deleteFirst();
}

void TMainWindow::paneCleared(TPaneId id) {
  if (TPaneMirror* p = FBindings.pane(id)) p->clear();
}

void TMainWindow::workspacePaneChanged(TWorkspacePaneId id, const TWorkspacePane& pane) {
  QPlainTextEdit* edit = FBindings.pane(id);
  if (!edit) return;
  // The program editor is left out, so its text is not recoloured by the pane's state.
  if (id != TWorkspacePaneId::PPGMemo)
    edit->setStyleSheet("QPlainTextEdit { color: " + colourName(pane.colour) + "; }");
  showPaneLines(edit, pane.lines);
  // Puts the cursor at the top, so a newly shown program is seen from its first line.
  if (id == TWorkspacePaneId::PPGMemo) edit->moveCursor(QTextCursor::Start);
  // A compile that warned flags its Warnings tab with the number of lines.
  if (id == TWorkspacePaneId::WarningsMemo && FEditor) {
    QTabWidget* tabs = FEditor->messageTabs();
    const int index = tabs->indexOf(edit);
    std::size_t n = 0;
    // Empty lines do not count: "a", "", "b" give "Warnings (2)", and a pane with only empty lines
    // gives plain "Warnings".
    for (const std::string& line : pane.lines) n += line.empty() ? 0 : 1;
    if (index >= 0) tabs->setTabText(index, n > 0 ? QString("Warnings (%1)").arg(n) : QString("Warnings"));
  }
}

void TMainWindow::usbLinkStateChanged(bool open, const std::string& why) {
  // A reason is added only if there is one: "no device" gives "USB link failed: no device".
  FLinkStatus->setText(open ? FLinkName : "USB link failed" + (why.empty() ? QString() : ": " + qs(why)));
}

void TMainWindow::editorModifiedChanged(bool modified) {
  // Unsaved edits mark the editor's page.
  const int index = FEditor ? FPages->indexOf(FEditor) : -1;
  // showPageNamed() strips exactly this " *" ending, so the two must change together.
  if (index >= 0) FPages->setTabText(index, modified ? "PPG Editor *" : "PPG Editor");
}

// --------------------------------------------------------------- pages

void TMainWindow::showPage(TPageId page) {
  if (!FNMR) return;
  QTabWidget* terminals = FNMR->interfacePanel()->tabs();
  // Picks a terminal tab by its caption, so the strings below must match the panel's tab texts;
  // without a match the current tab stays. The terminal cases do not bring the NMR page itself to
  // the front.
  auto showTerminal = [terminals](const char* caption) {
    for (int k = 0; k < terminals->count(); ++k)
      if (terminals->tabText(k) == caption) terminals->setCurrentIndex(k);
  };
  switch (page) {
    case TPageId::NMRPage: FPages->setCurrentWidget(FNMR); break;
    case TPageId::informationPage: showTerminal("Information"); break;
    case TPageId::variablesTab: showTerminal("Variables"); break;
    case TPageId::pulseProgrammerTerminalPage: showTerminal("Pulse Programmer"); break;
    case TPageId::compiledPPGPage: FPages->setCurrentWidget(FCompiled); break;
  }
}

void TMainWindow::showWorkspacePage(TWorkspacePage page) {
  switch (page) {
    case TWorkspacePage::editorPage: FPages->setCurrentWidget(FEditor); break;
    case TWorkspacePage::compiledPPGPage: FPages->setCurrentWidget(FCompiled); break;
    case TWorkspacePage::errorsTab:
      FPages->setCurrentWidget(FEditor);
      // The errors tab is chosen by position, so it has to stay the first of the message tabs.
      FEditor->messageTabs()->setCurrentIndex(0);
      break;
  }
}

void TMainWindow::showEditorLine(int line) {
  FPages->setCurrentWidget(FEditor);
  FEditor->goToLine(line);
}

void TMainWindow::redrawAcquisition(std::uint32_t) {
  // The plot fetches the record to show when it draws.
  if (FNMR) FNMR->plot()->requestRedraw();
}

void TMainWindow::acquisitionDataReplaced() {
  if (FNMR) FNMR->plot()->requestRedraw();
}

void TMainWindow::closeEvent(QCloseEvent* event) {
  // Without a closeRequested function the window simply closes. A refusal ignores the event, which
  // keeps the window open.
  if (closeRequested && !closeRequested()) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace mirvale
