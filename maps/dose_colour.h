#pragma once

#include <QRgb>

// The white-to-red colour of a relative dose v (a fraction of the air kerma
// at the rotation centre without the phantom): 0 % is white, and every dose
// from about 99.61 % upward is pure red. Red stays 255; green and blue fall
// together with the dose.
QRgb doseColour(double v);

// The green/blue level of doseColour: floor((100 - 100 v) * 255 / 100),
// limited to 0..255.
int doseColourLevel(double v);
