// The pages of the pulse-program workspace: "PPG Editor", "Recent Files",
// "Compiled PPG" and "Modulation". Each shows the states its controller
// keeps and forwards every event to the handler of the same name.
#pragma once

#include <QWidget>

#include "window/bindings.h"

class QPlainTextEdit;
class QTabWidget;
class QListWidget;
class QPushButton;
class QLabel;

namespace mirvale {

class TMainController;
class TWorkspaceController;

class TEditorPage : public QWidget {
  Q_OBJECT
 public:
  TEditorPage(TWorkspaceController& workspace, TBindings& bindings, QWidget* parent = nullptr);
  QPlainTextEdit* editor() const { return FEditor; }
  // The panes below the editor: "Error(s)" and "Warnings".
  QTabWidget* messageTabs() const { return FMessageTabs; }
  // The caret at the start of that line (from 1, the last line when the
  // text is shorter), in view and with the focus.
  void goToLine(int line);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void caretMoved();
  TWorkspaceController& FWorkspace;
  QPlainTextEdit* FEditor;
  QPlainTextEdit* FErrors = nullptr;
  QTabWidget* FMessageTabs;
};

class TRecentFilesPage : public QWidget {
  Q_OBJECT
 public:
  TRecentFilesPage(TWorkspaceController& workspace, TBindings& bindings, QWidget* parent = nullptr);
  QListWidget* list() const { return FList; }

 private:
  QListWidget* FList;
};

class TCompiledPage : public QWidget {
  Q_OBJECT
 public:
  TCompiledPage(TWorkspaceController& workspace, TMainController& main, TBindings& bindings,
                QWidget* parent = nullptr);
};

class TModulationPage : public QWidget {
  Q_OBJECT
 public:
  TModulationPage(TWorkspaceController& workspace, TBindings& bindings, QWidget* parent = nullptr);
};

}  // namespace mirvale
