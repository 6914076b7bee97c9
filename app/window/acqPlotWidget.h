// The acquisition plot of the "NMR" page (FIDPaintBox). It draws the
// acquisition data set with the core's plot drawing through the Qt canvas,
// so the window shows exactly what `mirvale plot` writes. The picture is
// kept in an image: a redraw paints the image, a cursor click inverts
// pixels in it, a repaint of the widget only copies it. Redraw requests
// are coalesced to about 30 a second, and the data set is fetched from the
// controller when the picture is drawn, never kept.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>

class QProgressBar;

namespace mirvale {

class TFID_2D;

class TAcqPlotWidget : public QWidget {
  Q_OBJECT
 public:
  // data gives the current acquisition data set (null: none), acquired
  // whether a run has started since the set was made.
  TAcqPlotWidget(std::function<TFID_2D*()> data, std::function<bool()> acquired, QWidget* parent = nullptr);

  // Draw record k (and its cursor) at the next frame.
  void requestRedraw(std::uint32_t k);
  // Draw the last record again at the next frame, if anything changed.
  void refresh();
  // Draws what is pending now.
  void renderNow();
  QProgressBar* progressBar() const { return FProgress; }
  // The picture as last drawn.
  const QImage& picture() const { return FImage; }
  // Redraws drawn so far, for tests.
  int redrawCount() const { return FRedraws; }
  // Applies a cursor click at column x to the picture.
  void placeCursorAt(int x);
  // A left click at x; without a handler the cursor moves there.
  std::function<void(int x)> onLeftClick;

  QSize sizeHint() const override { return {640, 420}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void schedule();
  void render();
  void placeProgressBar();

  std::function<TFID_2D*()> FData;
  std::function<bool()> FAcquired;
  QImage FImage;
  QTimer FTimer;
  QElapsedTimer FSinceLast;
  std::uint32_t FRecord = 0;
  bool FHasRecord = false;
  int FRedraws = 0;
  QProgressBar* FProgress;
};

}  // namespace mirvale
