#include "form2_driver.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>

#include "form2.h"
#include "picture.h"

using veltaro::Picture;

namespace {

QPointF pixelCentre(const Picture* p, double x, double y) {
    return QPointF(p->toPixel(x, y)) + QPointF(p->borderWidth() + 0.5, p->borderWidth() + 0.5);
}

void send(Picture* p, QEvent::Type type, double x, double y, Qt::MouseButton button) {
    const QPointF local = pixelCentre(p, x, y);
    QMouseEvent event(type, local, p->mapToGlobal(local), button, button, Qt::NoModifier);
    QApplication::sendEvent(p, &event);
}

}  // namespace

Picture* Form2Driver::picture(int number) const {
    return form_.findChild<Picture*>(QStringLiteral("Picture%1").arg(number));
}

QString Form2Driver::text(int number) const {
    return form_.findChild<QLineEdit*>(QStringLiteral("Text%1").arg(number))->text();
}

void Form2Driver::moveOver(int number, double x, double y) {
    send(picture(number), QEvent::MouseMove, x, y, Qt::NoButton);
}

void Form2Driver::press(int number, double x, double y, Qt::MouseButton button) {
    send(picture(number), QEvent::MouseButtonPress, x, y, button);
}
