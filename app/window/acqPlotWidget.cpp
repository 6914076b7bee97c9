#include "window/acqPlotWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>

#include "canvas/qtPlotCanvas.h"
#include "data/FIDPlot.h"

namespace mirvale {

namespace {

// About 30 pictures a second at most.
constexpr int kFrameMs = 33;

}  // namespace

TAcqPlotWidget::TAcqPlotWidget(std::function<std::shared_ptr<const TFID_2D>()> data, std::function<TPlotView&()> view,
                               std::function<std::uint32_t()> record, std::function<bool()> acquired, QWidget* parent)
    : QWidget(parent),
      FData(std::move(data)),
      FView(std::move(view)),
      FRecord(std::move(record)),
      FAcquired(std::move(acquired)),
      FProgress(new QProgressBar(this)) {
  setObjectName("FIDPaintBox");
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(320, 200);
  FTimer.setSingleShot(true);
  connect(&FTimer, &QTimer::timeout, this, [this] { render(); });
  FProgress->setObjectName("USBTxProgressBar");
  FProgress->setTextVisible(true);
  FProgress->hide();
  FSinceLast.start();
}

void TAcqPlotWidget::requestRedraw() { schedule(); }

void TAcqPlotWidget::schedule() {
  if (FTimer.isActive()) return;
  const qint64 since = FSinceLast.elapsed();
  FTimer.start(since >= kFrameMs ? 0 : static_cast<int>(kFrameMs - since));
}

void TAcqPlotWidget::renderNow() {
  FTimer.stop();
  render();
}

void TAcqPlotWidget::render() {
  FSinceLast.restart();
  ++FRedraws;
  if (FImage.size() != size()) FImage = QImage(size().expandedTo({1, 1}), QImage::Format_RGB32);
  QPainter painter(&FImage);
  TQtPlotCanvas canvas(painter, FImage.width(), FImage.height());
  // Held while it is drawn, so a set replaced meanwhile stays whole.
  const std::shared_ptr<const TFID_2D> data = FData();
  TPlotView& view = FView();
  if (beforeDraw) beforeDraw(view);
  const bool drawable = data && FAcquired() && data->length_2D() > 0;
  if (!drawable) {
    // Nothing acquired yet: the plot shows the program's name.
    const std::uint32_t background = view.style.backgroundColor;
    canvas.fillRect(0, 0, FImage.width(), FImage.height(), background);
    QFont f = font();
    // A long name is made smaller so that it fits the width.
    const int fitWidth = FImage.width() * 3 / (2 * std::max<int>(1, static_cast<int>(FPlaceholder.size())));
    f.setPixelSize(std::max(12, std::min(FImage.height() / 10, fitWidth)));
    f.setBold(true);
    painter.setFont(f);
    painter.setPen(qtColour(view.style.canvasFontColor));
    painter.drawText(FImage.rect(), Qt::AlignCenter, FPlaceholder);
  } else {
    const std::uint32_t k = std::min(FRecord(), data->length_2D() - 1);
    draw(view, *data, canvas, k);
    drawCursor(view, *data, canvas);
  }
  painter.end();
  update();
}

void TAcqPlotWidget::paintEvent(QPaintEvent*) {
  if (FImage.size() != size()) render();
  QPainter painter(this);
  painter.drawImage(0, 0, FImage);
}

void TAcqPlotWidget::resizeEvent(QResizeEvent*) {
  placeProgressBar();
  render();
}

void TAcqPlotWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (onLeftClick) onLeftClick(static_cast<int>(event->position().x()), width());
}

void TAcqPlotWidget::placeProgressBar() {
  // Centred over the plot while lines are sent to the pulse programmer.
  const int w = std::min(width() - 40, 400);
  FProgress->setGeometry((width() - w) / 2, (height() - 24) / 2, w, 24);
}

}  // namespace mirvale
