#pragma once
// The program's own pictures, drawn in code so that they stay crisp.
#include <QIcon>
#include <QPixmap>

namespace veltaro {

// White lettering on a blue ground.
QIcon programIcon();
// A CT scanner gantry with its patient couch, `size` pixels.
QPixmap scannerPicture(QSize size);
// A small puppy, 32 x 32.
QPixmap puppyPicture();
// A right-pointing arrow, 32 x 32.
QPixmap arrowPicture();

}  // namespace veltaro
