// The "Fit" tab of the "Data Process" page: the model, the point or region
// each FID gives, the scale of the variable, "Fit", "Show" and "Clear", and the
// fitted parameters under them. A thin form over TArrayFitPanel.
#pragma once

#include <QWidget>

#include "experiment/dataprocess/arrayFitPanel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mirvale {

class TArrayFitGroup : public QWidget {
  Q_OBJECT
 public:
  TArrayFitGroup(TArrayFitPanel& panel, QWidget* parent = nullptr);
  QComboBox* model() const { return FModel; }
  QLineEdit* point() const { return FPoint; }
  QLineEdit* region() const { return FRegion; }
  QLineEdit* scale() const { return FScale; }
  QPushButton* fitButton() const { return FFit; }
  QLabel* result() const { return FResult; }

 private:
  void showResult();

  TArrayFitPanel& FPanel;
  QComboBox* FModel;
  QLineEdit* FPoint;
  QLineEdit* FRegion;
  QLineEdit* FScale;
  QPushButton* FFit;
  QLabel* FResult;
};

}  // namespace mirvale
