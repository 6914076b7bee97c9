// The pages beside the acquisition (the digital filter, data saving, the
// job queue, the style settings, the GPIB terminal) driven through their
// real widgets on the virtual spectrometer.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTest>
#include <deque>
#include <fstream>

#include "common/clock.h"
#include "common/iniFile.h"
#include "common/plotCanvas.h"
#include "experiment/queue/jobQueue.h"
#include "experiment/acquisition/mainController.h"
#include "link/sim/simBackend.h"
#include "link/sim/simConfig.h"
#include "window/acquisitionPages.h"
#include "window/experimentsPage.h"
#include "window/filterPage.h"
#include "window/acqPlotWidget.h"
#include "window/dataProcessPage.h"
#include "window/gpibPage.h"
#include "window/styleSettingForm.h"
#include "gpib/GPIB.h"
#include "window/mainWindow.h"
#include "window/programSession.h"
#include "windowSessionHarness.h"

using namespace mirvale;

namespace {

// Drives the pages beside the acquisition through real clicks and keystrokes on a program session
// with simulated hardware, then checks both what the widgets show and the state behind them. Most
// of the tests that need a pulse program build one here, where the dwell time is the single thing
// that varies, and send it before touching settings that depend on it. File dialogs take their
// answers from a list filled beforehand, and messages collect in another list that the tests
// inspect. Settings meant to outlive the program are checked by shutting the session down and
// reading nmr.ini again. The option tests call the command line parser directly.
std::string onePulse(const std::string& dw) {
  return "uses = gates.ini;\nclk = 160;\ntime P1 = 5u (pulse length);\namp POWER = 80 (amplitude);\n"
         "aux PD = 10m;\naux NA = 2;\naux AL = 64;\naux DW = " +
         dw + ";\nacqphase = X;\nstart\ninit\npulse(P1; TX, A1(POWER))\ndelay(10u)\npulse(ACQTIME; ADC)\nrelax\n";
}

}  // namespace

class PagesWindowTest : public QObject, TWindowSessionHarness {
  Q_OBJECT

 private slots:
  // Qt Test calls this before each test function and cleanup() after it, so every test begins with
  // its own folder and session. A test that needs another nmr.ini calls startSession again with
  // the text.
  void init();
  void cleanup();

  void filterOnOffAutomaticManualAndTheWordsFollowTheDwellTime();
  void savedExperimentLoadsBackEverySetting();
  void queueOfThreeWithOneMissingSavesTwoAndReportsTheFailure();
  void styleSettingsRestyleThePlotsAtOnceAndNmrIniAtExit();
  void fontDialogGivesBackNameSizeStyleAndColour();
  void gpibTerminalTalksToTheVirtualSupply();
  void gpibPageOnlyWithUseGPIB1();
  void gpibDeviceOptionNamesABackend();
  void anExitWritesNoBackendTheUserDidNotChoose();
  void optionsFollowTheCommandLineRules();

 private:
  QStringList terminalCaptions() {
    auto* tabs = find<QTabWidget>("terminalTabs");
    QStringList captions;
    for (int k = 0; k < tabs->count(); ++k) captions << tabs->tabText(k);
    return captions;
  }
  TStyleSettingForm* styleForm() { return FSession->window().styleSettingForm(); }

  // "Path" to dir/name and the data "Save": the experiment file written.
  std::string saveExperimentAs(const std::string& name);
  // Selecting everything first makes the first keystroke replace the old text. Real key events are
  // used because setText would not emit textEdited, which a page may rely on. An empty text would
  // leave the field as it was, since no key is pressed.
  void typeInto(const char* field, const QString& text) {
    auto* edit = find<QLineEdit>(field);
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  // Arrays P1 as 2, 3, 4: initial value 2, increment 1, length 3. The program must have been
  // compiled and sent before, so that P1 is among the variables offered.
  void arrayP1() {
    FSession->window().nmrPage()->sideTabs()->setCurrentIndex(1);
    QTest::mouseClick(find<QCheckBox>("enableArrayCheckBox"), Qt::LeftButton);
    auto* combo = find<QComboBox>("variableComboBox");
    const int p1 = combo->findText("P1");
    combo->setCurrentIndex(p1);
    // setCurrentIndex changes the selection but does not emit activated, which Qt reserves for a
    // choice made by the user. It is emitted by hand so that the page reacts as to a real choice;
    // the unit boxes below need the same.
    emit combo->activated(p1);
    typeInto("initialValueEdit", "2");
    typeInto("incrementEdit", "1");
    typeInto("arrayLengthEdit", "3");
    for (const char* box : {"initialUnitBox", "incrementUnitBox"}) {
      auto* unit = find<QComboBox>(box);
      unit->setCurrentIndex(1);
      emit unit->activated(1);
    }
    click("arrayApplyButton");
  }
  // The coefficient words as the page shows them; the filter test uses this text to tell whether
  // the filter was recalculated.
  QString words() { return find<QPlainTextEdit>("Memo1")->toPlainText(); }
};

void PagesWindowTest::init() {
  QVERIFY(makeFolder());
  startSession();
}

void PagesWindowTest::cleanup() { endSession(); }

// Walks the filter through automatic, manual, automatic and off, then on again. The label and
// words of the first 10u program are kept as the reference for the later return to automatic.
void PagesWindowTest::filterOnOffAutomaticManualAndTheWordsFollowTheDwellTime() {
  click("dfOnRadioButton");
  QVERIFY(find<QRadioButton>("dfOnRadioButton")->isChecked());
  QVERIFY(find<QGroupBox>("cutoffGroup")->isVisible());
  click("autoRadioButton");
  QVERIFY(!find<QSlider>("dfTrackBar1")->isEnabled());

  // The automatic cutoff follows the dwell time of each program sent.
  openCompileTransfer(write("dw10.ppg", onePulse("10u")));
  const QString label10 = find<QLabel>("cutoffFreqLabel")->text();
  const QString words10 = words();
  // Three characters for each of the 135 taps, 405 in all, with no separators. The next check ties
  // the displayed text to the coefficients held in the state.
  QCOMPARE(words10.size(), 135 * 3);
  QCOMPARE(qs(main().state().digitalFilter.HexCoeffArray()), words10);
  openCompileTransfer(write("dw40.ppg", onePulse("40u")));
  QVERIFY(find<QLabel>("cutoffFreqLabel")->text() != label10);
  QVERIFY(words() != words10);
  // The dwell time is now four times longer, so the automatic cutoff has to drop; the bound checks
  // its size, where the two comparisons above only show that something changed.
  QVERIFY(main().state().digitalFilter.CutOff() < 0.01f);
  // Both pictures are drawn from the filter.
  auto* response = FSession->window().findChild<TFilterPlotWidget*>("ResponsePaintBox");
  QVERIFY(response);
  QVERIFY(!response->picture().isNull());

  // Manual: the track bar sets the cutoff and the words.
  click("manualRadioButton");
  auto* bar = find<QSlider>("dfTrackBar1");
  QVERIFY(bar->isEnabled());
  QCOMPARE(bar->minimum(), 5);
  QCOMPARE(bar->maximum(), 500);
  const QString before = words();
  // The bar counts in steps of 4 kHz: 250 gives 1000.0 kHz here, and 100 gives 400.0 kHz in the
  // experiment test.
  bar->setValue(250);
  QCOMPARE(find<QLabel>("cutoffFreqLabel")->text(), QString("1000.0 kHz"));
  QVERIFY(words() != before);
  QVERIFY(main().state().manualCutoff);
  // A program sent in manual mode leaves the cutoff alone.
  openCompileTransfer(write("dw10b.ppg", onePulse("10u")));
  QCOMPARE(find<QLabel>("cutoffFreqLabel")->text(), QString("1000.0 kHz"));
  // Back to automatic: the dwell time decides again.
  click("autoRadioButton");
  // The last program sent, dw10b, has the same 10u dwell time as the first, so automatic mode must
  // arrive at exactly the first label and words although the manual cutoff was in force when it
  // was sent.
  QCOMPARE(find<QLabel>("cutoffFreqLabel")->text(), label10);
  QCOMPARE(words(), words10);

  // Off: no words, no cutoff controls, no taps sent.
  auto* on = find<QRadioButton>("dfOnRadioButton");
  // Taken before the cutoff group and the response pages are hidden, so that a shift of the layout
  // caused by hiding them shows up in the comparison below.
  const QPoint onAt = on->pos();
  click("dfOffRadioButton");
  QCOMPARE(main().state().digitalFilter.Taps(), 0);
  QVERIFY(words().isEmpty());
  QVERIFY(!find<QGroupBox>("cutoffGroup")->isVisible());
  QVERIFY(!find<QTabWidget>("responsePages")->isVisible());
  // "On" has not moved: one click where it was brings the filter back.
  QApplication::processEvents();
  // Hiding widgets only schedules a new layout. Without the processEvents call before this line
  // the old position would be compared with itself.
  QCOMPARE(on->pos(), onAt);
  click("dfOnRadioButton");
  QCOMPARE(main().state().digitalFilter.Taps(), 135);
}

// Returns the path of the experiment file, which is named after the program: callers must have
// opened one.ppg for one.exp to be right. The folder check only warns, because QVERIFY leaves the
// function with a plain return and cannot be used where a string is returned.
std::string PagesWindowTest::saveExperimentAs(const std::string& name) {
  const std::string folder = FDir->path().toStdString() + "/" + name;
  // Assigning replaces any answers left over, so the next file dialog gets this folder.
  FFiles = {folder};
  click("pathButton");
  if (find<QLineEdit>("dataDirectoryEdit")->text() != qs(folder)) qWarning("the data folder is not shown");
  click("dataSaveButton");
  return folder + "/one.exp";
}

// Works in three stages: set and save, change the same settings to something else, then load and
// compare. The middle stage matters, because without it a load that did nothing would pass.
void PagesWindowTest::savedExperimentLoadsBackEverySetting() {
  openCompileTransfer(write("one.ppg", onePulse("10u")));
  arrayP1();
  QCOMPARE(find<QListWidget>("ArrayVariableListBox")->count(), 1);
  click("nacqRadioButton2");
  click("dfOnRadioButton");
  click("manualRadioButton");
  find<QSlider>("dfTrackBar1")->setValue(100);
  click("automaticDataSaveCheckBox");
  click("saveTextDataCheckBox");
  typeInto("carrierFrequencyEdit", "123.4");
  const std::string exp = saveExperimentAs("exp1");
  // The text falls back to "" because back() on an empty vector is undefined, and the macro may
  // evaluate its second argument even when the check holds.
  QVERIFY2(FMessages.empty(), FMessages.empty() ? "" : FMessages.back().c_str());
  QVERIFY(QFileInfo::exists(qs(exp)));

  // Everything changed: a fresh compile and transfer forgets arrays and options.
  click("compileButton");
  // The transfer goes on after the click returns. The wait keeps the following clicks from
  // reaching the page while the controller is still busy.
  click("transferButton");
  QVERIFY(QTest::qWaitFor([this] { return !main().busy(); }, 10000));
  click("nacqRadioButton1");
  click("autoRadioButton");
  click("dfOffRadioButton");
  // These two boxes were checked before the save, so a second click clears them; the load has to
  // check them again.
  click("automaticDataSaveCheckBox");
  click("saveTextDataCheckBox");
  typeInto("carrierFrequencyEdit", "5");
  FFiles = {FDir->path().toStdString() + "/elsewhere"};
  click("pathButton");
  FSession->window().nmrPage()->sideTabs()->setCurrentIndex(1);
  // A click toggles the box, so it is made only if arrays are still enabled; an unconditional
  // click could switch them back on. The check after it fixes the starting point for the load.
  if (main().state().arrayEnabled) QTest::mouseClick(find<QCheckBox>("enableArrayCheckBox"), Qt::LeftButton);
  QVERIFY(!main().state().arrayEnabled);

  FFiles = {exp};
  click("loadExperimentButton");
  QVERIFY(QTest::qWaitFor([this] { return !main().busy(); }, 10000));
  QVERIFY2(FMessages.empty(), FMessages.empty() ? "" : FMessages.back().c_str());
  QVERIFY(find<QRadioButton>("dfOnRadioButton")->isChecked());
  QVERIFY(find<QRadioButton>("manualRadioButton")->isChecked());
  // Bar position 100, saved in manual mode, at 4 kHz a step. The automatic cutoff for the 10u
  // program would not prove that the manual setting came back.
  QCOMPARE(find<QLabel>("cutoffFreqLabel")->text(), QString("400.0 kHz"));
  QVERIFY(find<QCheckBox>("automaticDataSaveCheckBox")->isChecked());
  QVERIFY(find<QCheckBox>("saveTextDataCheckBox")->isChecked());
  QCOMPARE(find<QLineEdit>("carrierFrequencyEdit")->text(), QString("123.4"));
  QCOMPARE(find<QLineEdit>("dataDirectoryEdit")->text(), qs(FDir->path().toStdString() + "/exp1"));
  QVERIFY(find<QRadioButton>("nacqRadioButton2")->isChecked());
  QVERIFY(main().state().arrayEnabled);
  auto* arrays = find<QListWidget>("ArrayVariableListBox");
  QCOMPARE(arrays->count(), 1);
  // The array returns with its formula and its range: n = 1, 2, 3 gives 2, 3 and 4.
  QCOMPARE(arrays->item(0)->text(), QString("P1: 2+(n-1)*1 (n=1..3)"));
  QVERIFY(main().state().ppgCompiled);

  // A file that is gone is said so and changes nothing.
  FFiles = {FDir->path().toStdString() + "/gone.exp"};
  click("loadExperimentButton");
  // Comparing the whole list also proves that the successful load before it left no message. The
  // carrier frequency stands for the settings that a failed load must leave alone.
  QCOMPARE(FMessages, std::vector<std::string>{"File does not exist."});
  QCOMPARE(find<QLineEdit>("carrierFrequencyEdit")->text(), QString("123.4"));
}

// A job whose file is missing must not stop the queue. It is placed between two good ones, so that
// the data of the last job prove that the queue went on after the failure.
void PagesWindowTest::queueOfThreeWithOneMissingSavesTwoAndReportsTheFailure() {
  openCompileTransfer(write("one.ppg", onePulse("10u")));
  // Switched on before both saves, so that each experiment file carries the setting and its run
  // writes data without a click.
  click("automaticDataSaveCheckBox");
  const std::string a = saveExperimentAs("expA");
  const std::string b = saveExperimentAs("expB");
  const std::string missing = FDir->path().toStdString() + "/missing.exp";
  // Each click on the add button takes the next answer, so the list starts as missing, a, b.
  FFiles = {missing, a, b};
  for (int k = 0; k < 3; ++k) click("addJobButton");
  auto* jobs = find<QListWidget>("jobListBox");
  QCOMPARE(jobs->count(), 3);
  // The missing file, added first, is moved down to the second place.
  QTest::mouseClick(jobs->viewport(), Qt::LeftButton, {}, jobs->visualItemRect(jobs->item(0)).center());
  QTest::keyClick(jobs, Qt::Key_Down, Qt::AltModifier);
  // Alt+Down swaps the first two rows, giving a, missing, b. The selection moves along with the
  // job, from row 0 to row 1, so that pressing the keys again would carry the same job further.
  QCOMPARE(FSession->jobQueue().rows(), (std::vector<std::string>{a, missing, b}));
  QCOMPARE(jobs->currentRow(), 1);
  // Adding a job takes Run away until the queue gives it back.
  QVERIFY(!find<QPushButton>("runStopButton")->isEnabled());
  typeInto("jobIntervalEdit", "1");
  click("runJobButton");
  QVERIFY(!find<QPushButton>("runJobButton")->isEnabled());
  TJobQueue& queue = FSession->jobQueue();
  // Waits for both the queue and the acquisition itself: the queue may already count as running
  // while the first job is still being loaded.
  QVERIFY(QTest::qWaitFor([&] { return queue.running() && main().state().running; }, 30000));
  // The label is refreshed by hand here and after the queue ends, so that the checks do not depend
  // on when the page updates it by itself.
  FSession->window().experimentsPage()->showStatus();
  QVERIFY(find<QLabel>("jobStatusLabel")->text().startsWith("Job 1 of 3"));
  QVERIFY(QTest::qWaitFor([&] { return !queue.running(); }, 120000));
  QVERIFY(QTest::qWaitFor([&] { return find<QPushButton>("runJobButton")->isEnabled(); }, 10000));

  for (const std::string& folder : {a, b}) {
    // The loop variable holds the path of an .exp file, and dir() gives the folder around it,
    // where the job's data are expected.
    const QDir dir = QFileInfo(qs(folder)).dir();
    QVERIFY2(!dir.entryList({"*.sm2d"}).isEmpty(), folder.c_str());
  }
  QCOMPARE(queue.failures().size(), std::size_t{1});
  QVERIFY(queue.failures()[0].find("missing.exp") != std::string::npos);
  FSession->window().experimentsPage()->showStatus();
  const QString status = find<QLabel>("jobStatusLabel")->text();
  QVERIFY2(status.contains("Failed: ") && status.contains("missing.exp"), qPrintable(status));
}

namespace {

// Pixels of exactly this style colour in the picture.
int pixelsOf(const QImage& picture, std::uint32_t colour) {
  // Style colours keep red in the lowest byte and blue in the third: 0x2080F0 is red 0xF0, green
  // 0x80, blue 0x20. The comparison below masks out alpha, so only the three colour bytes have to
  // match.
  const QRgb wanted = qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  int n = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) n += (picture.pixel(x, y) & 0xFFFFFF) == (wanted & 0xFFFFFF);
  return n;
}

}  // namespace

// The acquisition style and the process style are edited through one dialog, so the test also
// checks that a change to one does not reach the other. A short acquisition comes first, because
// the colour of the real trace can be seen only once there are data to draw.
void PagesWindowTest::styleSettingsRestyleThePlotsAtOnceAndNmrIniAtExit() {
  openCompileTransfer(write("one.ppg", onePulse("10u")));
  click("runStopButton");
  QVERIFY(QTest::qWaitFor([this] { return main().state().running.load(); }, 10000));
  QVERIFY(QTest::qWaitFor([this] { return !main().run().runActive() && !main().busy(); }, 60000));
  TAcqPlotWidget* plot = FSession->window().nmrPage()->plot();
  plot->renderNow();
  const std::uint32_t realColour = 0x2080F0;
  // No pixel may have the new colour yet; otherwise finding some later would prove nothing.
  QCOMPARE(pixelsOf(plot->picture(), realColour), 0);

  std::vector<TStyleControlId> colourAsked;
  // Stands in for the colour dialog: a value is the colour chosen, an empty optional a cancelled
  // dialog. The recorded ids show that one click asks once, and for the right panel.
  styleForm()->colorHook = [&](TStyleControlId id, std::uint32_t) -> std::optional<std::uint32_t> {
    colourAsked.push_back(id);
    return realColour;
  };
  // Keeps the name and colour it is given and changes only style and size, so "Tahoma (20 pt)"
  // below also shows that the current font was passed to the dialog.
  styleForm()->fontHook = [](TStyleControlId, const TStyleFont& f) -> std::optional<TStyleFont> {
    return TStyleFont{f.name, kFontBold, 20, f.color};
  };
  click("styleSetButton");
  QVERIFY(styleForm()->isVisible());
  QVERIFY(styleForm()->isModal());
  QVERIFY(styleForm()->findChild<QRadioButton*>("acqRadioButton")->isChecked());
  QTest::mouseClick(styleForm()->findChild<QPushButton*>("realColorPanel"), Qt::LeftButton);
  QCOMPARE(colourAsked, std::vector<TStyleControlId>{TStyleControlId::realColorPanel});
  QCOMPARE(main().state().acqStyle.realColor, realColour);
  // The plot is redrawn in the new colour without anything else happening.
  QVERIFY(QTest::qWaitFor([&] { return pixelsOf(plot->picture(), realColour) > 0; }, 5000));

  auto* axisFont = styleForm()->findChild<QLineEdit*>("axisFontEdit");
  QTest::mouseClick(axisFont, Qt::LeftButton);
  QCOMPARE(axisFont->text(), QString("Tahoma (20 pt)"));
  QCOMPARE(main().state().acqView.style.axisFontSize, 20);
  QCOMPARE(main().state().acqView.style.axisFontStyle, kFontBold);
  styleForm()->findChild<QSpinBox*>("penWidthEdit")->setValue(6);
  QCOMPARE(main().state().acqView.style.penWidth, 6);
  styleForm()->accept();

  // The process button opens the same dialog on the process style; a
  // cancelled colour dialog changes nothing.
  FSession->window().showPageNamed("Data Process");
  click("procFIDStyleSetButton");
  QVERIFY(styleForm()->findChild<QRadioButton*>("procRadioButton")->isChecked());
  QCOMPARE(styleForm()->findChild<QSpinBox*>("penWidthEdit")->value(), main().state().procStyle.penWidth);
  styleForm()->colorHook = [](TStyleControlId, std::uint32_t) { return std::optional<std::uint32_t>(); };
  // A copy, not a reference, so that it still holds the old colour after the cancelled dialog.
  const TPlotStyle procBefore = main().state().procStyle;
  QTest::mouseClick(styleForm()->findChild<QPushButton*>("backgroundColorPanel"), Qt::LeftButton);
  QCOMPARE(main().state().procStyle.backgroundColor, procBefore.backgroundColor);
  styleForm()->colorHook = [](TStyleControlId, std::uint32_t) { return std::optional<std::uint32_t>(0x000080); };
  QTest::mouseClick(styleForm()->findChild<QPushButton*>("backgroundColorPanel"), Qt::LeftButton);
  QCOMPARE(main().state().procStyle.backgroundColor, 0x000080u);
  QCOMPARE(main().state().acqStyle.backgroundColor, 0u);
  TDataProcessPage* process = FSession->window().dataProcessPage();
  QCOMPARE(process->controller().procView().style.backgroundColor, 0x000080u);
  // Data that replace procData are drawn in the process style as well.
  process->controller().getCurrentFID(*main().state().acqData);
  process->plot()->renderNow();
  // 0x000080 has 0x80 in the red byte, hence dark red. The point (2, 2) lies in the corner, where
  // the background shows.
  QCOMPARE(process->plot()->picture().pixel(2, 2) & 0xFFFFFF, qRgb(0x80, 0, 0) & 0xFFFFFF);
  styleForm()->accept();

  // nmr.ini takes the styles at the normal exit, not before.
  const std::string ini = FDir->path().toStdString() + "/nmr.ini";
  TIniFile before;
  before.loadFromFile(ini);
  // A missing key reads as -1, which also differs from the new colour, so this holds whether or
  // not the file names the colour yet.
  QVERIFY(before.readInteger("STYLE_ACQ", "realColor", -1) != static_cast<long long>(realColour));
  QVERIFY(FSession->shutDown());
  TIniFile after;
  QVERIFY(after.loadFromFile(ini));
  QCOMPARE(after.readInteger("STYLE_ACQ", "realColor", -1), static_cast<long long>(realColour));
  QCOMPARE(after.readInteger("STYLE_ACQ", "axisFontSize", -1), 20LL);
  QCOMPARE(after.readInteger("STYLE_ACQ", "penWidth", -1), 6LL);
  QCOMPARE(after.readInteger("STYLE_PROC", "backgroundColor", -1), 0x80LL);
  // The process axis font was never touched, so it must not have taken the 20 points given to the
  // acquisition style.
  QCOMPARE(after.readInteger("STYLE_PROC", "axisFontSize", -1), 11LL);
}

// Checks that a font put into the dialog comes out unchanged, and that later edits alter only what
// they name.
void PagesWindowTest::fontDialogGivesBackNameSizeStyleAndColour() {
  const QStringList families = QFontDatabase::families();
  QVERIFY(!families.isEmpty());
  // Uses a family that is installed on the host, since a font box could not be relied on to give
  // back a name it does not know.
  const TStyleFont preset{ss(families.first()), kFontItalic | kFontUnderline, 14, 0x00C0FF};
  TStyleFontDialog dialog(preset);
  TStyleFont f = dialog.font();
  QCOMPARE(f.name, preset.name);
  QCOMPARE(f.size, 14);
  QCOMPARE(f.style, preset.style);
  QCOMPARE(f.color, preset.color);
  dialog.findChild<QCheckBox*>("fontBoldBox")->setChecked(true);
  dialog.findChild<QCheckBox*>("fontUnderlineBox")->setChecked(false);
  dialog.findChild<QSpinBox*>("fontSizeBox")->setValue(9);
  f = dialog.font();
  // Starting from italic and underline, bold is added and underline removed, which leaves bold and
  // italic. The cast is needed because | yields an int and QCOMPARE wants both sides of one type.
  QCOMPARE(f.style, std::uint8_t(kFontBold | kFontItalic));
  QCOMPARE(f.size, 9);
}

void PagesWindowTest::gpibTerminalTalksToTheVirtualSupply() {
  // Replaces the session that init() started with one that has the GPIB link switched on.
  startSession("[MISC]\nuseGPIB=1\n");
  QVERIFY(terminalCaptions().contains("GPIB-488"));
  auto* terminal = find<QPlainTextEdit>("GPIBTerminalMemo");
  QVERIFY(terminal->isEnabled());
  QVERIFY2(terminal->toPlainText().startsWith("GPIB Device Handle: "), qPrintable(terminal->toPlainText()));
  terminal->setFocus();
  QTest::keyClicks(terminal, "*idn?");
  QVERIFY(terminal->toPlainText().endsWith("\n$*idn?"));
  // Deleting and retyping the last character shows that the line can be edited before Return sends
  // it; the text sent is the same "*idn?".
  QTest::keyClick(terminal, Qt::Key_Backspace);
  QTest::keyClicks(terminal, "?");
  QTest::keyClick(terminal, Qt::Key_Return);
  QVERIFY(terminal->toPlainText().endsWith("\n$*idn?\n$"));
  // The supply took the command and has its answer ready; a read shows it
  // in the terminal.
  QCOMPARE(qs(FSession->gpibLink().gpibRead()), QString("MIRVALE,VIRTUAL MAGNET CURRENT SUPPLY,0,1.0\r\n"));
  QVERIFY2(terminal->toPlainText().endsWith("\nMIRVALE,VIRTUAL MAGNET CURRENT SUPPLY,0,1.0\n$"),
           qPrintable(terminal->toPlainText()));
  // The compiled program carries the magnet current, which the Variables
  // page sets through the same link.
  openCompileTransfer(write("one.ppg", onePulse("10u")));
  QVERIFY(main().state().ppg->Variables.defined(kMagnetCurrentName));
  FSession->window().nmrPage()->sideTabs()->setCurrentIndex(0);
  auto* list = find<QTreeWidget>("VariableListView");
  // An exact match on column 0, the name column, so that a variable whose name merely contains
  // this one is not picked.
  const auto rows = list->findItems(kMagnetCurrentName, Qt::MatchExactly, 0);
  QCOMPARE(rows.size(), 1);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(rows[0]).center());
  auto* edit = find<QLineEdit>("VariableEdit");
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, "1.5");
  click("applyButton");
  QVERIFY2(terminal->toPlainText().endsWith("\n$set mid 1.5\n$"), qPrintable(terminal->toPlainText()));
  // Asking the supply itself proves that the value arrived there; the line in the terminal shows
  // only that a command was echoed.
  QVERIFY(FSession->gpibLink().gpibWrite("MID?\n"));
  QCOMPARE(qs(FSession->gpibLink().gpibRead()), QString("1.5\r\n"));
}

// In the third case the file names libftdi and the command line asks for sim: the session runs
// with sim, and the file must still say libftdi afterwards. In the fourth, mine.ini likewise
// survives the option other.ini.
void PagesWindowTest::anExitWritesNoBackendTheUserDidNotChoose() {
  // One-off options hold while the program runs; backends the file did not
  // name stay unnamed; backends it named stay as named.
  const struct {
    const char* nmrIni;
    const char* device;  // the command line's --device, --sim-config and --gpib-device ("": none)
    const char* simConfigOption;
    const char* gpibOption;
    const char* usbDevice;  // after the exit; nullptr: no such key
    const char* gpibDevice;
    const char* simConfig;
  } cases[] = {
      {"[MISC]\nuseGPIB=0\n", "sim", "", "", nullptr, nullptr, nullptr},
      {"[MISC]\nuseGPIB=0\n", "sim", "other.ini", "sim", nullptr, nullptr, nullptr},
      {"[USB]\ndevice=libftdi\n[GPIB]\ndevice=sim\n", "sim", "", "library", "libftdi", "sim", nullptr},
      {"[USB]\ndevice=sim\nsimConfig=mine.ini\n", "", "other.ini", "", "sim", nullptr, "mine.ini"},
  };
  for (const auto& c : cases) {
    TProgramOptions options;
    options.device = c.device;
    options.simConfig = c.simConfigOption;
    options.gpibDevice = c.gpibOption;
    startSession(c.nmrIni, options);
    // A setting made in the window is written.
    main().state().acqStyle.penWidth = 5;
    QVERIFY(FSession->shutDown());
    TIniFile after;
    QVERIFY(after.loadFromFile(folder() + "/nmr.ini"));
    // Turns a missing key into "(none)", so that it can be told from a key that is present with an
    // empty value.
    auto key = [&after](const char* section, const char* name) {
      const auto v = after.value(section, name);
      return v ? QString::fromStdString(*v) : QString("(none)");
    };
    QCOMPARE(key("USB", "device"), c.usbDevice ? QString(c.usbDevice) : QString("(none)"));
    QCOMPARE(key("GPIB", "device"), c.gpibDevice ? QString(c.gpibDevice) : QString("(none)"));
    QCOMPARE(key("USB", "simConfig"), c.simConfig ? QString(c.simConfig) : QString("(none)"));
    QCOMPARE(key("GPIB", "library"), QString("(none)"));
    // Shows that the exit did write the file; without it, the missing keys above could simply mean
    // that nothing was saved.
    QCOMPARE(after.readInteger("STYLE_ACQ", "penWidth", -1), 5LL);
    // Ends this case's session before the next one starts on a different nmr.ini.
    FSession.reset();
  }
}

void PagesWindowTest::gpibDeviceOptionNamesABackend() {
  const struct {
    std::vector<std::string> args;
    const char* error;  // empty: accepted
  } cases[] = {
      {{"--gpib-device", "SIM"}, ""},
      {{"--gpib-device", "library"}, ""},
      {{"--gpib-device", "serial"}, "unknown GPIB device \"serial\" (choose library or sim)"},
      {{"--gpib-device"}, "--gpib-device takes a value (NAME)"},
  };
  for (const auto& c : cases) {
    TProgramOptions options;
    std::string error;
    // The parser must return true exactly when no error is expected. On success the next check
    // also requires the error text to stay empty.
    QCOMPARE(parseProgramOptions(c.args, options, error), std::string(c.error).empty());
    QCOMPARE(error, std::string(c.error));
  }
}

void PagesWindowTest::optionsFollowTheCommandLineRules() {
  // The forms mirvale takes (NAME=VALUE, values after the option), and
  // Qt's own options left to Qt.
  TProgramOptions o;
  std::string error;
  // "-platform" is followed by a value of its own, "offscreen", which has to be passed over with
  // it and not be refused as an unknown argument; "-style=fusion" carries its value in the same
  // word.
  QVERIFY2(parseProgramOptions({"--device=sim", "--speed=2", "--ini=F", "-platform", "offscreen", "--open", "a.ppg",
                                "-style=fusion", "--gpib-device=SIM"},
                               o, error),
           error.c_str());
  QCOMPARE(o.device, std::string("sim"));
  QCOMPARE(o.speed, 2.0);
  QCOMPARE(o.iniFile, std::string("F"));
  QCOMPARE(o.openFile, std::string("a.ppg"));
  // The name is kept as typed: upper case is accepted, but not converted here.
  QCOMPARE(o.gpibDevice, std::string("SIM"));
  const struct {
    std::vector<std::string> args;
    const char* error;
  } refused[] = {
      {{"--speed=fast"}, "--speed takes a factor (0: as fast as the host goes)"},
      {{"--speed", "-1"}, "--speed takes a factor (0: as fast as the host goes)"},
      {{"--device", ""}, "--device takes a value"},
      {{"--device="}, "--device takes a value (NAME)"},
      {{"--ini"}, "--ini takes a value (FILE)"},
      {{"--tours", "x"}, "unknown option \"--tours\""},
  };
  for (const auto& c : refused) {
    TProgramOptions options;
    // The error string is shared by all the cases, so each refusal has to overwrite the text of
    // the one before. A speed of 0 is a valid factor, while -1 is refused with the same message as
    // a word.
    QVERIFY(!parseProgramOptions(c.args, options, error));
    QCOMPARE(error, std::string(c.error));
  }
}

// Only the value 1 brings the terminal: no entry and 2 both leave it out. With 1 the tab stays
// even when the link cannot be opened, so that the user can read the reason there.
void PagesWindowTest::gpibPageOnlyWithUseGPIB1() {
  const struct {
    const char* ini;
    bool shown;
    const char* firstLine;
  } cases[] = {
      {"", false, ""},
      {"[MISC]\nuseGPIB=2\n", false, ""},
      // A GPIB library that is not there is said so in the terminal.
      {"[MISC]\nuseGPIB=1\n[GPIB]\ndevice=library\nlibrary=libmirvaleNoSuchGpib.so.0\n", true,
       "GPIB link unavailable: GPIB library libmirvaleNoSuchGpib.so.0 not found"},
  };
  for (const auto& c : cases) {
    startSession(c.ini);
    QCOMPARE(terminalCaptions().contains("GPIB-488"), c.shown);
    auto* page = FSession->window().gpibPage();
    // The page object exists in every case; without GPIB it is disabled and its tab is absent.
    QCOMPARE(page->isEnabled(), c.shown);
    if (c.shown) QCOMPARE(find<QPlainTextEdit>("GPIBTerminalMemo")->toPlainText().split('\n').first(), QString(c.firstLine));
    QCOMPARE(main().state().useGPIB == 1, c.shown);
  }
}

// Supplies main() with an application object and runs the private slots as tests. The .moc file
// has to be included after it because the Q_OBJECT class is defined in a source file, not in a
// header.
QTEST_MAIN(PagesWindowTest)
#include "pagesWindowTest.moc"
