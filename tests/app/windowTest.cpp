// The desktop program driven through its widgets on the virtual
// spectrometer: files opened, compiled, transferred and run with clicks and
// typed keys, as an operator does it. Message boxes, questions and file
// dialogs are answered by the test through the window's hooks.
#include <QCheckBox>
#include <QClipboard>
#include <QEventLoop>
#include <QLabel>
#include <QTextBlock>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>

#include "../common/recordingCanvas.h"
#include "common/clock.h"
#include "common/numberText.h"
#include "data/FIDPlot.h"
#include "common/iniFile.h"
#include "common/textFile.h"
#include "experiment/acquisition/mainController.h"
#include "experiment/workspace/ppgWorkspace.h"
#include "link/sim/simBackend.h"
#include "link/sim/simConfig.h"
#include "../link/recordingDriver.h"
#include "window/acqPlotWidget.h"
#include "window/acquisitionPages.h"
#include "window/mainWindow.h"
#include "window/workspacePages.h"
#include "window/programSession.h"
#include "windowSessionHarness.h"

using namespace mirvale;

namespace {

// A one-pulse program that runs in moments: AL 64, PD 10 ms.
std::string onePulse(int na) {
  // The first two lines take 29 characters, 18 for the "uses" line and 11 for the "clk" line, line
  // breaks included. compileEmptiesTheOldProgramsPagesUntilTheTransfer cuts exactly that much off
  // with substr(29) to put another variable in front of P1, so a change to these two lines needs a
  // new number there.
  return "uses = gates.ini;\nclk = 160;\ntime P1 = 5u (pulse length);\namp POWER = 80 (amplitude);\n"
         "aux PD = 10m;\naux NA = " +
         std::to_string(na) +
         ";\naux AL = 64;\naux DW = 10u;\nacqphase = X;\nstart\ninit\npulse(P1; TX, A1(POWER))\ndelay(10u)\n"
         "pulse(ACQTIME; ADC)\nrelax\n";
}

// True when some line begins with `start`; the rest of the line is ignored. That lets a test look
// for "Sequence FINISHED at " without knowing the time that follows it.
bool contains(const std::vector<std::string>& lines, const std::string& start) {
  // rfind with start position 0 can match at index 0 and nowhere else, so the text is not found in
  // the middle of a line.
  for (const std::string& l : lines)
    if (l.rfind(start, 0) == 0) return true;
  return false;
}

}  // namespace

// Qt Test calls the private slots as tests, with init() before and cleanup() after each, so every
// test gets its own folder and session. Helpers stay out of the slots section, or they would be
// run as tests too. QObject has to be the first base for moc to accept the class.
class WindowTest : public QObject, TWindowSessionHarness {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void openCompileTransferAndRunUntilTheLastScan();
  void stopDuringARun();
  void appliedVariableSendsItsChangedLines();
  void linearAndRandomArraysRunEveryPosition();
  void bothTerminalsTakeTypedLines();
  void historyAddsFilesAndCloseRemovesThem();
  void exportWritesEachChannel();
  void cursorReadOutFollowsAClick();
  void focusStaysOnRunAndAcqPhaseIsTypedOverItsSelection();
  void compileEmptiesTheOldProgramsPagesUntilTheTransfer();
  void compileErrorGoesToTheMessagePaneAndNothingIsSent();
  void editorShortcutsAndQuitThroughTheShutdown();
  void unsavedEditsAreAskedAboutBeforeQuitAndLoadExperiment();
  void aWindowPlaceOffEveryScreenComesBackOnScreen();
  void keysSaveANewTextAndWalkTheHistoryAndTheChannels();
  void eventLoopTurnsDuringAFullSizeTransfer();
  void tourWritesAPictureOfEveryPage();
  void withoutADisplayTheProgramSaysSoAndEnds();

 private:
  // As a user would: Run is pressed once the lines of the last change are
  // out and the button is enabled again.
  void clickRun() {
    // The button is looked up at each check, which also brings its page to the front. A failed
    // check in here leaves this helper, not the test that called it. The same button stops a run,
    // so a second clickRun() during a run is a press on Stop.
    QVERIFY(waitUntil([this] { return find<QPushButton>("runStopButton")->isEnabled(); }, 10000));
    click("runStopButton");
  }
  void selectVariable(const std::string& name);
  // Returned by value: a test that keeps the result holds the lines as they were at that moment,
  // not those added later.
  std::vector<std::string> info() { return main().pane(TPaneId::infoMemo2); }
};

// The folder has to exist first, since the session's ini file and the gate file named in the test
// programs lie in it.
void WindowTest::init() {
  QVERIFY(makeFolder());
  startSession();
  // Drops what the start-up sent, so that the first takeLines() of a test begins with the lines
  // the test itself caused.
  FDriver->takeLines();
}

// Also reached when a check fails halfway through a test, possibly with a run still going;
// endSession() stops such a run before the session is destroyed.
void WindowTest::cleanup() { endSession(); }

// Selects the row with a real click, so the window reacts as it does to a user. The match is exact
// and on column 0: "P1" would not find a "P10".
void WindowTest::selectVariable(const std::string& name) {
  auto* list = find<QTreeWidget>("VariableListView");
  const auto items = list->findItems(QString::fromStdString(name), Qt::MatchExactly, 0);
  // Has to come before items[0] is read: with no match the list is empty, and with two the click
  // could land on the wrong row.
  QCOMPARE(items.size(), 1);
  // Item views take mouse events on their viewport, and visualItemRect() gives its rectangle in
  // the viewport's coordinates; the same click sent to the list itself would miss.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items[0]).center());
}

void WindowTest::openCompileTransferAndRunUntilTheLastScan() {
  QCOMPARE(FSession->window().windowTitle(), QString("MIRVALE NMR - virtual spectrometer"));
  QCOMPARE(FSession->window().linkStatus()->text(), QString("virtual spectrometer"));
  // The carrier frequency as the field first reads, with "." whatever the
  // locale.
  QCOMPARE(find<QLineEdit>("carrierFrequencyEdit")->text(), QString("100.00"));
  openCompileTransfer(write("one.ppg", onePulse(4)));
  // The programmer's lines since init(), which are those of this transfer; the first one selects
  // channel 1.
  const auto sent = FDriver->takeLines();
  QVERIFY(!sent.empty());
  QCOMPARE(sent.front(), std::string("CH1"));
  QCOMPARE(find<QPlainTextEdit>("errorMessageMemo")->toPlainText(), QString("Compilation has been successful."));
  // With the program transferred there is nothing left to send, so the button is off again.
  QVERIFY(!find<QPushButton>("transferButton")->isEnabled());

  auto* plot = FSession->window().nmrPage()->plot();
  // Kept as a value, not a reference: it must still show the plot before the run when it is
  // compared with the later picture.
  const QImage before = plot->picture();
  clickRun();
  // No event loop runs between the click and this check, so the caption has to change within the
  // click itself.
  QCOMPARE(find<QPushButton>("runStopButton")->text(), QString("Stop"));
  QVERIFY(waitForRunEnd());
  QCOMPARE(find<QLineEdit>("acqCountEdit")->text(), QString("4/4 scans"));
  QCOMPARE(find<QPushButton>("runStopButton")->text(), QString("Run"));
  // A run without an array leaves one record, however many scans are added up in it: here four.
  QCOMPARE(main().state().acqData->length_2D(), 1u);
  // The end of the run and the repaint of the plot are separate events, so the picture is polled
  // instead of compared at once.
  QVERIFY(waitUntil([&] { return plot->picture() != before; }, 2000));
  QVERIFY(contains(info(), "Sequence FINISHED at "));
  // takeLines(true) gives the lines sent to the receiver, where takeLines() gives the
  // programmer's. NA = 4 goes out padded to eight digits.
  QVERIFY(contains(FDriver->takeLines(true), "SET NA 00000004"));
}

// A large scan count gives the test time to press Stop while scans are still coming in.
void WindowTest::stopDuringARun() {
  openCompileTransfer(write("long.ppg", onePulse(100000)));
  clickRun();
  // The count can move past 1 between two checks. If "1/" is never seen in the first wait, the
  // second one takes any text other than "0 scans" as proof that scans have been counted.
  QVERIFY(waitUntil([this] { return find<QLineEdit>("acqCountEdit")->text().startsWith("1/"); }, 10000) ||
          waitUntil([this] { return find<QLineEdit>("acqCountEdit")->text() != "0 scans"; }, 10000));
  // The button now reads "Stop", so this press ends the run. Its caption is back to "Run" at once,
  // while the controller may need some more turns of the event loop to finish, hence the wait
  // below.
  clickRun();
  QCOMPARE(find<QPushButton>("runStopButton")->text(), QString("Run"));
  QVERIFY(waitForRunEnd(5000));
  QVERIFY(contains(info(), "Sequence aborted ("));
  QVERIFY(contains(FDriver->takeLines(), "I"));
}

void WindowTest::appliedVariableSendsItsChangedLines() {
  openCompileTransfer(write("one.ppg", onePulse(4)));
  // Empties the record of the transfer, so that what is taken further down is the update alone.
  FDriver->takeLines();
  selectVariable("P1");
  auto* edit = find<QLineEdit>("VariableEdit");
  // The field holds the bare number of "5u"; the unit is not part of its text.
  QCOMPARE(edit->text(), QString("5"));
  QCOMPARE(find<QLabel>("variableEditLabel")->text(), QString("Edit P1"));
  QVERIFY(!find<QPushButton>("applyButton")->isEnabled());
  edit->setFocus();
  // Without the selection the typed 7 would be added to the 5 instead of replacing it.
  edit->selectAll();
  QTest::keyClicks(edit, "7");
  QVERIFY(find<QPushButton>("applyButton")->isEnabled());
  // Return in the field does the work of the Apply button.
  QTest::keyClick(edit, Qt::Key_Return);
  // The changed lines go out in steps after the key press has returned, so the record is complete
  // only when the controller is no longer busy with them.
  QVERIFY(waitUntil([this] { return !main().state().lineTransferBusy; }, 5000));
  const auto sent = FDriver->takeLines();
  // What reached the driver must be exactly the update the program worked out, in the same order:
  // neither the whole program again nor a line less.
  QCOMPARE(sent, main().state().ppg->updateCommand);
  QVERIFY(!sent.empty());
  QVERIFY(FMessages.empty());
  // The row is looked up afresh, so the check holds whether the list was refilled or changed in
  // place.
  const auto rows = find<QTreeWidget>("VariableListView")->findItems("P1", Qt::MatchExactly, 0);
  QCOMPARE(rows.size(), 1);
  // Column 2 shows value and unit together. A 7 was typed without a unit, so "7u" shows that the
  // unit of the old value was kept.
  QCOMPARE(rows[0]->text(2), QString("7u"));
  // A patched program needs a new compile before TRANSFER.
  QVERIFY(!find<QPushButton>("transferButton")->isEnabled());
}

// Gives P1 a linear and POWER a random array of three values each, runs them, and then checks that
// plot, chooser and cursor read-out agree on the FID shown. The last part transfers another
// program to see all of this reset.
void WindowTest::linearAndRandomArraysRunEveryPosition() {
  openCompileTransfer(write("one.ppg", onePulse(2)));
  FSession->window().nmrPage()->sideTabs()->setCurrentIndex(1);
  QTest::mouseClick(find<QCheckBox>("enableArrayCheckBox"), Qt::LeftButton);
  QVERIFY(main().state().arrayEnabled);
  auto* combo = find<QComboBox>("variableComboBox");
  const int p1 = combo->findText("P1");
  QVERIFY(p1 >= 0);
  combo->setCurrentIndex(p1);
  // setCurrentIndex() does not emit activated(), which Qt sends for a choice made by the user, so
  // the test emits it by hand. The unit boxes below need the same.
  emit combo->activated(p1);
  auto* initial = find<QLineEdit>("initialValueEdit");
  initial->selectAll();
  QTest::keyClicks(initial, "2");
  QTest::keyClicks(find<QLineEdit>("incrementEdit"), "1");
  auto* length = find<QLineEdit>("arrayLengthEdit");
  length->selectAll();
  QTest::keyClicks(length, "3");
  auto* unit = find<QComboBox>("initialUnitBox");
  unit->setCurrentIndex(1);
  emit unit->activated(1);
  auto* incUnit = find<QComboBox>("incrementUnitBox");
  incUnit->setCurrentIndex(1);
  emit incUnit->activated(1);
  click("arrayApplyButton");
  // back() on an empty vector is undefined, and the message argument may be evaluated even when
  // the check passes; the condition keeps it from being called then.
  QVERIFY2(FMessages.empty(), FMessages.empty() ? "" : FMessages.back().c_str());
  QCOMPARE(find<QListWidget>("ArrayVariableListBox")->count(), 1);
  // Start 2, increment 1 and length 3 give P1 the values 2, 3 and 4.
  QCOMPARE(find<QListWidget>("ArrayVariableListBox")->item(0)->text(), QString("P1: 2+(n-1)*1 (n=1..3)"));

  // POWER gets three values at random.
  const int power = combo->findText("POWER");
  QVERIFY(power >= 0);
  combo->setCurrentIndex(power);
  emit combo->activated(power);
  QTest::mouseClick(find<QRadioButton>("randomArrayRadio"), Qt::LeftButton);
  auto* memo = find<QPlainTextEdit>("randomArrayMemo");
  for (const char* value : {"50", "70", "60"}) {
    // An empty document already counts one character, its closing paragraph mark. Return is
    // therefore skipped before "50" and typed before "70" and "60", which leaves three lines and
    // no blank one.
    if (memo->document()->characterCount() > 1) QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, value);
  }
  click("randomArrayApplyButton");
  QVERIFY2(FMessages.empty(), FMessages.empty() ? "" : FMessages.back().c_str());
  QCOMPARE(find<QListWidget>("ArrayVariableListBox")->count(), 2);
  // The values stay in the order typed; they are not sorted.
  QCOMPARE(find<QListWidget>("ArrayVariableListBox")->item(1)->text(), QString("POWER:  (3 items; 50,70,60)"));

  clickRun();
  QVERIFY(find<QLineEdit>("arrayCountEdit")->isVisible());
  QVERIFY(waitForRunEnd());
  // The two arrays advance together: three values each make three positions, not nine.
  QCOMPARE(find<QLineEdit>("arrayCountEdit")->text(), QString("Array(P1, POWER) 3/3"));
  const auto log = info();
  // The first position is looked for as the start of the sequence; the lines with a position
  // number are expected from the second one on.
  QVERIFY(contains(log, "Sequence started at "));
  QVERIFY(contains(log, "Array (2/3) started at "));
  QVERIFY(contains(log, "Array (3/3) started at "));
  QVERIFY(contains(log, "Sequence FINISHED at "));
  QCOMPARE(main().state().acqData->length_2D(), 3u);
  // Back at the first values.
  QCOMPARE(main().state().ppg->Variables.find("P1")->Value, 2.0);

  // The read-out reports the FID drawn: the last after the run, then the
  // one chosen with Page Up or with "FID k of N".
  auto* plot = FSession->window().nmrPage()->plot();
  auto* chooser = find<QSpinBox>("acqFIDChooserSpinBox");
  // Draws now instead of at the next paint event, so that the chooser and its count are up to date
  // for the checks that follow.
  plot->renderNow();
  // The chooser counts from 1 and the records from 0, so 3 stands for record 2, the last one.
  QCOMPARE(chooser->value(), 3);
  QCOMPARE(find<QLabel>("acqFIDChooserCount")->text(), QString("of 3"));
  const TFID_2D& acq = *main().state().acqData;
  // A reference to the controller's own view, not a copy: the click below and the later transfer
  // change it, and the checks see that.
  TPlotView& view = main().state().acqView;
  const int x = view.lMargin + 5;
  QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(x, plot->height() / 2));
  QVERIFY(view.cursorOn);
  const std::uint32_t at = view.xPointLeft;
  // A condition of the test itself: if the first and last FID had the same value at the cursor,
  // the read-out could not show which of them was used.
  QVERIFY(acq.FID(0).real.sig[at] != acq.FID(2).real.sig[at]);
  // The steps build on one another and must keep their order: from record 2, Page Up goes to 1,
  // the chooser's "1" to 0, and Page Down from there back to 1.
  const struct {
    const char* how;
    std::uint32_t drawn;
  } choices[] = {{"after the run", 2}, {"Page Up", 1}, {"FID k of N", 0}, {"Page Down", 1}};
  for (const auto& c : choices) {
    const std::string how = c.how;
    // Page Up and Page Down act on the plot, so it gets the focus back after the chooser has been
    // used.
    plot->setFocus();
    if (how == "Page Up") QTest::keyClick(plot, Qt::Key_PageUp);
    if (how == "Page Down") QTest::keyClick(plot, Qt::Key_PageDown);
    if (how == "FID k of N") chooser->setValue(1);
    plot->renderNow();
    QCOMPARE(main().plot().record(), c.drawn);
    QCOMPARE(chooser->value(), static_cast<int>(c.drawn + 1));
    // The same drawing functions are run on a canvas that records text, since a read-out can be
    // searched for there but not in the pixels of the widget. It has the size of the plot, so the
    // layout is the same.
    mirvale::testing::TRecordingCanvas canvas(plot->width(), plot->height());
    draw(view, acq, canvas, main().plot().record());
    drawCursor(view, acq, canvas);
    // The expected text is made from the record that should be drawn, with five digits and the 16
    // blanks that follow the number. A read-out still taken from the previous FID would not match.
    const std::string real = "Real: " + formatGeneral(acq.FID(c.drawn).real.sig[at], 5) + std::string(16, ' ');
    QVERIFY2(canvas.findText(real), (how + ": " + real).c_str());
  }

  // A new data set (the transfer of a program) forgets the cursor and the
  // click the distance was measured from, and shows its last FID again.
  openCompileTransfer(write("two.ppg", onePulse(3)));
  QVERIFY(!view.cursorOn);
  QCOMPARE(view.latestClickedXPosition, 0u);
  QCOMPARE(view.lastClickPoint, 0u);
  // Nor does it keep the last run's counters: no scans, no array position,
  // no FID of the picture shown while nothing has been acquired.
  plot->renderNow();
  // The field is empty, not "0 scans": nothing of the last run may be left in it.
  QCOMPARE(find<QLineEdit>("acqCountEdit")->text(), QString());
  QVERIFY(!find<QLineEdit>("arrayCountEdit")->isVisible());
  QCOMPARE(find<QLabel>("acqFIDChooserCount")->text(), QString("of 0"));
  QCOMPARE(chooser->value(), 0);
}

// Checks both terminals from the key press to the line at the driver: editing before Return, the
// prompts, and a command the receiver terminal refuses.
void WindowTest::bothTerminalsTakeTypedLines() {
  auto* ppg = find<QPlainTextEdit>("TerminalMemo");
  FSession->window().showPageNamed("NMR");
  FSession->window().nmrPage()->interfacePanel()->tabs()->setCurrentIndex(0);
  // "build number" asks the programmer, whose answer ends with a prompt.
  click("getBuildNumberButton");
  // Compared as a whole list: the button sends this one line and nothing else.
  QCOMPARE(FDriver->takeLines(), std::vector<std::string>{"V"});
  ppg->setFocus();
  // Typing starts after the programmer's prompt.
  QVERIFY(waitUntil([&] { return !ppg->document()->lastBlock().text().isEmpty(); }, 5000));
  // The X is typed to be taken away again. The line sent must be "V", which shows that Backspace
  // edits the line and that single keys are not sent as they are typed.
  QTest::keyClicks(ppg, "VX");
  QTest::keyClick(ppg, Qt::Key_Backspace);
  QTest::keyClick(ppg, Qt::Key_Return);
  const auto sent = FDriver->takeLines();
  QVERIFY(!sent.empty());
  // Just the last line is compared, so others sent before it do not disturb the check.
  QCOMPARE(sent.back(), std::string("V"));
  // The answer arrives in the terminal.
  QVERIFY(waitUntil([&] { return ppg->document()->blockCount() > 1; }, 5000));

  auto* rcvr = find<QPlainTextEdit>("RCVRTerminalMemo");
  FSession->window().nmrPage()->interfacePanel()->tabs()->setCurrentIndex(1);
  rcvr->setFocus();
  QTest::keyClicks(rcvr, "set st 5");
  // The text typed stands behind the prompt, and the prompt must not become part of the command:
  // the line that goes out below has neither the prompt nor the small letters.
  QCOMPARE(rcvr->document()->lastBlock().text(), QString("[RCVR]>set st 5"));
  QTest::keyClick(rcvr, Qt::Key_Return);
  QCOMPARE(FDriver->takeLines(true), std::vector<std::string>{"SET ST 5"});
  // The receiver is given 50 ms to answer; then the prompt is back.
  QVERIFY(waitUntil([this] { return !main().busy(); }, 5000));
  // "Hide interface" folds the terminals away and brings them back.
  QTest::mouseClick(find<QPushButton>("ShowHideInterfaceButton"), Qt::LeftButton);
  QCOMPARE(find<QPushButton>("ShowHideInterfaceButton")->text(), QString("Show interface"));
  // Folded away means a height of 0; the second click has to bring back the full 150 pixels.
  QCOMPARE(FSession->window().nmrPage()->interfacePanel()->height(), 0);
  QTest::mouseClick(find<QPushButton>("ShowHideInterfaceButton"), Qt::LeftButton);
  QCOMPARE(find<QPushButton>("ShowHideInterfaceButton")->text(), QString("Hide interface"));
  QCOMPARE(FSession->window().nmrPage()->interfacePanel()->height(), 150);
  rcvr->setFocus();
  // The receiver terminal does not pass this command on. The user is sent to the Run button, and
  // since the earlier line was already taken, the receiver's record must now be empty.
  QTest::keyClicks(rcvr, "g");
  QTest::keyClick(rcvr, Qt::Key_Return);
  QCOMPARE(lastMessage(), std::string("Please click the RUN button to start acquisition."));
  QVERIFY(FDriver->takeLines(true).empty());
}

void WindowTest::historyAddsFilesAndCloseRemovesThem() {
  const std::string a = write("a.ppg", onePulse(2)), b = write("b.ppg", onePulse(3));
  // One click on Open takes one name from the front of this queue, so a is opened first and b
  // second.
  FFiles = {a, b};
  click("openButton");
  click("openButton");
  auto* list = find<QListWidget>("historyList");
  FSession->window().showPageNamed("Recent Files");
  QCOMPARE(list->count(), 2);
  // The newest file is on top: b in row 0, a in row 1.
  QCOMPARE(list->item(0)->text().toStdString(), historyCaption(b));
  // A click on the older entry loads it.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
  QCOMPARE(main().state().editorFileName, a);
  QVERIFY(find<QPlainTextEdit>("PPGMemo")->toPlainText().contains("aux NA = 2;"));

  // The pop-up "Close" on the first row removes it and loads the next.
  QTimer::singleShot(0, this, [this] {
    // Queued before the signal is emitted, because the emit does not return until the pop-up is
    // closed. The timer fires inside the menu's own event loop and finds it as the one menu that
    // is visible.
    QMenu* menu = nullptr;
    for (QMenu* m : FSession->window().findChildren<QMenu*>())
      if (m->isVisible()) menu = m;
    if (!menu) return;
    for (QAction* action : menu->actions())
      if (action->text() == "Close") action->trigger();
    // Triggering an action from code does not close the pop-up. Without this the menu would stay
    // open and the emit below would not return.
    menu->close();
  });
  const QPoint first = list->visualItemRect(list->item(0)).center();
  // The position is in viewport coordinates, as Qt gives it for item views. Row 0 is still b:
  // loading a by a click did not move it to the top, so a is what remains after "Close".
  emit list->customContextMenuRequested(first);
  QCOMPARE(list->count(), 1);
  QCOMPARE(list->item(0)->text().toStdString(), historyCaption(a));
  QCOMPARE(main().state().editorFileName, a);
}

void WindowTest::exportWritesEachChannel() {
  openCompileTransfer(write("one.ppg", onePulse(2)));
  const std::string base = FDir->path().toStdString() + "/run.txt";
  // The dialog's answer has the extension .txt, which the export replaces: run.txt becomes
  // run.ch1, run.ch2 and run.ch3.
  FFiles = {base};
  click("exportButton");
  for (int c = 1; c <= 3; ++c)
    QCOMPARE(readTextLines(replaceExtension(base, ".ch" + std::to_string(c))),
             std::optional(main().state().ppg->table(c).compiledPPG));
  // The same bytes as `mirvale compile --export`: every line ends in CR LF.
  const std::string cliBase = FDir->path().toStdString() + "/cli.txt";
  QProcess cli;
  cli.start(MIRVALE_CLI_PATH, {"compile", QString::fromStdString(FDir->path().toStdString() + "/one.ppg"), "--export",
                               QString::fromStdString(cliBase)});
  QVERIFY(cli.waitForFinished(60000));
  QCOMPARE(cli.exitCode(), 0);
  // Read in binary so that the line ends arrive unchanged. The comparison by lines above cannot
  // tell CR LF from LF.
  auto bytes = [](const std::string& fn) {
    std::ifstream in(fn, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  for (int c = 1; c <= 3; ++c) {
    const std::string window = bytes(replaceExtension(base, ".ch" + std::to_string(c)));
    // Two files that are missing or empty would compare equal, so the window's file must have
    // content first.
    QVERIFY(!window.empty());
    QCOMPARE(window, bytes(replaceExtension(cliBase, ".ch" + std::to_string(c))));
    QVERIFY(window.ends_with("\r\n"));
  }
  // The channel list shows a channel's program with its descriptions.
  auto* channels = find<QListWidget>("CHListView");
  QCOMPARE(channels->count(), 3);
  // The list is filled by the compile, and a click on a channel puts its program into the memo.
  QTest::mouseClick(channels->viewport(), Qt::LeftButton, {}, channels->visualItemRect(channels->item(0)).center());
  QVERIFY(find<QPlainTextEdit>("compiledPPGMemo")->toPlainText().contains("  | "));
}

void WindowTest::cursorReadOutFollowsAClick() {
  openCompileTransfer(write("one.ppg", onePulse(2)));
  clickRun();
  QVERIFY(waitForRunEnd());
  auto* plot = FSession->window().nmrPage()->plot();
  // The picture kept below must already show the finished FID; otherwise a late repaint of the
  // data could be taken for the read-out of the cursor.
  plot->renderNow();
  // A reference to the live view: the clicks below change it, and the checks read the new values
  // through it.
  const TPlotView& acq = main().state().acqView;
  QVERIFY(!acq.cursorOn);
  const QImage before = plot->picture();
  // The middle of the area between the margins. With AL = 64 this column belongs to point 32, half
  // of 64, which is the value checked after the click.
  const int x = acq.lMargin + (plot->width() - acq.lMargin - acq.rMargin) / 2;
  QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(x, plot->height() / 2));
  QVERIFY(acq.cursorOn);
  QCOMPARE(acq.xPointLeft, 32u);
  // The read-out is written above the plot frame at the next repaint.
  auto readOutShown = [&] {
    // The strip above the frame, rows 0 to tMargin - 1, holds no curve, so a changed pixel there
    // comes from the text. One differing pixel is enough.
    const QImage& after = plot->picture();
    for (int y = 0; y < acq.tMargin; ++y)
      for (int px = 20; px < 300; ++px)
        if (after.pixel(px, y) != before.pixel(px, y)) return true;
    return false;
  };
  QVERIFY(waitUntil(readOutShown, 2000));
  // The scale modes: "+" and "-" work in manual scale only.
  QTest::mouseClick(find<QRadioButton>("dataScaleCheckBox"), Qt::LeftButton);
  QVERIFY(acq.autoscale);
  QVERIFY(!find<QPushButton>("plusButton")->isEnabled());
  QTest::mouseClick(find<QRadioButton>("manualScaleCheckBox"), Qt::LeftButton);
  // Manual scale is the mode in which neither of the two other flags is set.
  QVERIFY(!acq.autoscale && !acq.receiverScale);
  const float scale = acq.plotScale;
  click("plusButton");
  // One press enlarges the scale by a fifth. QCOMPARE compares floats with a small tolerance, so
  // rounding does not matter here.
  QCOMPARE(acq.plotScale, scale * 1.2f);
  // A second click on the same column takes the cursor away.
  QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(x, plot->height() / 2));
  QVERIFY(!acq.cursorOn);
}

// Runs an array with the Run button in focus to see that the focus stays there, then checks how
// the "Acq Phase" field and the step box take keys, pasted text and numbers out of range.
void WindowTest::focusStaysOnRunAndAcqPhaseIsTypedOverItsSelection() {
  openCompileTransfer(write("one.ppg", onePulse(2)));
  // Two positions: Run is disabled between them and at the end.
  FSession->window().nmrPage()->sideTabs()->setCurrentIndex(1);
  QTest::mouseClick(find<QCheckBox>("enableArrayCheckBox"), Qt::LeftButton);
  auto* combo = find<QComboBox>("variableComboBox");
  const int power = combo->findText("POWER");
  combo->setCurrentIndex(power);
  emit combo->activated(power);
  QTest::mouseClick(find<QRadioButton>("randomArrayRadio"), Qt::LeftButton);
  auto* memo = find<QPlainTextEdit>("randomArrayMemo");
  QTest::keyClicks(memo, "50");
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClicks(memo, "70");
  click("randomArrayApplyButton");
  QVERIFY(FMessages.empty());
  // The applied variable has left the choice, and the box says so.
  QCOMPARE(combo->currentIndex(), -1);
  QCOMPARE(combo->placeholderText(), QString("Select from below"));

  FSession->window().activateWindow();
  // hasFocus() is false for the widgets of a window that is not active, so the focus checks below
  // would have no meaning without this.
  QVERIFY(QTest::qWaitForWindowActive(&FSession->window()));
  // Both widgets are fetched before the focus is set. find() may turn pages and so move the focus,
  // which is why the wait below uses the pointer and clickRun() is not used here.
  auto* run = find<QPushButton>("runStopButton");
  auto* phase = find<QLineEdit>("AcqPhaseEdit");
  QVERIFY(waitUntil([&] { return run->isEnabled(); }, 10000));
  run->setFocus();
  // Space presses the button that has the focus, so no mouse click moves the focus during the
  // test.
  QTest::keyClick(run, Qt::Key_Space);
  QCOMPARE(run->text(), QString("Stop"));
  QVERIFY(waitForRunEnd());
  QCOMPARE(main().state().acqData->length_2D(), 2u);
  // The focus did not wander into "Acq Phase", where the next key would
  // have replaced its selected text.
  QVERIFY(!phase->hasFocus());
  QVERIFY(!phase->hasSelectedText());
  QVERIFY(run->hasFocus());

  // Typed over its selection, the field takes the new number; Enter turns
  // the data.
  phase->setFocus();
  phase->selectAll();
  // The letter is refused as it is typed and the digits around it are kept: "9x0" gives "90".
  QTest::keyClicks(phase, "9x0");
  QCOMPARE(phase->text(), QString("90"));
  // Home puts the caret in front of the 9, Delete removes it and leaves "0", and the 4 goes in at
  // the caret: "40". A field that put typed keys at its end would read "04".
  QTest::keyClick(phase, Qt::Key_Home);
  QTest::keyClick(phase, Qt::Key_Delete);
  QTest::keyClicks(phase, "4");
  QCOMPARE(phase->text(), QString("40"));
  QTest::keyClick(phase, Qt::Key_Return);
  // Return must reach both the data and the controller's own copy of the field, or the two would
  // disagree on the phase.
  QCOMPARE(main().state().acqData->acqPhase(), 40.0f);
  QCOMPARE(main().control(TControlId::AcqPhaseEdit).text, std::string("40"));

  // The step box too edits where its caret is; Enter makes 0 a 1.
  QTest::mouseClick(find<QRadioButton>("stepRadioButton2"), Qt::LeftButton);
  auto* step = find<QComboBox>("stepComboBox");
  step->lineEdit()->setFocus();
  step->lineEdit()->selectAll();
  QTest::keyClicks(step->lineEdit(), "0");
  QTest::keyClick(step->lineEdit(), Qt::Key_Return);
  QCOMPARE(step->currentText(), QString("1"));

  // It takes digits only, typed or pasted, and shows the number in force
  // once Enter is pressed or the box is left.
  const struct {
    // `text` is entered over the selection, by keys or from the clipboard; `shown` is what the box
    // reads after Return and `inForce` the scans per transfer then in use. "0" is raised to 1 and
    // "999" lowered to 500.
    const char* text;
    bool pasted;
    const char* shown;
    std::uint32_t inForce;
  } entries[] = {
      {"2x", false, "2", 2},   {"2x", true, "2", 2},    {"abc", true, "2", 2}, {"12", false, "12", 12},
      {"", false, "12", 12},   {"0", false, "1", 1},    {"999", false, "500", 500},
  };
  // The order of the entries counts. "abc" and the empty text hold no number, so the box falls
  // back to the one in force, which is the 2 or the 12 of the entry before.
  for (const auto& e : entries) {
    step->lineEdit()->setFocus();
    step->lineEdit()->selectAll();
    if (e.pasted) {
      QGuiApplication::clipboard()->setText(e.text);
      step->lineEdit()->paste();
    } else if (*e.text) {
      QTest::keyClicks(step->lineEdit(), e.text);
    } else {
      // keyClicks() with an empty text presses nothing and would leave the old number in place;
      // Backspace on the selection does empty the box.
      QTest::keyClick(step->lineEdit(), Qt::Key_Backspace);
    }
    QTest::keyClick(step->lineEdit(), Qt::Key_Return);
    QCOMPARE(step->currentText(), QString(e.shown));
    QCOMPARE(main().state().scansPerTransfer, e.inForce);
  }
}

void WindowTest::compileEmptiesTheOldProgramsPagesUntilTheTransfer() {
  const std::string file = write("one.ppg", onePulse(2));
  openCompileTransfer(file);
  // Fills the edit field and its label, and the boxes below are switched on, so that the compile
  // has something to reset. Checks on pages still in their first state would prove nothing.
  selectVariable("P1");
  FSession->window().nmrPage()->sideTabs()->setCurrentIndex(1);
  QTest::mouseClick(find<QCheckBox>("enableArrayCheckBox"), Qt::LeftButton);
  QVERIFY(main().state().arrayEnabled);
  QTest::mouseClick(find<QCheckBox>("RepeatScanCheckBox"), Qt::LeftButton);
  QVERIFY(find<QCheckBox>("RepeatScanCheckBox")->isChecked());

  // The new program's first variable is not the old one's.
  std::ofstream(file) << "uses = gates.ini;\nclk = 160;\ntime D9 = 3u (other);\n" << onePulse(2).substr(29);
  // The file was rewritten under the same name, with D9 in front of P1, and has to be opened again
  // for the editor to hold the new text.
  FFiles = {file};
  click("openButton");
  click("compileButton");
  QVERIFY(main().state().ppgCompiled);
  // After the compile the old variables no longer belong to the program, and the new ones are not
  // listed before the transfer. Until then the list is empty, the edit field is off and Run is
  // disabled.
  QCOMPARE(find<QTreeWidget>("VariableListView")->topLevelItemCount(), 0);
  QVERIFY(!find<QLineEdit>("VariableEdit")->isEnabled());
  QCOMPARE(find<QLabel>("variableEditLabel")->text(), QString("Edit Variable"));
  QVERIFY(!find<QCheckBox>("enableArrayCheckBox")->isChecked());
  QVERIFY(!main().state().arrayEnabled);
  QVERIFY(!find<QCheckBox>("RepeatScanCheckBox")->isChecked());
  QVERIFY(!find<QPushButton>("runStopButton")->isEnabled());

  click("transferButton");
  QVERIFY(waitUntil([this] { return find<QPushButton>("runStopButton")->isEnabled(); }, 10000));
  // The new program's first variable, which also shows that the list was filled from it and not
  // brought back from the old one.
  QCOMPARE(find<QTreeWidget>("VariableListView")->topLevelItem(0)->text(0), QString("D9"));

  // While a run goes on, the program it runs stays.
  clickRun();
  // Opening a file in the editor is allowed during a run; it is the compile that is refused, with
  // a message.
  FFiles = {file};
  click("openButton");
  click("compileButton");
  QCOMPARE(lastMessage(), std::string("Cannot compile, because the pulse program is running."));
  QVERIFY(waitForRunEnd());
}

void WindowTest::compileErrorGoesToTheMessagePaneAndNothingIsSent() {
  FFiles = {write("bad.ppg", "uses = gates.ini;\nstart\npulse(NOSUCH; TX)\n")};
  click("openButton");
  click("compileButton");
  QVERIFY(!main().state().ppgCompiled);
  QVERIFY(find<QPlainTextEdit>("errorMessageMemo")->toPlainText().contains("[ERROR ("));
  QCOMPARE(find<QTabWidget>("messageTabs")->currentIndex(), 0);
  QCOMPARE(FSession->window().pages()->currentWidget(), static_cast<QWidget*>(FSession->window().editorPage()));
  // A double click on the report puts the caret on the line it names.
  auto* errors = find<QPlainTextEdit>("errorMessageMemo");
  auto* editor = find<QPlainTextEdit>("PPGMemo");
  // The caret rectangle of the first block, in viewport coordinates, gives a point that surely
  // lies on the first report.
  const QPoint firstReport = errors->cursorRect(QTextCursor(errors->document()->firstBlock())).center();
  QTest::mouseDClick(errors->viewport(), Qt::LeftButton, {}, firstReport);
  // Blocks count from 0 and the status bar from 1, so block 2 and "3 : 1" are the same place.
  QCOMPARE(editor->textCursor().blockNumber(), 2);
  QCOMPARE(FSession->workspace().control(TWorkspaceControlId::editorStatusBar).text, std::string("3 : 1"));
  click("compileAndTransferButton");
  // Covers both buttons: neither Compile nor Compile and Transfer has sent a line for a program
  // with an error.
  QVERIFY(FDriver->takeLines().empty());
  // Unsaved edits are refused before anything is compiled.
  editor->setFocus();
  // One typed letter marks the text as modified, which turns on Save and makes the next compile
  // refuse.
  QTest::keyClicks(editor, "x");
  QVERIFY(find<QPushButton>("ppgSaveBtn")->isEnabled());
  click("compileButton");
  QCOMPARE(lastMessage(), std::string("Please save the pulse program before compiling"));
}

void WindowTest::editorShortcutsAndQuitThroughTheShutdown() {
  const std::string a = write("a.ppg", onePulse(2));
  FSession->window().showPageNamed("PPG Editor");
  auto* editor = find<QPlainTextEdit>("PPGMemo");
  editor->setFocus();
  FFiles = {a};
  QTest::keyClick(editor, Qt::Key_O, Qt::ControlModifier);
  QCOMPARE(main().state().editorFileName, a);
  QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(editor, "{ more }");
  const QTextCursor caret = editor->textCursor();
  // The caret's block and column count from 0, the status bar from 1.
  QCOMPARE(FSession->workspace().control(TWorkspaceControlId::editorStatusBar).text,
           std::to_string(caret.blockNumber() + 1) + " : " + std::to_string(caret.positionInBlock() + 1));
  // The file ends with a line break after "relax", yet the editor shows no empty line behind it,
  // so Ctrl+End stops right after that word.
  QCOMPARE(caret.block().text(), QString("relax{ more }"));
  QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
  // Read back from the disk: the editor's text alone would not show that Ctrl+S wrote it.
  QVERIFY(readFileBytes(a)->find("{ more }") != std::string::npos);
  QVERIFY(!find<QPushButton>("ppgSaveBtn")->isEnabled());
  QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier);
  QVERIFY(editor->toPlainText().isEmpty());
  // The text had just been saved, so Ctrl+N may empty the editor without asking.
  QVERIFY(FQuestions.empty());

  // Ctrl+Q leaves through the shutdown, which writes the history.
  QTest::keyClick(editor, Qt::Key_Q, Qt::ControlModifier);
  // Ctrl+Q closes the window but leaves the session object alive, so its ini file name and window
  // size can still be read below.
  QVERIFY(!FSession->window().isVisible());
  TIniFile ini;
  QVERIFY(ini.loadFromFile(FSession->iniFileName()));
  QCOMPARE(ini.readString("HISTORY", "filename_0", ""), a);
  QCOMPARE(ini.readInteger("WINDOW", "width", 0), FSession->window().width());
}

void WindowTest::unsavedEditsAreAskedAboutBeforeQuitAndLoadExperiment() {
  const std::string a = write("a.ppg", onePulse(2));
  QVERIFY(FSession->workspace().loadPulseProgram(a));
  auto* editor = find<QPlainTextEdit>("PPGMemo");
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(editor, "{ kept }");
  // Kept to show later that two refused questions have not changed the text.
  const QString typed = editor->toPlainText();
  FAnswer = false;
  FFiles = {write("other.exp", "")};
  click("loadExperimentButton");
  // The name is still in the queue: the question comes before the file dialog, and after "no" the
  // dialog is not opened.
  QCOMPARE(FFiles.size(), std::size_t{1});
  QTest::keyClick(editor, Qt::Key_Q, Qt::ControlModifier);
  QVERIFY(FSession->window().isVisible());
  const std::string asked = "a.ppg has been modified. Are you sure to discard it?";
  // One question for Load Experiment and one for Ctrl+Q, in the same words.
  QCOMPARE(FQuestions, (std::vector<std::string>{asked, asked}));
  QCOMPARE(find<QPlainTextEdit>("PPGMemo")->toPlainText(), typed);
  // The shutdown writes this file, so its absence shows that the refused quit did not get that
  // far.
  QVERIFY(!fileExists(FSession->iniFileName()));
  FAnswer = true;
  // Closing the window by itself, without Ctrl+Q, must end in the same shutdown and write the same
  // file.
  FSession->window().close();
  QVERIFY(!FSession->window().isVisible());
  QVERIFY(fileExists(FSession->iniFileName()));
}

void WindowTest::aWindowPlaceOffEveryScreenComesBackOnScreen() {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  struct TCase {
    // The lines of the [WINDOW] section as the ini file would hold them; they also serve as the
    // message of a failed check. `kept` is set where the place fits the screen and has to be used
    // as it stands.
    const char* placement;
    bool kept;
  };
  const TCase cases[] = {
      {"left=30\ntop=40\nwidth=300\nheight=200\n", true},
      {"left=-9000\ntop=50000\nwidth=300\nheight=200\n", false},
      {"left=2147483647\ntop=0\nwidth=0\nheight=-3\n", false},
      // Larger than the screen: made to fit it, whole.
      {"left=0\ntop=0\nwidth=50000\nheight=50000\n", false},
      {"left=40\ntop=30\nwidth=2560\nheight=1600\n", false},
  };
  for (const TCase& c : cases) {
    // Ends the running session before it writes the new nmr.ini, so the old window cannot
    // interfere with the place being tested.
    startSession(std::string("[WINDOW]\n") + c.placement);
    const QRect placed = FSession->window().frameGeometry();
    // intersected() gives an empty rectangle for a window wholly off the screen, so its width of 0
    // fails here. The 100 pixels ask for a piece large enough to take hold of.
    QVERIFY2(placed.intersected(screen).width() >= 100, c.placement);
    // The frame is measured with its title bar, which must not lie above the screen, or the window
    // could not be dragged back.
    QVERIFY2(placed.top() >= screen.top(), c.placement);
    if (c.kept) QCOMPARE(placed.topLeft(), QPoint(30, 40));
    // No larger than the screen, unless the window cannot be made smaller.
    const QSize least = FSession->window().minimumSizeHint().expandedTo(FSession->window().minimumSize());
    const QRect client = FSession->window().geometry();
    // The larger of the two widths is the limit: a small test screen can be narrower than the
    // least size the window's contents allow. The height is treated in the same way.
    QVERIFY2(client.width() <= std::max(screen.width(), least.width()), c.placement);
    QVERIFY2(client.height() <= std::max(screen.height(), least.height()), c.placement);
  }
}

void WindowTest::keysSaveANewTextAndWalkTheHistoryAndTheChannels() {
  // b is a path and no file yet; it comes into being through Save As.
  const std::string a = write("a.ppg", onePulse(2)), b = folder() + "/b.ppg";
  QVERIFY(FSession->workspace().loadPulseProgram(a));
  auto* editor = find<QPlainTextEdit>("PPGMemo");
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier);
  QTest::keyClicks(editor, "{ new }");
  // Unsaved edits mark the editor's page until they are saved.
  QTabWidget* pages = FSession->window().pages();
  const int editorPage = pages->indexOf(FSession->window().editorPage());
  QCOMPARE(pages->tabText(editorPage), QString("PPG Editor *"));
  // A text of no file: Ctrl+S offers Save As.
  FFiles = {b};
  QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
  QCOMPARE(main().state().editorFileName, b);
  QCOMPARE(readTextLines(b), std::optional<std::vector<std::string>>({"{ new }"}));
  QCOMPARE(pages->tabText(editorPage), QString("PPG Editor"));
  QVERIFY(FSession->window().showPageNamed("PPG Editor"));
  // Warnings of a compile flag their tab with their number; none, no flag.
  QTabWidget* messages = FSession->window().editorPage()->messageTabs();
  // The pane is handed to the window directly, so no program that causes a warning is needed. It
  // has two lines, one of them empty, and the tab must count 1.
  TWorkspacePane warned;
  warned.lines = {" [Warning] : Dwell time (10.01 us) has been rounded", ""};
  FSession->window().workspacePaneChanged(TWorkspacePaneId::WarningsMemo, warned);
  QCOMPARE(messages->tabText(1), QString("Warnings (1)"));
  FSession->window().workspacePaneChanged(TWorkspacePaneId::WarningsMemo, TWorkspacePane{});
  QCOMPARE(messages->tabText(1), QString("Warnings"));

  // History [b, a]: Down selects a, Enter opens it.
  auto* history = find<QListWidget>("historyList");
  history->setFocus();
  // The key starts from row 0, which is b, the file saved last. One step down is row 1, which
  // holds a.
  QTest::keyClick(history, Qt::Key_Down);
  QCOMPARE(FSession->workspace().control(TWorkspaceControlId::historyList).itemIndex, 1);
  FSession->window().showPageNamed("Recent Files");
  QTest::keyClick(history, Qt::Key_Return);
  QCOMPARE(main().state().editorFileName, a);
  // The program opened comes up in the editor; so does the one it holds.
  QCOMPARE(pages->currentWidget(), static_cast<QWidget*>(FSession->window().editorPage()));
  FSession->window().showPageNamed("Recent Files");
  const QList<QListWidgetItem*> held = history->findItems("a.ppg", Qt::MatchStartsWith);
  // front() on an empty list is undefined, so the entry has to be there before it is clicked.
  QVERIFY(!held.isEmpty());
  QTest::mouseClick(history->viewport(), Qt::LeftButton, {}, history->visualItemRect(held.front()).center());
  QCOMPARE(main().state().editorFileName, a);
  QCOMPARE(pages->currentWidget(), static_cast<QWidget*>(FSession->window().editorPage()));

  // The channel list follows the arrow keys as it follows clicks.
  click("compileButton");
  QVERIFY(main().state().ppgCompiled);
  auto* channels = find<QListWidget>("CHListView");
  // The click fixes the starting row: from row 0, Down leads to row 1.
  QTest::mouseClick(channels->viewport(), Qt::LeftButton, {}, channels->visualItemRect(channels->item(0)).center());
  QTest::keyClick(channels, Qt::Key_Down);
  QCOMPARE(FSession->workspace().control(TWorkspaceControlId::CHListView).itemIndex, 1);
  // Row 1 is channel 2, since rows count from 0 and channels from 1. The pane must have as many
  // lines as that channel's compiled table.
  QCOMPARE(FSession->workspace().pane(TWorkspacePaneId::compiledPPGMemo).lines.size(),
           main().state().ppg->table(2).compiledPPG.size());
}

void WindowTest::eventLoopTurnsDuringAFullSizeTransfer() {
  // Nearly every line of channel 1's memory: the transfer is as long as
  // one gets.
  std::string program = "uses = gates.ini;\nclk = 160;\naux PD = 10m;\naux NA = 1;\naux AL = 64;\naux DW = 10u;\n"
                        "acqphase = X;\nstart\ninit\n";
  // The pulses are 1u and 2u long in turn, so no two neighbours are alike.
  for (int k = 0; k < 1900; ++k) program += "pulse(" + std::to_string(1 + k % 2) + "u; TX)\n";
  program += "pulse(ACQTIME; ADC)\nrelax\n";
  FFiles = {write("long.ppg", program)};
  click("openButton");
  click("compileButton");
  QVERIFY(main().state().ppgCompiled);
  const int lines = main().state().ppg->table(1).size();
  // Guards the test itself: a compiler that joined pulses would make the transfer short, and the
  // checks below would then say little.
  QVERIFY2(lines > 1900, std::to_string(lines).c_str());

  // A timer counts the turns of the event loop while the lines go out.
  int ticks = 0;
  QTimer timer;
  timer.setInterval(1);
  // The timer can fire only when control returns to the event loop, so the count tells how often
  // the transfer let go of it.
  connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
  timer.start();
  int progressShown = 0;
  click("transferButton");
  // The click has returned and the transfer is still going on: it runs in steps of the event loop,
  // not within the click.
  QVERIFY(main().busy());
  QVERIFY(waitUntil(
      [&] {
        // The bar is seen only while lines go out, so it is sampled at each check of the wait;
        // afterwards it would be too late.
        if (FSession->window().nmrPage()->plot()->progressBar()->isVisible()) ++progressShown;
        return !main().busy();
      },
      60000));
  timer.stop();
  // A transfer done in one piece would leave the timer no chance to fire and the count near 0.
  QVERIFY2(ticks > 10, std::to_string(ticks).c_str());
  QVERIFY(progressShown > 0);
  const auto sent = FDriver->takeLines();
  // More lines than the program has, as the lines that select channels go out as well. The last
  // line goes back to channel 1.
  QVERIFY(sent.size() > static_cast<std::size_t>(lines));
  QCOMPARE(sent.back(), std::string("CH1"));
}

void WindowTest::tourWritesAPictureOfEveryPage() {
  QProcess help;
  // The built program is started as a process of its own, so its command line and its exit code
  // are tested too.
  help.start(MIRVALE_WINDOW_PATH, {"--help"});
  QVERIFY(help.waitForFinished(20000));
  QCOMPARE(help.exitCode(), 0);
  const QString usage = help.readAllStandardOutput();
  for (const char* option : {"--device", "--sim-config", "--open", "--demo", "--tour"}) QVERIFY(usage.contains(option));

  QProcess tour;
  const QString dir = FDir->path() + "/tour";
  tour.start(MIRVALE_WINDOW_PATH, {"--tour", dir, "--speed", "1000"});
  QVERIFY(tour.waitForFinished(120000));
  QCOMPARE(tour.exitCode(), 0);
  const QStringList pictures = QDir(dir).entryList({"*.png"});
  for (const char* page : {"ppg_editor", "recent_files", "compiled_ppg", "modulation", "nmr_terminaltabs_information",
                           "nmr_terminaltabs_variables", "nmr_sidetabs_variables", "nmr_sidetabs_array",
                           "nmr_sidetabs_options", "nmr_terminaltabs_gpib_488", "nmr_responsepages_rcvr_com",
                           "style_settings_acquisition", "style_settings_process"}) {
    // The file names carry more than the page's name, so a picture counts as found when the name
    // appears anywhere in it.
    bool found = false;
    for (const QString& p : pictures) found = found || p.contains(page);
    QVERIFY2(found, page);
  }
  // first() needs a list that is not empty; the loop above has already shown that this picture
  // exists.
  QImage nmr(dir + "/" + pictures.filter("nmr_terminaltabs_information").first());
  QCOMPARE(nmr.size(), QSize(1046, 838));
  // The filter's response pages are shot with the "Digital Filter" tab in
  // front, each showing its own page.
  const QImage variables(dir + "/" + pictures.filter("nmr_sidetabs_variables").first());
  const QImage filter(dir + "/" + pictures.filter("nmr_sidetabs_digital_filter").first());
  const QImage words(dir + "/" + pictures.filter("nmr_responsepages_rcvr_com").first());
  // Equal pictures would mean that a tab was not turned before the shot was taken.
  QVERIFY(words != variables);
  QVERIFY(words != filter);
}

void WindowTest::withoutADisplayTheProgramSaysSoAndEnds() {
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // QT_QPA_PLATFORM goes as well: a test run often sets it to a platform that needs no display,
  // and the program would inherit it and start normally.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  program.setProcessEnvironment(env);
  program.start(MIRVALE_WINDOW_PATH, {"--demo", "--ini", FDir->path() + "/nmr.ini"});
  QVERIFY(program.waitForFinished(20000));
  // Qt aborts the process when it finds no display to connect to. A normal exit with code 1 shows
  // that the program noticed this first and ended by itself.
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), 1);
  QVERIFY(QString(program.readAllStandardError()).contains("no display (DISPLAY and WAYLAND_DISPLAY are unset)"));
}

// Supplies main() with the application object that widgets need and runs the slots of the class.
// The moc file is included below because a class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_MAIN(WindowTest)
#include "windowTest.moc"
