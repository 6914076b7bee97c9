// The main window MainForm: the pages of the workspace and of the
// acquisition as tabs, the status bar, and the view the controllers speak
// through. The window holds no behaviour of its own: it shows what the
// controllers report and routes each widget event to their handlers.
#pragma once

#include <QMainWindow>
#include <functional>
#include <string>

#include "experiment/acquisition/mainView.h"
#include "experiment/workspace/ppgWorkspace.h"
#include "window/bindings.h"

class QTabWidget;
class QLabel;

namespace mirvale {

class TMainController;
class TEditorPage;
class TRecentFilesPage;
class TNMRPage;
class TDataProcessPage;
class TExperimentsPage;
class TJobQueue;
class TGPIBPage;
class TStyleSettingForm;

class TMainWindow : public QMainWindow, public TMainView, public TWorkspaceView {
  Q_OBJECT
 public:
  explicit TMainWindow(QWidget* parent = nullptr);
  ~TMainWindow() override;

  // Builds the pages over the controllers, which must outlive the window's
  // use of them. simulated: the link is the virtual spectrometer.
  void attach(TMainController& main, TWorkspaceController& workspace, bool simulated);
  // The GPIB page goes when no GPIB instrument is used.
  void removeGPIBPage();
  // The GPIB terminal page, whose controller the GPIB link reports to.
  TGPIBPage* gpibPage() const;
  // The "Style settings" dialog of both plots.
  TStyleSettingForm* styleSettingForm() const { return FStyle; }
  // The "Experiments" page over the job queue, which must outlive it.
  void attachExperiments(TJobQueue& queue);
  // Pages that keep controllers of their own let them go; called before
  // the controllers are destroyed.
  void releasePages();
  TExperimentsPage* experimentsPage() const { return FExperiments; }

  QTabWidget* pages() const { return FPages; }
  TEditorPage* editorPage() const { return FEditor; }
  TRecentFilesPage* recentFilesPage() const { return FRecent; }
  TNMRPage* nmrPage() const { return FNMR; }
  TDataProcessPage* dataProcessPage() const { return FProcess; }
  QLabel* linkStatus() const { return FLinkStatus; }
  // Shows the page with this caption; false when there is none.
  bool showPageNamed(const QString& caption);
  // Every control and pane shown as the controllers hold them now.
  void showAll();

  // Asked when the window is to close: true lets it close.
  std::function<bool()> closeRequested;
  // Message boxes, questions and file dialogs go here instead when set
  // (tests answer them; a tour has no one to answer).
  std::function<void(const std::string&)> messageHook;
  std::function<bool(const std::string&)> questionHook;
  std::function<std::string(TWorkspaceDialog, const std::string&, const std::string&)> fileHook;

  // TMainView and TWorkspaceView.
  void showMessage(const std::string& text) override;
  void showError(const std::string& text) override;
  // The controller's and the workspace's questions: a window-modal box whose answer comes
  // later, so no event loop runs inside a command.
  void ask(const std::string& text, std::function<void(bool)> answered) override;
  void paneLineAdded(TPaneId id, const std::string& line) override;
  void paneLastLineSet(TPaneId id, const std::string& line) override;
  void paneFirstLineDeleted(TPaneId id) override;
  void paneCleared(TPaneId id) override;
  void controlChanged(TControlId id, const TControl& state) override;
  void showPage(TPageId page) override;
  void redrawAcquisition(std::uint32_t fid) override;
  void acquisitionDataReplaced() override;
  void usbLinkStateChanged(bool open, const std::string& why) override;
  void chooseFile(TWorkspaceDialog dialog, const std::string& folder, const std::string& fileName,
                  std::function<void(const std::string&)> chosen) override;
  void controlChanged(TWorkspaceControlId id, const TControl& state) override;
  void workspacePaneChanged(TWorkspacePaneId id, const TWorkspacePane& pane) override;
  void editorModifiedChanged(bool modified) override;
  void showWorkspacePage(TWorkspacePage page) override;
  void showEditorLine(int line) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void attachStyleSettings(TMainController& main);

  TMainController* FMain = nullptr;
  TWorkspaceController* FWorkspace = nullptr;
  TBindings FBindings;
  QTabWidget* FPages;
  TEditorPage* FEditor = nullptr;
  TRecentFilesPage* FRecent = nullptr;
  QWidget* FCompiled = nullptr;
  TNMRPage* FNMR = nullptr;
  TDataProcessPage* FProcess = nullptr;
  TExperimentsPage* FExperiments = nullptr;
  TStyleSettingForm* FStyle = nullptr;
  QLabel* FLinkStatus;
  // What the status bar says while the link is open.
  QString FLinkName;
};

}  // namespace mirvale
