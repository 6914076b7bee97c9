/*
 * Builds the pulse-program workspace's pages as Qt widgets and ties them to the controllers. The
 * constructors share one order: create and lay out the widgets, register them with the bindings
 * under the controllers' ids, then connect signals to controller calls. A page passes on rows,
 * text or a caret position and leaves the work to the controller. The editor page also filters
 * events, to follow the caret and to turn a double-click on an error into a request for its line.
 * The connected lambdas hold references to the controllers, which must therefore outlive the
 * pages.
 */
#include "window/workspacePages.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>

#include "experiment/acquisition/mainController.h"
#include "experiment/workspace/ppgWorkspace.h"

namespace mirvale {

namespace {

// Shared look of the text panes: fixed-width font and no wrapping, so one text line stays one row
// on screen. Panes are read-only unless the caller passes false, as the modulation parameters do.
QPlainTextEdit* pane(const QString& name, QWidget* parent, bool readOnly = true) {
  auto* p = new QPlainTextEdit(parent);
  p->setObjectName(name);
  p->setReadOnly(readOnly);
  p->setLineWrapMode(QPlainTextEdit::NoWrap);
  p->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  return p;
}

}  // namespace

// ---------------------------------------------------------- PPG Editor

TEditorPage::TEditorPage(TWorkspaceController& workspace, TBindings& bindings, QWidget* parent)
    : QWidget(parent), FWorkspace(workspace) {
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  auto* newButton = button("newButton", "New", this);
  auto* openButton = button("openButton", "Open", this);
  auto* saveButton = button("ppgSaveBtn", "Save", this);
  auto* saveAsButton = button("saveAsButton", "Save As", this);
  auto* compileButton = button("compileButton", "Compile", this);
  // Qt takes a single & in a button text as the mark of a mnemonic key; the doubled one shows as a
  // plain ampersand.
  auto* compileTransfer = button("compileAndTransferButton", "Compile && Transfer", this);
  for (QPushButton* b : {newButton, openButton, saveButton, saveAsButton, compileButton, compileTransfer})
    bar->addWidget(b);
  bar->addStretch();
  layout->addLayout(bar);

  auto* fileName = new QLabel(this);
  fileName->setObjectName("currentFileNameLabel");
  fileName->setFrameShape(QFrame::StyledPanel);
  fileName->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(fileName);

  FEditor = new QPlainTextEdit(this);
  FEditor->setObjectName("PPGMemo");
  FEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
  FEditor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // The filter is needed on both objects: a scroll area receives mouse events on its viewport, but
  // key events on the widget itself. With only one of them, the caret display would miss either
  // clicks or key presses.
  FEditor->viewport()->installEventFilter(this);
  FEditor->installEventFilter(this);
  layout->addWidget(FEditor, 3);

  auto* status = new QStatusBar(this);
  status->setObjectName("editorStatusBar");
  status->setSizeGripEnabled(false);
  auto* caret = new QLabel("1 : 1", status);
  caret->setMinimumWidth(90);
  status->addWidget(caret);
  layout->addWidget(status);

  FMessageTabs = new QTabWidget(this);
  FMessageTabs->setObjectName("messageTabs");
  auto* errors = pane("errorMessageMemo", FMessageTabs);
  // Kept as a member so that eventFilter() can tell this pane's viewport from the editor's.
  FErrors = errors;
  errors->setToolTip("Double-click an error to show its line in the editor");
  errors->viewport()->installEventFilter(this);
  auto* warnings = pane("WarningsMemo", FMessageTabs);
  FMessageTabs->addTab(errors, "Error(s)");
  FMessageTabs->addTab(warnings, "Warnings");
  layout->addWidget(FMessageTabs, 1);

  bindings.bind(TWorkspaceControlId::newButton, newButton);
  bindings.bind(TWorkspaceControlId::openButton, openButton);
  bindings.bind(TWorkspaceControlId::ppgSaveBtn, saveButton);
  bindings.bind(TWorkspaceControlId::saveAsButton, saveAsButton);
  bindings.bind(TWorkspaceControlId::compileAndTransferButton, compileTransfer);
  // Compile is registered under an id of TControlId, unlike its neighbours, although its click
  // goes to the workspace controller like theirs.
  bindings.bind(TControlId::compileButton, compileButton);
  bindings.bind(TWorkspaceControlId::currentFileNameLabel, fileName);
  bindings.bind(TWorkspaceControlId::editorStatusBar, caret);
  bindings.bindPane(TWorkspacePaneId::PPGMemo, FEditor);
  bindings.bindPane(TWorkspacePaneId::errorMessageMemo, errors);
  bindings.bindPane(TWorkspacePaneId::WarningsMemo, warnings);
  // Takes over the state the controller already has. The Ctrl+S handler below reads this button's
  // enabled flag, so a wrong start value would mislead the shortcut too.
  saveButton->setEnabled(workspace.control(TWorkspaceControlId::ppgSaveBtn).enabled);

  connect(newButton, &QPushButton::clicked, this, [&workspace] { workspace.newProgram(); });
  connect(openButton, &QPushButton::clicked, this, [&workspace] { workspace.chooseAndOpenProgram(); });
  connect(saveButton, &QPushButton::clicked, this, [&workspace] { workspace.saveProgram(); });
  connect(saveAsButton, &QPushButton::clicked, this, [&workspace] { workspace.saveProgramAs(); });
  connect(compileButton, &QPushButton::clicked, this, [&workspace] { workspace.compileProgram(); });
  connect(compileTransfer, &QPushButton::clicked, this, [&workspace] { workspace.compileAndTransferProgram(); });
  // Qt emits textChanged for text set by code as well as for typing, so a program loaded into the
  // editor can come back through this call. Each change sends the whole text, not the difference.
  connect(FEditor, &QPlainTextEdit::textChanged, this,
          [this, &workspace] { workspace.editProgramText(paneLinesOf(FEditor)); });

  // Ctrl+N, Ctrl+O, Ctrl+S and Ctrl+Shift+S while the editor page is in
  // front. A text that belongs to no file yet has no Save: Ctrl+S offers
  // Save As for it.
  auto shortcut = [this](QKeySequence keys, std::function<void()> fn) {
    auto* s = new QShortcut(keys, this);
    // The keys work only while the focus is on this page or one of its children, which leaves the
    // same keys free for other pages.
    s->setContext(Qt::WidgetWithChildrenShortcut);
    connect(s, &QShortcut::activated, this, std::move(fn));
  };
  shortcut(QKeySequence::New, [&workspace] { workspace.newProgram(); });
  shortcut(QKeySequence::Open, [&workspace] { workspace.chooseAndOpenProgram(); });
  shortcut(QKeySequence::Save, [&workspace, saveButton] {
    // With the button disabled, two cases remain: a modified text without a file goes to Save As,
    // and anything else, such as an unchanged text, does nothing.
    if (saveButton->isEnabled()) return workspace.saveProgram();
    if (!workspace.editorFileDefined() && workspace.modified()) workspace.saveProgramAs();
  });
  // The keys are spelt out because Qt's standard SaveAs sequence is empty on some platforms.
  shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [&workspace] { workspace.saveProgramAs(); });
}

// Reports the caret counted from 1, while Qt counts from 0: a caret before the fourth character of
// the third line has block 2 and position 3, and is sent as (3, 4). A tab counts as one position.
void TEditorPage::caretMoved() {
  const QTextCursor c = FEditor->textCursor();
  FWorkspace.PPGMemoCaretMoved(c.blockNumber() + 1, c.positionInBlock() + 1);
}

void TEditorPage::goToLine(int line) {
  QTextDocument* text = FEditor->document();
  // Out-of-range lines are pulled to the nearest end: in a text of 20 lines, 50 gives block 19 and
  // 0 gives block 0. A QTextDocument has at least one block even when empty, so the clamp range is
  // valid.
  const QTextBlock block = text->findBlockByNumber(std::clamp(line, 1, text->blockCount()) - 1);
  FEditor->setTextCursor(QTextCursor(block));
  FEditor->centerCursor();
  FEditor->setFocus();
  // Moving the caret by code raises no mouse or key event, so the filter would not report the new
  // position.
  caretMoved();
}

bool TEditorPage::eventFilter(QObject* watched, QEvent* event) {
  // The editor's filters are installed before the error pane exists, so events can arrive here
  // while FErrors is still null.
  if (FErrors && watched == FErrors->viewport()) {
    if (event->type() != QEvent::MouseButtonDblClick) return false;
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    // The event position is relative to the viewport, as cursorForPosition() expects. The
    // controller gets the row within the error pane, counted from 0, not a line of the program;
    // finding that line is its task.
    FWorkspace.showErrorLine(FErrors->cursorForPosition(at).blockNumber());
    // Consuming the event keeps the pane from selecting the word under the mouse.
    return true;
  }
  // What arrives here comes from the editor or its viewport. On release the caret already stands
  // where the press or drag put it; returning false lets the editor handle the event as usual.
  if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyRelease) caretMoved();
  return false;
}

// -------------------------------------------------------- Recent Files

TRecentFilesPage::TRecentFilesPage(TWorkspaceController& workspace, TBindings& bindings, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Recently used pulse programs (right click: Close)", this));
  FList = new QListWidget(this);
  FList->setObjectName("historyList");
  FList->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(FList);
  bindings.bind(TWorkspaceControlId::historyList, FList);

  // A click on another row first changes the current row, which selects it in the controller, and
  // then opens it here. Qt reports row -1 when no row is current, so selectRecentProgram() can
  // receive that too.
  connect(FList, &QListWidget::itemClicked, this,
          [this, &workspace](QListWidgetItem* item) { workspace.openRecentProgram(FList->row(item)); });
  // The arrow keys move the selection that "Close" acts on; Enter opens the
  // selected file as a click does.
  connect(FList, &QListWidget::currentRowChanged, this, [&workspace](int row) { workspace.selectRecentProgram(row); });
  // Return and the keypad's Enter are different keys in Qt, so each needs its own shortcut. They
  // act only while the list itself has the focus, and do nothing without a current row.
  for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* open = new QShortcut(QKeySequence(key), FList);
    open->setContext(Qt::WidgetShortcut);
    connect(open, &QShortcut::activated, this, [this, &workspace] {
      if (FList->currentRow() >= 0) workspace.openRecentProgram(FList->currentRow());
    });
  }
  // The position is in viewport coordinates, which is why it fits itemAt() directly and is mapped
  // through the viewport for the menu. A right click on empty space keeps the earlier selection.
  connect(FList, &QListWidget::customContextMenuRequested, this, [this, &workspace](const QPoint& at) {
    if (QListWidgetItem* item = FList->itemAt(at)) workspace.selectRecentProgram(FList->row(item));
    QMenu menu(this);
    QAction* close = menu.addAction("Close");
    close->setObjectName("historyCloseAction");
    // Read after the row under the mouse was selected, so that a first right click on an item
    // already finds Close enabled.
    close->setEnabled(workspace.control(TWorkspaceControlId::historyList).itemIndex >= 0);
    connect(close, &QAction::triggered, this, [&workspace] { workspace.closeRecentFiles(); });
    // Blocks until the menu closes, so the menu can live on the stack and its action still exists
    // when it is triggered.
    menu.exec(FList->viewport()->mapToGlobal(at));
  });
}

// -------------------------------------------------------- Compiled PPG

TCompiledPage::TCompiledPage(TWorkspaceController& workspace, TMainController& main, TBindings& bindings,
                             QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* hint = new QLabel(qs(workspace.control(TWorkspaceControlId::CHListHint).text), this);
  hint->setObjectName("CHListHint");
  hint->setFrameShape(QFrame::StyledPanel);
  left->addWidget(hint);
  auto* channels = new QListWidget(this);
  channels->setObjectName("CHListView");
  channels->setMaximumWidth(180);
  left->addWidget(channels, 1);
  auto* transfer = button("transferButton", "TRANSFER", this);
  auto* exportButton = button("exportButton", "Export to File", this);
  left->addWidget(transfer);
  left->addWidget(exportButton);
  layout->addLayout(left);
  auto* memo = pane("compiledPPGMemo", this);
  layout->addWidget(memo, 1);

  bindings.bind(TWorkspaceControlId::CHListView, channels);
  bindings.bind(TWorkspaceControlId::CHListHint, hint);
  bindings.bind(TWorkspaceControlId::exportButton, exportButton);
  bindings.bind(TControlId::transferButton, transfer);
  bindings.bindPane(TWorkspacePaneId::compiledPPGMemo, memo);
  // The transfer state belongs to the main controller, while the rest of this page follows the
  // workspace.
  transfer->setEnabled(main.control(TControlId::transferButton).enabled);

  // Together with the row change below, a click on a new row calls showCompiledChannel() twice
  // with the same row. This connection alone covers a click on the row that is already current,
  // which changes no row.
  connect(channels, &QListWidget::itemClicked, this,
          [channels, &workspace](QListWidgetItem* item) { workspace.showCompiledChannel(channels->row(item)); });
  // A channel chosen with the arrow keys is shown as a clicked one is.
  connect(channels, &QListWidget::currentRowChanged, this, [&workspace](int row) { workspace.showCompiledChannel(row); });
  connect(transfer, &QPushButton::clicked, this, [&main] { main.run().transferProgram(); });
  connect(exportButton, &QPushButton::clicked, this, [&workspace] { workspace.exportCompiledProgram(); });
}

// ---------------------------------------------------------- Modulation

TModulationPage::TModulationPage(TWorkspaceController& workspace, TBindings& bindings, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QGridLayout(this);
  auto* open = button("modParamsOpenButton", "Open", this);
  auto* clearParams = button("modParamsClearButton", "Clear", this);
  // The one pane here that the user types into; the result pane stays read-only.
  auto* params = pane("modParamsMemo", this, false);
  auto* lineLabel = new QLabel("ppg Line", this);
  auto* seq = new QLineEdit(this);
  seq->setObjectName("seqEdit");
  auto* map = button("mapButton", "Map", this);
  auto* result = pane("modSeqMemo", this);
  auto* clearResult = button("modSeqClearButton", "Clear", this);
  auto* save = button("modSeqSaveButton", "Save", this);

  auto* paramBar = new QHBoxLayout;
  paramBar->addWidget(new QLabel("Parameters", this));
  paramBar->addStretch();
  paramBar->addWidget(open);
  paramBar->addWidget(clearParams);
  layout->addLayout(paramBar, 0, 0);
  layout->addWidget(params, 1, 0);
  auto* resultBar = new QHBoxLayout;
  resultBar->addWidget(new QLabel("Result", this));
  resultBar->addStretch();
  resultBar->addWidget(clearResult);
  resultBar->addWidget(save);
  layout->addLayout(resultBar, 0, 1);
  layout->addWidget(result, 1, 1);
  auto* lineBar = new QHBoxLayout;
  lineBar->addWidget(lineLabel);
  lineBar->addWidget(seq, 1);
  lineBar->addWidget(map);
  // Row 2 spans both columns, so the line to map runs under the parameters and the result alike.
  layout->addLayout(lineBar, 2, 0, 1, 2);

  bindings.bindPane(TWorkspacePaneId::modParamsMemo, params);
  bindings.bindPane(TWorkspacePaneId::modSeqMemo, result);
  bindings.bind(TWorkspaceControlId::seqEdit, seq);

  connect(open, &QPushButton::clicked, this, [&workspace] { workspace.openModulationParameters(); });
  connect(clearParams, &QPushButton::clicked, this, [&workspace] { workspace.clearModulationParameters(); });
  connect(clearResult, &QPushButton::clicked, this, [&workspace] { workspace.clearModulationSequence(); });
  connect(map, &QPushButton::clicked, this, [&workspace] { workspace.mapModulation(); });
  connect(save, &QPushButton::clicked, this, [&workspace] { workspace.saveModulationSequence(); });
  // Fires for text set by code as well, so parameters loaded or cleared through the controller
  // also pass through this handler.
  connect(params, &QPlainTextEdit::textChanged, this,
          [params, &workspace] { workspace.editModulationParameters(paneLinesOf(params)); });
  // Unlike textChanged, textEdited is emitted only for the user's own edits, so a text the
  // controller puts into the field is not sent back to it.
  connect(seq, &QLineEdit::textEdited, this, [&workspace](const QString& t) { workspace.editModulationSequence(ss(t)); });
}

}  // namespace mirvale
