// The whole desktop program in a scratch folder (with the example gate
// file) on the virtual spectrometer, whose clock and the host's waits run
// a thousand times faster than real time. Message boxes and questions are
// recorded (questions answered with FAnswer), file dialogs answered from a
// queue the test fills, and every byte the host writes is kept.
#pragma once

#include <QAbstractButton>
#include <QEventLoop>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../link/recordingDriver.h"
#include "common/clock.h"
#include "common/iniFile.h"
#include "experiment/acquisition/mainController.h"
#include "link/sim/simConfig.h"
#include "window/mainWindow.h"
#include "window/programSession.h"

namespace mirvale {

// Runs the event loop until done() holds, checking after every event
// batch; false when limitMs pass first. (QTest::qWaitFor sleeps between its
// checks, which holds back work that the loop runs in many small steps.)
inline bool waitUntil(const std::function<bool()>& done, int limitMs) {
  if (done()) return true;
  QEventLoop loop;
  QTimer check, limit;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  check.start(1);
  limit.setSingleShot(true);
  limit.start(limitMs);
  loop.exec();
  return done();
}

class TWindowSessionHarness {
 protected:
  // The scratch folder with the example gate file; false when it cannot be
  // made.
  bool makeFolder() {
    FDir = std::make_unique<QTemporaryDir>();
    if (!FDir->isValid()) return false;
    std::ifstream gates(std::string(MIRVALE_SOURCE_DIR) + "/examples/gates.ini");
    std::ofstream(folder() + "/gates.ini") << gates.rdbuf();
    return true;
  }
  // A session (in place of the one running) whose configuration is
  // folder/nmr.ini, written from nmrIni first unless it is empty. The
  // spectrometer has noise 0 and one line at 1 kHz. `options` are those of
  // the command line (their ini file is this one).
  void startSession(const std::string& nmrIni = "", TProgramOptions options = {}) {
    FSession.reset();
    if (!nmrIni.empty()) std::ofstream(folder() + "/nmr.ini") << nmrIni;
    auto clock = std::make_unique<TScaledClock>(1000);
    TIniFile sim;
    sim.loadFromText("[SAMPLE]\nline1=1000, 5000, 5, 0\nnoise=0\n");
    auto driver = std::make_unique<test::TRecordingDriver>(createSimDriver(readSimConfig(sim), clock.get()));
    FDriver = driver.get();
    options.iniFile = folder() + "/nmr.ini";
    FSession = std::make_unique<TProgramSession>(options, std::move(driver), std::move(clock));
    FMessages.clear();
    FQuestions.clear();
    FFiles.clear();
    FAnswer = true;
    std::string error;
    QVERIFY2(FSession->start(error), error.c_str());
    TMainWindow& w = FSession->window();
    w.messageHook = [this](const std::string& text) { FMessages.push_back(text); };
    w.questionHook = [this](const std::string& text) {
      FQuestions.push_back(text);
      return FAnswer;
    };
    w.fileHook = [this](TWorkspaceDialog, const std::string&, const std::string&) {
      if (FFiles.empty()) return std::string();
      std::string f = FFiles.front();
      FFiles.pop_front();
      return f;
    };
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The start-up's greeting lines go out as steps of the event loop.
    QVERIFY(waitUntil([this] { return !main().busy(); }, 5000));
  }
  // Stops a run still going, then ends the session and removes the folder.
  void endSession() {
    if (FSession && main().run().runActive()) {
      main().run().stopRun();
      if (!waitForRunEnd(5000)) qWarning("run did not end");
    }
    FSession.reset();
    FDriver = nullptr;
    FDir.reset();
  }

  TMainController& main() { return FSession->controller(); }
  std::string folder() const { return FDir->path().toStdString(); }
  bool waitForRunEnd(int ms = 30000) {
    return waitUntil([this] { return !main().run().runActive() && !main().busy(); }, ms);
  }

  // The widget of that name, on a page brought to the front as a user
  // would before using it.
  template <class W>
  W* find(const char* name) {
    W* w = FSession->window().findChild<W*>(name);
    if (!w) qFatal("no widget %s", name);
    reveal(w);
    return w;
  }
  static void reveal(QWidget* w) {
    for (QWidget* child = w; child; child = child->parentWidget()) {
      QWidget* stack = child->parentWidget();
      auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
      if (tabs && tabs->indexOf(child) >= 0) tabs->setCurrentWidget(child);
    }
  }
  void click(const char* name) { QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton); }
  // Writes folder/name; its path.
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = folder() + "/" + name;
    std::ofstream(path) << text;
    return path;
  }

  // Open (through the dialog), compile and transfer with the buttons; back
  // once Run is enabled again.
  void openCompileTransfer(const std::string& file) {
    FFiles = {file};
    click("openButton");
    QCOMPARE(main().state().editorFileName, file);
    click("compileButton");
    QVERIFY(main().state().ppgCompiled);
    QVERIFY(find<QAbstractButton>("transferButton")->isEnabled());
    click("transferButton");
    QVERIFY(waitUntil([this] { return find<QAbstractButton>("runStopButton")->isEnabled(); }, 10000));
  }

  std::unique_ptr<QTemporaryDir> FDir;
  std::unique_ptr<TProgramSession> FSession;
  test::TRecordingDriver* FDriver = nullptr;
  std::vector<std::string> FMessages, FQuestions;
  // The last message shown; empty when none was, so a check of it fails
  // instead of reading past an empty list.
  std::string lastMessage() const { return FMessages.empty() ? std::string() : FMessages.back(); }
  std::deque<std::string> FFiles;
  bool FAnswer = true;
};

}  // namespace mirvale
