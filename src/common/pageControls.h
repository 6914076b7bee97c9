// The one mechanism by which every page of the window is driven: a page
// group (the acquisition pages, the filter page, the style settings, the
// GPIB page, the job queue ...) names its controls in an enum class of its
// own ending in `count`, and its text panes in another. Its controller keeps
// their state as plain data in a TPageControls and changes it only through
// the setters, each change told to the page's TPageView; the desktop program
// mirrors the state into its widgets and forwards each user event to the
// controller's handler, the tests look at the state directly.
//
// Message boxes and Yes/No questions of every page go through TDialogs. A
// question never blocks: the answer comes later, in a callback, so a
// command asks before it changes anything or goes on in that callback.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace mirvale {

struct TControl {
  bool enabled = true;
  bool visible = true;
  bool checked = false;
  bool readOnly = false;
  std::string text;
  std::string caption;
  std::vector<std::string> items;
  int itemIndex = -1;
  // Progress bars, track bars, scroll bars and up-down controls.
  int minValue = 0;
  int maxValue = 0;
  int position = 0;
};

// Log panes delete their first line whenever a change leaves exactly this
// many lines, so they keep at most 199.
constexpr std::size_t kPaneLineLimit = 200;

// For page groups without text panes.
enum class TNoPane : int { count };

class TDialogs {
 public:
  virtual ~TDialogs() = default;
  // A message box with one OK button.
  virtual void showMessage(const std::string& text) = 0;
  // A Yes/No question. answered(true) for Yes, answered(false) for No; it is
  // called once, later or at once, always on the main thread. A window that
  // closes with the question open may drop it.
  virtual void ask(const std::string& text, std::function<void(bool yes)> answered) = 0;
};

// What a page group's controls and panes tell the window.
template <class TId, class TPane = TNoPane>
class TPageView {
 public:
  virtual ~TPageView() = default;
  // The control's state changed; the argument is the new state.
  virtual void controlChanged(TId id, const TControl& state) = 0;
  virtual void paneLineAdded(TPane, const std::string&) {}
  virtual void paneLastLineSet(TPane, const std::string&) {}
  virtual void paneFirstLineDeleted(TPane) {}
  virtual void paneCleared(TPane) {}
};

template <class TId, class TPane = TNoPane>
class TPageControls {
 public:
  static constexpr std::size_t kControls = static_cast<std::size_t>(TId::count);
  static constexpr std::size_t kPanes = static_cast<std::size_t>(TPane::count);
  using TView = TPageView<TId, TPane>;

  explicit TPageControls(TView* view = nullptr) : FView(view) {}
  // The view told of every change from now on (nullptr: nobody).
  void setView(TView* view) { FView = view; }

  const TControl& control(TId id) const { return FControls[index(id)]; }
  const std::vector<std::string>& pane(TPane id) const { return FPanes[index(id)]; }
  // Quiet access for setting up initial states before a view is attached,
  // or for several fields at once followed by changed(id).
  TControl& edit(TId id) { return FControls[index(id)]; }
  std::vector<std::string>& editPane(TPane id) { return FPanes[index(id)]; }

  void changed(TId id) {
    if (FView) FView->controlChanged(id, control(id));
  }
  void setEnabled(TId id, bool v) { set(id, &TControl::enabled, v); }
  void setVisible(TId id, bool v) { set(id, &TControl::visible, v); }
  void setChecked(TId id, bool v) { set(id, &TControl::checked, v); }
  void setReadOnly(TId id, bool v) { set(id, &TControl::readOnly, v); }
  void setText(TId id, const std::string& v) { set(id, &TControl::text, v); }
  void setCaption(TId id, const std::string& v) { set(id, &TControl::caption, v); }
  void setItemIndex(TId id, int v) { set(id, &TControl::itemIndex, v); }
  void setPosition(TId id, int v) { set(id, &TControl::position, v); }
  // Items are always told, even when equal: a list refreshed is redrawn.
  void setItems(TId id, std::vector<std::string> items, int itemIndex = -1) {
    edit(id).items = std::move(items);
    edit(id).itemIndex = itemIndex;
    changed(id);
  }
  void setRange(TId id, int minValue, int maxValue) {
    TControl& c = edit(id);
    if (c.minValue == minValue && c.maxValue == maxValue) return;
    c.minValue = minValue;
    c.maxValue = maxValue;
    changed(id);
  }

  void addLine(TPane id, const std::string& line) {
    editPane(id).push_back(line);
    if (FView) FView->paneLineAdded(id, line);
    keepLimit(id);
  }
  void setLastLine(TPane id, const std::string& line) {
    auto& lines = editPane(id);
    if (lines.empty()) return addLine(id, line);
    lines.back() = line;
    if (FView) FView->paneLastLineSet(id, line);
  }
  void clearPane(TPane id) {
    editPane(id).clear();
    if (FView) FView->paneCleared(id);
  }
  std::string lastLine(TPane id) const {
    const auto& lines = pane(id);
    return lines.empty() ? std::string() : lines.back();
  }

 private:
  template <class E>
  static std::size_t index(E id) {
    return static_cast<std::size_t>(id);
  }
  template <class F, class V>
  void set(TId id, F TControl::*field, const V& value) {
    F& f = edit(id).*field;
    if (f == value) return;
    f = value;
    changed(id);
  }
  void keepLimit(TPane id) {
    auto& lines = editPane(id);
    if (lines.size() != kPaneLineLimit) return;
    lines.erase(lines.begin());
    if (FView) FView->paneFirstLineDeleted(id);
  }

  TView* FView;
  std::array<TControl, kControls> FControls{};
  std::array<std::vector<std::string>, kPanes> FPanes{};
};

}  // namespace mirvale
