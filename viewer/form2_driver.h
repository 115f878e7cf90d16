#pragma once

#include <QString>

#include "form2_layout.h"

class Form2;

// A picture or a read-out box of the viewer, by its name in the layout:
// &Form2Layout::totalMap, &Form2Layout::pointerX, ...
using Form2Picture = veltaro::Picture* Form2Layout::*;
using Form2Box = QLineEdit* Form2Layout::*;

// Test helper: works the viewer window as the operator does, through the
// mouse events of its pictures and the texts of its read-out boxes.
class Form2Driver {
 public:
  explicit Form2Driver(Form2& form) : form_(form) {}

  veltaro::Picture* picture(Form2Picture picture) const;
  QString text(Form2Box box) const;

  // The pointer moves over, or a button is pressed on, the pixel of the
  // user point (x, y) of a picture, as the window system reports it.
  void moveOver(Form2Picture picture, double x, double y);
  void press(Form2Picture picture, double x, double y, Qt::MouseButton button = Qt::LeftButton);

 private:
  Form2& form_;
};
