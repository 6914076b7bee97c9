// The Data Process page on its own in a scratch folder, with its message
// boxes recorded and its file dialogs answered from a queue the test fills.
#pragma once

#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "window/controlMirror.h"
#include "window/dataProcessPage.h"

namespace mirvale {

class TProcessPageHarness {
 protected:
  // The scratch folder; false when it cannot be made.
  bool makeFolder() {
    FDir = std::make_unique<QTemporaryDir>();
    return FDir->isValid();
  }
  void openPage() {
    FAnswers.clear();
    FMessages.clear();
    FPage = std::make_unique<TDataProcessPage>(nullptr, ss(FDir->path()));
    FPage->messageHook = [this](const std::string& text) { FMessages.push_back(text); };
    FPage->fileHook = [this](TProcessDialog) {
      if (FAnswers.empty()) return std::string();
      std::string a = FAnswers.front();
      FAnswers.pop_front();
      return a;
    };
    FPage->resize(1040, 760);
    FPage->show();
  }
  void closePage() {
    FPage.reset();
    FDir.reset();
  }

  std::string path(const char* name) const { return ss(FDir->filePath(name)); }
  // "Read FID from file", the dialog answered with `fn`.
  void read(const std::string& fn) {
    FAnswers.push_back(fn);
    auto* button = FPage->findChild<QPushButton*>("readFIDButton");
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  QStringList listLines() const {
    QStringList lines;
    for (int k = 0; k < FPage->operationList()->count(); ++k) lines << FPage->operationList()->item(k)->text();
    return lines;
  }

  std::unique_ptr<QTemporaryDir> FDir;
  std::unique_ptr<TDataProcessPage> FPage;
  std::deque<std::string> FAnswers;
  std::vector<std::string> FMessages;
};

}  // namespace mirvale
