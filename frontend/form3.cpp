#include "form3.h"

#include "controls.h"
#include "ui_fonts.h"

namespace veltaro {

Form3::Form3(QWidget* parent) : QWidget(parent, Qt::Window) {
  setUpWindow(*this, QStringLiteral("Phantom model"), 15750, 7230);
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);

  Picture1 = new ChestModelDrawing(this);
  Picture1->setGeometry(twipsRect(120, 120, 8175, 6735));
  Label1 = addLabel(this, QStringLiteral("胸部モデル および サイズ"), QRect(9000, 360, 6135, 780),
                    uiFont(QStringLiteral("メイリオ"), 26.25));
  Picture2 = new SizeTableDrawing(this);
  Picture2->setGeometry(twipsRect(8520, 1200, 7095, 5055));
  Command1 = addButton(this, QStringLiteral("Close"), QRect(14040, 6480, 1335, 495),
                       uiFont(QStringLiteral("Times New Roman"), 14.25));
  connect(Command1, &QPushButton::clicked, this, &QWidget::hide);
}

}  // namespace veltaro
