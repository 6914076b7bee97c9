// The "GPIB-488" page of the terminal panel: the GPIB instrument's terminal
// (GPIBTerminalMemo). The text is the link's, mirrored line by line through
// the page controller; typed keys go to the link, which edits the last
// line and sends the command on Enter.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "experiment/acquisition/gpibPage.h"
#include "window/controlMirror.h"

class QPlainTextEdit;

namespace mirvale {

class TGPIBPage : public QWidget, public TPageView<TGPIBControlId, TGPIBPaneId> {
  Q_OBJECT
 public:
  explicit TGPIBPage(QWidget* parent = nullptr);
  ~TGPIBPage() override;

  TGPIBPageController& controller() { return *FController; }
  QPlainTextEdit* terminal() const { return FTerminal; }
  // The page is used or not (useGPIB in nmr.ini); the panel holding it
  // takes it away or brings it back.
  std::function<void(bool used)> onUsedChanged;

  // TPageView.
  void controlChanged(TGPIBControlId id, const TControl& state) override;
  void paneLineAdded(TGPIBPaneId id, const std::string& line) override;
  void paneLastLineSet(TGPIBPaneId id, const std::string& line) override;
  void paneFirstLineDeleted(TGPIBPaneId id) override;
  void paneCleared(TGPIBPaneId id) override;

 private:
  QPlainTextEdit* FTerminal;
  TPaneMirror FMirror;
  std::unique_ptr<TGPIBPageController> FController;
};

}  // namespace mirvale
