// The "Data Process" page driven through its widgets: data sets read with
// the file buttons, operations applied from their forms, the list box, the
// recipe buttons and the navigation of an arrayed set. Message boxes and
// file dialogs are answered through the page's hooks.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <deque>
#include <fstream>
#include <iterator>

#include "../common/decayingSets.h"
#include "data/dataFiles.h"
#include "data/dataPageCommands.h"
#include "window/acqPlotWidget.h"
#include "window/controlMirror.h"
#include "window/dataProcessCommands.h"
#include "window/dataProcessPage.h"
#include "processPageHarness.h"

using namespace mirvale;

namespace {

// 3 FIDs of 1000 points: decaying complex exponentials of amplitude
// `amplitude` times the FID's number.
void writeSet(const std::string& fn, double amplitude) {
  TFID_2D set(10, 1000);
  set.Setsf1(100);
  mirvale::testing::addDecayingFIDs(set, 3, amplitude);
  QVERIFY(saveProcessedData(set, fn, false, false));
}

std::string fileBytes(const std::string& fn) {
  std::ifstream in(fn, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

class DataProcessPageTest : public QObject, TProcessPageHarness {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void readTransformApodizeAndRefuse();
  void phaseStepsMergeIntoOneLine();
  void applyProcessOnASecondFileMatchesTheCommandLine();
  void recipeSavedAndLoadedReplaysTheList();
  void navigationOfAnArrayedSet();
  void everyGroupOneClickAwayAtTheWindowsWidth();
  void dialogsOpenAndAnswerWithoutWaiting();
  void bigReadsRunOffTheMainThreadAndFailedOnesChangeNothing();

 private:
  void click(const char* name) {
    auto* b = FPage->findChild<QPushButton*>(name);
    QVERIFY2(b, name);
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // Applies the operation of `mode` from its form, after typing the given
  // fields.
  void apply(TOperationGroup* group, TProcessMode mode, std::vector<std::pair<std::string, QString>> fields = {}) {
    QVERIFY(group->select(mode));
    for (const auto& [name, text] : fields) {
      auto* edit = qobject_cast<QLineEdit*>(group->field(name));
      QVERIFY2(edit, name.c_str());
      edit->clear();
      QTest::keyClicks(edit, text);
    }
    QTest::mouseClick(group->applyButton(), Qt::LeftButton);
  }

};

void DataProcessPageTest::init() {
  QVERIFY(makeFolder());
  writeSet(path("a.sm2p"), 1.0);
  writeSet(path("b.sm2p"), 2.0);
  openPage();
}

void DataProcessPageTest::cleanup() { closePage(); }

// Read's file dialog and a message open and return at once: no nested
// event loop holds the page; the command goes on with the file once it is
// chosen, and a cancelled dialog reads nothing.
void DataProcessPageTest::dialogsOpenAndAnswerWithoutWaiting() {
  FPage->messageHook = nullptr;
  FPage->fileHook = nullptr;
  auto openDialog = [&] { return FPage->findChild<QFileDialog*>(); };
  click("readFIDButton");
  QFileDialog* dialog = openDialog();
  QVERIFY(dialog);
  QVERIFY(dialog->isVisible());
  QVERIFY(!(FPage->controller().procData().length_2D() > 0));
  dialog->reject();
  QCoreApplication::processEvents();
  QVERIFY(!(FPage->controller().procData().length_2D() > 0));
  QTRY_VERIFY(!openDialog());

  click("readFIDButton");
  dialog = openDialog();
  QVERIFY(dialog);
  dialog->selectFile(qs(path("a.sm2p")));
  QMetaObject::invokeMethod(dialog, "accept");
  QVERIFY((FPage->controller().procData().length_2D() > 0));

  FPage->showMessage("a message");
  auto* box = FPage->findChild<QMessageBox*>();
  QVERIFY(box);
  QCOMPARE(box->text(), QString("a message"));
  box->accept();
}

void DataProcessPageTest::readTransformApodizeAndRefuse() {
  FPage->plot()->renderNow();
  const QImage empty = FPage->plot()->picture();
  read(path("a.sm2p"));
  QVERIFY(FMessages.empty());
  QCOMPARE(FPage->findChild<QLabel*>("processFileNameLabel")->text(), QString::fromStdString(path("a.sm2p")));
  QCOMPARE(FPage->navigation()->counter()->text(), QString("/3"));
  QCOMPARE(FPage->controller().procData().FID(0).domain, TDomain::dmTime);

  apply(FPage->oneDimensional(), TProcessMode::apodization, {{"width", "50"}});
  apply(FPage->oneDimensional(), TProcessMode::FFT);
  QCOMPARE(FPage->controller().procData().FID(0).domain, TDomain::dmFrequency);
  QCOMPARE(listLines().size(), 2);
  QVERIFY(listLines()[0].contains("Gaussian apodization (50Hz)"));
  QVERIFY(listLines()[1].contains("FFT"));
  // The plot draws the spectrum instead of the placeholder.
  FPage->plot()->renderNow();
  QVERIFY(FPage->plot()->picture() != empty);

  // A click on the spectrum puts the cursor there with its read-out.
  const QImage spectrum = FPage->plot()->picture();
  QTest::mouseClick(FPage->plot(), Qt::LeftButton, {}, QPoint(FPage->plot()->width() / 3, 50));
  QVERIFY(FPage->controller().procView().cursorOn);
  FPage->plot()->renderNow();
  QVERIFY(FPage->plot()->picture() != spectrum);

  // A refused field: its message, nothing applied and nothing recorded.
  const double before = FPage->controller().procData().FID(0).real.sig[10];
  apply(FPage->oneDimensional(), TProcessMode::cutHead, {{"points", "ten"}});
  QCOMPARE(FMessages.size(), std::size_t(1));
  QVERIFY(!FMessages[0].empty());
  QCOMPARE(listLines().size(), 2);
  QCOMPARE(FPage->controller().procData().FID(0).real.sig[10], before);

  // Clicking a line shows it whole in the hint.
  QListWidget* list = FPage->operationList();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
  QCOMPARE(FPage->findChild<QLabel*>("operationsHint")->text(), listLines()[1]);
}

void DataProcessPageTest::phaseStepsMergeIntoOneLine() {
  read(path("a.sm2p"));
  apply(FPage->oneDimensional(), TProcessMode::FFT);
  for (const char* step : {"10", "5", "-2.5"}) apply(FPage->oneDimensional(), TProcessMode::phaseZero, {{"angle", step}});
  QCOMPARE(listLines().size(), 2);
  QVERIFY2(listLines()[1].endsWith("0th-order phase rotation: 12.5 degree"), qPrintable(listLines()[1]));
}

void DataProcessPageTest::applyProcessOnASecondFileMatchesTheCommandLine() {
  read(path("a.sm2p"));
  QTest::mouseClick(FPage->findChild<QCheckBox*>("applyProcessCheckBox"), Qt::LeftButton);
  apply(FPage->oneDimensional(), TProcessMode::apodization, {{"width", "20"}});
  apply(FPage->oneDimensional(), TProcessMode::FFT);
  apply(FPage->oneDimensional(), TProcessMode::phaseZero, {{"angle", "30"}});
  FAnswers.push_back(path("recipe.txt"));
  click("saveRecipeButton");
  QVERIFY(FMessages.empty());

  // "Apply process": the second file is read and processed alike.
  read(path("b.sm2p"));
  QCOMPARE(listLines().size(), 3);
  FAnswers.push_back(path("window.sm2p"));
  click("saveProcessedButton");
  QVERIFY(FMessages.empty());

  QProcess cli;
  cli.start(MIRVALE_CLI_PATH, {"process", qs(path("b.sm2p")), qs(path("cli.sm2p")), "--recipe", qs(path("recipe.txt"))});
  QVERIFY(cli.waitForFinished(60000));
  QCOMPARE(cli.exitCode(), 0);
  const std::string window = fileBytes(path("window.sm2d"));
  QVERIFY(!window.empty());
  QVERIFY(window == fileBytes(path("cli.sm2d")));
}

void DataProcessPageTest::recipeSavedAndLoadedReplaysTheList() {
  read(path("a.sm2p"));
  apply(FPage->oneDimensional(), TProcessMode::cutHead, {{"points", "4"}});
  apply(FPage->oneDimensional(), TProcessMode::FFT);
  const QStringList recorded = listLines();
  const std::vector<double> processed = FPage->controller().procData().FID(1).real.sig;
  FAnswers.push_back(path("r.txt"));
  click("saveRecipeButton");

  // Without "Apply process" new data discard the list; the recipe brings
  // it back with the same result.
  read(path("a.sm2p"));
  QVERIFY(listLines().isEmpty());
  FAnswers.push_back(path("r.txt"));
  click("loadRecipeButton");
  QVERIFY(FMessages.empty());
  QCOMPARE(listLines(), recorded);
  const std::vector<double> replayed = FPage->controller().procData().FID(1).real.sig;
  QCOMPARE(replayed, processed);
}

void DataProcessPageTest::navigationOfAnArrayedSet() {
  read(path("a.sm2p"));
  QLineEdit* number = FPage->navigation()->number();
  QCOMPARE(number->text(), QString("1"));
  struct TStep {
    const char* action;  // a button, or the text typed into the number field
    const char* shown;
  };
  const TStep steps[] = {{"nextButton", "2"}, {"nextButton", "3"}, {"nextButton", "1"},
                         {"prevButton", "3"}, {"2", "2"},          {"99", "3"}};
  for (const TStep& s : steps) {
    if (FPage->findChild<QPushButton*>(s.action)) {
      click(s.action);
    } else {
      number->clear();
      QTest::keyClicks(number, s.action);
      QTest::keyClick(number, Qt::Key_Return);
    }
    QCOMPARE(number->text(), QString(s.shown));
    QCOMPARE(FPage->controller().procView().currentFID + 1, number->text().toUInt());
  }
}

// Thirteen groups of commands: none hides behind a scrolling tab bar. At the
// width the page has in a window of the usual size, every group has its
// button in view with its whole caption, one click brings its page to the
// front, and a command that brings a page forward (a click on the plot
// shows "Return values") presses that page's button.
void DataProcessPageTest::everyGroupOneClickAwayAtTheWindowsWidth() {
  FPage->resize(1000, 700);
  QTabWidget* groups = FPage->groups();
  QVERIFY(!groups->tabBar()->isVisible());
  QCOMPARE(groups->count(), 13);
  const QList<QToolButton*> buttons = FPage->groupButtons()->findChildren<QToolButton*>();
  QCOMPARE(buttons.size(), groups->count());
  QApplication::processEvents();
  for (int k = 0; k < groups->count(); ++k) {
    auto* b = FPage->groupButtons()->findChild<QToolButton*>("processGroupButton" + QString::number(k));
    QVERIFY(b);
    QCOMPARE(b->text(), groups->tabText(k));
    QVERIFY2(b->isVisible(), qPrintable(b->text()));
    const QRect shown(b->mapTo(FPage.get(), QPoint(0, 0)), b->size());
    QVERIFY2(FPage->rect().contains(shown), qPrintable(b->text()));
    QVERIFY2(b->width() >= b->fontMetrics().horizontalAdvance(b->text()), qPrintable(b->text()));
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(groups->currentIndex(), k);
    QVERIFY(b->isChecked());
  }
  read(path("a.sm2p"));
  QTest::mouseClick(FPage->plot(), Qt::LeftButton, {}, QPoint(FPage->plot()->width() / 2, 60));
  const int returnValues = groups->indexOf(FPage->commandTabs()->returnValuesTab());
  QCOMPARE(groups->currentIndex(), returnValues);
  QVERIFY(FPage->groupButtons()->findChild<QToolButton*>("processGroupButton" + QString::number(returnValues))->isChecked());
}

// A big set is read while the event loop goes on: the progress bar shows,
// the commands wait, and the data come as a read at once gives them; its
// Cancel button leaves the page as it was. A read or an append of a pair
// whose data end before the first FID is refused and leaves the data
// shown, their name and the list as they were, and Undo still starts from
// the data read before.
void DataProcessPageTest::bigReadsRunOffTheMainThreadAndFailedOnesChangeNothing() {
  std::ofstream(path("short.sm2p"), std::ios::binary) << fileBytes(path("a.sm2p"));
  std::ofstream(path("short.sm2d"), std::ios::binary) << fileBytes(path("a.sm2d")).substr(0, 7000);
  TFID_2D a(1, 1);
  QVERIFY(readDataSetFile(a, path("a.sm2p")));
  const auto pointsOf = [](const TFID_2D& set) {
    std::vector<std::vector<double>> points;
    for (std::uint32_t j = 0; j < set.length_2D(); ++j) {
      points.push_back(set.FID(j).real.sig);
      points.push_back(set.FID(j).imag.sig);
    }
    return points;
  };
  const TFID_2D& shown = FPage->controller().procData();
  auto* progress = FPage->findChild<QProgressBar*>("operationProgressBar");
  auto* readButton = FPage->findChild<QPushButton*>("readFIDButton");
  QVERIFY(progress && readButton);
  QSignalSpy ended(FPage.get(), &TDataProcessPage::backgroundOperationEnded);
  // From 100 stored points on, a read leaves the main thread.
  FPage->controller().setBackgroundPoints(100);

  read(path("a.sm2p"));
  QVERIFY(FPage->controller().busy());
  QCOMPARE(FPage->controller().runningOperation(), std::string("Read FID from file"));
  QVERIFY(progress->isVisibleTo(FPage.get()));
  QVERIFY(!readButton->isEnabled());
  QVERIFY(ended.wait(60000));
  QVERIFY(!progress->isVisibleTo(FPage.get()));
  QVERIFY(readButton->isEnabled());
  QVERIFY(pointsOf(shown) == pointsOf(a));
  apply(FPage->oneDimensional(), TProcessMode::phaseZero, {{"angle", "30"}});
  QVERIFY(ended.wait(60000));
  const QStringList lines = listLines();
  QCOMPARE(lines.size(), 1);
  const auto turned = pointsOf(shown);
  QVERIFY(turned != pointsOf(a));

  // Cancelled with the button.
  read(path("b.sm2p"));
  QVERIFY(FPage->controller().busy());
  QTest::mouseClick(FPage->findChild<QPushButton*>("cancelOperationButton"), Qt::LeftButton);
  QVERIFY(!FPage->controller().busy());
  QVERIFY(readButton->isEnabled());
  QCoreApplication::processEvents();
  QVERIFY(pointsOf(shown) == turned);

  for (const char* button : {"readFIDButton", "appendFIDButton"}) {
    FAnswers.push_back(path("short.sm2p"));
    click(button);
    QVERIFY2(FPage->controller().busy(), button);
    QVERIFY(ended.wait(60000));
    QCOMPARE(FMessages.size(), std::size_t(1));
    QVERIFY2(FMessages[0].find("short.sm2d") != std::string::npos, FMessages[0].c_str());
    FMessages.clear();
    QVERIFY2(pointsOf(shown) == turned, button);
    QCOMPARE(listLines(), lines);
    QCOMPARE(FPage->findChild<QLabel*>("processFileNameLabel")->text(), qs(path("a.sm2p")));
  }
  FPage->operationList()->setFocus();
  QTest::keyClick(FPage->operationList(), Qt::Key_Z, Qt::ControlModifier);
  if (FPage->controller().busy()) QVERIFY(ended.wait(60000));
  QVERIFY(listLines().isEmpty());
  QVERIFY(pointsOf(shown) == pointsOf(a));
  QVERIFY(FMessages.empty());
}

QTEST_MAIN(DataProcessPageTest)
#include "dataProcessPageTest.moc"
