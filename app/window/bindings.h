// Where the window's widgets are registered: for each control of a
// controller, how its state is shown; for each pane, the text widget that
// follows it. Pages register their widgets here when they are built; the
// window routes every change the controllers report through it.
#pragma once

#include <QWidget>
#include <functional>
#include <map>

#include "experiment/acquisition/controls.h"
#include "experiment/workspace/ppgWorkspace.h"
#include "window/controlMirror.h"

namespace mirvale {

class TBindings {
 public:
  using TShow = std::function<void(const TControl&)>;

  void bind(TControlId id, QWidget* widget) {
    FAcq[id].push_back([widget](const TControl& s) { mirrorControl(widget, s); });
  }
  void bind(TControlId id, TShow show) { FAcq[id].push_back(std::move(show)); }
  void bind(TWorkspaceControlId id, QWidget* widget) {
    FWork[id].push_back([widget](const TControl& s) { mirrorControl(widget, s); });
  }
  void bind(TWorkspaceControlId id, TShow show) { FWork[id].push_back(std::move(show)); }
  void bindPane(TPaneId id, QPlainTextEdit* edit) { FPanes[id] = TPaneMirror(edit); }
  void bindPane(TWorkspacePaneId id, QPlainTextEdit* edit) { FWorkPanes[id] = edit; }

  void show(TControlId id, const TControl& s) {
    for (auto& f : FAcq[id]) f(s);
  }
  void show(TWorkspaceControlId id, const TControl& s) {
    for (auto& f : FWork[id]) f(s);
  }
  TPaneMirror* pane(TPaneId id) {
    auto it = FPanes.find(id);
    return it == FPanes.end() ? nullptr : &it->second;
  }
  QPlainTextEdit* pane(TWorkspacePaneId id) {
    auto it = FWorkPanes.find(id);
    return it == FWorkPanes.end() ? nullptr : it->second;
  }

 private:
  std::map<TControlId, std::vector<TShow>> FAcq;
  std::map<TWorkspaceControlId, std::vector<TShow>> FWork;
  std::map<TPaneId, TPaneMirror> FPanes;
  std::map<TWorkspacePaneId, QPlainTextEdit*> FWorkPanes;
};

}  // namespace mirvale
