#pragma once

#include <QPixmap>

// The viewer's return button: a green emergency-exit sign, 32 x 32 pixels,
// with the word for exit and an arrow pointing up-left, in white.
QPixmap exitSignIcon();
