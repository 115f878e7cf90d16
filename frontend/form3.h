#pragma once
// The model reference window: what the four phantoms look like and how large
// they are. No inputs; it changes nothing.
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "model_drawings.h"

namespace veltaro {

class Form3 : public QWidget {
  Q_OBJECT

 public:
  explicit Form3(QWidget* parent = nullptr);

  ChestModelDrawing* Picture1;
  QLabel* Label1;
  SizeTableDrawing* Picture2;
  QPushButton* Command1;  // "Close"
};

}  // namespace veltaro
