// The plot widget drawing a data set it only reads, through a view of its
// own: the pictures are those the plot gave before views existed (the
// reference pictures were drawn by that program from the same file).
#include <QImage>
#include <QTest>
#include <memory>

#include "data/FIDPlot.h"
#include "data/dataPageCommands.h"
#include "data/plotView.h"
#include "process/processCommands.h"
#include "window/acqPlotWidget.h"

using namespace mirvale;

namespace {

const std::string kPlotData = std::string(MIRVALE_TESTDATA_DIR) + "/plot/";

// Two FIDs of 512 points at 10 us: decaying 3 kHz lines of 6000 and 2500.
std::shared_ptr<const TFID_2D> decaySet(bool transformed) {
  auto set = std::make_shared<TFID_2D>(1, 1);
  if (!readDataSetFile(*set, kPlotData + "decay.sm2p")) return nullptr;
  if (transformed) {
    TProcessOperations operations;
    if (!applyAndRecord(*set, operations, fftCommand()).applied()) return nullptr;
  }
  return set;
}

// The number of pixels in which two pictures differ, or -1 when their
// sizes differ.
int differingPixels(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  if (x.size() != y.size()) return -1;
  int n = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col)
      if (x.pixel(col, row) != y.pixel(col, row)) ++n;
  return n;
}

}  // namespace

class PlotViewTest : public QObject {
  Q_OBJECT
 private slots:
  void aConstSetIsDrawnAsBefore_data();
  void aConstSetIsDrawnAsBefore();
};

void PlotViewTest::aConstSetIsDrawnAsBefore_data() {
  QTest::addColumn<QString>("picture");
  QTest::addColumn<bool>("transformed");
  QTest::addColumn<int>("fid");
  QTest::addColumn<bool>("polar");
  QTest::addColumn<QSize>("size");
  QTest::newRow("second FID") << "decay_fid1.png" << false << 1 << false << QSize(400, 260);
  QTest::newRow("spectrum") << "decay_spectrum.png" << true << 0 << false << QSize(400, 260);
  QTest::newRow("polar") << "decay_polar.png" << false << 0 << true << QSize(400, 260);
}

void PlotViewTest::aConstSetIsDrawnAsBefore() {
  QFETCH(QString, picture);
  QFETCH(bool, transformed);
  QFETCH(int, fid);
  QFETCH(bool, polar);
  QFETCH(QSize, size);
  const std::shared_ptr<const TFID_2D> set = decaySet(transformed);
  QVERIFY(set);
  // The default style in data scale, over the whole FID, as `mirvale plot`
  // draws it.
  TPlotView view;
  view.plotMode = polar ? TplotMode::pmPolar : TplotMode::pmNormal;
  view.showAll(set->al());
  TAcqPlotWidget plot([&set] { return set; }, [&view]() -> TPlotView& { return view; },
                      [fid] { return static_cast<std::uint32_t>(fid); }, [] { return true; });
  plot.resize(size);
  plot.renderNow();
  const QImage expected(QString::fromStdString(kPlotData) + picture);
  QVERIFY(!expected.isNull());
  QCOMPARE(differingPixels(plot.picture(), expected), 0);
  // The view, not the set, took the scale and the FID shown.
  QCOMPARE(view.currentFID, static_cast<std::uint32_t>(fid));
  QVERIFY(view.plotScale != 1.0f);
}

QTEST_MAIN(PlotViewTest)
#include "plotViewTest.moc"
