/*
 * Joins a read-only text box to the GPIB page's controller in both directions. Typed characters go
 * from the key forwarder to the controller; the controller's pane calls come back through the
 * mirror, which changes the box line by line.
 */
#include "window/gpibPage.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>

namespace mirvale {

TGPIBPage::TGPIBPage(QWidget* parent) : QWidget(parent) {
  setObjectName("GPIBPage");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  FTerminal = new QPlainTextEdit(this);
  FTerminal->setObjectName("GPIBTerminalMemo");
  // Read-only: the link edits the last line from the keys it is handed.
  FTerminal->setReadOnly(true);
  FTerminal->setLineWrapMode(QPlainTextEdit::NoWrap);
  FTerminal->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FTerminal->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  FTerminal->setFocusPolicy(Qt::StrongFocus);
  layout->addWidget(FTerminal);
  FMirror = TPaneMirror(FTerminal);
  // Made after the text box and the mirror, because it is given this page as its view and the pane
  // methods write through the mirror.
  FController = std::make_unique<TGPIBPageController>(*this);
  new TKeyForwarder(FTerminal, [this](char key) { FController->typeToTerminal(key); });
}

TGPIBPage::~TGPIBPage() = default;

void TGPIBPage::controlChanged(TGPIBControlId, const TControl& state) {
  setEnabled(state.enabled);
  // The page does not hide itself: whoever holds it learns of the visible flag here.
  if (onUsedChanged) onUsedChanged(state.visible);
}

void TGPIBPage::paneLineAdded(TGPIBPaneId, const std::string& line) { FMirror.add(line); }
void TGPIBPage::paneLastLineSet(TGPIBPaneId, const std::string& line) { FMirror.setLast(line); }
void TGPIBPage::paneFirstLineDeleted(TGPIBPaneId) { FMirror.deleteFirst(); }
void TGPIBPage::paneCleared(TGPIBPaneId) { FMirror.clear(); }

}  // namespace mirvale
