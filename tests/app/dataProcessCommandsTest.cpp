// The tool tabs of the "Data Process" page driven through their widgets:
// the text table, the domain toggle with the ppm axis, "SNR", "Alias", the
// amplitude-and-phase export, the Bruker import, the click read-out and a
// refused noise generator. Message boxes and file dialogs are answered
// through the page's hooks.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <iterator>

#include "../common/recordingCanvas.h"
#include "data/FIDPlot.h"
#include "data/ppmScale.h"
#include "window/acqPlotWidget.h"
#include "window/controlMirror.h"
#include "window/dataProcessCommands.h"
#include "window/dataProcessPage.h"
#include "processPageHarness.h"

using namespace mirvale;
using mirvale::testing::TCallKind;
using mirvale::testing::TCanvasCall;
using mirvale::testing::TRecordingCanvas;

namespace {

std::string fileBytes(const std::string& fn) {
  std::ifstream in(fn, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

class DataProcessCommandsTest : public QObject, TProcessPageHarness {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void textTableToggleDomainAndPpmAxis();
  void snrAliasAndExport();
  void brukerImportAndClickReadout();
  void refusedNoiseShowsItsMessageAndRecordsNothing();
  void peaksAndIntegralRegionsWithTheMouse();
  void aRealBrukerFIDToPeaksAndIntegralsInAFewClicks();

 private:
  template <class T = QWidget>
  T* widget(const char* name) const {
    auto* w = FPage->findChild<T*>(name);
    if (!w) qFatal("no widget %s", name);
    return w;
  }
  void click(const char* name) {
    QWidget* w = widget(name);
    // A tool tab's widgets are clicked with their tab in front, as a user
    // would.
    for (QWidget* p = w; p; p = p->parentWidget()) {
      if (p->parentWidget() && p->parentWidget()->parentWidget() == FPage->groups()) {
        FPage->groups()->setCurrentWidget(p);
        break;
      }
    }
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
  void type(const char* name, const QString& text) {
    auto* edit = widget<QLineEdit>(name);
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  // The texts the plot's axis shows for procData now.
  QStringList axisTexts() const {
    TRecordingCanvas canvas(600, 400);
    TDataProcessController& page = FPage->controller();
    draw(page.procView(), page.procData(), canvas, page.procView().currentFID);
    QStringList texts;
    for (const TCanvasCall* c : canvas.ofKind(TCallKind::text)) texts << qs(c->text);
    return texts;
  }
  QString memoText(const char* name) const { return widget<QPlainTextEdit>(name)->toPlainText(); }

};

void DataProcessCommandsTest::init() {
  QVERIFY(makeFolder());
  openPage();
}

void DataProcessCommandsTest::cleanup() { closePage(); }

void DataProcessCommandsTest::textTableToggleDomainAndPpmAxis() {
  // 1000 points typed into the box, at 10 us and 100 MHz.
  auto* box = widget<QPlainTextEdit>("textTableMemo");
  QString table;
  for (int k = 0; k < 1000; ++k) table += (k ? "\n" : "") + QString::number(k % 7) + " 0";
  box->setPlainText(table);
  type("tableDwEdit", "10");
  click("textTableCreateButton");
  QVERIFY(FMessages.empty());
  QCOMPARE(FPage->controller().procData().al(), 1000u);
  QVERIFY(axisTexts().contains("ms"));

  click("toggleDomainButton");
  QCOMPARE(FPage->controller().procData().FID(0).domain, TDomain::dmFrequency);
  QVERIFY(axisTexts().contains("kHz"));
  QVERIFY(axisTexts().contains("50"));
  click("ppmCheckBox");
  QVERIFY(widget<QCheckBox>("ppmCheckBox")->isChecked());
  QVERIFY(axisTexts().contains("ppm"));
  QVERIFY(axisTexts().contains("500"));
  // "Return values" reads in the unit the axis shows: left of the frame is
  // the first point, 50 kHz above the carrier.
  QTest::mouseClick(FPage->plot(), Qt::LeftButton, {}, QPoint(2, 60));
  QVERIFY2(memoText("returnValueMemo").startsWith("Clicked point: 0 (500 ppm)\n"),
           qPrintable(memoText("returnValueMemo")));
  click("toggleDomainButton");
  QCOMPARE(FPage->controller().procData().FID(0).domain, TDomain::dmTime);
  QVERIFY(axisTexts().contains("ms"));

  click("textTableClearButton");
  QVERIFY(box->toPlainText().isEmpty());
}

void DataProcessCommandsTest::snrAliasAndExport() {
  widget<QPlainTextEdit>("textTableMemo")->setPlainText("3 4\n0 0\n1 0\n4 0");
  click("textTableCreateButton");
  click("SNRButton");
  // Real parts 3, 0, 1, 4: mean 2, population deviation sqrt(2.5).
  QCOMPARE(memoText("SNRMemo"), QString("average: 2 standard deviation: 1.58113883008419 SNR: 1.26491106406735"));

  type("aliasCountEdit", "3");
  click("aliasButton");
  QCOMPARE(FPage->navigation()->counter()->text(), QString("/3"));
  click("SNRButton");  // an arrayed set: nothing added
  QCOMPARE(memoText("SNRMemo").count('\n'), 0);

  click("reversePhaseCheckBox");
  FAnswers.push_back(path("ap.txt"));
  click("exportAmpPhaseButton");
  QVERIFY(FMessages.empty());
  const std::string expected = "5.00   -53.13\r\n0.00   0.00\r\n1.00   0.00\r\n4.00   0.00\r\n";
  for (const char* n : {"ap.txt_1", "ap.txt_2", "ap.txt_3"}) QCOMPARE(fileBytes(path(n)), expected);
}

void DataProcessCommandsTest::brukerImportAndClickReadout() {
  FAnswers.push_back(std::string(MIRVALE_TESTDATA_DIR) + "/real/bruker/coffee-2d/ser");
  click("importBrukerButton");
  QVERIFY2(FMessages.empty(), FMessages.empty() ? "" : FMessages[0].c_str());
  QCOMPARE(FPage->navigation()->counter()->text(), QString("/40"));
  QCOMPARE(FPage->controller().procData().al(), 4096u);

  // A click on the plot: the cursor's read-out in "Return values", which
  // comes to the front; "Array" gives one line per FID.
  QTest::mouseClick(FPage->plot(), Qt::LeftButton, {}, QPoint(FPage->plot()->width() / 2, 60));
  QCOMPARE(FPage->groups()->currentWidget(), FPage->commandTabs()->returnValuesTab());
  QVERIFY2(memoText("returnValueMemo").startsWith("Clicked point: "), qPrintable(memoText("returnValueMemo")));
  click("returnValuesArrayButton");
  QCOMPARE(memoText("returnValueArrayMemo").split('\n').size(), 40);
}

void DataProcessCommandsTest::refusedNoiseShowsItsMessageAndRecordsNothing() {
  widget<QPlainTextEdit>("textTableMemo")->setPlainText("1 0\n2 0\n3 0\n4 0");
  click("textTableCreateButton");
  TOperationGroup* group = FPage->oneDimensional();
  QVERIFY(group->select(TProcessMode::phaseZero));
  auto* angle = qobject_cast<QLineEdit*>(group->field("angle"));
  angle->selectAll();
  QTest::keyClicks(angle, "10");
  FPage->groups()->setCurrentWidget(group);
  QTest::mouseClick(group->applyButton(), Qt::LeftButton);
  QCOMPARE(FPage->operationList()->count(), 1);
  const std::vector<double> before = FPage->controller().procData().FID(0).real.sig;

  type("noiseALEdit", "40000");
  click("generateButton");
  QCOMPARE(FMessages, std::vector<std::string>{"out of range"});
  QCOMPARE(FPage->operationList()->count(), 1);
  QCOMPARE(FPage->controller().procData().FID(0).real.sig, before);

  // Within range: a new set of noise, and the list is discarded.
  type("noiseALEdit", "64");
  type("noiseLengthEdit", "2");
  click("generateButton");
  QCOMPARE(FMessages.size(), std::size_t(1));
  QCOMPARE(FPage->operationList()->count(), 0);
  QCOMPARE(FPage->controller().procData().al(), 64u);
  QCOMPARE(FPage->navigation()->counter()->text(), QString("/2"));
}


// "Pick peaks" lists and marks the lines of a spectrum typed into the text
// table; with "Pick integral regions" two clicks on the plot make a region.
void DataProcessCommandsTest::peaksAndIntegralRegionsWithTheMouse() {
  auto* box = widget<QPlainTextEdit>("textTableMemo");
  QString table;
  for (int k = 0; k < 256; ++k) {
    const double d = k - 64.0, e = k - 192.0;
    table += (k ? "\n" : "") + QString::number(4 / (4 + d * d) + 0.5 * 4 / (4 + e * e), 'g', 12) + " 0";
  }
  box->setPlainText(table);
  type("tableDwEdit", "10");
  widget<QRadioButton>("tableFrequencyRadioButton")->click();
  click("textTableCreateButton");
  QVERIFY(FMessages.empty());
  click("pickPeaksButton");
  const QStringList peaks = memoText("peaksMemo").split('\n');
  QCOMPARE(peaks.size(), 3);
  QCOMPARE(peaks[0], QString("ppm,hz,height,width_hz"));
  QCOMPARE(FPage->controller().procView().peakMarks.size(), std::size_t{2});

  click("integralCheckBox");
  QVERIFY(widget<QCheckBox>("integralCheckBox")->isChecked());
  QWidget* plot = FPage->plot();
  // The hint after the first click leaves the tab's size as it was: a
  // window that grew between the two clicks would move the plot under the
  // mouse (and, at the default size, past the screen's edge).
  QWidget* tab = widget<QWidget>("processMisc2Tab");
  const QSize sizeBefore = tab->minimumSizeHint();
  QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(plot->width() / 8, 60));
  QVERIFY(widget<QLabel>("integralHintLabel")->isVisibleTo(FPage.get()));
  QCOMPARE(tab->minimumSizeHint(), sizeBefore);
  QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(3 * plot->width() / 8, 60));
  const QStringList integrals = memoText("integralMemo").split('\n');
  QCOMPARE(integrals.size(), 2);
  QCOMPARE(integrals[0], QString("from_ppm,to_ppm,integral,relative"));
  QVERIFY(integrals[1].endsWith(",1"));
  click("clearMarksButton");
  QVERIFY(memoText("integralMemo").isEmpty());
  QVERIFY(FPage->controller().procView().peakMarks.empty());
}

// As a user goes from a Bruker FID to a finished spectrum: the four
// operations through the one-dimensional group's controls, the ppm axis,
// peaks picked and marked, an integral region picked with two clicks, both
// lists saved as CSV.
void DataProcessCommandsTest::aRealBrukerFIDToPeaksAndIntegralsInAFewClicks() {
  FAnswers.push_back(std::string(MIRVALE_TESTDATA_DIR) + "/real/bruker/naphthoic-acid-1h/fid");
  click("importBrukerButton");
  QVERIFY2(FMessages.empty(), FMessages.empty() ? "" : FMessages[0].c_str());
  TOperationGroup* group = FPage->oneDimensional();
  auto apply = [&](TProcessMode mode, const char* field = nullptr, const QString& value = {}) {
    QVERIFY(group->select(mode));
    if (field) {
      auto* edit = qobject_cast<QLineEdit*>(group->field(field));
      QVERIFY(edit);
      edit->selectAll();
      QTest::keyClicks(edit, value);
    }
    FPage->groups()->setCurrentWidget(group);
    QTest::mouseClick(group->applyButton(), Qt::LeftButton);
  };
  apply(TProcessMode::groupDelay);
  apply(TProcessMode::FFT);
  apply(TProcessMode::autoPhase);
  apply(TProcessMode::autoBaseline);
  // The largest line put at 9.08 ppm; the offset left empty says so.
  apply(TProcessMode::reference, "shift", "9.08");
  QCOMPARE(qobject_cast<QLineEdit*>(group->field("offset"))->placeholderText(), QString("the largest line"));
  QVERIFY2(FMessages.empty(), FMessages.empty() ? "" : FMessages[0].c_str());
  const QStringList lines = listLines();
  QCOMPARE(lines.size(), 5);
  QCOMPARE(lines[0], QString("1: Group delay removed: 53.289 point(s), as recorded with the data set"));
  QVERIFY2(lines[2].startsWith("3: Automatic phase correction: 0th order "), qPrintable(lines[2]));
  QCOMPARE(lines[3], QString("4: Automatic baseline correction: polynomial of order 3"));
  QVERIFY2(lines[4].startsWith("5: Reference: 9.08 ppm at the largest line, "), qPrintable(lines[4]));

  // The ppm axis: between the values of its two ends its numbers are
  // round, whole multiples of one step of 1, 2 or 5 times a power of ten,
  // and the spectrum's 35 ppm hold several.
  click("ppmCheckBox");
  QVERIFY(axisTexts().contains("ppm"));
  std::vector<double> ticks;
  for (const QString& t : axisTexts()) {
    bool number = false;
    const double v = t.toDouble(&number);
    if (number) ticks.push_back(v);
  }
  std::sort(ticks.begin(), ticks.end());
  QVERIFY(ticks.size() >= 5);
  QVERIFY2(std::fabs(ticks.back() - ticks.front() - 34.96) < 0.01, qPrintable(QString::number(ticks.back())));
  ticks = std::vector<double>(ticks.begin() + 1, ticks.end() - 1);
  const double step = ticks[1] - ticks[0];
  const double decade = std::pow(10, std::floor(std::log10(step)));
  QVERIFY2(std::fabs(step / decade - std::round(step / decade)) < 1e-9 &&
               (std::round(step / decade) == 1 || std::round(step / decade) == 2 || std::round(step / decade) == 5),
           qPrintable(QString::number(step)));
  for (const double v : ticks) QVERIFY2(std::fabs(v / step - std::round(v / step)) < 1e-9, qPrintable(QString::number(v)));

  click("pickPeaksButton");
  const QStringList peaks = memoText("peaksMemo").split('\n', Qt::SkipEmptyParts);
  QCOMPARE(peaks[0], QString("ppm,hz,height,width_hz"));
  QVERIFY(peaks.size() > 10);
  QCOMPARE(FPage->controller().procView().peakMarks.size(), std::size_t(peaks.size() - 1));
  // Highest ppm first, from the ring's lines (9.1 to 7.6 ppm before the
  // reference, 1.45 ppm lower than after) to the solvent's; the largest at
  // its reference.
  int largest = 1;
  for (int k = 1; k < peaks.size(); ++k) {
    const double ppm = peaks[k].section(',', 0, 0).toDouble();
    QVERIFY2(ppm > 2 && ppm < 10.6, qPrintable(peaks[k]));
    if (k > 1) QVERIFY2(ppm < peaks[k - 1].section(',', 0, 0).toDouble(), qPrintable(peaks[k]));
    if (peaks[k].section(',', 2, 2).toDouble() > peaks[largest].section(',', 2, 2).toDouble()) largest = k;
  }
  QVERIFY2(std::fabs(peaks[largest].section(',', 0, 0).toDouble() - 9.08) < 0.002, qPrintable(peaks[largest]));
  FAnswers.push_back(path("peaks.csv"));
  click("savePeaksButton");
  QCOMPARE(QString::fromStdString(fileBytes(path("peaks.csv"))).split('\n', Qt::SkipEmptyParts), peaks);

  // A region around the multiplet at 9.1 ppm (7.6 before the reference),
  // 9.3 to 8.9 ppm, picked on the plot.
  click("integralCheckBox");
  QWidget* plot = FPage->plot();
  TDataProcessController& page = FPage->controller();
  const TPpmScale scale = ppmScale(page.procData());
  auto xOfPpm = [&](double ppm) {
    const double point = pointOfOffsetHz(page.procData(), page.procData().al(), scale.offsetOfPpm(ppm));
    return cursorColumn(page.procView(), page.procData().al(), plot->width(),
                        static_cast<std::uint32_t>(std::lround(point)));
  };
  QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(xOfPpm(9.3), 60));
  QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(xOfPpm(8.9), 60));
  const QStringList integrals = memoText("integralMemo").split('\n', Qt::SkipEmptyParts);
  QCOMPARE(integrals.size(), 2);
  QVERIFY2(std::fabs(integrals[1].section(',', 0, 0).toDouble() - 9.3) < 0.05, qPrintable(integrals[1]));
  QVERIFY2(std::fabs(integrals[1].section(',', 1, 1).toDouble() - 8.9) < 0.05, qPrintable(integrals[1]));
  QVERIFY(integrals[1].section(',', 2, 2).toDouble() > 0);
  FAnswers.push_back(path("integrals.csv"));
  click("saveIntegralsButton");
  QCOMPARE(QString::fromStdString(fileBytes(path("integrals.csv"))).split('\n', Qt::SkipEmptyParts), integrals);
  QVERIFY2(FMessages.empty(), FMessages.empty() ? "" : FMessages[0].c_str());
}

QTEST_MAIN(DataProcessCommandsTest)
#include "dataProcessCommandsTest.moc"
