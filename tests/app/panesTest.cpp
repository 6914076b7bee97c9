// The window's text panes as they follow their controllers' lines.
#include <QFileDialog>
#include <QHeaderView>
#include <QSettings>
#include <QTreeView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include "window/controlMirror.h"
#include "window/dialogs.h"

using namespace mirvale;

class PanesTest : public QObject {
  Q_OBJECT
 private slots:
  void aRefilledPaneShowsTheBeginningsOfItsLines();
  void aSaveDialogGivesATypedNameItsFiltersExtension();
  void aLogShowsItsNewestLineAListItsFirst();
  void aListsLinesReadWholeInTheirToolTips();
  void aFileDialogShowsItsDetailColumnsWhole();
};

void PanesTest::aRefilledPaneShowsTheBeginningsOfItsLines() {
  QPlainTextEdit pane;
  pane.setLineWrapMode(QPlainTextEdit::NoWrap);
  pane.resize(200, 120);
  pane.show();
  QVERIFY(QTest::qWaitForWindowExposed(&pane));
  TPaneMirror mirror(&pane);
  const std::string wide = "CH1 line 12: " + std::string(300, 'x');
  // A refill whose last line is the long one, and a refill after the user
  // scrolled to the right: both come back to the left edge.
  for (const std::vector<std::string>& lines :
       {std::vector<std::string>{"P1 is used in", wide}, std::vector<std::string>{wide, "CH2 line 3", wide}}) {
    pane.horizontalScrollBar()->setValue(pane.horizontalScrollBar()->maximum());
    mirror.setAll(lines);
    QVERIFY(pane.horizontalScrollBar()->maximum() > 0);
    QCOMPARE(pane.horizontalScrollBar()->value(), 0);
  }
}

// Lines added one by one: a log keeps its newest line in view, a list (the
// peaks under their header) stays at its first line.
void PanesTest::aLogShowsItsNewestLineAListItsFirst() {
  for (const auto shown : {TPaneMirror::TShown::lastLine, TPaneMirror::TShown::firstLine}) {
    QPlainTextEdit pane;
    pane.setLineWrapMode(QPlainTextEdit::NoWrap);
    pane.resize(200, 80);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    TPaneMirror mirror(&pane, shown);
    mirror.add("ppm,hz,height,width_hz");
    for (int k = 0; k < 30; ++k) mirror.add(std::to_string(9 - k * 0.25) + ",-2953.5,10011,4.4");
    QScrollBar* down = pane.verticalScrollBar();
    QVERIFY(down->maximum() > 0);
    // A log's view stands at its end (within the line the layout settles
    // later), a list's at its top.
    auto atItsLine = [&] {
      return shown == TPaneMirror::TShown::firstLine ? down->value() == 0 : down->value() >= down->maximum() - 1;
    };
    QVERIFY(atItsLine());
    mirror.setAll({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m"});
    QVERIFY(down->maximum() > 0);
    QVERIFY(atItsLine());
  }
}

void PanesTest::aListsLinesReadWholeInTheirToolTips() {
  QListWidget list;
  TControl state;
  state.items = {"1: Group delay removed: 53.289 point(s), as recorded with the data set", "2: Fast Fourier transformation (FFT)"};
  mirrorControl(&list, state);
  QCOMPARE(list.count(), 2);
  for (int k = 0; k < 2; ++k) QCOMPARE(list.item(k)->toolTip(), QString::fromStdString(state.items[k]));
}

// A save dialog adds its first filter's extension to a name typed without
// one; an open dialog, and a filter of every file, add none.
void PanesTest::aSaveDialogGivesATypedNameItsFiltersExtension() {
  const struct {
    const char* filter;
    TFileDialogMode mode;
    const char* suffix;
  } cases[] = {
      {"CSV files (*.csv);;All files (*)", TFileDialogMode::save, "csv"},
      {"JCAMP-DX (*.jdx *.dx);;All files (*)", TFileDialogMode::save, "jdx"},
      {"mirvale NMR paramater file (*.sm2p)", TFileDialogMode::save, "sm2p"},
      {"All files (*)", TFileDialogMode::save, ""},
      {"CSV files (*.csv);;All files (*)", TFileDialogMode::open, ""},
  };
  for (const auto& c : cases) {
    QWidget parent;
    openFileDialog(&parent, "Save", {}, c.filter, c.mode, [](const std::string&) {});
    auto* dialog = parent.findChild<QFileDialog*>();
    QVERIFY(dialog);
    QCOMPARE(dialog->defaultSuffix(), QString(c.suffix));
    dialog->reject();
  }
}

// A file dialog opens wide enough for its detail columns: a size, a type
// and a date read whole, and the name column keeps the most room.
void PanesTest::aFileDialogShowsItsDetailColumnsWhole() {
  // Not the widths an earlier dialog left in Qt's own settings.
  QSettings(QSettings::UserScope, "QtProject").remove("FileDialog/treeViewHeader");
  QWidget parent;
  parent.resize(1200, 900);
  openFileDialog(&parent, "Open", {}, "All files (*)", TFileDialogMode::open, [](const std::string&) {});
  auto* dialog = parent.findChild<QFileDialog*>();
  QVERIFY(dialog);
  auto* view = dialog->findChild<QTreeView*>();
  QVERIFY(view);
  const QFontMetrics metrics(view->font());
  const QHeaderView* header = view->header();
  QVERIFY(header->count() >= 4);
  const char* texts[] = {"1023.9 KiB", "plain text document", "04/01/2027 23:59:59"};
  for (int column = 1; column <= 3; ++column) {
    QVERIFY2(header->sectionSize(column) > metrics.horizontalAdvance(texts[column - 1]), texts[column - 1]);
  }
  dialog->reject();
}

QTEST_MAIN(PanesTest)
#include "panesTest.moc"
