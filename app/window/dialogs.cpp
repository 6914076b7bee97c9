#include "window/dialogs.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTreeView>
#include <algorithm>
#include <memory>

#include "window/controlMirror.h"

namespace mirvale {

void openMessageBox(QWidget* parent, const std::string& text, bool error) {
  auto* box = new QMessageBox(error ? QMessageBox::Critical : QMessageBox::Information, kWindowTitle, qs(text),
                              QMessageBox::Ok, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->open();
}

void openQuestion(QWidget* parent, const std::string& text, std::function<void(bool)> answered) {
  auto* box =
      new QMessageBox(QMessageBox::Question, kWindowTitle, qs(text), QMessageBox::Yes | QMessageBox::No, parent);
  box->setDefaultButton(QMessageBox::No);
  box->setWindowModality(Qt::WindowModal);
  QObject::connect(box, &QMessageBox::finished, box, [box, answered](int) {
    const bool yes = box->clickedButton() == box->button(QMessageBox::Yes);
    box->deleteLater();
    answered(yes);
  });
  box->open();
}

void openFileDialog(QWidget* parent, const QString& caption, const QString& start, const QString& filter,
                    TFileDialogMode mode, std::function<void(const std::string&)> chosen) {
  auto* dialog = new QFileDialog(parent, caption, start, filter);
  dialog->setWindowModality(Qt::WindowModal);
  if (mode == TFileDialogMode::open) {
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
  } else {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (mode == TFileDialogMode::saveWithoutOverwriteQuestion) dialog->setOption(QFileDialog::DontConfirmOverwrite);
    // A name typed without an extension takes the first filter's ("peaks"
    // is saved as "peaks.csv"), as the filter shown suggests.
    const QRegularExpressionMatch m = QRegularExpression(R"(^[^;(]*\(\*\.(\w+))").match(filter);
    if (m.hasMatch()) dialog->setDefaultSuffix(m.captured(1));
  }
  // Wide enough for the name, size, type and date columns, within the
  // screen the window is on.
  QSize size(std::max(dialog->width(), 800), std::max(dialog->height(), 500));
  if (const QScreen* screen = parent ? parent->screen() : nullptr) {
    size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
  }
  dialog->resize(size);
  // The detail view's size, type and date columns at least as wide as
  // their usual texts (wider where the user made them so), the name taking
  // the rest.
  if (auto* view = dialog->findChild<QTreeView*>()) {
    QHeaderView* header = view->header();
    const QFontMetrics metrics(view->font());
    const int pad = metrics.horizontalAdvance("MM");
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    const char* widest[] = {"1023.9 KiB", "plain text document", "04/01/2027 23:59:59"};
    for (int column = 1; column <= 3 && column < header->count(); ++column) {
      const int needed = metrics.horizontalAdvance(widest[column - 1]) + pad;
      if (header->sectionSize(column) < needed) header->resizeSection(column, needed);
    }
  }
  // One answer, whichever way the dialog closes.
  auto answered = std::make_shared<bool>(false);
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen, answered](const QString& file) {
    if (*answered) return;
    *answered = true;
    chosen(ss(file));
  });
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, chosen, answered](int) {
    dialog->deleteLater();
    if (*answered) return;
    *answered = true;
    chosen("");
  });
  dialog->open();
}

}  // namespace mirvale
