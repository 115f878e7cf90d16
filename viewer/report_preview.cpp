#include "report_preview.h"

#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <cmath>

namespace {

// A4 landscape: 297 mm by 210 mm.
constexpr double kPageHeightPerWidth = 210.0 / 297.0;
// The window's width on screen, in pixels.
constexpr int kShownWidth = 800;

}  // namespace

QImage ReportPreview::firstPage(const QImage& pages) {
  if (pages.isNull()) return {};
  const int height = std::min(pages.height(), int(std::lround(pages.width() * kPageHeightPerWidth)));
  return pages.copy(0, 0, pages.width(), height);
}

bool ReportPreview::showFirstPageOf(const QString& png) {
  const QImage page = firstPage(QImage(png));
  if (page.isNull()) return false;
  setObjectName(QStringLiteral("ReportPreview"));
  setWindowTitle(QStringLiteral("  レポート 1 ページ目：%1").arg(QFileInfo(png).fileName()));
  setPixmap(QPixmap::fromImage(page.scaledToWidth(std::min(kShownWidth, page.width()), Qt::SmoothTransformation)));
  adjustSize();
  show();
  raise();
  return true;
}
