#pragma once
// Placing the classic controls of the windows from their twips rectangles.
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace veltaro {

// The light-yellow face of the command buttons.
const QColor kButtonFace(255, 255, 192);

// A fixed-size window: caption, client size in twips, the program icon,
// centred on the screen.
void setUpWindow(QWidget& window, const QString& caption, int widthTwips, int heightTwips);

// A label at (left, top, width, height) twips. The box grows where the
// substitute font needs more room than the design's face (wider: around its
// centre for centred labels; taller: around its middle), so no text is clipped.
QLabel* addLabel(QWidget* parent, const QString& text, QRect twips, const QFont& font, const QColor& colour = Qt::black,
                 Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);

QPushButton* addButton(QWidget* parent, const QString& text, QRect twips, const QFont& font);

// A single-line text box with centred text.
QLineEdit* addTextBox(QWidget* parent, QRect twips, const QFont& font);

// The outline shapes of the windows: rectangle or rounded rectangle.
class Shape : public QWidget {
 public:
  Shape(QWidget* parent, QRect twips, bool rounded, const QColor& colour = Qt::black);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool rounded_;
  QColor colour_;
};

}  // namespace veltaro
