// Widgets show the state the controllers keep for their controls: the
// generic mirror copies a TControl into the widget of whatever kind it is,
// with the widget's signals blocked so that showing a state never fires an
// event back. The key forwarder hands the keys of a terminal or field to
// the controller's key handler instead of letting the widget edit itself.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "experiment/acquisition/controls.h"

class QHBoxLayout;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace mirvale {

inline QString qs(const std::string& text) { return QString::fromStdString(text); }
inline std::string ss(const QString& text) { return text.toStdString(); }

// Gives the widget its object name (the name tests and the tour find it by).
template <class W>
W* named(W* w, const char* name) {
  w->setObjectName(name);
  return w;
}

// A push button with its object name and caption.
QPushButton* button(const char* name, const QString& caption, QWidget* parent);

// A row of the widgets, left to right; with TRowEnd::stretch the free room
// goes after them instead of into them.
enum class TRowEnd { stretch, none };
QHBoxLayout* rowOf(std::initializer_list<QWidget*> widgets, TRowEnd end = TRowEnd::stretch);

// Copies enabled, visible and the parts of the state that the widget kind
// shows: captions of buttons, labels and group boxes, texts of fields and
// labels, items and the selection of lists and combo boxes, the checked
// state, read-only, the range and position of progress bars and spin boxes.
void mirrorControl(QWidget* widget, const TControl& state);

// Enables or disables the widget. A control that is disabled while it (or
// a control inside it) has the focus keeps it from moving on to the next
// control, and has it back when it is enabled again, unless the user put
// the focus elsewhere meanwhile.
void setEnabledKeepingFocus(QWidget* widget, bool enabled);

// Replaces the whole text of a pane; scrolls to its end.
void showPaneLines(QPlainTextEdit* pane, const std::vector<std::string>& lines);
std::vector<std::string> paneLinesOf(QPlainTextEdit* pane);

// A text pane that follows a controller's pane line by line. A pane of no
// lines and one of a single empty line look alike; the count tells them
// apart so the next line lands where the controller has it.
class TPaneMirror {
 public:
  // A log shows its newest line; a list (the peaks, highest ppm first under
  // their header) is shown from its first line.
  enum class TShown { lastLine, firstLine };
  explicit TPaneMirror(QPlainTextEdit* edit = nullptr, TShown shown = TShown::lastLine) : FEdit(edit), FShown(shown) {}
  QPlainTextEdit* edit() const { return FEdit; }
  void setAll(const std::vector<std::string>& lines);
  void add(const std::string& line);
  void setLast(const std::string& line);
  void deleteFirst();
  void clear() { setAll({}); }

 private:
  void keepShownLineInView();
  QPlainTextEdit* FEdit;
  TShown FShown;
  int FLines = 0;
};

// Enter arrives as '\r', Backspace as '\b', other keys as the characters
// they type; each is swallowed. Keys without text (arrows, Tab) and
// shortcuts reach the widget. With enterOnly the field edits itself and
// only Enter goes to the handler. With a filter the field edits itself
// (at its caret, over its selection) with the keys the filter takes, and
// the filter swallows the others; Enter goes to the filter alone.
class TKeyForwarder : public QObject {
 public:
  enum class TKeys { all, enterOnly };
  TKeyForwarder(QWidget* widget, std::function<void(char)> handler, TKeys keys = TKeys::all);
  TKeyForwarder(QWidget* widget, std::function<bool(char)> filter);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(char)> FHandler;
  std::function<bool(char)> FFilter;
  TKeys FKeys = TKeys::all;
};

}  // namespace mirvale
