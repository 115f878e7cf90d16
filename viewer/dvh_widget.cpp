#include "dvh_widget.h"

#include <QPainter>

DvhWidget::DvhWidget(QWidget* parent) : QWidget(parent) {
  setMinimumSize(420, 260);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void DvhWidget::setCurves(std::vector<OrganDvh> curves, DvhLevels levels, DvhPlotTexts texts) {
  curves_ = std::move(curves);
  levels_ = levels;
  texts_ = std::move(texts);
  message_.clear();
  update();
}

void DvhWidget::setMessage(const QString& message) {
  curves_.clear();
  message_ = message;
  update();
}

void DvhWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!message_.isEmpty()) {
    painter.fillRect(rect(), Qt::white);
    painter.setFont(font());
    painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, message_);
    return;
  }
  painter.drawImage(0, 0,
                    drawDvhPlot(curves_, levels_, size(), texts_, font().pixelSize() > 0 ? font().pixelSize() : 13));
}
