#pragma once
// A small window with the first page of a report as the report tool drew it
// (STEM.png holds the pages one below the other), for when no program opens
// the PDF: the operator still sees what was made beside where it lies.
#include <QLabel>
#include <QString>

class ReportPreview : public QLabel {
  Q_OBJECT

 public:
  // False when `png` cannot be read as a picture of a page.
  bool showFirstPageOf(const QString& png);

  // The first page of a report picture: its top, as tall as an A4 landscape
  // page is for the picture's width.
  static QImage firstPage(const QImage& pages);
};
