/*
 * Builds the data-processing page and ties its widgets to TDataProcessController, which it owns
 * and which calls back through the TDataProcessView methods. A click, key or drag goes to the
 * controller as a call. The resulting control states come back through processControlChanged,
 * which copies them to the widgets registered with bind. Operation forms are generated from the
 * operation descriptions, and their fields are read back by position when Apply is pressed. The
 * constructor depends on order: forms exist before the extras that look up fields in them, all
 * tabs exist before their buttons are made, and the first copy of the control states comes last.
 */
#include "window/dataProcessPage.h"

#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/dataFormats.h"
#include "process/workspace.h"
#include "window/dialogs.h"
#include "window/acqPlotWidget.h"
#include "window/arrayFitGroup.h"
#include "window/fidChooser.h"
#include "window/controlMirror.h"
#include "window/dataProcessCommands.h"
#include "window/processPlotControls.h"
#include "window/qtDispatcher.h"

namespace mirvale {

namespace {

// Degrees of phase per pixel of a drag up or down on the plot.
constexpr double kMousePhaseDegPerPx = 0.5;


// A check box that sets the page's control `id` when clicked.
QCheckBox* controlCheckBox(TDataProcessController& page, TProcessControlId id, const char* name,
                           const QString& caption, QWidget* parent) {
  auto* box = named(new QCheckBox(caption, parent), name);
  // clicked is sent for a user's action and not for setChecked, so showing a state in the box from
  // code does not call the controller again.
  QObject::connect(box, &QCheckBox::clicked, parent, [&page, id](bool on) { page.setChecked(id, on); });
  return box;
}

std::vector<TProcessMode> modesOf(TOperationFamily family) {
  std::vector<TProcessMode> modes;
  // The order of the description table is kept, and it becomes the order of the entries in the
  // operation list of the group.
  for (const TOperationDescription& d : operationDescriptions()) {
    if (d.family == family) modes.push_back(d.mode);
  }
  return modes;
}

QString fieldLabel(const TParameter& p) {
  // A parameter named "width" with the unit "Hz" gives "width (Hz)"; without a unit the name
  // stands alone.
  QString label = qs(p.name);
  if (!p.unit.empty()) label += " (" + qs(p.unit) + ")";
  return label;
}

// The tabs of the recorded operations and the FID navigation, before the
// tool tabs of the other commands.
constexpr int kOperationTabs = 5;

// Twelve tab captions do not fit one tab bar at the window's usual width,
// and a tab bar that scrolls hides some of them. The tab bar gives way to
// two rows of buttons, one per tab: the recorded operations above, the
// other commands below; each row shares its width between its buttons.
// The tab set stays the one that holds the pages, and the buttons follow
// it when a command brings a page to the front.
QWidget* makeGroupButtons(QTabWidget* tabs, int firstRow, QWidget* parent) {
  // Only the bar is hidden. The tabs keep their captions and indexes, which the buttons below are
  // made from.
  tabs->tabBar()->hide();
  tabs->setDocumentMode(true);
  auto* box = new QWidget(parent);
  box->setObjectName("processGroupButtons");
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(2);
  grid->setVerticalSpacing(2);
  auto* group = new QButtonGroup(box);
  group->setExclusive(true);
  // The buttons are made once from the tabs present now, so every tab must have been added before
  // this call, and there must be more tabs than firstRow or the second row is empty and the grid
  // has no columns.
  const int secondRow = tabs->count() - firstRow;
  // Both rows span the same columns: a row of n buttons gives each
  // columns / n of them.
  const int columns = firstRow * secondRow;
  for (int k = 0; k < tabs->count(); ++k) {
    auto* b = new QToolButton(box);
    b->setObjectName("processGroupButton" + QString::number(k));
    b->setText(tabs->tabText(k));
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The page in front is told by its button's bold caption as well as by
    // its pressed look, which some styles barely show.
    QObject::connect(b, &QToolButton::toggled, b, [b](bool on) {
      QFont font = b->font();
      font.setBold(on);
      b->setFont(font);
    });
    // The button's id is the index of its tab, which lets idClicked feed setCurrentIndex directly
    // and currentChanged find its button.
    group->addButton(b, k);
    const bool top = k < firstRow;
    const int index = top ? k : k - firstRow;
    // With 12 tabs and firstRow 5 the second row has 7 buttons and the grid 35 columns: each upper
    // button spans 35 / 5 = 7 columns, each lower one 35 / 7 = 5. The product divides by both
    // counts, so no column is left over.
    const int span = columns / (top ? firstRow : secondRow);
    grid->addWidget(b, top ? 0 : 1, index * span, 1, span);
  }
  // Equal stretch makes the columns equally wide; without it the longer captions would take more
  // of the row.
  for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
  if (QAbstractButton* b = group->button(tabs->currentIndex())) b->setChecked(true);
  // The two connections do not chase each other: idClicked comes from a click only, not from the
  // setChecked made when the tab changes.
  QObject::connect(group, &QButtonGroup::idClicked, tabs, &QTabWidget::setCurrentIndex);
  QObject::connect(tabs, &QTabWidget::currentChanged, group, [group](int k) {
    // An index without a button, such as -1 when the tab set is empty, leaves the buttons as they
    // are.
    if (QAbstractButton* b = group->button(k)) b->setChecked(true);
  });
  return box;
}

}  // namespace

// ------------------------------------------------------------ operation group

TOperationGroup::TOperationGroup(const QString& name, std::vector<TProcessMode> modes,
                                 std::function<void(TProcessMode, const std::vector<TParameterValue>&)> apply,
                                 QWidget* parent)
    : QWidget(parent), FModes(std::move(modes)) {
  setObjectName(name);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  FChoice = new QComboBox(this);
  // The object names of the children come from the group's name: "array" gives "arrayOperation"
  // and "arrayApply". Renaming a group therefore renames what findChild looks for.
  FChoice->setObjectName(name + "Operation");
  FApply = new QPushButton("Apply", this);
  FApply->setObjectName(name + "Apply");
  top->addWidget(new QLabel("Operation", this));
  top->addWidget(FChoice, 1);
  top->addWidget(FApply);
  layout->addLayout(top);
  FSummary = new QLabel(this);
  FSummary->setWordWrap(true);
  layout->addWidget(FSummary);
  FStack = new QStackedWidget(this);
  layout->addWidget(FStack, 1);
  // FModes, FForms, the entries of FChoice and the pages of FStack share one index. The size is
  // set before the loop, so the references handed to buildForm stay valid.
  FForms.resize(FModes.size());
  for (std::size_t k = 0; k < FModes.size(); ++k) {
    const TOperationDescription& d = operationDescription(FModes[k]);
    FChoice->addItem(qs(d.name));
    FStack->addWidget(buildForm(d, FForms[k]));
  }
  // Connected after the list is filled, because the first addItem already selects entry 0.
  // FCurrent and the stack start at 0 by themselves; the first summary is set by hand below.
  connect(FChoice, &QComboBox::currentIndexChanged, this, [this](int k) {
    // A combo box reports -1 when nothing is selected. FCurrent must remain a valid index, since
    // mode() uses it on FModes without a check.
    if (k < 0) return;
    FCurrent = k;
    FStack->setCurrentIndex(k);
    FSummary->setText(qs(operationDescription(mode()).summary));
  });
  if (!FModes.empty()) FSummary->setText(qs(operationDescription(FModes[0]).summary));
  connect(FApply, &QPushButton::clicked, this, [this, apply] {
    // Both are read at the moment of the click, so the operation gets the form shown then. A group
    // without modes has nothing to apply.
    if (!FModes.empty()) apply(mode(), values());
  });
}

// Makes one field per parameter, in the order of the description, and stores them in form.fields.
// field(), fieldOf() and values() match fields to parameters by that position alone, so a
// parameter must not be skipped here.
QWidget* TOperationGroup::buildForm(const TOperationDescription& d, TForm& form) {
  auto* page = new QWidget(FStack);
  auto* layout = new QFormLayout(page);
  layout->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  const std::vector<TParameterValue> fresh = freshFields(d);
  for (std::size_t k = 0; k < d.parameters.size(); ++k) {
    const TParameter& p = d.parameters[k];
    QWidget* field = nullptr;
    switch (p.type) {
      case TParameterType::whole:
      case TParameterType::number: {
        // Whole and decimal numbers both use a plain line edit without a validator; values() hands
        // the text on as typed, so checking it is left to the receiver.
        auto* edit = new QLineEdit(qs(fresh[k].text), page);
        edit->setMinimumWidth(120);
        // Left empty, the operation takes the value from the data set.
        if (!std::isfinite(p.defaultValue)) {
          // A default that is not finite, such as NaN, marks a parameter of this kind. Its own
          // leftEmpty wording takes the place of the general one when there is one.
          edit->setPlaceholderText(p.leftEmpty.empty() ? QString("from the data set") : qs(p.leftEmpty));
        }
        field = edit;
        break;
      }
      case TParameterType::file: {
        auto* edit = new QLineEdit(page);
        edit->setPlaceholderText("asked for when applied");
        edit->setMinimumWidth(260);
        field = edit;
        break;
      }
      case TParameterType::choice: {
        auto* box = new QComboBox(page);
        // Each entry of p.words is a list of words for one choice, and the first is shown. A
        // choice without words still adds an empty item, because the item's index is the value
        // that values() returns.
        for (const auto& w : p.words) box->addItem(qs(w.empty() ? std::string() : w.front()));
        box->setCurrentIndex(static_cast<int>(fresh[k].number));
        field = box;
        break;
      }
      case TParameterType::flag: {
        // A one-letter recipe word ("0") says less than the name.
        std::string on = p.words.size() > 1 && !p.words[1].empty() ? p.words[1].front() : p.name;
        // An "on" word such as "magnitude" is kept as the caption; "0" or an empty word gives way
        // to the parameter's name.
        if (on.size() < 2) on = p.name;
        auto* box = new QCheckBox(qs(on), page);
        box->setChecked(fresh[k].number != 0);
        field = box;
        break;
      }
    }
    // The operation's name is part of the object name, so parameters that share a name in
    // different operations can still be told apart.
    field->setObjectName(qs(d.name + "_" + p.name));
    form.fields.push_back(field);
    // A check box that says its name needs no label beside it.
    const auto* box = qobject_cast<QCheckBox*>(field);
    // A box captioned with a word of its own, not the parameter's name, keeps the label, or the
    // form would not say which parameter it sets.
    if (box && box->text() == qs(p.name)) {
      layout->addRow(field);
    } else {
      layout->addRow(fieldLabel(p), field);
    }
  }
  // A field that a flag makes unused is disabled while the flag is on.
  for (std::size_t k = 0; k < d.parameters.size(); ++k) {
    // This needs a second pass: the flag may stand later in the list than the field it governs, so
    // all fields must exist first. A negative index means that no flag applies.
    const int flag = d.parameters[k].unusedWhenFlag;
    if (flag < 0 || static_cast<std::size_t>(flag) >= form.fields.size()) continue;
    auto* box = qobject_cast<QCheckBox*>(form.fields[static_cast<std::size_t>(flag)]);
    if (!box) continue;
    QWidget* field = form.fields[k];
    // toggled reports changes only, so the state at the start is set here. With the flag checked
    // by default the field begins disabled.
    field->setEnabled(!box->isChecked());
    connect(box, &QCheckBox::toggled, field, [field](bool on) { field->setEnabled(!on); });
  }
  if (d.parameters.empty()) layout->addRow(new QLabel("No parameters.", page));
  return page;
}

// Changing the combo box is enough: its currentIndexChanged handler moves FCurrent, the form and
// the summary together. If the entry is already the current one, no signal comes and nothing has
// to change.
bool TOperationGroup::select(TProcessMode m) {
  for (std::size_t k = 0; k < FModes.size(); ++k) {
    if (FModes[k] != m) continue;
    FChoice->setCurrentIndex(static_cast<int>(k));
    return true;
  }
  return false;
}

QWidget* TOperationGroup::field(const std::string& name) const {
  // mode() and FCurrent need at least one mode, so a group without modes is answered first.
  if (FModes.empty()) return nullptr;
  const TOperationDescription& d = operationDescription(mode());
  const TForm& form = FForms[static_cast<std::size_t>(FCurrent)];
  for (std::size_t k = 0; k < d.parameters.size(); ++k)
    if (d.parameters[k].name == name) return form.fields[k];
  return nullptr;
}

// Unlike field(), this does not depend on FCurrent, so callers can keep or change fields of forms
// that are not in front. An unknown mode or parameter gives null.
QWidget* TOperationGroup::fieldOf(TProcessMode m, const std::string& name) const {
  for (std::size_t k = 0; k < FModes.size(); ++k) {
    if (FModes[k] != m) continue;
    const TOperationDescription& d = operationDescription(m);
    for (std::size_t i = 0; i < d.parameters.size(); ++i)
      if (d.parameters[i].name == name) return FForms[k].fields[i];
  }
  return nullptr;
}

// Returns one value per parameter in form order: the text of a line edit, the index of a choice, 1
// or 0 for a flag. Disabled fields are included, so the positions still agree with the
// description.
std::vector<TParameterValue> TOperationGroup::values() const {
  std::vector<TParameterValue> values;
  if (FModes.empty()) return values;
  for (QWidget* w : FForms[static_cast<std::size_t>(FCurrent)].fields) {
    TParameterValue v;
    if (auto* edit = qobject_cast<QLineEdit*>(w)) v.text = ss(edit->text());
    if (auto* box = qobject_cast<QComboBox*>(w)) v.number = box->currentIndex();
    if (auto* check = qobject_cast<QCheckBox*>(w)) v.number = check->isChecked() ? 1 : 0;
    values.push_back(v);
  }
  return values;
}

// ------------------------------------------------------------ file group

TProcessFileGroup::TProcessFileGroup(TDataProcessController& page, std::function<const TFID_2D*()> acqData,
                                     QWidget* parent)
    : QWidget(parent) {
  setObjectName("processFileGroup");
  auto* layout = new QVBoxLayout(this);
  QPushButton* readButton = button("readFIDButton", "Read FID from file", this);
  QPushButton* append = button("appendFIDButton", "Append FID", this);
  QPushButton* current = button("getCurrentFIDButton", "Get current FID", this);
  layout->addLayout(rowOf({readButton, append, current}));
  QPushButton* saveButton = button("saveProcessedButton", "Save processed data", this);
  FTextData = controlCheckBox(page, TProcessControlId::textDataCheckBox, "textDataCheckBox", "text data", this);
  FSeparate = controlCheckBox(page, TProcessControlId::separateReImCheckBox, "separateReImCheckBox",
                              "separate real and imag data", this);
  layout->addLayout(rowOf({saveButton, FTextData, FSeparate}));
  layout->addStretch(1);
  connect(readButton, &QPushButton::clicked, this, [&page] { page.readFIDFromFile(); });
  connect(append, &QPushButton::clicked, this, [&page] { page.appendFID(); });
  // The data set is asked for at each click, not when the page is built, so the command uses the
  // one current then. An empty function or a null result makes the click do nothing.
  connect(current, &QPushButton::clicked, this, [&page, acqData] {
    if (const TFID_2D* set = acqData ? acqData() : nullptr) page.getCurrentFID(*set);
  });
  connect(saveButton, &QPushButton::clicked, this, [&page] { page.saveProcessedData(); });
}

// ------------------------------------------------------------ navigation group

TProcessNavigationGroup::TProcessNavigationGroup(TDataProcessController& page, QWidget* parent) : QWidget(parent) {
  setObjectName("processNavigationGroup");
  auto* layout = new QVBoxLayout(this);
  auto* box = new QGroupBox("Arrayed data", this);
  QPushButton* prev = button("prevButton", "prev", box);
  QPushButton* next = button("nextButton", "next", box);
  FNumber = named(new QLineEdit(box), "FIDNumberEdit");
  FNumber->setMaximumWidth(80);
  FCounter = named(new QLabel("/0", box), "FIDCounterLabel");
  box->setLayout(rowOf({prev, FNumber, FCounter, next}));
  layout->addWidget(box);
  layout->addStretch(1);
  connect(prev, &QPushButton::clicked, this, [&page] { page.prev(); });
  connect(next, &QPushButton::clicked, this, [&page] { page.next(); });
  // The number takes effect on Return, not while typing, so the "1" of "12" does not cause a jump
  // of its own. The text is passed on unparsed.
  connect(FNumber, &QLineEdit::returnPressed, this, [this, &page] { page.goToFIDNumber(ss(FNumber->text())); });
}

// ------------------------------------------------------------ the page

namespace {

// "Zero-fill up to": its list is made when it opens, from the FIDs shown.
class TZeroFillTargetBox : public QComboBox {
 public:
  TZeroFillTargetBox(std::function<std::uint32_t()> al, QWidget* parent) : QComboBox(parent), FAl(std::move(al)) {}
  // Rebuilding the list at each opening keeps it in step with FIDs read or processed since the
  // last time. The number is stored as item data as well, so the reader need not parse the
  // caption.
  void showPopup() override {
    clear();
    for (std::uint32_t p : zeroFillTargets(FAl())) addItem(QString::number(p), p);
    // Filling an empty combo box selects its first item; without this reset a target would look
    // chosen before the user picks one.
    setCurrentIndex(-1);
    QComboBox::showPopup();
  }

 private:
  std::function<std::uint32_t()> FAl;
};

}  // namespace

void TDataProcessPage::addZeroFillTargets(TDataProcessController& page) {
  // The field is found by mode and parameter name, and buildForm gave its page the form layout. If
  // either is absent, the extra row is left out and the form works as before.
  auto* points = qobject_cast<QLineEdit*>(FOneDim->fieldOf(TProcessMode::ZeroFill, "points"));
  auto* form = points ? qobject_cast<QFormLayout*>(points->parentWidget()->layout()) : nullptr;
  if (!form) return;
  auto al = [&page] {
    const TFID_2D& set = page.procData();
    // FID 0 stands for the whole set and exists only when there is data; without data the length
    // counts as 0.
    return set.length_2D() > 0 ? set.FID(0).AL() : 0u;
  };
  auto* targets = new TZeroFillTargetBox(al, points->parentWidget());
  targets->setObjectName("zeroFillUpToBox");
  form->addRow("Zero-fill up to", targets);
  // A choice writes the points it adds; typing in the field clears it.
  connect(targets, &QComboBox::activated, this, [targets, points, al](int index) {
    const std::uint32_t target = targets->itemData(index).toUInt();
    const std::uint32_t now = al();
    // The field takes the points to add, not the final length: FIDs of 1024 points with the target
    // 4096 give 3072. The comparison also keeps the unsigned difference from wrapping round when
    // the target is not larger.
    if (target > now) points->setText(QString::number(target - now));
  });
  // textEdited is sent for typing but not for setText. With textChanged, the points written by a
  // choice would clear that same choice at once.
  connect(points, &QLineEdit::textEdited, targets, [targets] { targets->setCurrentIndex(-1); });
}

TDataProcessPage::TDataProcessPage(std::function<const TFID_2D*()> acqData, const std::string& temporaryFolder,
                                   QWidget* parent)
    : QWidget(parent),
      FDispatcher(std::make_unique<TQtDispatcher>()),
      FController(std::make_unique<TDataProcessController>(*this, temporaryFolder)) {
  setObjectName("DataProcessPage");
  TDataProcessController& page = *FController;
  // The controller's worker hands its results back through the dispatcher, so it is set before any
  // command can be given.
  page.setDispatcher(FDispatcher.get());
  auto* layout = new QVBoxLayout(this);
  auto* fileName = new QLabel(this);
  fileName->setObjectName("processFileNameLabel");
  fileName->setTextInteractionFlags(Qt::TextSelectableByMouse);
  bind(TProcessControlId::fileNameLabel, fileName);
  layout->addWidget(fileName);

  auto* split = new QSplitter(Qt::Vertical, this);
  layout->addWidget(split, 1);
  auto* plotBox = new QWidget(split);
  auto* plotLayout = new QVBoxLayout(plotBox);
  plotLayout->setContentsMargins(0, 0, 0, 0);
  // The page owns procData; the plot borrows it without sharing ownership.
  FPlot = new TAcqPlotWidget(
      [&page] { return std::shared_ptr<const TFID_2D>(std::shared_ptr<const TFID_2D>(), &page.procData()); },
      [&page]() -> TPlotView& { return page.procView(); }, [&page] { return page.procView().currentFID; },
                             [&page] { return page.procData().length_2D() > 0; }, plotBox);
  FPlot->setObjectName("ProcessPaintBox");
  FFitPanel = std::make_unique<TArrayFitPanel>(
      [&page]() -> const TFID_2D& { return page.procData(); }, [this](const std::string& text) { showMessage(text); },
      [this] { FPlot->requestRedraw(); });
  FPlot->drawInstead = [this](TPlotCanvas& canvas, const TPlotView& view, const TFID_2D& set, std::uint32_t k) {
    return FFitPanel->drawCurve(view, set, canvas, k);
  };
  FPlot->onLeftClick = [&page](int x, int widthPx) { page.placeCursorAt(x, widthPx); };
  FPlot->setPlaceholder("MIRVALE NMR DATA PROCESSOR");
  FPlot->setMinimumHeight(260);
  FPlot->onRangeChanged = [&page] { page.plot().rangeChanged(); };
  // A step that is not positive counts as a step back.
  FPlot->onFIDStep = [&page](int direction) {
    if (direction > 0)
      page.next();
    else
      page.prev();
  };
  FFIDChooser = new TFIDChooser("procFIDChooser", plotBox);
  // The chooser counts FIDs from 0 and the controller takes the number as text, counted from 1:
  // index 0 is sent as "1". This is the same path as a number typed on the Navigation tab.
  FFIDChooser->onChosen = [&page](std::uint32_t k) { page.goToFIDNumber(std::to_string(k + 1)); };
  FFIDChooser->onStacked = [this, &page](bool on) {
    // The flag is written straight into the view and not through a controller command, so the
    // redraw must be asked for here.
    page.procView().stacked = on;
    FPlot->requestRedraw();
  };
  // The chooser follows what was really drawn, so it stays right whichever control moved to
  // another FID.
  FPlot->onDrawn = [this](std::uint32_t k, std::uint32_t n) { FFIDChooser->showFID(k, n); };
  FPlotControls = new TProcessPlotControls(page, plotBox);
  FPlotControls->addToDisplayRow(FFIDChooser);
  auto* plotRow = new QHBoxLayout;
  plotRow->setSpacing(2);
  plotRow->addWidget(FPlot, 1);
  plotRow->addWidget(FPlotControls->offsetBar());
  plotLayout->addLayout(plotRow, 1);
  plotLayout->addWidget(FPlotControls);
  bind(TProcessControlId::autoScaleCheckBox, FPlotControls->autoScale());
  split->addWidget(plotBox);

  auto* lower = new QWidget(split);
  FCommands = lower;
  auto* lowerLayout = new QHBoxLayout(lower);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  auto* listBox = new QGroupBox("Data-process operations", lower);
  auto* listLayout = new QVBoxLayout(listBox);
  FList = new QListWidget(listBox);
  FList->setObjectName("operationsListBox");
  listLayout->addWidget(FList, 1);
  auto* hint = new QLabel(listBox);
  hint->setObjectName("operationsHint");
  hint->setWordWrap(true);
  listLayout->addWidget(hint);
  auto* listRow = new QHBoxLayout;
  QCheckBox* applyProcess = controlCheckBox(page, TProcessControlId::applyProcessCheckBox, "applyProcessCheckBox",
                                            "Apply process", listBox);
  QPushButton* saveRecipe = button("saveRecipeButton", "Save recipe", listBox);
  QPushButton* loadRecipe = button("loadRecipeButton", "Load recipe", listBox);
  // Undo and Redo of the list, also Ctrl+Z and Ctrl+Shift+Z anywhere on
  // the page.
  QPushButton* undo = button("undoOperationButton", "Undo", listBox);
  QPushButton* redo = button("redoOperationButton", "Redo", listBox);
  undo->setToolTip("Replay the list without its last step on the data as read (Ctrl+Z)");
  redo->setToolTip("Apply the step undone last again (Ctrl+Shift+Z)");
  auto* undoRow = new QHBoxLayout;
  undoRow->addWidget(undo);
  undoRow->addWidget(redo);
  undoRow->addStretch(1);
  listLayout->addLayout(undoRow);
  listRow->addWidget(applyProcess);
  listRow->addStretch(1);
  listRow->addWidget(saveRecipe);
  listRow->addWidget(loadRecipe);
  listLayout->addLayout(listRow);
  lowerLayout->addWidget(listBox, 1);
  bind(TProcessControlId::applyProcessCheckBox, applyProcess);
  bind(TProcessControlId::operationsListBox, FList);
  connect(saveRecipe, &QPushButton::clicked, this, [&page] { page.saveRecipe(); });
  connect(loadRecipe, &QPushButton::clicked, this, [&page] { page.loadRecipe(); });
  connect(undo, &QPushButton::clicked, this, [&page] { page.undo(); });
  connect(redo, &QPushButton::clicked, this, [&page] { page.redo(); });
  // Each pair joins a key sequence to a controller method, so the keys run the same undo and redo
  // as the buttons.
  for (const auto& [keys, step] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Z), &TDataProcessController::undo},
                                   std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &TDataProcessController::redo}}) {
    auto* shortcut = new QShortcut(keys, this);
    // The keys work while the focus is on this page or a widget inside it, which leaves the same
    // keys free for other parts of the window.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [&page, step] { (page.*step)(); });
  }
  connect(FList, &QListWidget::itemClicked, this,
          [this, &page](QListWidgetItem* item) { page.selectOperationLine(static_cast<std::size_t>(FList->row(item))); });
  // The hint of the list shows the whole line clicked.
  FBound[TProcessControlId::operationsListBox].push_back(hint);

  FGroups = new QTabWidget(lower);
  FGroups->setObjectName("processGroups");
  auto apply = [&page](TProcessMode m, const std::vector<TParameterValue>& fields) { page.applyOperation(m, fields); };
  // acqData is moved into the file group here and must not be used further down.
  auto* fileGroup = new TProcessFileGroup(page, std::move(acqData), FGroups);
  bind(TProcessControlId::textDataCheckBox, fileGroup->textData());
  bind(TProcessControlId::separateReImCheckBox, fileGroup->separateReIm());
  FOneDim = new TOperationGroup("oneDimensional", modesOf(TOperationFamily::oneDimensional), apply, FGroups);
  FOtherFile = new TOperationGroup("otherFile", modesOf(TOperationFamily::dataFile), apply, FGroups);
  FArray = new TOperationGroup("array", modesOf(TOperationFamily::array), apply, FGroups);
  // "Root Matrix" is not recorded; it runs off the main thread.
  QPushButton* root = button("rootMatrixButton", "Root Matrix", FArray);
  root->setToolTip("The square root of a square table (real channel) and the check matrix (imaginary channel)");
  // The other array commands that are not recorded.
  using TArrayCommand = TDataProcessController::TArrayCommand;
  // One row holds the object name, the caption and the command sent, so a further array command
  // needs only another row.
  const struct {
    const char* name;
    const char* caption;
    TArrayCommand command;
  } arrayCommands[] = {{"zeroFill2DButton", "2D Zero-fill", TArrayCommand::zeroFill2D},
                       {"mri2DButton", "2D MRI", TArrayCommand::mri2D},
                       {"reverseArrayButton", "Reverse Array Order", TArrayCommand::reverseOrder},
                       {"sqrTestButton", "sqr test", TArrayCommand::matrixSquare}};
  // The vertical layout made by TOperationGroup is extended, which puts these buttons below the
  // operation's form.
  if (auto* arrayLayout = qobject_cast<QBoxLayout*>(FArray->layout())) {
    auto* rootRow = new QHBoxLayout;
    rootRow->addWidget(root);
    for (const auto& c : arrayCommands) {
      QPushButton* b = button(c.name, c.caption, FArray);
      rootRow->addWidget(b);
      // The command is captured by value because the table is local to the constructor and gone by
      // the time a button is clicked.
      connect(b, &QPushButton::clicked, this, [&page, command = c.command] { page.arrayCommand(command); });
    }
    rootRow->addStretch(1);
    arrayLayout->addLayout(rootRow);
  }
  connect(root, &QPushButton::clicked, this, [&page] { page.rootMatrix(); });
  // Must follow the creation of FOneDim, whose zero-fill form it extends.
  addZeroFillTargets(page);
  // Phasing with the mouse: a drag up or down turns the zero-order phase
  // (with Shift the first order about the pivot) live, in the form's field;
  // the release records it.
  FPlot->onPhaseDrag = [this, &page](int steps, bool firstOrder) {
    const TProcessMode mode = firstOrder ? TProcessMode::phaseFirst : TProcessMode::phaseZero;
    // Brings the matching form to the front, so that the user sees the angle turning. If the group
    // lacks the operation, the drag is ignored.
    if (FOneDim->mode() != mode && !FOneDim->select(mode)) return;
    auto* angle = qobject_cast<QLineEdit*>(FOneDim->fieldOf(mode, "angle"));
    if (!angle) return;
    // The new angle is worked out from the text now in the field, so a drag continues from a typed
    // value. At 0.5 degrees a pixel, 20 pixels stand for 10 degrees.
    angle->setText(qs(page.phasing().step(mode, ss(angle->text()), steps, kMousePhaseDegPerPx)));
  };
  // Shift may be pressed or let go during one drag, so both orders are tried. A field goes back to
  // 0 only when its commit reports success; otherwise the next drag would start from an angle
  // already recorded.
  FPlot->onPhaseEnd = [this, &page] {
    for (TProcessMode mode : {TProcessMode::phaseZero, TProcessMode::phaseFirst})
      if (page.phasing().commit(mode))
        if (auto* angle = qobject_cast<QLineEdit*>(FOneDim->fieldOf(mode, "angle"))) angle->setText("0");
  };
  FNavigation = new TProcessNavigationGroup(page, FGroups);
  // The phase angles turn with the wheel or the arrow keys.
  for (TProcessMode m : {TProcessMode::phaseZero, TProcessMode::phaseFirst})
    if (auto* angle = qobject_cast<QLineEdit*>(FOneDim->fieldOf(m, "angle")))
      FPhaseFilters.push_back(new TPhaseFieldFilter(angle, m, page));
  bind(TProcessControlId::FIDNumberEdit, FNavigation->number());
  bind(TProcessControlId::FIDCounterLabel, FNavigation->counter());
  // These five tabs form the upper row of buttons, as kOperationTabs counts them. A tab added
  // among them needs that constant changed, or the last one slips into the lower row.
  FGroups->addTab(fileGroup, "File");
  FGroups->addTab(FOneDim, "One-dimensional");
  FGroups->addTab(FOtherFile, "Other file");
  FGroups->addTab(FArray, "Array");
  FGroups->addTab(FNavigation, "Navigation");
  FCommandTabs = new TProcessCommandTabs(page, FGroups, FPlot);
  FFitGroup = new TArrayFitGroup(*FFitPanel, FGroups);
  FGroups->addTab(FFitGroup, "Fit");
  // Comes after the last addTab, since a tab added later would have no button and its bar is
  // hidden.
  FGroupButtons = makeGroupButtons(FGroups, kOperationTabs, lower);
  auto* groupsColumn = new QVBoxLayout;
  groupsColumn->setSpacing(2);
  groupsColumn->addWidget(FGroupButtons);
  groupsColumn->addWidget(FGroups, 1);
  lowerLayout->addLayout(groupsColumn, 3);
  split->addWidget(lower);
  // Index 0 is the plot and index 1 the commands, in the order they were added; extra height goes
  // to them in the ratio 3 to 2.
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);

  // The controller existed before the widgets were bound, so its states are copied once now;
  // otherwise the widgets would show Qt's defaults until each control first changed. Ids without a
  // widget are passed over.
  for (int k = 0; k < static_cast<int>(kProcessControlCount); ++k) {
    const auto id = static_cast<TProcessControlId>(k);
    processControlChanged(id, page.control(id));
  }
}

TDataProcessPage::~TDataProcessPage() {
  // The controller goes before the child widgets: nothing of theirs may
  // reach it once it has gone (a field losing its focus as it is deleted,
  // the plot controls), and a worker still running is stopped first.
  for (QObject* filter : FPhaseFilters) delete filter;
  // Done while the child widgets still exist, so a view call made during the cancelling finds
  // them. After this body the members go in reverse order of declaration, the controller before
  // the dispatcher, and the QWidget base deletes the children last.
  FController->cancelOperation();
  FController->plot().setView(nullptr);
}

void TDataProcessPage::showMessage(const std::string& text) {
  // A hook replaces the box completely, so the page can run without a user in front of it.
  if (messageHook) return messageHook(text);
  openMessageBox(this, text);
}

void TDataProcessPage::ask(const std::string& text, std::function<void(bool)> answered) {
  // With the hook set, answered runs before ask returns, so a caller must have its own state ready
  // before asking.
  if (questionHook) return answered(questionHook(text));
  openQuestion(this, text, std::move(answered));
}

void TDataProcessPage::chooseFile(TProcessDialog dialog, std::function<void(const std::string&)> chosen) {
  if (fileHook) return chosen(fileHook(dialog));
  // The filters come from the table of formats: Read takes every format,
  // the commands that work with a pair take the system's own.
  auto filterOf = [](const TDataFormat& f) { return QString(f.dialogFilter) + ";;All files (*)"; };
  // Qt separates filters with ";;": formats "A (*.a)" and "B (*.b)" give "A (*.a);;B (*.b);;All
  // files (*)". The first one is preselected.
  QString readable;
  for (const TDataFormat* f : dataFormats()) readable += QString(f->dialogFilter) + ";;";
  readable += "All files (*)";
  const QString pair = filterOf(sm2PairFormat());
  const QString recipes = "Recipes (*.txt *.recipe);;All files (*)";
  const QString texts = "Text files (*.txt);;All files (*)";
  // Both helpers move chosen away, so only one of them may run, and only once; each case below
  // returns straight after its call.
  auto open = [&](const char* caption, const QString& filter) {
    openFileDialog(this, caption, {}, filter, TFileDialogMode::open, std::move(chosen));
  };
  auto save = [&](const char* caption, const QString& filter) {
    openFileDialog(this, caption, {}, filter, TFileDialogMode::save, std::move(chosen));
  };
  switch (dialog) {
    case TProcessDialog::readFID: return open("Read FID from file", readable);
    case TProcessDialog::appendFID: return open("Append FID", pair);
    case TProcessDialog::otherDataFile: return open("Open", pair);
    case TProcessDialog::saveProcessed: return save("Save processed data", "mirvale NMR paramater file (*.sm2p)");
    case TProcessDialog::saveRecipe: return save("Save recipe", recipes);
    case TProcessDialog::loadRecipe: return open("Load recipe", recipes);
    case TProcessDialog::exportAmpPhase: return save("Export amplitude and phase", "All files (*)");
    case TProcessDialog::textTable: return open("Open", "Text files (*.txt *.dat);;All files (*)");
    case TProcessDialog::vnmrFile: return open("Vnmr", filterOf(vnmrFormat()));
    case TProcessDialog::brukerFile: return open("Import Bruker data", filterOf(avanceFormat()));
    case TProcessDialog::saveField: return save("Save", texts);
    case TProcessDialog::saveCsv: return save("Save", "CSV files (*.csv);;All files (*)");
    case TProcessDialog::exportJcamp: return save("Export JCAMP-DX", "JCAMP-DX (*.jdx *.dx);;All files (*)");
  }
  // Reached only by a dialog value without a case. The caller still gets its answer, an empty
  // path.
  chosen("");
}

void TDataProcessPage::processControlChanged(TProcessControlId id, const TControl& state) {
  // find is used rather than the index operator, which would add an empty entry for each id that
  // has no widget.
  auto it = FBound.find(id);
  if (it == FBound.end()) return;
  for (QWidget* w : it->second) {
    if (id == TProcessControlId::operationsListBox) {
      if (auto* label = qobject_cast<QLabel*>(w)) {
        // The list's hint: its text, not its caption.
        label->setText(qs(state.text));
        continue;
      }
    }
    mirrorControl(w, state);
  }
}

// The FID number is not needed: the plot asks for the current FID itself through the callback it
// was given when built.
void TDataProcessPage::redrawProcess(std::uint32_t) { FPlot->requestRedraw(); }

// There is no separate call for the start: the first progress report disables the commands, and
// repeating it changes nothing. operationEnded must follow, or they stay disabled.
void TDataProcessPage::operationProgress(const std::string& name, std::uint64_t done, std::uint64_t total) {
  FPlotControls->showProgress(name, done, total);
  // The commands wait for the operation; the plot and its controls stay.
  FCommands->setEnabled(false);
}

void TDataProcessPage::operationEnded() {
  FPlotControls->hideProgress();
  FCommands->setEnabled(true);
  // Emitted last, so a listener finds the commands enabled again and can start the next operation
  // at once.
  emit backgroundOperationEnded();
}

void TDataProcessPage::showProcessError(const std::vector<std::string>& lines) {
  std::string text;
  // The break goes before each line once there is text, so two lines "a" and "b" are joined by one
  // break with none at the end, and empty lines at the front leave no gap.
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  showMessage(text);
}

}  // namespace mirvale
