// The data-process page's window as a recorder whose file dialogs answer
// from a queue.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "../common/scratchFolder.h"
#include "experiment/dataprocess/dataProcessPage.h"

namespace mirvale::test {

// Questions and file dialogs are answered before the call returns, so a test must fill answers
// beforehand. What the page reports collects in public members to check afterwards; control
// changes are dropped.
class TRecordingProcessView : public TDataProcessView {
 public:
  void showMessage(const std::string& text) override { messages.push_back(text); }
  // Questions share the list with plain messages, in call order, and the answer is no.
  void ask(const std::string& text, std::function<void(bool)> answered) override {
    messages.push_back(text);
    answered(false);
  }
  // Each dialog uses up one answer; with none left, chosen gets an empty string. The answer is
  // popped before chosen runs, so a dialog opened from within it takes the next one.
  void chooseFile(TProcessDialog dialog, std::function<void(const std::string&)> chosen) override {
    dialogs.push_back(dialog);
    if (answers.empty()) return chosen({});
    std::string a = answers.front();
    answers.pop_front();
    chosen(a);
  }
  void processControlChanged(TProcessControlId, const TControl&) override {}
  void redrawProcess(std::uint32_t fid) override { redrawn.push_back(fid); }
  // Replaces the previous lines, so only the latest report remains.
  void showProcessError(const std::vector<std::string>& lines) override { processErrors = lines; }
  void operationProgress(const std::string& name, std::uint64_t done, std::uint64_t total) override {
    progress.push_back({name, done, total});
  }

  std::vector<std::string> messages;
  std::vector<TProcessDialog> dialogs;
  std::deque<std::string> answers;
  std::vector<std::uint32_t> redrawn;
  std::vector<std::string> processErrors;
  // What the operations off the main thread told of their progress.
  struct TStep {
    std::string name;
    std::uint64_t done = 0, total = 0;
    bool operator==(const TStep&) const = default;
  };
  std::vector<TStep> progress;
};

}  // namespace mirvale::test
