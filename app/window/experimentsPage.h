// The "Experiments" page: the data-saving controls and the "Experiment
// planning" group with the job queue. The queue's events go to its page
// controller; the status line below the list says which job runs, how far
// its run has got and which jobs failed.
#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>

#include "experiment/queue/jobQueuePage.h"
#include "window/dataSavingPanel.h"

class QLabel;
class QListWidget;
class QLineEdit;
class QPushButton;

namespace mirvale {

class TExperimentsPage : public QWidget, public TPageView<TJobControlId> {
  Q_OBJECT
 public:
  TExperimentsPage(TMainController& main, TJobQueue& queue, TBindings& bindings, TDataSavingPanel::TChooser choose,
                   QWidget* parent = nullptr);
  ~TExperimentsPage() override;

  TJobQueuePageController& controller() { return *FController; }
  TDataSavingPanel* dataSaving() const { return FDataSaving; }
  // The status line as it stands now.
  void showStatus();

  void controlChanged(TJobControlId id, const TControl& state) override;

 private:
  QWidget* widgetOf(TJobControlId id) const;

  TMainController& FMain;
  TJobQueue& FQueue;
  TDataSavingPanel::TChooser FChoose;
  TDataSavingPanel* FDataSaving;
  QLabel *FHint, *FStatus;
  QListWidget* FList;
  QLineEdit* FInterval;
  QPushButton *FAdd, *FClear, *FRun;
  QAction* FMoveUp = nullptr;
  QAction* FMoveDown = nullptr;
  QAction* FDelete;
  QTimer FStatusTimer;
  bool FWasRunning = false;
  std::unique_ptr<TJobQueuePageController> FController;
};

}  // namespace mirvale
