#pragma once

#include <QPixmap>

// Small pictures of the viewer window, drawn at run time (32 x 32 pixels).

// Green emergency-exit sign: the word for exit and an arrow pointing up-left, in white.
QPixmap exitSignIcon();

// The puppy of the start screen.
QPixmap puppyPicture();

// The program's icon: white lettering on a blue ground.
QPixmap programIcon();
