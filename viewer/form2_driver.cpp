/*
 * Drives a Form2 window as the operator would. Each user point is turned into the widget pixel it
 * maps to, and a synthetic mouse event carrying that position is delivered synchronously to the
 * picture. The read-out boxes are read back through pointers to members of the window's layout.
 */
#include "form2_driver.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>

#include "form2.h"
#include "picture.h"

using veltaro::Picture;

namespace {

// The picture's pixel is counted inside its border, so the border width is added to get widget
// coordinates. The extra half pixel puts the event at the pixel's centre.
QPointF pixelCentre(const Picture* p, double x, double y) {
  return QPointF(p->toPixel(x, y)) + QPointF(p->borderWidth() + 0.5, p->borderWidth() + 0.5);
}

void send(Picture* p, QEvent::Type type, double x, double y, Qt::MouseButton button) {
  const QPointF local = pixelCentre(p, x, y);
  QMouseEvent event(type, local, p->mapToGlobal(local), button, button, Qt::NoModifier);
  QApplication::sendEvent(p, &event);
}

}  // namespace

Picture* Form2Driver::picture(Form2Picture picture) const { return form_.controls().*picture; }

QString Form2Driver::text(Form2Box box) const { return (form_.controls().*box)->text(); }

void Form2Driver::moveOver(Form2Picture which, double x, double y) {
  send(picture(which), QEvent::MouseMove, x, y, Qt::NoButton);
}

void Form2Driver::press(Form2Picture which, double x, double y, Qt::MouseButton button) {
  send(picture(which), QEvent::MouseButtonPress, x, y, button);
}
