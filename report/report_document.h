#pragma once
// The report's pages: the run's conditions, the viewer's maps and profiles,
// the region table; with another run, a page comparing the two. Painted
// once for the PDF (vector text, one page each) and once for the PNG (the
// pages one below the other).
#include <QByteArray>
#include <QFont>
#include <functional>
#include <optional>
#include <vector>

#include "ratio.h"
#include "run_data.h"

struct ReportBytes {
  QByteArray pdf;
  QByteArray png;
};

// `other` may be null; `pairing` says how its random numbers relate to the
// run's. With `airKerma` (mGy) the run's region table gives every figure in
// mGy beside its per cent. Throws std::runtime_error when a picture cannot be drawn or the PDF
// or PNG cannot be made.
ReportBytes renderReport(const RunData& run, const RunData* other, RunPairing pairing = RunPairing::Unknown,
                         std::optional<double> airKerma = std::nullopt);

// The logical page every page is laid out on (A4 landscape proportions); one
// unit is one pixel of the PNG.
inline constexpr int kReportPageWidth = 1600;
inline constexpr int kReportPageHeight = 1131;

// One page's painting on the logical page.
using ReportPagePainter = std::function<void(class QPainter&)>;

// The pages painted into the PNG (one below the other on a white ground,
// separated by a grey line) and the PDF (one A4 landscape page each, real
// text), the PDF titled `title`. Throws std::runtime_error when either
// cannot be made.
ReportBytes paintReportPages(const std::vector<ReportPagePainter>& pages, const QString& title);

// The pages' face at a pixel size, shaped so that the PDF's text reads back
// as printed.
QFont reportFont(int pixels, bool bold = false);
