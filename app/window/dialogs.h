// The window's dialogs, one way for every page: message boxes, questions
// and file dialogs open window-modal and answer through a callback, so no
// page ever runs a nested event loop and the event loop keeps turning (the
// plot repaints, a run goes on) while a dialog is open. A dialog closed
// with its parent gives no answer.
#pragma once

#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace mirvale {

// The title of every dialog and of the main window.
inline constexpr const char* kWindowTitle = "MIRVALE NMR";

// A box with one OK button; `error` shows it as an error.
void openMessageBox(QWidget* parent, const std::string& text, bool error = false);
// Yes or No; No is the default.
void openQuestion(QWidget* parent, const std::string& text, std::function<void(bool yes)> answered);

enum class TFileDialogMode {
  open,
  save,
  // The caller asks about an existing file itself (or overwrites nothing).
  saveWithoutOverwriteQuestion,
};
// chosen(full name), or chosen("") when cancelled.
void openFileDialog(QWidget* parent, const QString& caption, const QString& start, const QString& filter,
                    TFileDialogMode mode, std::function<void(const std::string& fn)> chosen);

}  // namespace mirvale
