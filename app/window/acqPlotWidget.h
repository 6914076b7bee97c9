// The acquisition plot of the "NMR" page (FIDPaintBox). It draws the
// acquisition data set with the core's plot drawing through the Qt canvas,
// so the window shows exactly what `mirvale plot` writes. The picture is
// kept in an image: a redraw paints the image, a repaint of the widget
// only copies it. Redraw requests come at most about 30 a second, and the
// data set, the plot's view of it and the record to show are fetched from
// the controller when the picture is drawn, never kept.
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
  // Called with the view just before the picture is drawn: the process
  // plot takes its style from the style settings this way.
  std::function<void(TPlotView&)> beforeDraw;
  // What the plot shows before there is anything to draw.
  void setPlaceholder(const QString& text) { FPlaceholder = text; }

  QSize sizeHint() const override { return {640, 420}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void schedule();
  void render();
  void placeProgressBar();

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
};

}  // namespace mirvale
