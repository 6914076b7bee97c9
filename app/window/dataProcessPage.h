// The "Data Process" page: the process plot over procData, the list box of
// the recorded operations with "Apply process" and the recipe buttons, and
// the commands in one tab per group (file, one-dimensional, other-file,
// array, navigation). Every widget is a thin form over the page's
// controller (experiment/dataProcessPage.h); the operation forms are built
// from the operations' descriptions, so a new operation needs no widget
// code.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "experiment/dataprocess/dataProcessPage.h"
#include "process/operationTable.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabWidget;

namespace mirvale {

class TAcqPlotWidget;
class TArrayFitGroup;
class TArrayFitPanel;
class TFIDChooser;
class TProcessCommandTabs;
class TProcessPlotControls;
class TQtDispatcher;

// One group of operations: a choice of the operation, its form (one field a
// parameter, built from its description) and "Apply".
class TOperationGroup : public QWidget {
  Q_OBJECT
 public:
  TOperationGroup(const QString& name, std::vector<TProcessMode> modes,
                  std::function<void(TProcessMode, const std::vector<TParameterValue>&)> apply,
                  QWidget* parent = nullptr);
  // Shows the form of `mode`; false when the group has none.
  bool select(TProcessMode mode);
  // The field of parameter `name` of the form shown (a line edit, combo box
  // or check box); null when there is none.
  QWidget* field(const std::string& name) const;
  // The field of parameter `name` in the form of `mode`, shown or not.
  QWidget* fieldOf(TProcessMode mode, const std::string& name) const;
  QPushButton* applyButton() const { return FApply; }
  // The fields of the form shown, as the controller takes them.
  std::vector<TParameterValue> values() const;
  TProcessMode mode() const { return FModes[static_cast<std::size_t>(FCurrent)]; }

 private:
  struct TForm {
    std::vector<QWidget*> fields;
  };
  QWidget* buildForm(const TOperationDescription& d, TForm& form);

  std::vector<TProcessMode> FModes;
  std::vector<TForm> FForms;
  int FCurrent = 0;
  QComboBox* FChoice;
  QStackedWidget* FStack;
  QLabel* FSummary;
  QPushButton* FApply;
};

// "Read FID from file", "Append FID", "Get current FID", "Save processed
// data" with its two check boxes.
class TProcessFileGroup : public QWidget {
  Q_OBJECT
 public:
  TProcessFileGroup(TDataProcessController& page, std::function<const TFID_2D*()> acqData,
                    QWidget* parent = nullptr);
  QCheckBox* textData() const { return FTextData; }
  QCheckBox* separateReIm() const { return FSeparate; }

 private:
  QCheckBox* FTextData;
  QCheckBox* FSeparate;
};

// "prev", "next" and the FID number of "Arrayed data".
class TProcessNavigationGroup : public QWidget {
  Q_OBJECT
 public:
  TProcessNavigationGroup(TDataProcessController& page, QWidget* parent = nullptr);
  QLineEdit* number() const { return FNumber; }
  QLabel* counter() const { return FCounter; }

 private:
  QLineEdit* FNumber;
  QLabel* FCounter;
};

class TDataProcessPage : public QWidget, public TDataProcessView {
  Q_OBJECT
 public:
  // acqData gives the acquisition data set for "Get current FID" (null:
  // none); temporaryFolder is where that command writes its temporary file.
  TDataProcessPage(std::function<const TFID_2D*()> acqData, const std::string& temporaryFolder,
                   QWidget* parent = nullptr);
  ~TDataProcessPage() override;

  TDataProcessController& controller() { return *FController; }
  TAcqPlotWidget* plot() const { return FPlot; }
  QTabWidget* groups() const { return FGroups; }
  // The two rows of buttons that choose the page of groups(), one per tab
  // and in its order.
  QWidget* groupButtons() const { return FGroupButtons; }
  TOperationGroup* oneDimensional() const { return FOneDim; }
  TOperationGroup* otherFile() const { return FOtherFile; }
  TOperationGroup* arrays() const { return FArray; }
  TProcessNavigationGroup* navigation() const { return FNavigation; }
  QListWidget* operationList() const { return FList; }
  // The tool tabs of the commands that are not recorded operations.
  TProcessCommandTabs* commandTabs() const { return FCommandTabs; }
  TProcessPlotControls* plotControls() const { return FPlotControls; }
  // The "Fit" tab.
  TArrayFitGroup* fitGroup() const { return FFitGroup; }
  TArrayFitPanel& fitPanel() { return *FFitPanel; }

  // Message boxes, questions and file dialogs go here instead when set.
  std::function<void(const std::string&)> messageHook;
  std::function<bool(const std::string&)> questionHook;
  std::function<std::string(TProcessDialog)> fileHook;

  // TDataProcessView.
  void showMessage(const std::string& text) override;
  void ask(const std::string& text, std::function<void(bool)> answered) override;
  void chooseFile(TProcessDialog dialog, std::function<void(const std::string&)> chosen) override;
  void processControlChanged(TProcessControlId id, const TControl& state) override;
  void redrawProcess(std::uint32_t fid) override;
  void showProcessError(const std::vector<std::string>& lines) override;
  void operationProgress(const std::string& name, std::uint64_t done, std::uint64_t total) override;
  void operationEnded() override;

 signals:
  // An operation that ran off the main thread has ended (or was cancelled).
  void backgroundOperationEnded();

 private:
  // "Zero-fill up to" under the zero-fill form's points.
  void addZeroFillTargets(TDataProcessController& page);
  void bind(TProcessControlId id, QWidget* widget) { FBound[id].push_back(widget); }

  // Declared first: the controller's worker hands its result back through
  // it, so it must outlive the controller.
  std::unique_ptr<TQtDispatcher> FDispatcher;
  std::unique_ptr<TDataProcessController> FController;
  std::unique_ptr<TArrayFitPanel> FFitPanel;
  TArrayFitGroup* FFitGroup = nullptr;
  std::map<TProcessControlId, std::vector<QWidget*>> FBound;
  TAcqPlotWidget* FPlot = nullptr;
  QTabWidget* FGroups = nullptr;
  QWidget* FGroupButtons = nullptr;
  TOperationGroup* FOneDim = nullptr;
  TOperationGroup* FOtherFile = nullptr;
  TOperationGroup* FArray = nullptr;
  TProcessNavigationGroup* FNavigation = nullptr;
  QListWidget* FList = nullptr;
  TProcessCommandTabs* FCommandTabs = nullptr;
  TProcessPlotControls* FPlotControls = nullptr;
  TFIDChooser* FFIDChooser = nullptr;
  std::vector<QObject*> FPhaseFilters;
  // The command groups, disabled while an operation runs off the main
  // thread.
  QWidget* FCommands = nullptr;
};

}  // namespace mirvale
