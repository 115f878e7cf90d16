#pragma once
// The controls of the results window at their twips positions, as designed:
// pictures, read-out boxes, buttons, captions and the overlay lines. Built
// once; what they do is the window's behaviour (form2.h).
#include <QHash>
#include <QString>
#include <array>

#include "picture.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

struct Form2Layout {
  // An overlay line of a picture, found by its design name ("Line10", ...).
  struct LineControl {
    veltaro::Picture* picture = nullptr;
    int id = 0;
  };

  QListWidget* fileList = nullptr;     // File1: the result files of the working directory
  QPushButton* okButton = nullptr;     // Command14: loads the chosen file
  QPushButton* exitButton = nullptr;   // Command6: back to the start screen
  QPushButton* resetButton = nullptr;  // Command1

  veltaro::Picture* primaryMap = nullptr;    // Picture1: axial map of the primary dose
  veltaro::Picture* scatteredMap = nullptr;  // Picture2: axial map of the scattered dose
  veltaro::Picture* totalMap = nullptr;      // Picture3: axial map of the total dose
  veltaro::Picture* headerPanel = nullptr;   // Picture4: the run's conditions
  veltaro::Picture* profilePlot = nullptr;   // Picture5: lateral profiles at Z = 0
  veltaro::Picture* sagittalMap = nullptr;   // Picture6: total dose in the sagittal plane
  veltaro::Picture* colourScale = nullptr;   // Picture7

  // Read-out boxes: doses in per cent, positions in mm.
  QLineEdit* primaryDose = nullptr;       // Text1
  QLineEdit* scatteredDose = nullptr;     // Text2
  QLineEdit* totalDose = nullptr;         // Text3
  QLineEdit* axialPlane = nullptr;        // Text4: the chosen slab's range
  QLineEdit* pointerX = nullptr;          // Text5
  QLineEdit* sagittalPosition = nullptr;  // Text6: the pointer over the sagittal map
  QLineEdit* pointerZ = nullptr;          // Text7

  std::array<QLabel*, 4> hints{};  // Label32, Label33, Label35, Label36: shown once a file is loaded
  QHash<QString, LineControl> lines;
};

// Places every control of the results window on `window`, sets its caption,
// size and position on the screen.
Form2Layout buildForm2Layout(QWidget& window);

// The shapes drawn on the window itself: the definition's rounded frame, its
// fraction bar and the small triangle. Called from the window's paint event.
void paintForm2Shapes(QWidget& window);
