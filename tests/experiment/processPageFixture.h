// The data-process page's window as a recorder whose file dialogs answer
// from a queue.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "../common/scratchFolder.h"
#include "experiment/dataprocess/dataProcessPage.h"

namespace mirvale::test {

class TRecordingProcessView : public TDataProcessView {
 public:
  void showMessage(const std::string& text) override { messages.push_back(text); }
  void ask(const std::string& text, std::function<void(bool)> answered) override {
    messages.push_back(text);
    answered(false);
  }
  void chooseFile(TProcessDialog dialog, std::function<void(const std::string&)> chosen) override {
    dialogs.push_back(dialog);
    if (answers.empty()) return chosen({});
    std::string a = answers.front();
    answers.pop_front();
    chosen(a);
  }
  void processControlChanged(TProcessControlId, const TControl&) override {}
  void redrawProcess(std::uint32_t fid) override { redrawn.push_back(fid); }
  void showProcessError(const std::vector<std::string>& lines) override { processErrors = lines; }

  std::vector<std::string> messages;
  std::vector<TProcessDialog> dialogs;
  std::deque<std::string> answers;
  std::vector<std::uint32_t> redrawn;
  std::vector<std::string> processErrors;
};

}  // namespace mirvale::test
