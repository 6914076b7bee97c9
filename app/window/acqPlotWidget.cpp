/*
 * Draws the records of a data set into an image and turns mouse, wheel and key input into changes
 * of the view. Redraw requests share one single-shot timer, so a burst of them ends in one call of
 * render, which fetches data, view and record afresh and asks for a repaint; paintEvent then
 * copies the image and adds the zoom box. Input that changes the range goes through rangeTool,
 * which tells the owner and requests the next picture. A left press grows into phasing or a zoom
 * box, and a release with neither is a click.
 */
#include "window/acqPlotWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QProgressBar>

#include "canvas/qtPlotCanvas.h"
#include "data/FIDPlot.h"

namespace mirvale {

namespace {

// About 30 pictures a second at most.
constexpr int kFrameMs = 33;
// A left-button drag shorter than this is a click.
constexpr int kDragThresholdPx = 4;
// One notch of a mouse wheel.
constexpr int kWheelNotch = 120;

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
  // Qt does not clear the background first, so paintEvent must cover the whole widget, as the
  // image does.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(320, 200);
  setFocusPolicy(Qt::StrongFocus);
  FTimer.setSingleShot(true);
  connect(&FTimer, &QTimer::timeout, this, [this] { render(); });
  FProgress->setObjectName("USBTxProgressBar");
  FProgress->setTextVisible(true);
  FProgress->hide();
  FSinceLast.start();
}

void TAcqPlotWidget::requestRedraw() { schedule(); }

void TAcqPlotWidget::schedule() {
  // A picture is already pending and will fetch the newest data when it is drawn, so this request
  // adds nothing.
  if (FTimer.isActive()) return;
  const qint64 since = FSinceLast.elapsed();
  // With 10 ms gone since the last picture the wait is 33 - 10 = 23 ms; from 33 ms on it is 0.
  FTimer.start(since >= kFrameMs ? 0 : static_cast<int>(kFrameMs - since));
}

void TAcqPlotWidget::renderNow() {
  // Stops a pending timer, so that the same picture is not drawn twice.
  FTimer.stop();
  render();
}

void TAcqPlotWidget::render() {
  FSinceLast.restart();
  ++FRedraws;
  // A null image cannot be painted on, so an empty widget still gets one of at least 1 × 1. The
  // canvas below has the image's exact size and therefore sets no clip, which lets its polyline
  // write pixels directly.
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
    // For the 11 characters of "MIRVALE NMR" on 640 × 420, the width allows 640 * 3 / 22 = 87 and
    // the height 420 / 10 = 42, so the letters get 42 pixels; they are not made smaller than 12.
    f.setPixelSize(std::max(12, std::min(FImage.height() / 10, fitWidth)));
    f.setBold(true);
    painter.setFont(f);
    painter.setPen(qtColour(view.style.canvasFontColor));
    painter.drawText(FImage.rect(), Qt::AlignCenter, FPlaceholder);
    // No FID drawn: the read-out of the FID shown goes back to none.
    if (onDrawn) onDrawn(0, 0);
  } else {
    // The record asked for may lie past the end of the set: 9 in a set of 8 becomes 7. The
    // subtraction cannot wrap, because drawable requires a length above 0.
    const std::uint32_t k = std::min(FRecord(), data->length_2D() - 1);
    if (!drawInstead || !drawInstead(canvas, view, *data, k)) {
      draw(view, *data, canvas, k);
      drawCursor(view, *data, canvas);
    }
    if (onDrawn) onDrawn(k, data->length_2D());
  }
  painter.end();
  update();
}

void TAcqPlotWidget::paintEvent(QPaintEvent*) {
  if (FImage.size() != size()) render();
  QPainter painter(this);
  painter.drawImage(0, 0, FImage);
  // The box is painted on the widget, not into the image, so dragging it needs only update() and
  // no new picture.
  if (!FBox.isNull()) {
    painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
    painter.drawRect(FBox.normalized());
  }
}

void TAcqPlotWidget::resizeEvent(QResizeEvent*) {
  placeProgressBar();
  render();
}

bool TAcqPlotWidget::rangeToolsApply() {
  const std::shared_ptr<const TFID_2D> data = FData();
  return data && FAcquired() && data->length_2D() > 0 && data->al() > 1 &&
         FView().plotMode == TplotMode::pmNormal;
}

void TAcqPlotWidget::rangeTool(const std::function<bool(TPlotView&, std::uint32_t)>& tool) {
  if (!rangeToolsApply()) return;
  // A tool returns false when it left the range as it was; then nobody is told and nothing is
  // redrawn.
  if (!tool(FView(), FData()->al())) return;
  if (onRangeChanged) onRangeChanged();
  requestRedraw();
}

void TAcqPlotWidget::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    FLeftDown = true;
    FPressAt = at;
    FPressShift = (event->modifiers() & Qt::ShiftModifier) != 0;
    FBox = QRect();
  } else if (event->button() == Qt::RightButton) {
    FRightDown = true;
    FDragX = at.x();
  }
}

void TAcqPlotWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (FLeftDown && (event->buttons() & Qt::LeftButton)) {
    if (FPhasing) {
      // Screen rows count downwards, so a move from row 200 to row 195 gives 5 steps up.
      const int steps = FPhaseY - at.y();
      FPhaseY = at.y();
      if (steps != 0) onPhaseDrag(steps, FPressShift || (event->modifiers() & Qt::ShiftModifier) != 0);
      return;
    }
    const int dx = std::abs(at.x() - FPressAt.x());
    const int dy = std::abs(at.y() - FPressAt.y());
    // Up or down is phasing, where the plot offers it; sideways the box.
    if (FBox.isNull() && onPhaseDrag && dy >= kDragThresholdPx && dy > dx && rangeToolsApply()) {
      FPhasing = true;
      // Phasing counts from the press, so the pixels spent reaching the threshold are not lost;
      // the repeated call then takes the phasing branch above.
      FPhaseY = FPressAt.y();
      return mouseMoveEvent(event);
    }
    if (dx >= kDragThresholdPx && rangeToolsApply()) {
      FBox = QRect(FPressAt, at);
      update();
    }
  } else if (FRightDown && (event->buttons() & Qt::RightButton)) {
    const int dx = at.x() - FDragX;
    // Moved on at each event, so dx is the step since the last one and not the whole drag.
    FDragX = at.x();
    rangeTool([&](TPlotView& view, std::uint32_t al) { return dragRange(view, al, dx, width()); });
  }
}

void TAcqPlotWidget::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::LeftButton && FLeftDown) {
    FLeftDown = false;
    if (FPhasing) {
      FPhasing = false;
      if (onPhaseEnd) onPhaseEnd();
      return;
    }
    if (!FBox.isNull()) {
      const QRect box = QRect(FPressAt, at).normalized();
      FBox = QRect();
      update();
      rangeTool([&](TPlotView& view, std::uint32_t al) {
        return zoomToColumns(view, al, box.left(), box.right(), width());
      });
      return;
    }
    if (onLeftClick) onLeftClick(at.x(), width());
  } else if (event->button() == Qt::RightButton) {
    FRightDown = false;
  }
}

// Qt sends this in place of a second press. With FLeftDown cleared, the release that follows does
// nothing and does not count as another click.
void TAcqPlotWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The first click of the pair has placed the cursor; the second shows
  // the whole FID instead of taking the cursor away again.
  FLeftDown = false;
  rangeTool([](TPlotView& view, std::uint32_t al) { return showWholeRange(view, al); });
}

void TAcqPlotWidget::wheelEvent(QWheelEvent* event) {
  // Whole notches only: 240 gives 2 steps and 60 gives 0. An ignored event goes on to the parent
  // widget.
  const int steps = event->angleDelta().y() / kWheelNotch;
  if (steps == 0) return event->ignore();
  const int x = static_cast<int>(event->position().x());
  rangeTool([&](TPlotView& view, std::uint32_t al) { return zoomAboutColumn(view, al, x, width(), steps); });
  event->accept();
}

void TAcqPlotWidget::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const int direction = event->key() == Qt::Key_Right ? 1 : -1;
      rangeTool([&](TPlotView& view, std::uint32_t al) { return stepRange(view, al, direction); });
      return;
    }
    case Qt::Key_Home:
      rangeTool([](TPlotView& view, std::uint32_t al) { return showWholeRange(view, al); });
      return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      if (onFIDStep) onFIDStep(event->key() == Qt::Key_PageDown ? 1 : -1);
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void TAcqPlotWidget::placeProgressBar() {
  // Centred over the plot while lines are sent to the pulse programmer.
  const int w = std::min(width() - 40, 400);
  // At 640 × 420 the bar is min(600, 400) = 400 wide and starts at (120, 198).
  FProgress->setGeometry((width() - w) / 2, (height() - 24) / 2, w, 24);
}

}  // namespace mirvale
