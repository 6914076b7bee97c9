/*
 * Builds the page, with the data-saving panel on the left and the job queue on the right. List,
 * button and interval events go to the page controller, while moving a job goes straight to the
 * queue; control states come back through controlChanged(), which mirrors them onto the widgets.
 * Progress text and the data-saving fields are fetched instead: showStatus() reads the queue and
 * the main controller on a 200 ms timer.
 */
#include "window/experimentsPage.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "experiment/acquisition/mainController.h"

namespace mirvale {

TExperimentsPage::TExperimentsPage(TMainController& main, TJobQueue& queue, TBindings& bindings,
                                   TDataSavingPanel::TChooser choose, QWidget* parent)
    : QWidget(parent), FMain(main), FQueue(queue), FChoose(choose) {
  setObjectName("ExperimentsPage");
  auto* layout = new QHBoxLayout(this);
  // FChoose took its copy in the initializer list; only after that may the parameter be moved into
  // the panel, or FChoose would be left with a moved-from function.
  FDataSaving = new TDataSavingPanel(main, bindings, std::move(choose), this);
  auto* left = new QVBoxLayout;
  left->addWidget(FDataSaving);
  left->addStretch();
  layout->addLayout(left, 1);

  auto* group = new QGroupBox("Experiment planning", this);
  layout->addWidget(group, 1);
  auto* g = new QVBoxLayout(group);
  FHint = named(new QLabel(group), "hintLabel");
  g->addWidget(FHint);
  FList = named(new QListWidget(group), "jobListBox");
  FList->setContextMenuPolicy(Qt::CustomContextMenu);
  g->addWidget(FList, 1);
  FStatus = named(new QLabel(group), "jobStatusLabel");
  FStatus->setWordWrap(true);
  FStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
  g->addWidget(FStatus);

  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Interval (s)", group));
  FInterval = named(new QLineEdit(group), "jobIntervalEdit");
  FInterval->setMaximumWidth(50);
  auto* up = named(new QToolButton(group), "jobIntervalUp");
  up->setArrowType(Qt::UpArrow);
  auto* down = named(new QToolButton(group), "jobIntervalDown");
  down->setArrowType(Qt::DownArrow);
  row->addWidget(FInterval);
  row->addWidget(up);
  row->addWidget(down);
  row->addStretch();
  g->addLayout(row);
  auto* buttons = new QHBoxLayout;
  FAdd = named(new QPushButton("Add job", group), "addJobButton");
  FClear = named(new QPushButton("Clear", group), "clearJobButton");
  FRun = named(new QPushButton("Run job", group), "runJobButton");
  buttons->addWidget(FAdd);
  buttons->addWidget(FClear);
  buttons->addStretch();
  buttons->addWidget(FRun);
  g->addLayout(buttons);
  FDelete = new QAction("Delete", this);
  FDelete->setObjectName("deleteMenuItem");

  // The controller gets this page as its view and may call controlChanged() from here on, so the
  // widgets and FDelete must exist already. The loop then takes over the opening state of each id
  // below count.
  FController = std::make_unique<TJobQueuePageController>(queue, *this);
  for (int k = 0; k < static_cast<int>(TJobControlId::count); ++k) {
    const auto id = static_cast<TJobControlId>(k);
    controlChanged(id, FController->control(id));
  }

  connect(FAdd, &QPushButton::clicked, this, [this] {
    FChoose(TWorkspaceDialog::addJob, FMain.state().dataFilePath, "",
            [page = QPointer<TExperimentsPage>(this)](const std::string& chosen) {
              if (page) page->FController->chooseAndAddJob(chosen);
            });
  });
  connect(FClear, &QPushButton::clicked, this, [this] { FController->clearJobList(); });
  connect(FRun, &QPushButton::clicked, this, [this] {
    FController->startQueue();
    showStatus();
  });
  // Row -1 arrives here when the list has no current row. The connection comes after the loop
  // above, so rows filled in there are not reported as a selection.
  connect(FList, &QListWidget::currentRowChanged, this, [this](int r) { FController->selectJob(r); });
  // Move up and Move down reorder the queue before it runs; Alt+Up and
  // Alt+Down do the same on the list.
  FMoveUp = new QAction("Move up", this);
  FMoveUp->setObjectName("moveUpMenuItem");
  FMoveUp->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
  // WidgetShortcut limits the keys to when the list itself has the focus, which is why the actions
  // are added to FList below.
  FMoveUp->setShortcutContext(Qt::WidgetShortcut);
  FMoveDown = new QAction("Move down", this);
  FMoveDown->setObjectName("moveDownMenuItem");
  FMoveDown->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));
  FMoveDown->setShortcutContext(Qt::WidgetShortcut);
  FList->addAction(FMoveUp);
  FList->addAction(FMoveDown);
  connect(FMoveUp, &QAction::triggered, this, [this] { FQueue.moveSelectedRow(-1); });
  connect(FMoveDown, &QAction::triggered, this, [this] { FQueue.moveSelectedRow(1); });
  connect(FList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(FDelete);
    menu.addSeparator();
    // exec() returns only when the menu has closed. Both moves are greyed just for that time and
    // enabled again afterwards, since a disabled action would ignore its shortcut even after
    // another row is selected.
    FMoveUp->setEnabled(FQueue.canMoveSelectedRow(-1));
    FMoveDown->setEnabled(FQueue.canMoveSelectedRow(1));
    menu.addAction(FMoveUp);
    menu.addAction(FMoveDown);
    menu.exec(FList->viewport()->mapToGlobal(at));
    FMoveUp->setEnabled(true);
    FMoveDown->setEnabled(true);
  });
  connect(FDelete, &QAction::triggered, this, [this] { FController->deleteSelectedJob(); });
  connect(FInterval, &QLineEdit::textEdited, this,
          [this](const QString& t) { FController->editJobInterval(ss(t)); });
  connect(up, &QToolButton::clicked, this, [this] { FController->stepJobInterval(true); });
  connect(down, &QToolButton::clicked, this, [this] { FController->stepJobInterval(false); });
  // The status line follows the queue while it runs.
  FStatusTimer.setInterval(200);
  connect(&FStatusTimer, &QTimer::timeout, this, [this] { showStatus(); });
  FStatusTimer.start();
}

TExperimentsPage::~TExperimentsPage() = default;

// Delete is an action, not a widget, so it gives null here and controlChanged() deals with it
// before asking; count only marks the end of the ids.
QWidget* TExperimentsPage::widgetOf(TJobControlId id) const {
  switch (id) {
    case TJobControlId::hintLabel: return FHint;
    case TJobControlId::jobListBox: return FList;
    case TJobControlId::jobIntervalEdit: return FInterval;
    case TJobControlId::addJobButton: return FAdd;
    case TJobControlId::clearJobButton: return FClear;
    case TJobControlId::runJobButton: return FRun;
    case TJobControlId::deleteMenuItem:
    case TJobControlId::count: break;
  }
  return nullptr;
}

void TExperimentsPage::controlChanged(TJobControlId id, const TControl& state) {
  if (id == TJobControlId::deleteMenuItem) {
    FDelete->setEnabled(state.enabled);
    return;
  }
  mirrorControl(widgetOf(id), state);
}

void TExperimentsPage::showStatus() {
  const bool running = FQueue.running();
  QString text;
  if (running) {
    // Rows count from 0 but are shown from 1: with row 1 of 3 selected the line starts with "Job 2
    // of 3" and the row's text follows. The bounds check leaves that text out for a row outside
    // the list, such as -1.
    const int k = FQueue.selectedRow();
    const auto& rows = FQueue.rows();
    text = QString("Job %1 of %2").arg(k + 1).arg(rows.size());
    if (k >= 0 && k < static_cast<int>(rows.size())) text += ": " + qs(rows[k]);
    const TAppState& s = FMain.state();
    if (s.running)
      text += "\nRunning, scan " + qs(FMain.control(TControlId::acqCountEdit).text);
    else
      text += "\nLoading the experiment and waiting for the interval";
  } else if (FWasRunning || FQueue.finishedJobs() > 0 || !FQueue.failures().empty()) {
    // FWasRunning brings the first call after the queue stops here; later calls come here as long
    // as there are finished jobs or failures to tell of. With none of these the text stays empty.
    text = QString("Last queue: %1 job(s) finished").arg(FQueue.finishedJobs());
    for (const std::string& f : FQueue.failures()) text += "\nFailed: " + qs(f);
  }
  FWasRunning = running;
  // Setting the same text again would drop a selection made with the mouse, five times a second.
  if (FStatus->text() != text) FStatus->setText(text);
  // An experiment loaded by the queue changes the data location.
  FDataSaving->showFields();
}

}  // namespace mirvale
