#pragma once

#include <QString>

class Form2;
namespace veltaro {
class Picture;
}

// Test helper: works the viewer window as the operator does, through the
// mouse events of its pictures and the texts of its read-out boxes.
class Form2Driver {
public:
    explicit Form2Driver(Form2& form) : form_(form) {}

    veltaro::Picture* picture(int number) const;  // Picture1..Picture7
    QString text(int number) const;               // Text1..Text7

    // The pointer moves over, or a button is pressed on, the pixel of the
    // user point (x, y) of a picture, as the window system reports it.
    void moveOver(int picture, double x, double y);
    void press(int picture, double x, double y, Qt::MouseButton button = Qt::LeftButton);

private:
    Form2& form_;
};
