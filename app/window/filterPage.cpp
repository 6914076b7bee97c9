/*
 * Builds the filter page: the on/off and cutoff choices above a tab set with two plots and the
 * coefficient text. User input goes to the page controller; state comes back through
 * controlChanged(), and redrawFilterPlots() refreshes the plots. The plots keep no data: at every
 * paint they ask the controller's filter for a plot of their present size. The order in the
 * constructor matters: widgets first, then the controller, then showAll(), and the connections
 * last.
 */
#include "window/filterPage.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "canvas/qtPlotCanvas.h"
#include "filter/filterPlotReplay.h"
#include "window/controlMirror.h"

namespace mirvale {

namespace {

// The application's style with narrower space beside each tab caption.
class TCompactTabStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_TabBarTabHSpace) return kTabCaptionSpacePx;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

 private:
  static constexpr int kTabCaptionSpacePx = 6;
};

}  // namespace

TFilterPlotWidget::TFilterPlotWidget(std::function<TFilterPlot(int, int)> plot, QWidget* parent)
    : QWidget(parent), FPlot(std::move(plot)) {
  // Qt does not clear the background before painting such a widget, so drawFilterPlot() has to
  // cover the whole area, or old pixels could stay.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(120, 100);
}

QImage TFilterPlotWidget::picture() const {
  // A collapsed widget can have a width or height of 0; at least 1 by 1 pixel keeps the image from
  // being empty. The plot is then made for the canvas's size, not the widget's.
  TQtImageCanvas image(std::max(1, width()), std::max(1, height()));
  drawFilterPlot(FPlot(image.canvas().widthPx(), image.canvas().heightPx()), image.canvas());
  return image.image();
}

void TFilterPlotWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  TQtPlotCanvas canvas(painter, width(), height());
  drawFilterPlot(FPlot(width(), height()), canvas);
}

TFilterPage::TFilterPage(TMainController& main, QWidget* parent) : QWidget(parent) {
  setObjectName("filterGroup");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);

  auto* onOff = new QHBoxLayout;
  FOn = named(new QRadioButton("On", this), "dfOnRadioButton");
  FOff = named(new QRadioButton("Off", this), "dfOffRadioButton");
  // Each pair of radio buttons has a group of its own, so choosing On or Off does not clear
  // Automatic or Manual.
  auto* onOffGroup = new QButtonGroup(this);
  onOffGroup->addButton(FOn);
  onOffGroup->addButton(FOff);
  onOff->addWidget(FOn);
  onOff->addWidget(FOff);
  onOff->addStretch();
  layout->addLayout(onOff);

  FCutoffGroup = named(new QGroupBox("Cutoff frequency", this), "cutoffGroup");
  auto* g = new QVBoxLayout(FCutoffGroup);
  auto* mode = new QHBoxLayout;
  FAuto = named(new QRadioButton("Automatic", FCutoffGroup), "autoRadioButton");
  FManual = named(new QRadioButton("Manual", FCutoffGroup), "manualRadioButton");
  auto* modeGroup = new QButtonGroup(this);
  modeGroup->addButton(FAuto);
  modeGroup->addButton(FManual);
  mode->addWidget(FAuto);
  mode->addWidget(FManual);
  mode->addStretch();
  FCutoffLabel = named(new QLabel(FCutoffGroup), "cutoffFreqLabel");
  mode->addWidget(FCutoffLabel);
  g->addLayout(mode);
  FTrackBar = named(new QSlider(Qt::Horizontal, FCutoffGroup), "dfTrackBar1");
  g->addWidget(FTrackBar);
  layout->addWidget(FCutoffGroup);

  FResponsePages = named(new QTabWidget(this), "responsePages");
  // The plot functions use FController, which is still null here. They run from paintEvent() and
  // picture(), so neither may happen before the controller is made further down; paint events wait
  // for the event loop.
  FResponse = named(new TFilterPlotWidget(
                        [this](int w, int h) { return FController->filter().responsePlot(w, h); }, FResponsePages),
                    "ResponsePaintBox");
  FCoeff = named(
      new TFilterPlotWidget([this](int w, int h) { return FController->filter().coeffPlot(w, h); }, FResponsePages),
      "FIRPaintBox");
  FMemo = named(new QPlainTextEdit(FResponsePages), "Memo1");
  FMemo->setReadOnly(true);
  FMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FMemo->setWordWrapMode(QTextOption::WrapAnywhere);
  FResponsePages->addTab(FResponse, "Frequency response");
  FResponsePages->addTab(FCoeff, "Impulse response");
  FResponsePages->addTab(FMemo, "RCVR Com.");
  // Three captions side by side in the narrow panel beside the plot: the
  // tabs keep less space around their captions so all three stay in view.
  auto* compact = new TCompactTabStyle;
  // setStyle() does not take ownership, so the tab bar is made the parent and deletes the style
  // with itself.
  compact->setParent(FResponsePages->tabBar());
  FResponsePages->tabBar()->setStyle(compact);
  layout->addWidget(FResponsePages, 1);
  // With the filter off the rest is hidden: "On" stays at the top, where
  // it was clicked from, instead of moving to the middle of the page.
  layout->addStretch(0);

  // The controller gets the page before FController is assigned: calls to controlChanged() made
  // meanwhile find it null, and showAll() then catches up on what they skipped.
  FController = std::make_unique<TFilterPageController>(main, *this);
  showAll();

  connect(FOn, &QRadioButton::clicked, this, [this] { FController->switchFilterOn(); });
  connect(FOff, &QRadioButton::clicked, this, [this] { FController->switchFilterOff(); });
  connect(FAuto, &QRadioButton::clicked, this, [this] { FController->chooseAutomaticCutoff(); });
  connect(FManual, &QRadioButton::clicked, this, [this] { FController->chooseManualCutoff(); });
  // valueChanged fires for positions set by code too, unlike clicked above. Connected after
  // showAll(), it does not send the opening position to the controller as if the user had moved
  // the slider.
  connect(FTrackBar, &QSlider::valueChanged, this, [this](int p) { FController->setCutoffFromSlider(p); });
}

TFilterPage::~TFilterPage() = default;

QWidget* TFilterPage::widgetOf(TFilterControlId id) const {
  switch (id) {
    case TFilterControlId::dfOnRadioButton: return FOn;
    case TFilterControlId::dfOffRadioButton: return FOff;
    case TFilterControlId::cutoffGroup: return FCutoffGroup;
    case TFilterControlId::responsePages: return FResponsePages;
    case TFilterControlId::autoRadioButton: return FAuto;
    case TFilterControlId::manualRadioButton: return FManual;
    case TFilterControlId::dfTrackBar1: return FTrackBar;
    case TFilterControlId::cutoffFreqLabel: return FCutoffLabel;
    case TFilterControlId::Memo1: return FMemo;
    case TFilterControlId::count: break;
  }
  return nullptr;
}

// Pulls the state of each id below count from the controller, so FController must be set.
void TFilterPage::showAll() {
  for (int k = 0; k < static_cast<int>(TFilterControlId::count); ++k) {
    const auto id = static_cast<TFilterControlId>(k);
    controlChanged(id, FController->control(id));
  }
}

void TFilterPage::controlChanged(TFilterControlId id, const TControl& state) {
  QWidget* w = widgetOf(id);
  if (id == TFilterControlId::Memo1) {
    // The coefficient words are one long line that wraps anywhere.
    const QSignalBlocker blocker(FMemo);
    // Unchanged text is not set again, since setPlainText would lose the selection and the scroll
    // position. This branch needs no controller, so the text is taken over even while one is being
    // made.
    if (FMemo->toPlainText() != qs(state.text)) FMemo->setPlainText(qs(state.text));
    FMemo->setEnabled(state.enabled);
    return;
  }
  // While the controller is being made the page waits for showAll().
  if (!FController) return;
  mirrorControl(w, state);
}

void TFilterPage::redrawFilterPlots() {
  // update() only queues a repaint: several calls before the next paint event cost one redraw, and
  // a plot on a hidden tab is drawn when its tab is shown.
  FResponse->update();
  FCoeff->update();
}

}  // namespace mirvale
