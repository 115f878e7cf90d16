#pragma once
// The report's pages: the run's conditions, the viewer's maps and profiles,
// the region table; with another run, a page comparing the two. Painted
// once for the PDF (vector text, one page each) and once for the PNG (the
// pages one below the other).
#include <QByteArray>
#include <optional>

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
