// The "Fit" tab of the "Data Process" page and the process plot of an
// arrayed set: driven through the widgets on an inversion recovery made in
// closed form.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <cmath>

#include "../common/recordingCanvas.h"
#include "data/dataFiles.h"
#include "window/acqPlotWidget.h"
#include "window/arrayFitGroup.h"
#include "window/dataProcessPage.h"
#include "processPageHarness.h"

using namespace mirvale;

namespace {

constexpr double kT1Ms = 100;
constexpr double kAmplitude = 5000;

// 20 FIDs of 4 points, FID j taken at TAU = 10 + 30 j ms: every point
// follows A (1 - 2 exp(-TAU/T1)), and the array travels in the file's keys.
void writeInversionRecovery(const std::string& fn, bool withArray) {
  TFID_2D set(10, 4);
  TArrayedVariable tau{"TAU", "ms", true, {}};
  for (std::uint32_t j = 0; j < 20; ++j) {
    const double t = 10 + 30.0 * j;
    set.add();
    for (std::uint32_t k = 0; k < 4; ++k) set.FID(j).real.sig[k] = kAmplitude * (1 - 2 * std::exp(-t / kT1Ms));
    set.FID(j).updateAbs();
    tau.values.push_back(t);
  }
  if (withArray) set.array.variables.push_back(tau);
  QVERIFY(saveProcessedData(set, fn, false, false));
}

}  // namespace

class ArrayFitPageTest : public QObject, TProcessPageHarness {
  Q_OBJECT
 private slots:
  void init() {
    QVERIFY(makeFolder());
    openPage();
  }
  void cleanup() { closePage(); }

  void transposedArrayIsDrawnAgainstItsVariableAndFitted() {
    writeInversionRecovery(path("ir.sm2d"), true);
    read(path("ir.sm2d"));
    QVERIFY(FMessages.empty());
    // Untransposed, the plot shows the FID, and "Show" one point of every
    // FID against the variable until "Clear".
    testing::TRecordingCanvas before(640, 420);
    QVERIFY(!FPage->fitPanel().drawCurve(FPage->controller().procView(), FPage->controller().procData(), before, 0));
    TArrayFitGroup* fit = FPage->fitGroup();
    QTest::keyClicks(fit->point(), "3");
    QTest::mouseClick(FPage->findChild<QPushButton*>("fitShowButton"), Qt::LeftButton);
    QVERIFY(FMessages.empty());
    testing::TRecordingCanvas shown(640, 420);
    QVERIFY(FPage->fitPanel().drawCurve(FPage->controller().procView(), FPage->controller().procData(), shown, 0));
    QVERIFY(shown.findText("TAU (ms)"));
    QCOMPARE(shown.ofKind(testing::TCallKind::filledCircle).size(), std::size_t{20});
    QTest::mouseClick(FPage->findChild<QPushButton*>("fitClearButton"), Qt::LeftButton);
    QVERIFY(!FPage->fitPanel().drawCurve(FPage->controller().procView(), FPage->controller().procData(), shown, 0));
    fit->point()->clear();

    QVERIFY(FPage->arrays()->select(TProcessMode::Transpose));
    QTest::mouseClick(FPage->arrays()->applyButton(), Qt::LeftButton);
    QCOMPARE(FPage->controller().procData().length_2D(), 4u);
    testing::TRecordingCanvas curve(640, 420);
    QVERIFY(FPage->fitPanel().drawCurve(FPage->controller().procView(), FPage->controller().procData(), curve, 0));
    QVERIFY(curve.findText("TAU (ms)"));
    // Real, imaginary and magnitude, as the display options show them.
    QCOMPARE(curve.ofKind(testing::TCallKind::filledCircle).size(), std::size_t{3 * 20});
    FPage->plot()->renderNow();

    fit->model()->setCurrentIndex(fit->model()->findData("t1-inversion"));
    QTest::keyClicks(fit->point(), "2");
    QTest::mouseClick(fit->fitButton(), Qt::LeftButton);
    QVERIFY(FMessages.empty());
    const QString result = fit->result()->text();
    const auto m = QRegularExpression("T1 = ([0-9.]+) ± ").match(result);
    QVERIFY2(m.hasMatch(), qPrintable(result));
    QVERIFY(std::fabs(m.captured(1).toDouble() - kT1Ms) < 1e-3);
    QVERIFY(result.contains("points"));
    // The plot shows the fit with its parameters.
    testing::TRecordingCanvas fitted(640, 420);
    QVERIFY(FPage->fitPanel().drawCurve(FPage->controller().procView(), FPage->controller().procData(), fitted, 0));
    bool noted = false;
    for (const auto* t : fitted.ofKind(testing::TCallKind::text)) noted = noted || t->text.rfind("T1 = ", 0) == 0;
    QVERIFY(noted);

    // After a phase correction the fitted curve no longer is the data's:
    // the plot shows the transposed set against its variable without the
    // fit.
    QVERIFY(FPage->oneDimensional()->select(TProcessMode::phaseZero));
    auto* angle = qobject_cast<QLineEdit*>(FPage->oneDimensional()->field("angle"));
    QVERIFY(angle);
    angle->clear();
    QTest::keyClicks(angle, "90");
    QTest::mouseClick(FPage->oneDimensional()->applyButton(), Qt::LeftButton);
    testing::TRecordingCanvas after(640, 420);
    QVERIFY(FPage->fitPanel().drawCurve(FPage->controller().procView(), FPage->controller().procData(), after, 0));
    QVERIFY(after.findText("TAU (ms)"));
    for (const auto* t : after.ofKind(testing::TCallKind::text)) QVERIFY(t->text.rfind("T1 = ", 0) != 0);
    // Back across the FIDs, the plot draws FIDs again.
    QVERIFY(FPage->arrays()->select(TProcessMode::Transpose));
    QTest::mouseClick(FPage->arrays()->applyButton(), Qt::LeftButton);
    QCOMPARE(FPage->controller().procData().length_2D(), 20u);
    QTest::mouseClick(fit->fitButton(), Qt::LeftButton);
    QTest::mouseClick(FPage->findChild<QPushButton*>("fitClearButton"), Qt::LeftButton);
    QCOMPARE(fit->result()->text(), QString());
    QVERIFY(!FPage->fitPanel().drawCurve(FPage->controller().procView(), FPage->controller().procData(), after, 0));
  }

  void setWithoutArrayIsRefusedWithAMessage() {
    writeInversionRecovery(path("plain.sm2d"), false);
    read(path("plain.sm2d"));
    TArrayFitGroup* fit = FPage->fitGroup();
    QTest::mouseClick(fit->fitButton(), Qt::LeftButton);
    QCOMPARE(FMessages.size(), std::size_t{1});
    QVERIFY2(FMessages[0].find("has no array") != std::string::npos, FMessages[0].c_str());
    QCOMPARE(fit->result()->text(), QString());
    QTest::keyClicks(fit->region(), "1:x");
    QTest::mouseClick(fit->fitButton(), Qt::LeftButton);
    QCOMPARE(FMessages.size(), std::size_t{2});
    QVERIFY2(FMessages[1].find("Region takes FROM:TO") != std::string::npos, FMessages[1].c_str());
  }
};

QTEST_MAIN(ArrayFitPageTest)
#include "arrayFitPageTest.moc"
