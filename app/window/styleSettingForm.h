// The modal "Style settings" dialog (styleSettingForm): the colours, widths
// and fonts of the acquisition plot and of the data-process plot. It is
// made once after the main window and shown by the two "Style setting"
// buttons; every control mirrors the style page controller and hands each
// event to it, which applies the change to its plot at once.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "experiment/configuration/stylePage.h"

class QCheckBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace mirvale {

// The font dialog of a font field: name, size, the four style bits and the
// colour, as a plot's font carries them.
class TStyleFontDialog : public QDialog {
  Q_OBJECT
 public:
  TStyleFontDialog(const TStyleFont& font, QWidget* parent = nullptr);
  TStyleFont font() const;

 private:
  void showSample();

  QFontComboBox* FName;
  QSpinBox* FSize;
  QCheckBox *FBold, *FItalic, *FUnderline, *FStrikeOut;
  QPushButton* FColour;
  QLabel* FSample;
  std::uint32_t FColourValue;
};

class TStyleSettingForm : public QDialog, public TPageView<TStyleControlId> {
  Q_OBJECT
 public:
  explicit TStyleSettingForm(TMainController& main, QWidget* parent = nullptr);
  ~TStyleSettingForm() override;

  TStylePageController& controller() { return *FController; }
  // A "Style setting" button: the dialog opens modal with "Acquisition"
  // (process false) or "Process" chosen. It returns at once; the dialog
  // stays until it is closed.
  void showFor(bool process);
  QWidget* widgetOf(TStyleControlId id) const;

  // The colour and font dialogs ask these instead when set (tests, the
  // tour); nullopt stands for Cancel.
  std::function<std::optional<std::uint32_t>(TStyleControlId, std::uint32_t)> colorHook;
  std::function<std::optional<TStyleFont>(TStyleControlId, const TStyleFont&)> fontHook;

  // TPageView.
  void controlChanged(TStyleControlId id, const TControl& state) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void chooseColor(TStyleControlId panel);
  void chooseFont(TStyleControlId field);
  void showFontField(TStyleControlId field, const TControl& state);

  QRadioButton *FAcq, *FProc;
  QPushButton* FSwatches[6];
  QLineEdit *FAxisFont, *FCanvasFont;
  QSpinBox *FAxisWidth, *FPenWidth;
  std::unique_ptr<TStylePageController> FController;
};

}  // namespace mirvale
