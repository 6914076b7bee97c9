#include "window/controlMirror.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractSlider>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTreeWidget>

namespace mirvale {

namespace {

void mirrorList(QListWidget* list, const TControl& s) {
  QStringList items;
  for (const std::string& i : s.items) items << qs(i);
  bool same = list->count() == items.size();
  for (int k = 0; same && k < items.size(); ++k) same = list->item(k)->text() == items[k];
  if (!same) {
    list->clear();
    list->addItems(items);
    // A line longer than the list is wide (the operations' list lines with
    // their values) reads whole in its tool tip.
    for (int k = 0; k < list->count(); ++k) list->item(k)->setToolTip(items[k]);
  }
  list->setCurrentRow(s.itemIndex);
  if (s.itemIndex < 0) list->clearSelection();
}

// Rows of the variable list: "Name\tCaption\tValue".
void mirrorTree(QTreeWidget* tree, const TControl& s) {
  tree->clear();
  for (const std::string& row : s.items) {
    QTreeWidgetItem* item = new QTreeWidgetItem(tree);
    // Empty cells are kept by the split, so "a\t\t5" still puts 5 in column 2.
    const QStringList cells = qs(row).split('\t');
    for (int c = 0; c < cells.size(); ++c) item->setText(c, cells[c]);
  }
  if (s.itemIndex >= 0 && s.itemIndex < tree->topLevelItemCount())
    tree->setCurrentItem(tree->topLevelItem(s.itemIndex));
  else
    tree->clearSelection();
}

void mirrorCombo(QComboBox* combo, const TControl& s) {
  QStringList items;
  for (const std::string& i : s.items) items << qs(i);
  bool same = combo->count() == items.size();
  for (int k = 0; same && k < items.size(); ++k) same = combo->itemText(k) == items[k];
  if (!same) {
    combo->clear();
    combo->addItems(items);
  }
  if (combo->isEditable()) {
    // The index goes first because choosing an item overwrites the edit field with that item's
    // text; the state's own text is then put back if it differs.
    if (combo->currentIndex() != s.itemIndex && s.itemIndex >= 0) combo->setCurrentIndex(s.itemIndex);
    if (combo->currentText() != qs(s.text)) combo->setEditText(qs(s.text));
    if (combo->lineEdit()) combo->lineEdit()->setReadOnly(s.readOnly);
  } else if (s.itemIndex >= 0 || s.text.empty()) {
    // An index of -1 with an empty text lands here too and shows no choice.
    combo->setCurrentIndex(s.itemIndex);
  } else if (const int k = combo->findText(qs(s.text)); k >= 0) {
    combo->setCurrentIndex(k);
  } else {
    // A text that is not one of the items ("Select from below") shows as
    // the placeholder of no choice.
    combo->setCurrentIndex(-1);
    combo->setPlaceholderText(qs(s.text));
  }
}

// The control that had the focus when it was disabled, waiting to have it
// back.
QPointer<QWidget> gParkedFocus;

}  // namespace

void setEnabledKeepingFocus(QWidget* widget, bool enabled) {
  if (widget->isEnabled() == enabled) return;
  // Read before setEnabled, which may already move the focus away.
  QWidget* focus = QApplication::focusWidget();
  const bool hadFocus = focus && (focus == widget || widget->isAncestorOf(focus));
  widget->setEnabled(enabled);
  if (!enabled && hadFocus) {
    // Qt hands the focus of a disabled control to the next one in the tab
    // chain; a field there selects its text, and the next key typed would
    // replace it. The focus waits instead until the control is back.
    gParkedFocus = focus;
    if (QWidget* taken = QApplication::focusWidget(); taken && taken != focus) taken->clearFocus();
    return;
  }
  // There is one parking place, so a later disabled control replaces an earlier one. An enabled
  // container can still hold a disabled child, hence the check on the parked widget itself; the
  // QPointer turns null if that widget is destroyed.
  if (enabled && gParkedFocus && (gParkedFocus == widget || widget->isAncestorOf(gParkedFocus)) &&
      gParkedFocus->isEnabled() && !QApplication::focusWidget()) {
    gParkedFocus->setFocus(Qt::OtherFocusReason);
    gParkedFocus = nullptr;
  }
}

void mirrorControl(QWidget* widget, const TControl& s) {
  if (!widget) return;
  const QSignalBlocker blocker(widget);
  setEnabledKeepingFocus(widget, s.enabled);
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    // An empty caption means the state has none to show, and the text given when the button was
    // built stays.
    if (!s.caption.empty()) button->setText(qs(s.caption));
    if (button->isCheckable()) button->setChecked(s.checked);
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    // Setting an equal text would still move the cursor to the end while the user types.
    if (edit->text() != qs(s.text)) edit->setText(qs(s.text));
    edit->setReadOnly(s.readOnly);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(qs(s.caption.empty() ? s.text : s.caption));
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    if (!s.caption.empty()) group->setTitle(qs(s.caption));
    if (group->isCheckable()) group->setChecked(s.checked);
  } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
    mirrorList(list, s);
  } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
    mirrorTree(tree, s);
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    mirrorCombo(combo, s);
  } else if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
    // A maximum below the minimum collapses to a single value: 5 and 3 give the range 5 to 5. The
    // range precedes the position because a position outside the old range would not be taken as
    // given.
    bar->setRange(s.minValue, std::max(s.minValue, s.maxValue));
    bar->setValue(s.position);
  } else if (auto* slider = qobject_cast<QAbstractSlider*>(widget)) {
    slider->setRange(s.minValue, std::max(s.minValue, s.maxValue));
    slider->setValue(s.position);
  } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
    spin->setRange(s.minValue, s.maxValue);
    spin->setValue(s.position);
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
    // Lines the user is typing come back unchanged; leave the caret alone.
    if (paneLinesOf(memo) != s.items) showPaneLines(memo, s.items);
    memo->setReadOnly(s.readOnly);
  }
  widget->setVisible(s.visible);
}

void showPaneLines(QPlainTextEdit* pane, const std::vector<std::string>& lines) {
  QString text;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k) text += '\n';
    text += qs(lines[k]);
  }
  const QSignalBlocker blocker(pane);
  pane->setPlainText(text);
  // A refilled pane shows its last line and the beginnings of the lines,
  // however long the last one is: the caret at the start of the last line
  // (the pane keeps it in view also once its layout is done later).
  pane->moveCursor(QTextCursor::End);
  pane->moveCursor(QTextCursor::StartOfBlock);
  pane->ensureCursorVisible();
  if (QScrollBar* across = pane->horizontalScrollBar()) across->setValue(across->minimum());
}

// The last line (a list: the first) in view from its beginning, however long it is.
void TPaneMirror::keepShownLineInView() {
  FEdit->moveCursor(FShown == TShown::firstLine ? QTextCursor::Start : QTextCursor::End);
  FEdit->moveCursor(QTextCursor::StartOfBlock);
  FEdit->ensureCursorVisible();
}

void TPaneMirror::setAll(const std::vector<std::string>& lines) {
  showPaneLines(FEdit, lines);
  FLines = static_cast<int>(lines.size());
  if (FShown == TShown::firstLine) keepShownLineInView();
}

void TPaneMirror::add(const std::string& line) {
  const QSignalBlocker blocker(FEdit);
  if (FLines == 0) {
    FEdit->setPlainText(qs(line));
  } else {
    QTextCursor c(FEdit->document());
    c.movePosition(QTextCursor::End);
    c.insertText("\n" + qs(line));
  }
  ++FLines;
  keepShownLineInView();
}

void TPaneMirror::setLast(const std::string& line) {
  if (FLines == 0) return add(line);
  const QSignalBlocker blocker(FEdit);
  QTextCursor c(FEdit->document()->lastBlock());
  c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  c.insertText(qs(line));
  keepShownLineInView();
}

void TPaneMirror::deleteFirst() {
  if (FLines == 0) return;
  const QSignalBlocker blocker(FEdit);
  QTextCursor c(FEdit->document()->firstBlock());
  // A sole line has no next block to move to, so its text is selected to the end. Otherwise the
  // selection includes the break, and "a\nb" leaves "b".
  if (FLines == 1) {
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  } else {
    c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
  }
  c.removeSelectedText();
  --FLines;
}

std::vector<std::string> paneLinesOf(QPlainTextEdit* pane) {
  std::vector<std::string> lines;
  for (QTextBlock b = pane->document()->firstBlock(); b.isValid(); b = b.next()) lines.push_back(ss(b.text()));
  // An empty document still has one block, which is read as no lines.
  if (lines.size() == 1 && lines[0].empty()) lines.clear();
  return lines;
}

// The watched widget is also the parent, so the forwarder is deleted with it.
TKeyForwarder::TKeyForwarder(QWidget* widget, std::function<void(char)> handler, TKeys keys)
    : QObject(widget), FHandler(std::move(handler)), FKeys(keys) {
  widget->installEventFilter(this);
}

// FHandler stays empty here; a set FFilter is what selects the filter branch in eventFilter.
TKeyForwarder::TKeyForwarder(QWidget* widget, std::function<bool(char)> filter)
    : QObject(widget), FFilter(std::move(filter)) {
  widget->installEventFilter(this);
}

bool TKeyForwarder::eventFilter(QObject*, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // Shortcuts (Ctrl+Q, Ctrl+S) belong to the window.
  if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  if (FFilter) {
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      FFilter('\r');
      return true;
    }
    // The filter's answer is inverted: true from it means the widget performs the edit, while true
    // from eventFilter swallows the key.
    if (key->key() == Qt::Key_Backspace) return !FFilter('\b');
    const QString text = key->text();
    if (text.isEmpty() || !text[0].isPrint()) return false;
    bool takes = true;
    // The filter is called before the && so that it sees each character even after a refusal; one
    // refusal swallows the whole key.
    for (char c : text.toLatin1()) takes = FFilter(c) && takes;
    return !takes;
  }
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    FHandler('\r');
    return true;
  }
  if (FKeys == TKeys::enterOnly) return false;
  if (key->key() == Qt::Key_Backspace) {
    FHandler('\b');
    return true;
  }
  const QString text = key->text();
  // Keys without text (arrows, Tab, Page Up) move about as usual.
  if (text.isEmpty() || !text[0].isPrint()) return false;
  for (char c : text.toLatin1()) FHandler(c);
  return true;
}

QPushButton* button(const char* name, const QString& caption, QWidget* parent) {
  return named(new QPushButton(caption, parent), name);
}

// The layout has no parent yet; the caller has to place it in a widget or another layout, which
// then owns it.
QHBoxLayout* rowOf(std::initializer_list<QWidget*> widgets, TRowEnd end) {
  auto* row = new QHBoxLayout;
  for (QWidget* w : widgets) row->addWidget(w);
  if (end == TRowEnd::stretch) row->addStretch(1);
  return row;
}

}  // namespace mirvale
