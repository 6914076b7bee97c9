// The process plot of the "Data Process" page driven through its widgets:
// phase angles turned by the wheel and the arrow keys, the range bars and
// the offset bar, the cursor read-out of a FID and of its spectrum, and a
// long operation that runs while the event loop goes on.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>
#include <deque>

#include "../common/decayingSets.h"
#include "../common/recordingCanvas.h"
#include "data/FIDPlot.h"
#include "data/dataFiles.h"
#include "data/dataPageCommands.h"
#include "process/processCommands.h"
#include "window/acqPlotWidget.h"
#include "window/controlMirror.h"
#include "window/dataProcessPage.h"
#include "processPageHarness.h"

using namespace mirvale;
using mirvale::testing::TRecordingCanvas;

namespace {

// `fids` FIDs of `points` points at 10 us.
void writeSet(const std::string& fn, std::uint32_t fids, std::uint32_t points) {
  TFID_2D set(10, points);
  set.Setsf1(100);
  mirvale::testing::addDistinctDecayingFIDs(set, fids, points);
  QVERIFY(saveProcessedData(set, fn, false, false));
}

void wheel(QWidget* w, int notches) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, notches * 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &event);
}

}  // namespace

class ProcessPlotWindowTest : public QObject, TProcessPageHarness {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void wheelAndKeyPhasingRecordsOneMergedLine();
  void rangeOffsetAndCursorReadoutInBothDomains();
  void rangeToolsAndFIDChoiceWorkWithMouseAndKeys();
  void enterInAPhaseFieldAppliesItAndStartsFromZero();
  void undoAndRedoReplayTheListOnTheDataAsRead();
  void arrayCommandsThatAreNotRecorded();
  void zeroFillUpToAndTheViewShowsTheNewEnd();
  void phasingWithTheMouse();
  void longOperationLeavesTheEventLoopTurning();
  void closingThePageStopsItsOperation();

 private:
  void apply(TOperationGroup* group, TProcessMode mode) {
    QVERIFY(group->select(mode));
    QTest::mouseClick(group->applyButton(), Qt::LeftButton);
  }

};

void ProcessPlotWindowTest::init() {
  QVERIFY(makeFolder());
  openPage();
  FPage->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(FPage.get()));
}

void ProcessPlotWindowTest::cleanup() { closePage(); }

void ProcessPlotWindowTest::wheelAndKeyPhasingRecordsOneMergedLine() {
  writeSet(path("a.sm2p"), 3, 512);
  read(path("a.sm2p"));
  apply(FPage->oneDimensional(), TProcessMode::FFT);
  QVERIFY(FPage->oneDimensional()->select(TProcessMode::phaseZero));
  auto* angle = qobject_cast<QLineEdit*>(FPage->oneDimensional()->field("angle"));
  QVERIFY(angle);
  angle->setFocus();
  QTRY_VERIFY(angle->hasFocus());
  FPage->plot()->renderNow();
  QImage shown = FPage->plot()->picture();

  // Two wheel notches, an up key, and a tenth down with Shift: each step
  // shows at once.
  wheel(angle, 2);
  FPage->plot()->renderNow();
  QVERIFY(FPage->plot()->picture() != shown);
  shown = FPage->plot()->picture();
  QTest::keyClick(angle, Qt::Key_Up);
  QTest::keyClick(angle, Qt::Key_Down, Qt::ShiftModifier);
  QCOMPARE(angle->text(), QString("2.9"));
  FPage->plot()->renderNow();
  QVERIFY(FPage->plot()->picture() != shown);
  QCOMPARE(listLines().size(), 1);

  // Leaving the field records it, once; "Apply" afterwards adds nothing.
  FPage->operationList()->setFocus();
  QTRY_VERIFY(!angle->hasFocus());
  QCOMPARE(listLines(), QStringList({"1: Fast Fourier transformation (FFT)", "2: 0th-order phase rotation: 2.9 degree"}));
  QCOMPARE(angle->text(), QString("0"));
  QTest::mouseClick(FPage->oneDimensional()->applyButton(), Qt::LeftButton);
  QCOMPARE(listLines().size(), 2);
  QVERIFY(listLines()[1].endsWith("2.9 degree"));

  // Turning again and pressing "Apply" merges into the same line.
  angle->setFocus();
  QTRY_VERIFY(angle->hasFocus());
  QTest::keyClick(angle, Qt::Key_Down, Qt::ControlModifier);
  QTest::mouseClick(FPage->oneDimensional()->applyButton(), Qt::LeftButton);
  QCOMPARE(listLines(), QStringList({"1: Fast Fourier transformation (FFT)", "2: 0th-order phase rotation: -7.1 degree"}));
  QVERIFY(FMessages.empty());
}

void ProcessPlotWindowTest::rangeOffsetAndCursorReadoutInBothDomains() {
  writeSet(path("a.sm2p"), 1, 1024);
  read(path("a.sm2p"));
  TFID_2D& set = FPage->controller().procData();
  TPlotView& view = FPage->controller().procView();
  auto* ini = FPage->findChild<QSlider*>("ProcIniTrackBar");
  auto* fin = FPage->findChild<QSlider*>("ProcFinTrackBar");
  QCOMPARE(fin->maximum(), 1023);
  QCOMPARE(fin->value(), 1023);

  // A user's keys on the bars: the start a page up, the end a page down.
  FPage->plot()->renderNow();
  const QImage full = FPage->plot()->picture();
  ini->setFocus();
  QTest::keyClick(ini, Qt::Key_PageUp);
  fin->setFocus();
  QTest::keyClick(fin, Qt::Key_PageDown);
  QCOMPARE(view.xini, static_cast<std::uint32_t>(ini->value()));
  QCOMPARE(view.xfin, static_cast<std::uint32_t>(fin->value()));
  QVERIFY(view.xini > 0 && view.xfin < 1023);
  FPage->plot()->renderNow();
  QVERIFY(FPage->plot()->picture() != full);
  // Back to the whole FID, lowered by the offset bar.
  ini->setValue(0);
  fin->setValue(1023);
  auto* offset = FPage->findChild<QScrollBar*>("procVOffsetScrollBar");
  offset->setValue(700);
  QCOMPARE(view.vOffset, 0.2f);

  // Clicks on the plot: the read-out measures from the previous click.
  TAcqPlotWidget* plot = FPage->plot();
  const int w = plot->width() - view.lMargin - view.rMargin;
  auto xOf = [&](int point) { return view.lMargin + static_cast<int>(std::lround(point * w / 1023.0)); };
  auto readout = [&] {
    TRecordingCanvas canvas(plot->width(), plot->height());
    draw(view, set, canvas, 0);
    drawCursor(view, set, canvas);
    return canvas;
  };
  QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(xOf(50), 100));
  QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(xOf(100), 100));
  QCOMPARE(view.xPointLeft, 100u);
  TRecordingCanvas time = readout();
  QVERIFY(time.findText("1 ms        "));
  QVERIFY(time.findText("DeltaX = 0.5 ms        "));

  // The spectrum: point 512 is the carrier.
  apply(FPage->oneDimensional(), TProcessMode::FFT);
  QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(xOf(512), 100));
  QCOMPARE(view.xPointLeft, 512u);
  QVERIFY(readout().findText("0 kHz        "));

  // The polar plot draws a circle; Real only draws one trace.
  QTest::mouseClick(FPage->findChild<QCheckBox*>("procPolarPlotCheckBox"), Qt::LeftButton);
  QCOMPARE(view.plotMode, TplotMode::pmPolar);
  QCOMPARE(readout().ofKind(mirvale::testing::TCallKind::ellipse).size(), std::size_t(1));
}

void ProcessPlotWindowTest::rangeToolsAndFIDChoiceWorkWithMouseAndKeys() {
  writeSet(path("a.sm2p"), 3, 1001);
  read(path("a.sm2p"));
  TPlotView& view = FPage->controller().procView();
  TAcqPlotWidget* plot = FPage->plot();
  auto* ini = FPage->findChild<QSlider*>("ProcIniTrackBar");
  auto* fin = FPage->findChild<QSlider*>("ProcFinTrackBar");
  // The point under column x of the frame (margins of 20 pixels) for the
  // range a .. b, as the read-out counts it.
  const int w = plot->width() - 40;
  auto pointAt = [w](int x, double a, double b) {
    return static_cast<std::uint32_t>(std::nearbyint(a + (x - 20) * (b - a) / w));
  };
  const int y = plot->height() / 2;
  auto range = [&] { return std::pair{view.xini, view.xfin}; };
  using TRange = std::pair<std::uint32_t, std::uint32_t>;

  // A box dragged from one column to another: its points.
  QTest::mousePress(plot, Qt::LeftButton, {}, QPoint(300, y));
  QTest::mouseMove(plot, QPoint(420, y));
  QVERIFY(!plot->zoomBox().isNull());
  QTest::mouseRelease(plot, Qt::LeftButton, {}, QPoint(500, y));
  const TRange box{pointAt(300, 0, 1000), pointAt(500, 0, 1000)};
  QCOMPARE(range(), box);
  QCOMPARE(ini->value(), static_cast<int>(box.first));
  QCOMPARE(fin->value(), static_cast<int>(box.second));
  QVERIFY(!view.cursorOn);  // a drag is not a click

  // The wheel: 0.8 of the range per notch about the point under the mouse,
  // which keeps its column.
  const double a = box.first, b = box.second;
  wheel(plot, 1);  // at the middle column
  const double mid = pointAt(plot->width() / 2, a, b);
  const double lo = mid - (mid - a) * 0.8;
  const TRange wheeled{static_cast<std::uint32_t>(std::llround(lo)),
                       static_cast<std::uint32_t>(std::llround(lo + (b - a) * 0.8))};
  QCOMPARE(range(), wheeled);
  QCOMPARE(fin->value(), static_cast<int>(wheeled.second));

  // The arrow keys move a tenth of the range; a right-button drag moves the
  // traces with the mouse.
  plot->setFocus();
  QTest::keyClick(plot, Qt::Key_Right);
  const std::uint32_t step = (wheeled.second - wheeled.first) / 10;
  QCOMPARE(range(), TRange(wheeled.first + step, wheeled.second + step));
  QTest::keyClick(plot, Qt::Key_Left);
  QCOMPARE(range(), wheeled);
  const std::uint32_t width = wheeled.second - wheeled.first;
  QTest::mousePress(plot, Qt::RightButton, {}, QPoint(200, y));
  QTest::mouseMove(plot, QPoint(200 + w / 4, y));
  QTest::mouseRelease(plot, Qt::RightButton, {}, QPoint(200 + w / 4, y));
  const auto moved = static_cast<std::uint32_t>(std::llround(static_cast<double>(w / 4) * width / w));
  QCOMPARE(range(), TRange(wheeled.first - moved, wheeled.second - moved));
  // Dragged far past the start, the range stops at point 0 with its width.
  for (int k = 0; k < 3; ++k) {
    QTest::mousePress(plot, Qt::RightButton, {}, QPoint(20, y));
    QTest::mouseMove(plot, QPoint(plot->width() - 1, y));
    QTest::mouseRelease(plot, Qt::RightButton, {}, QPoint(plot->width() - 1, y));
  }
  QCOMPARE(range(), TRange(0, width));

  // Home, and a double click, show the whole FID; the bars follow.
  QTest::keyClick(plot, Qt::Key_Home);
  QCOMPARE(range(), TRange(0, 1000));
  QCOMPARE(ini->value(), 0);
  QCOMPARE(fin->value(), 1000);
  view.zoomTo(100, 200, 1001);
  QTest::mouseDClick(plot, Qt::LeftButton, {}, QPoint(300, y));
  QCOMPARE(range(), TRange(0, 1000));

  // Page Down and Page Up choose the FID; "FID k of N" shows it and takes
  // a number typed in.
  auto* chooser = FPage->findChild<QSpinBox*>("procFIDChooserSpinBox");
  QVERIFY(chooser);
  plot->renderNow();
  QCOMPARE(chooser->value(), 1);
  QCOMPARE(FPage->findChild<QLabel*>("procFIDChooserCount")->text(), QString("of 3"));
  QTest::keyClick(plot, Qt::Key_PageDown);
  plot->renderNow();
  QCOMPARE(view.currentFID, 1u);
  QCOMPARE(chooser->value(), 2);
  QTest::keyClick(plot, Qt::Key_PageUp);
  plot->renderNow();
  QCOMPARE(view.currentFID, 0u);
  chooser->setValue(3);
  plot->renderNow();
  QCOMPARE(view.currentFID, 2u);
  // The field of "Arrayed data" says the same.
  QCOMPARE(FPage->findChild<QLineEdit*>("FIDNumberEdit")->text(), QString("3"));

  // "Stacked" draws the three FIDs one above the other, and back.
  plot->renderNow();
  const QImage single = plot->picture();
  auto* stacked = FPage->findChild<QCheckBox*>("procFIDChooserStacked");
  QVERIFY(stacked);
  QTest::mouseClick(stacked, Qt::LeftButton);
  QVERIFY(view.stacked);
  plot->renderNow();
  QVERIFY(plot->picture() != single);
  QTest::mouseClick(stacked, Qt::LeftButton);
  QVERIFY(!view.stacked);
  plot->renderNow();
  QCOMPARE(plot->picture(), single);
}

void ProcessPlotWindowTest::enterInAPhaseFieldAppliesItAndStartsFromZero() {
  writeSet(path("a.sm2p"), 1, 256);
  read(path("a.sm2p"));
  apply(FPage->oneDimensional(), TProcessMode::FFT);
  const struct {
    TProcessMode mode;
    const char* typed;
    bool turned;
    const char* recorded;  // the end of the new last line; nullptr: refused
  } entries[] = {
      {TProcessMode::phaseFirst, "30", false, "30 degree"},
      {TProcessMode::phaseZero, "12.5", false, "12.5 degree"},
      {TProcessMode::phaseFirst, "0", true, "1 degree"},  // turned by one step, then Enter
      {TProcessMode::phaseFirst, "x", false, nullptr},
  };
  for (const auto& e : entries) {
    QVERIFY(FPage->oneDimensional()->select(e.mode));
    auto* angle = qobject_cast<QLineEdit*>(FPage->oneDimensional()->field("angle"));
    QVERIFY(angle);
    angle->setFocus();
    QTRY_VERIFY(angle->hasFocus());
    angle->selectAll();
    QTest::keyClicks(angle, e.typed);
    if (e.turned) QTest::keyClick(angle, Qt::Key_Up);
    const int before = listLines().size();
    FMessages.clear();
    QTest::keyClick(angle, Qt::Key_Return);
    if (!e.recorded) {
      QCOMPARE(listLines().size(), before);
      QVERIFY(!FMessages.empty());
      QCOMPARE(angle->text(), QString(e.typed));
      continue;
    }
    QVERIFY2(listLines().last().endsWith(e.recorded), qPrintable(listLines().last()));
    QCOMPARE(angle->text(), QString("0"));
  }
}

void ProcessPlotWindowTest::undoAndRedoReplayTheListOnTheDataAsRead() {
  writeSet(path("a.sm2p"), 2, 256);
  read(path("a.sm2p"));
  // The page's steps: FFT, then the phases typed into their fields.
  apply(FPage->oneDimensional(), TProcessMode::FFT);
  for (const auto& [mode, angle] : {std::pair{TProcessMode::phaseZero, "30"}, std::pair{TProcessMode::phaseFirst, "10"}}) {
    QVERIFY(FPage->oneDimensional()->select(mode));
    auto* field = qobject_cast<QLineEdit*>(FPage->oneDimensional()->field("angle"));
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, angle);
    QTest::keyClick(field, Qt::Key_Return);
  }
  QCOMPARE(listLines().size(), 3);
  // The same lists applied at once to the file as read.
  auto reference = [this](int steps) {
    auto set = std::make_unique<TFID_2D>(1, 1);
    [&] { QVERIFY(readDataSetFile(*set, path("a.sm2p"))); }();
    TProcessOperations operations;
    std::vector<TCommandRequest> requests;
    requests.push_back(fftCommand());
    requests.push_back(phase0Command(30));
    requests.push_back(phase1Command("10"));
    for (int k = 0; k < steps; ++k) applyAndRecord(*set, operations, std::move(requests[k]));
    return set;
  };
  auto sameBytes = [](const TFID_2D& a, const TFID_2D& b) {
    if (a.length_2D() != b.length_2D() || a.al() != b.al()) return false;
    for (std::uint32_t j = 0; j < a.length_2D(); ++j)
      if (a.FID(j).real.sig != b.FID(j).real.sig || a.FID(j).imag.sig != b.FID(j).imag.sig ||
          a.FID(j).abs.sig != b.FID(j).abs.sig || a.FID(j).domain != b.FID(j).domain)
        return false;
    return true;
  };
  const TFID_2D& shown = FPage->controller().procData();
  FPage->operationList()->setFocus();
  // Ctrl+Z twice, Ctrl+Shift+Z once: each time the data are those of the
  // list as it stands.
  const struct {
    QKeyCombination keys;
    int lines;
  } steps[] = {{Qt::CTRL | Qt::Key_Z, 2}, {Qt::CTRL | Qt::Key_Z, 1}, {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, 2}};
  for (const auto& step : steps) {
    QTest::keyClick(FPage->operationList(), step.keys.key(), step.keys.keyboardModifiers());
    QCOMPARE(listLines().size(), step.lines);
    QVERIFY(sameBytes(shown, *reference(step.lines)));
  }
  // A new step forgets what was undone: Redo then does nothing.
  apply(FPage->oneDimensional(), TProcessMode::IFFT);
  QCOMPARE(listLines().size(), 3);
  QVERIFY(!FPage->controller().canRedo());
  QTest::mouseClick(FPage->findChild<QPushButton*>("redoOperationButton"), Qt::LeftButton);
  QCOMPARE(listLines().size(), 3);
  // Undo through its button goes back to the two steps.
  QTest::mouseClick(FPage->findChild<QPushButton*>("undoOperationButton"), Qt::LeftButton);
  QVERIFY(sameBytes(shown, *reference(2)));
  QVERIFY(FMessages.empty());
}

void ProcessPlotWindowTest::arrayCommandsThatAreNotRecorded() {
  writeSet(path("a.sm2p"), 3, 3);
  read(path("a.sm2p"));
  const TFID_2D& set = FPage->controller().procData();
  auto realRows = [&set] {
    std::vector<std::vector<double>> rows;
    for (std::uint32_t j = 0; j < set.length_2D(); ++j) rows.push_back(set.FID(j).real.sig);
    return rows;
  };
  auto press = [this](const char* name) {
    auto* b = FPage->findChild<QPushButton*>(name);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
  };
  // "sqr test": the real channel becomes the matrix square, B[i][j] = sum
  // over k of A[i][k] A[k][j].
  const auto a = realRows();
  press("sqrTestButton");
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double b = 0;
      for (int k = 0; k < 3; ++k) b += a[i][k] * a[k][j];
      QCOMPARE(set.FID(i).real.sig[j], b);
    }
  // "Reverse Array Order": the last FID first.
  const auto squared = realRows();
  press("reverseArrayButton");
  QCOMPARE(realRows(), std::vector<std::vector<double>>(squared.rbegin(), squared.rend()));
  // "2D Zero-fill": one empty FID more, and the counter says so.
  press("zeroFill2DButton");
  QCOMPARE(set.length_2D(), 4u);
  QCOMPARE(set.FID(3).real.sig, std::vector<double>(3, 0.0));
  FPage->plot()->renderNow();
  QCOMPARE(FPage->findChild<QLabel*>("procFIDChooserCount")->text(), QString("of 4"));
  // "2D MRI": every FID transformed, then across the FIDs.
  press("mri2DButton");
  QCOMPARE(set.FID(0).domain, TDomain::dmFrequency);
  // None of them is recorded.
  QVERIFY(listLines().isEmpty());
  QVERIFY(FMessages.empty());
}

void ProcessPlotWindowTest::zeroFillUpToAndTheViewShowsTheNewEnd() {
  writeSet(path("a.sm2p"), 1, 1000);
  read(path("a.sm2p"));
  QVERIFY(FPage->oneDimensional()->select(TProcessMode::ZeroFill));
  auto* points = qobject_cast<QLineEdit*>(FPage->oneDimensional()->field("points"));
  auto* upTo = FPage->findChild<QComboBox*>("zeroFillUpToBox");
  QVERIFY(points && upTo);
  // The powers of two above 1000 up to 32768.
  upTo->showPopup();
  upTo->hidePopup();
  QStringList items;
  for (int k = 0; k < upTo->count(); ++k) items << upTo->itemText(k);
  QCOMPARE(items, QStringList({"1024", "2048", "4096", "8192", "16384", "32768"}));
  upTo->setCurrentIndex(1);
  emit upTo->activated(1);
  QCOMPARE(points->text(), QString("1048"));
  // Typing in the field clears the choice.
  points->setFocus();
  QTest::keyClick(points, Qt::Key_End);
  QTest::keyClick(points, Qt::Key_Backspace);
  QCOMPARE(upTo->currentIndex(), -1);
  points->setText("1048");
  // The zero-filled FID shows to its new end, as do the range bars.
  TPlotView& view = FPage->controller().procView();
  view.zoomTo(0, 999, 1000);
  QTest::mouseClick(FPage->oneDimensional()->applyButton(), Qt::LeftButton);
  QCOMPARE(FPage->controller().procData().al(), 2048u);
  QCOMPARE(view.xfin, 2047u);
  QCOMPARE(FPage->findChild<QSlider*>("ProcFinTrackBar")->value(), 2047);
  QCOMPARE(FPage->findChild<QSlider*>("ProcFinTrackBar")->maximum(), 2047);
}

void ProcessPlotWindowTest::phasingWithTheMouse() {
  writeSet(path("a.sm2p"), 1, 512);
  read(path("a.sm2p"));
  apply(FPage->oneDimensional(), TProcessMode::FFT);
  TAcqPlotWidget* plot = FPage->plot();
  const TFID& shown = FPage->controller().procData().FID(0);
  const std::vector<double> before = shown.real.sig;
  // Half a degree per pixel: 60 pixels up turn the zero order by 30
  // degrees, live, and the release records it; with Shift the first order.
  const struct {
    Qt::KeyboardModifiers keys;
    int up;
    const char* line;
  } drags[] = {{Qt::NoModifier, 60, "2: 0th-order phase rotation: 30 degree"},
               {Qt::ShiftModifier, -20, "3: 1st-order phase rotation: -10 degree"}};
  for (const auto& d : drags) {
    const int x = plot->width() / 3, y = plot->height() / 2;
    QTest::mousePress(plot, Qt::LeftButton, d.keys, QPoint(x, y));
    QTest::mouseMove(plot, QPoint(x, y - d.up));
    QVERIFY(shown.real.sig != before);  // shown while dragging
    QTest::mouseRelease(plot, Qt::LeftButton, d.keys, QPoint(x, y - d.up));
    QVERIFY2(listLines().last() == d.line, qPrintable(listLines().last()));
  }
  QVERIFY(plot->zoomBox().isNull());
  QCOMPARE(FPage->controller().procView().xini, 0u);
}

void ProcessPlotWindowTest::longOperationLeavesTheEventLoopTurning() {
  writeSet(path("m.sm2p"), 200, 200);
  read(path("m.sm2p"));
  QVERIFY(FPage->arrays()->select(TProcessMode::Covariance));
  QSignalSpy ended(FPage.get(), &TDataProcessPage::backgroundOperationEnded);
  // A timer of the event loop, counting while the operation runs.
  int turns = 0;
  QTimer ticker;
  connect(&ticker, &QTimer::timeout, [&] { ++turns; });
  ticker.start(0);

  QTest::mouseClick(FPage->arrays()->applyButton(), Qt::LeftButton);
  // The click has returned with the operation under way.
  QVERIFY(FPage->controller().busy());
  QVERIFY(FPage->findChild<QProgressBar*>("operationProgressBar")->isVisibleTo(FPage.get()));
  QVERIFY(!FPage->groups()->isEnabled());
  QVERIFY(listLines().isEmpty());
  const int before = turns;
  QVERIFY(ended.wait(60000));
  QVERIFY(turns > before);
  QVERIFY(!FPage->controller().busy());
  QVERIFY(FPage->groups()->isEnabled());
  QVERIFY(!FPage->findChild<QProgressBar*>("operationProgressBar")->isVisibleTo(FPage.get()));
  QCOMPARE(listLines(), QStringList({"1: Covariance (t1 real)"}));

  // The same operation run at once on the same file.
  TFID_2D expected(1, 1);
  QVERIFY(readDataSetFile(expected, path("m.sm2p")));
  TProcessOperations operations;
  QVERIFY(applyAndRecord(expected, operations, covarianceCommand(false, false)).applied());
  const TFID_2D& shown = FPage->controller().procData();
  QCOMPARE(shown.length_2D(), expected.length_2D());
  for (std::uint32_t j = 0; j < expected.length_2D(); ++j) {
    QCOMPARE(shown.FID(j).real.sig, expected.FID(j).real.sig);
    QCOMPARE(shown.FID(j).imag.sig, expected.FID(j).imag.sig);
  }

  // Undo of a later step replays the covariance off the main thread too,
  // with its progress shown, and ends with the same data.
  apply(FPage->oneDimensional(), TProcessMode::FFT);
  QCOMPARE(listLines().size(), 2);
  FPage->operationList()->setFocus();
  QTest::keyClick(FPage->operationList(), Qt::Key_Z, Qt::ControlModifier);
  QVERIFY(FPage->controller().busy());
  QCOMPARE(FPage->controller().runningOperation(), std::string("Undo"));
  QVERIFY(FPage->findChild<QProgressBar*>("operationProgressBar")->isVisibleTo(FPage.get()));
  QVERIFY(!FPage->groups()->isEnabled());
  const int beforeUndo = turns;
  QVERIFY(ended.wait(60000));
  QVERIFY(turns > beforeUndo);
  QCOMPARE(listLines(), QStringList({"1: Covariance (t1 real)"}));
  for (std::uint32_t j = 0; j < expected.length_2D(); ++j) {
    QCOMPARE(shown.FID(j).real.sig, expected.FID(j).real.sig);
    QCOMPARE(shown.FID(j).imag.sig, expected.FID(j).imag.sig);
  }

  // "Save processed data" of a set counted big writes beside the window.
  FPage->controller().setBackgroundPoints(1);
  FAnswers = {path("saved.sm2p")};
  QTest::mouseClick(FPage->findChild<QPushButton*>("saveProcessedButton"), Qt::LeftButton);
  QCOMPARE(FPage->controller().runningOperation(), std::string("Save processed data"));
  QVERIFY(FPage->findChild<QProgressBar*>("operationProgressBar")->isVisibleTo(FPage.get()));
  QVERIFY(!FPage->groups()->isEnabled());
  QVERIFY(ended.wait(60000));
  QVERIFY(FPage->groups()->isEnabled());
  TFID_2D saved(1, 1);
  QVERIFY(readDataSetFile(saved, path("saved.sm2p")));
  QCOMPARE(saved.length_2D(), expected.length_2D());
  QCOMPARE(saved.FID(1).real.sig[3], static_cast<double>(static_cast<float>(expected.FID(1).real.sig[3])));
  QVERIFY(FMessages.empty());
}

void ProcessPlotWindowTest::closingThePageStopsItsOperation() {
  writeSet(path("m.sm2p"), 300, 300);
  read(path("m.sm2p"));
  QVERIFY(FPage->arrays()->select(TProcessMode::Hausholder));
  QTest::mouseClick(FPage->arrays()->applyButton(), Qt::LeftButton);
  QVERIFY(FPage->controller().busy());
  // A phase field with the focus, as the page goes.
  QVERIFY(FPage->oneDimensional()->select(TProcessMode::phaseZero));
  FPage->oneDimensional()->field("angle")->setFocus();
  FPage.reset();
  QCoreApplication::processEvents();
}

QTEST_MAIN(ProcessPlotWindowTest)
#include "processPlotWindowTest.moc"
