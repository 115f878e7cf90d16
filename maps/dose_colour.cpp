#include "dose_colour.h"

#include <cmath>

int doseColourLevel(double v) {
  const double percent = 100.0 * v;
  const double level = std::floor(((100.0 - percent) * 255.0) / 100.0);
  if (!(level > 0.0)) return 0;  // doses of 100 % and more, and a NaN, are full red
  // A dose below zero cannot come out of a simulation; it is shown as
  // white rather than spilling into the neighbouring colour channel.
  if (level > 255.0) return 255;
  return int(level);
}

QRgb doseColour(double v) {
  const int c = doseColourLevel(v);
  return qRgb(255, c, c);
}
