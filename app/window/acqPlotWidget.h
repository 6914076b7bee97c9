// The acquisition plot of the "NMR" page (FIDPaintBox). It draws the
// acquisition data set with the core's plot drawing through the Qt canvas,
// so the window shows exactly what `mirvale plot` writes. The picture is
// kept in an image: a redraw paints the image, a repaint of the widget
// only copies it. Redraw requests come at most about 30 a second, and the
// data set, the plot's view of it and the record to show are fetched from
// the controller when the picture is drawn, never kept.
//
// The range tools work on the view: a box dragged with the left button
// zooms to its points, the wheel zooms about the point under the mouse,
// a drag with the right button or the arrow keys pan, a double click or
// Home shows the whole FID; Page Up and Page Down ask for the FID before
// or after. A left click without a drag places the cursor.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class QProgressBar;

namespace mirvale {

class TFID_2D;
class TPlotCanvas;
class TPlotView;

class TAcqPlotWidget : public QWidget {
  Q_OBJECT
 public:
  // data gives the data set to draw (null: none), view how the plot shows
  // it, record the record to show, acquired whether there is anything to
  // draw yet (a run has started since the set was made).
  TAcqPlotWidget(std::function<std::shared_ptr<const TFID_2D>()> data, std::function<TPlotView&()> view,
                 std::function<std::uint32_t()> record, std::function<bool()> acquired, QWidget* parent = nullptr);

  // Draw the picture again at the next frame.
  void requestRedraw();
  // Draws what is pending now.
  void renderNow();
  QProgressBar* progressBar() const { return FProgress; }
  // The picture as last drawn.
  const QImage& picture() const { return FImage; }
  // Redraws drawn so far, for tests.
  int redrawCount() const { return FRedraws; }
  // A left click at column x of a plot of that width.
  std::function<void(int x, int widthPx)> onLeftClick;
  // The range tools changed the view's shown range (the range bars follow).
  std::function<void()> onRangeChanged;
  // Page Up (-1) or Page Down (+1): the FID before or after.
  std::function<void(int direction)> onFIDStep;
  // A drag up or down with the left button (steps: pixels upwards; with
  // Shift for the first order), and its end: phasing with the mouse. Only
  // where set; a sideways drag draws the zoom box.
  std::function<void(int steps, bool firstOrder)> onPhaseDrag;
  std::function<void()> onPhaseEnd;
  // After each picture of records: the record drawn and how many there are
  // (0 and 0 for the picture shown while there is nothing to draw).
  std::function<void(std::uint32_t k, std::uint32_t n)> onDrawn;
  // The box being dragged, empty when none.
  QRect zoomBox() const { return FBox; }
  // Called with the view just before the picture is drawn: the process
  // plot takes its style from the style settings this way.
  std::function<void(TPlotView&)> beforeDraw;
  // Draws the picture in place of record k when it returns true (the
  // process plot's curves against an arrayed variable).
  std::function<bool(TPlotCanvas&, const TPlotView&, const TFID_2D&, std::uint32_t k)> drawInstead;
  // What the plot shows before there is anything to draw.
  void setPlaceholder(const QString& text) { FPlaceholder = text; }

  QSize sizeHint() const override { return {640, 420}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void schedule();
  void render();
  void placeProgressBar();
  // Whether the range tools have a normal plot of records to work on.
  bool rangeToolsApply();
  // A range tool on the view: redrawn and told when it changed the range.
  void rangeTool(const std::function<bool(TPlotView&, std::uint32_t al)>& tool);

  std::function<std::shared_ptr<const TFID_2D>()> FData;
  std::function<TPlotView&()> FView;
  std::function<std::uint32_t()> FRecord;
  std::function<bool()> FAcquired;
  QImage FImage;
  QTimer FTimer;
  QElapsedTimer FSinceLast;
  int FRedraws = 0;
  QProgressBar* FProgress;
  QString FPlaceholder = "MIRVALE NMR";
  // A press of the left button and the box dragged from it; the column of
  // the last right-button drag step.
  QPoint FPressAt;
  bool FLeftDown = false;
  QRect FBox;
  bool FRightDown = false;
  bool FPhasing = false;
  // Shift held when the button went down or while the mouse moves.
  bool FPressShift = false;
  int FPhaseY = 0;
  int FDragX = 0;
};

}  // namespace mirvale
