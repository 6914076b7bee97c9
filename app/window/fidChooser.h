// "FID k of N" beside a plot: the FID the plot shows, counted from 1, and a
// spin box to choose another, with "Stacked" to show every FID one above
// the other. The plot tells it what it drew; a choice of the user's goes
// to onChosen (0-based), the stacked view to onStacked.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

class QCheckBox;
class QLabel;
class QSpinBox;

namespace mirvale {

class TFIDChooser : public QWidget {
  Q_OBJECT
 public:
  explicit TFIDChooser(const QString& name, QWidget* parent = nullptr);
  // FID k (0-based) of n is shown; n 0: none.
  void showFID(std::uint32_t k, std::uint32_t n);
  std::function<void(std::uint32_t k)> onChosen;
  std::function<void(bool stacked)> onStacked;
  QSpinBox* spinBox() const { return FBox; }

 private:
  QSpinBox* FBox;
  QLabel* FOf;
};

}  // namespace mirvale
