// The window's text panes as they follow their controllers' lines.
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include "window/controlMirror.h"

using namespace mirvale;

class PanesTest : public QObject {
  Q_OBJECT
 private slots:
  void aRefilledPaneShowsTheBeginningsOfItsLines();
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

QTEST_MAIN(PanesTest)
#include "panesTest.moc"
