// What the acquisition page group's services share: the application state,
// the controls and panes of the pages, the main thread's timed steps, the
// USB link with its terminal reader, and the writes to the instruments.
// TMainController owns one and hands it by reference to each service (the
// run, the terminals, the variables, the acquisition options, the
// acquisition plot, the experiment files); a service reaches it through
// TAcquisitionService, its base. Everything here runs on the main thread, except what the comments
// name for the reader threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "common/dispatcher.h"
#include "common/numberText.h"
#include "common/pageControls.h"
#include "common/stepQueue.h"
#include "experiment/acquisition/appState.h"
#include "experiment/acquisition/controls.h"
#include "link/USBRxThread.h"
#include "link/modifiedD2XXUnit.h"

namespace mirvale {

// Keys as the terminal and edit handlers take them.
constexpr char kEnterKey = '\r';
constexpr char kBackspaceKey = '\b';
// The pulse programmer's settling time after a changed value was sent, and
// after the first value of a new array.
constexpr std::int64_t kVariableSettleMs = 100;
constexpr std::int64_t kArraySettleMs = 200;

// "2014/6/6 7:54:3": no leading zeros.
std::string logTimeText(const TDateTime& t);

// The pulse-program workspace of the window, while there is one. Loading
// an experiment file opens its pulse program in the workspace's editor (so
// it enters the file history) and presses its Compile & Transfer; a save
// opens the saved copy there. Without a workspace (the command line) the
// experiment files only take the file name and compile the file themselves.
struct TProgramEditor {
  // Loads the file into the editor; false (the reason shown) when it
  // cannot be read.
  std::function<bool(const std::string& path)> open;
  // The editor holds edits that are not saved.
  std::function<bool()> modified;
  std::function<void()> compileAndTransfer;
  // Tells true at once when the editor holds no unsaved edits; otherwise
  // asks the operator whether to drop them and tells the answer.
  std::function<void(std::function<void(bool)> answered)> confirmDiscard;
  // The compiled program was patched: the compiled page shows it anew.
  std::function<void()> compiledPatched;
};

struct TAcquisitionContext {
  // `messages` tells a failed write to the instruments; the page's control
  // and pane changes go to `pageView`.
  TAcquisitionContext(TUSBLink& link, TDispatcher& dispatcher, TClock& clock, TLinkMessages& messages,
                      TPageView<TControlId, TPaneId>& pageView)
      : link(link), dispatcher(dispatcher), clock(clock), messages(messages) {
    page.setView(&pageView);
  }
  TAcquisitionContext(const TAcquisitionContext&) = delete;
  TAcquisitionContext& operator=(const TAcquisitionContext&) = delete;

  TUSBLink& link;
  TDispatcher& dispatcher;
  TClock& clock;
  TLinkMessages& messages;
  // The main thread's timed steps: every wait the instruments need.
  TStepQueue steps{dispatcher};
  TAppState state;
  TPageControls<TControlId, TPaneId> page;
  // Cleared when the owner goes; work queued by the threads checks it on
  // the main thread before it touches anything.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  // The terminal reader of the pulse programmer's channel while the link
  // is open; a line transfer keeps it quiet (its Mode 0).
  std::unique_ptr<TUSBRxThread> rxThread;
  // True from the start of a run until it has finished or been stopped,
  // over all positions of an arrayed run.
  bool runActive = false;
  // Each scan of a repeated scan is transformed as it comes; the run's
  // receive steps read it with every transfer.
  bool fftRepeatScan = false;
  // Set by a failed write, cleared by the next write that goes through.
  bool linkWriteFailing = false;
  // The time the log lines show; the local time unless a test sets it.
  std::function<TDateTime()> now = currentDateTime;
  TProgramEditor programEditor;
  // The filter page: told whenever the filter was changed by the system
  // itself (the automatic cutoff, an experiment file).
  std::function<void()> filterChanged;
  // A write failed while a run was under way: the run ends as Stop ends it.
  std::function<void()> stopRunAfterWriteFailure;
};

// The base of every service of the acquisition page group: the shared
// context and the small helpers its commands are written with.
class TAcquisitionService {
 protected:
  explicit TAcquisitionService(TAcquisitionContext& shared)
      : FShared(shared),
        FState(shared.state),
        FPage(shared.page),
        FSteps(shared.steps),
        FLink(shared.link),
        FDispatcher(shared.dispatcher),
        FClock(shared.clock) {}
  TAcquisitionService(const TAcquisitionService&) = delete;
  TAcquisitionService& operator=(const TAcquisitionService&) = delete;

  const TControl& control(TControlId id) const { return FPage.control(id); }
  // Controls and panes, each change told to the view.
  TControl& ctl(TControlId id) { return FPage.edit(id); }
  void changed(TControlId id) { FPage.changed(id); }
  void setEnabled(TControlId id, bool enabled) { FPage.setEnabled(id, enabled); }
  void setVisible(TControlId id, bool visible) { FPage.setVisible(id, visible); }
  void setText(TControlId id, const std::string& text) { FPage.setText(id, text); }
  void setCaption(TControlId id, const std::string& caption) { FPage.setCaption(id, caption); }
  void setReadOnly(TControlId id, bool readOnly) { FPage.setReadOnly(id, readOnly); }
  void setChecked(TControlId id, bool checked) { FPage.setChecked(id, checked); }
  void setItems(TControlId id, std::vector<std::string> items, int itemIndex = -1) {
    FPage.setItems(id, std::move(items), itemIndex);
  }
  void setItemIndex(TControlId id, int itemIndex) { FPage.setItemIndex(id, itemIndex); }
  void addLine(TPaneId id, const std::string& line) { FPage.addLine(id, line); }
  void setLastLine(TPaneId id, const std::string& line) { FPage.setLastLine(id, line); }
  void clearPane(TPaneId id) { FPage.clearPane(id); }
  std::string lastLine(TPaneId id) const { return FPage.lastLine(id); }
  void logInfo(const std::string& line) { addLine(TPaneId::infoMemo2, line); }
  void noteTime() { FState.timeStamp = FShared.now ? FShared.now() : currentDateTime(); }
  void then(std::function<void()> step) { FSteps.then(std::move(step)); }
  void pause(std::int64_t ms) { FSteps.pause(ms); }
  // The number a combo box shows, or fallback when it shows none above 0.
  int comboNumber(TControlId id, int fallback) const {
    auto n = parseInteger(control(id).text);
    return n && *n > 0 ? static_cast<int>(*n) : fallback;
  }
  bool filterOn() const { return FState.digitalFilter.Taps() > 0; }

  // Runs fn on the main thread later unless the owner is gone by then.
  std::function<void()> guarded(std::function<void()> fn) const {
    return [alive = FShared.alive, fn = std::move(fn)] {
      if (*alive) fn();
    };
  }
  // The same for an answer to a question.
  std::function<void(bool)> guarded(std::function<void(bool)> fn) const {
    return [alive = FShared.alive, fn = std::move(fn)](bool yes) {
      if (*alive) fn(yes);
    };
  }

  // Every write to the instruments: false when it failed, which
  // linkWriteFailed has then handled.
  bool writeToLink(TFTHandle handle, std::string_view bytes);
  bool writeTypedToLink(TFTHandle handle, std::string_view text);
  // A write to the channel of `handle` failed with `status`: says so and,
  // while a run is under way, ends it as Stop does (what it acquired is
  // kept). One message per outage: writes that fail after it, until one
  // goes through again, add none.
  void linkWriteFailed(TFTHandle handle, TFTStatus status);
  // The automatic cutoff from the compiled DW; nothing in manual mode or
  // without a compiled program.
  void recomputeAutomaticCutoff();

  TAcquisitionContext& FShared;
  TAppState& FState;
  TPageControls<TControlId, TPaneId>& FPage;
  TStepQueue& FSteps;
  TUSBLink& FLink;
  TDispatcher& FDispatcher;
  TClock& FClock;
};

}  // namespace mirvale
