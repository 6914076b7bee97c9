#include "window/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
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
