/*
 * Renders a run's report both as one tall PNG and as a multi-page A4 landscape PDF. renderReport
 * takes the viewer's pictures once into Pictures, then lists page painters: the run page, an
 * uncertainty page when the run has .sd3 data, and a comparison page when a second run is given.
 * paintReportPages calls every painter twice, first on one image with the pages stacked and then
 * on one PDF page each, through a window of the fixed logical page size; a painter must therefore
 * draw from its arguments alone. The page functions share helpers for wrapped lines, tables, the
 * provenance block at the foot and the notices stacked just above it.
 */
#include "report_document.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "phantom.h"
#include "phantom_outline.h"
#include "provenance.h"
#include "ratio.h"
#include "region_csv.h"
#include "report_pictures.h"
#include "table_text.h"
#include "ui_fonts.h"
#include "uncertainty.h"

namespace {

// Every page is laid out on this logical canvas (A4 landscape proportions);
// one unit is one pixel of the PNG.
constexpr int pageWidth = kReportPageWidth;
// Every coordinate in the page functions below is in this canvas.
constexpr int pageHeight = kReportPageHeight;

using PagePainter = ReportPagePainter;

// The viewer's pictures, taken once: the comparison redraws some of the same
// pictures, and the pages are painted twice (PNG and PDF).
struct Pictures {
  QPixmap axial[3];  // primary, scattered, total
  QPixmap sagittal, scale, profiles;
  QPixmap overlaidProfiles, ratioAxial, ratioSagittal;  // with another run of the same phantom
  // These stay null pixmaps when the run has no sd. uncertaintyPage, the only reader of them, is
  // added only in that case.
  QPixmap uncertainty[3];                               // primary, scattered, total; with the run's sigma
};

// Decides whether the cells of the two runs can be compared one to one. Only then are ratio maps
// and overlaid profiles made and drawn.
bool samePhantom(const RunData& run, const RunData& other) { return run.phantomKey == other.phantomKey; }

QFont font(int pixels, bool bold = false) { return reportFont(pixels, bold); }

}  // namespace

// The final size comes from setPixelSize, which replaces the point size given to uiFont.
QFont reportFont(int pixels, bool bold) {
  QFont f = veltaro::uiFont(QStringLiteral("メイリオ"), 10, bold);
  f.setPixelSize(pixels);
  // Shaped Latin text takes glyph variants (the face's proportional digits,
  // ligatures) that its character map does not reach; the PDF's text layer
  // is built from that map, so those glyphs would read back as nothing.
  // Unshaped, every glyph is the character map's own and the page's text
  // copies and searches exactly as printed.
  f.setStyleStrategy(QFont::PreferNoShaping);
  return f;
}

namespace {

// The file name only, without its directory, as shown in titles and notes.
QString name(const RunData& run) { return QString::fromStdString(run.result.filename().string()); }

QString phantomName(const RunData& run) { return QString::fromStdString(run.outline.name).trimmed(); }


void title(QPainter& painter, const QString& text, const QString& subtitle) {
  painter.setPen(Qt::black);
  painter.setFont(font(26, true));
  painter.drawText(QRect(30, 18, pageWidth - 60, 40), Qt::AlignLeft | Qt::AlignVCenter, text);
  painter.setFont(font(15));
  painter.drawText(QRect(30, 58, pageWidth - 60, 24), Qt::AlignLeft | Qt::AlignVCenter, subtitle);
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A line cut at blanks into lines no wider than `width` in `f`, the
// following ones indented; a word longer than a line (a long path) is cut
// where it must be.
QStringList wrapped(const QString& line, const QFont& f, int width) {
  const QFontMetrics metrics(f);
  // A line that already fits is returned untouched, spaces included.
  if (metrics.horizontalAdvance(line) <= width) return {line};
  const int room = width - metrics.horizontalAdvance(QStringLiteral("    "));
  QStringList words;
  for (const QString& word : line.split(QLatin1Char(' '))) {
    QString rest = word;
    while (metrics.horizontalAdvance(rest) > room && rest.size() > 1) {
      qsizetype fits = 1;
      while (fits < rest.size() && metrics.horizontalAdvance(rest.left(fits + 1)) <= room) ++fits;
      words << rest.left(fits);
      rest = rest.mid(fits);
    }
    words << rest;
  }
  QStringList lines;
  QString current;
  for (const QString& word : words) {
    // The first word of the first line goes in without an indent. A word that does not fit after
    // current closes that line and starts a new indented one.
    const QString longer = current.isEmpty() ? (lines.isEmpty() ? word : QStringLiteral("    ") + word)
                                             : current + QLatin1Char(' ') + word;
    if (!current.isEmpty() && metrics.horizontalAdvance(longer) > width) {
      lines << current;
      current = QStringLiteral("    ") + word;
    } else {
      current = longer;
    }
  }
  lines << current;
  return lines;
}

// Lines of text from a top-left corner, `step` apart, each wrapped within
// the page's right margin; returns the y below.
int textLines(QPainter& painter, int x, int y, const QStringList& lines, const QFont& f, int step) {
  painter.setPen(Qt::black);
  painter.setFont(f);
  for (const QString& line : lines)
    for (const QString& row : wrapped(line, f, pageWidth - x - 30)) {
      painter.drawText(QRect(x, y, pageWidth - x - 20, step), Qt::AlignLeft | Qt::AlignVCenter, row);
      y += step;
    }
  return y;
}

// The run's conditions, the phantom's line wrapped to the column's `width`
// (a described phantom's name may be long).
QStringList conditionLines(const RunData& run, const QFont& f, int width) {
  QStringList lines;
  for (const std::string& line : conditionLines(run.header, phantomGloss(run)))
    lines << (lines.isEmpty() ? wrapped(qs(line), f, width) : QStringList{qs(line)});
  for (const std::string& line : seedLines(run.record.mode, run.record.seed)) lines << qs(line);
  if (run.record.historiesRun) lines << QStringLiteral("Histories run: %1").arg(*run.record.historiesRun, 0, 'f', 0);
  return lines;
}

// The provenance block at the foot of every page: the run record's fields,
// the inputs' digests two to a line. Returns its top.
int provenanceBlock(QPainter& painter, const RunData& run) {
  QStringList lines;
  for (const std::string& line : provenanceLines(run)) lines << qs(line);
  const std::vector<std::string> digests = inputDigestTexts(run);
  // Digests go two to a line. The first line carries the label, and a lone last digest has no
  // separator.
  for (std::size_t n = 0; n < digests.size(); n += 2)
    lines << (n == 0 ? QStringLiteral("Input digests (SHA-256): ") : QStringLiteral("    ")) + qs(digests[n]) +
                 (n + 1 < digests.size() ? QStringLiteral(";  ") + qs(digests[n + 1]) : QString());
  const int step = 16;
  const int top = pageHeight - 8 - step * int(lines.size());
  painter.save();
  painter.setPen(QPen(QColor(150, 150, 150), 1));
  painter.drawLine(30, top - 3, pageWidth - 30, top - 3);
  painter.restore();
  textLines(painter, 30, top, lines, font(12), step);
  return top;
}

// The runs' notices (a companion not used, and why), in dark red, each
// wrapped within the margins (a notice holds paths and reasons of any
// length): just above the provenance block at `bottom`, but never over the
// page's text that ends at `above`; when there is not room for them at
// their size, smaller. Returns their top.
int notices(QPainter& painter, int above, int bottom, const std::vector<const RunData*>& runs) {
  QStringList notices;
  for (const RunData* run : runs)
    if (run && !run->notice.empty()) notices << qs(run->notice);
  if (notices.isEmpty()) return bottom;
  int pixels = 15, step = 24;
  QStringList lines;
  for (;;) {
    lines.clear();
    for (const QString& notice : notices) lines << wrapped(notice, font(pixels, true), pageWidth - 60);
    if (pixels <= 11 || bottom - 6 - step * int(lines.size()) >= above + 4) break;
    --pixels;
    step = pixels * 8 / 5;
  }
  // At 11 px the lines may still be too many, so the top is held at above + 4.
  int y = std::max(above + 4, bottom - 6 - step * int(lines.size()));
  const int top = y;
  painter.save();
  painter.setPen(QColor(170, 0, 0));
  painter.setFont(font(pixels, true));
  for (const QString& line : lines) {
    painter.drawText(QRect(30, y, pageWidth - 60, step), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += step;
  }
  painter.restore();
  return top;
}

// How the two runs' random numbers relate, when that limits what the
// comparison can say; empty for independent runs.
QString pairingNote(const RunData& run, RunPairing pairing) {
  switch (pairing) {
    case RunPairing::SameSeed:
      return QStringLiteral(
                 "Both runs used seed %1: they share their random numbers, so they are not independent. The "
                 "grey ±2 σ mask is then not a significance test, and the ratios' ± assume independent runs "
                 "(the files hold no batch sums for a paired estimate).")
          .arg(run.record.seed ? QString::number(*run.record.seed) : QStringLiteral("(not recorded)"));
    case RunPairing::SameStream:
      return QStringLiteral(
          "Both runs are exact-mode runs: one fixed random stream, so they are not independent; there is no σ to "
          "test their difference with.");
    case RunPairing::SameFile:
      return QStringLiteral(
          "The same result file twice (equal SHA-256): every ratio is exactly 1 ± 0, in every cell and region.");
    case RunPairing::Unknown:
      return QStringLiteral(
          "The runs' seeds are not both recorded: whether they are independent is not known; the ratios' ± and the "
          "grey mask assume they are.");
    // Independent runs need no note. The empty string returned below makes the page show nothing
    // here.
    case RunPairing::Independent:
      break;
  }
  return {};
}

// A table with a header row; columns given by their left edges and widths.
// A body row may hold more than one line per cell (`bodyLines`).
void table(QPainter& painter, int x, int y, const QList<int>& widths, const QStringList& header,
           const QList<QStringList>& rows, int fontPixels = 15, int bodyLines = 1) {
  const int rowHeight = fontPixels * 2;
  const int bodyHeight = bodyLines == 1 ? rowHeight : fontPixels * (3 * bodyLines + 1) / 2;
  int width = 0;
  for (int w : widths) width += w;
  painter.setPen(Qt::black);
  painter.fillRect(QRect(x, y, width, rowHeight), QColor(235, 235, 235));
  const auto drawRow = [&](int top, int height, const QStringList& cells, bool bold) {
    painter.setFont(font(fontPixels, bold));
    int left = x;
    for (int c = 0; c < cells.size(); ++c) {
      const int align = c == 0 ? Qt::AlignLeft : Qt::AlignRight;
      painter.drawText(QRect(left + 4, top, widths[c] - 8, height), align | Qt::AlignVCenter, cells[c]);
      left += widths[c];
    }
  };
  drawRow(y, rowHeight, header, true);
  for (int r = 0; r < rows.size(); ++r) drawRow(y + rowHeight + bodyHeight * r, bodyHeight, rows[r], false);
  painter.setPen(QPen(QColor(120, 120, 120), 1));
  // Draws rows + 2 rules: one at the header's top, one at the top of each body row, and one under
  // the last row.
  for (int r = 0; r <= rows.size() + 1; ++r) {
    const int top = y + (r == 0 ? 0 : rowHeight + bodyHeight * (r - 1));
    painter.drawLine(x, top, x + width, top);
  }
}

// kRegionNames entries are taken by pointer and length, so they need no terminating zero.
QString regionName(int r) {
  return QString::fromLatin1(kRegionNames[std::size_t(r)].data(), qsizetype(kRegionNames[std::size_t(r)].size()));
}

// A table read from the run record names that record and its estimator, and says when it was not
// checked against the result. Otherwise the table was computed from the result file and the
// phantom source and has no uncertainty, with the reason added when cell σ exists.
QString regionSource(const RunData& run) {
  if (run.regionsFromRecord)
    return QStringLiteral("Region doses: from %1%2%3.")
        .arg(
            QString::fromStdString(runRecordPath(run.result).filename().string()),
            run.record.estimator.empty() ? QString() : QStringLiteral(" (estimator: %1)").arg(qs(run.record.estimator)),
            run.regionsChecked ? QString() : QStringLiteral(", not re-checked against %1").arg(name(run)));
  return QStringLiteral("Region doses: computed from %1 and %2; no region uncertainty%3.")
      .arg(name(run), qs(run.phantomSource),
           run.sd ? QStringLiteral(" (cells are correlated, so it cannot be had from the cells' uncertainties)")
                  : QString());
}

// The viewer's names of the axes, with the other common convention.
QString axesLegend() {
  return QStringLiteral(
      "Axes as in the viewer, all in mm from the phantom's centre: X lateral, Z front to back (antero-posterior; often "
      "called y), Y the body axis (often called z); map ticks at 100 mm either side.");
}

// There are three cases: both .sd3 and .sdt3, .sd3 only (no σ for the total), or neither.
QString uncertaintyFiles(const RunData& run) {
  const QString sd = QString::fromStdString(uncertaintyPath(run.result).filename().string());
  if (run.sd && run.sdTotal)
    return QStringLiteral("Uncertainty: %1 and %2 (1 σ per cell); profile bands span ±2 σ.")
        .arg(sd, QString::fromStdString(besideResult(run.result, ".sdt3").filename().string()));
  if (run.sd)
    return QStringLiteral("Uncertainty: %1 (1 σ per cell, primary and scattered only; the total has none).").arg(sd);
  return QStringLiteral("Uncertainty: none belonging to this result: no σ is shown.");
}

QString uncertaintySource(const RunData& run) {
  // The primary error bound is appended only when there is an .sd3 and the record states the
  // bound.
  const QString bound = run.sd && primaryBoundStated(run.record)
                            ? QStringLiteral(" ") + qs(primaryBoundLine(*run.record.primaryErrorBound))
                            : QString();
  return uncertaintyFiles(run) + bound;
}

// The profile plot half as large again as in the viewer, so that its bands
// can be told apart.
QRect enlarged(int x, int y, const QPixmap& pixmap) {
  return QRect(x, y, pixmap.width() * 3 / 2, pixmap.height() * 3 / 2);
}

// Smooth scaling interpolates the enlarged plot rather than drawing it blocky. save and restore
// keep the hint from reaching later drawing.
void drawEnlarged(QPainter& painter, const QRect& target, const QPixmap& pixmap) {
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(target, pixmap);
  painter.restore();
}

// Where the figures of a comparison come from, one short line per run.
QString shortRegionSource(const RunData& run) {
  if (run.regionsFromRecord)
    return QStringLiteral("%1: regions from its run record%2")
        .arg(name(run), run.regionsChecked ? QString() : QStringLiteral(", not re-checked"));
  return QStringLiteral("%1: regions computed from the result file and %2, without uncertainty")
      .arg(name(run), qs(run.phantomSource));
}

// For one file given twice, the note says the ratio is exactly 1. Otherwise it looks for any
// region both runs have whose ratio has a σ; a missing ratio is replaced by Ratio{} before its sd
// is tested. Which note follows depends on whether the pairing lets that σ be read as coming from
// independent runs.
QString ratioNote(const RunData& run, const RunData& other, RunPairing pairing) {
  if (pairing == RunPairing::SameFile) return QStringLiteral("One result file: its ratio to itself is exactly 1.");
  for (int r = 0; r < kRegionCount; ++r)
    if (run.regions[std::size_t(r)].present && other.regions[std::size_t(r)].present &&
        ratioOf(run.regions[std::size_t(r)].total, other.regions[std::size_t(r)].total).value_or(Ratio{}).sd)
      return pairing == RunPairing::Independent || pairing == RunPairing::Unknown
                 ? QStringLiteral("Ratio ± 1 σ from both runs' region uncertainties (independent runs).")
                 : QStringLiteral(
                       "Ratio ± 1 σ from both runs' region uncertainties as if independent; they are "
                       "not (see above).");
  return QStringLiteral("No ratio uncertainty: it needs the region uncertainty of both runs.");
}

// Where the mGy of the region table come from.
QString airKermaNote(double airKerma) {
  return QStringLiteral(
             "Region doses in mGy: per cent / 100 × %1 mGy, the air kerma at the rotation centre without "
             "the phantom (--air-kerma); their ± scaled alike.")
      .arg(qs(csvNumber(airKerma)));
}

// The run's region table: per cent, and with an air kerma each figure's mGy
// below it in the same cell.
void regionTable(QPainter& painter, const RunData& run, std::optional<double> airKerma) {
  QList<QStringList> rows;
  for (int r = 0; r < kRegionCount; ++r) {
    const RegionDose& d = run.regions[std::size_t(r)];
    if (!d.present) continue;  // a region the phantom does not have
    QStringList row{regionName(r)};
    for (const RegionFigure* figure : {&d.total, &d.primary, &d.scattered})
      row << (airKerma ? qs(percentText(*figure)) + QStringLiteral("\n") + qs(milligrayText(*figure, *airKerma))
                       : qs(percentText(*figure)));
    rows << row;
  }
  const QStringList header{QStringLiteral("Region"), QStringLiteral("Total"), QStringLiteral("Primary"),
                           QStringLiteral("Scattered")};
  painter.setFont(font(15, true));
  if (!airKerma) {
    painter.drawText(QRect(1215, 475, 380, 26), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Mean dose by region, |Y| < 5 cm (%)"));
    table(painter, 1215, 505, {92, 91, 91, 91}, header, rows, 13);
    return;
  }
  painter.drawText(QRect(1200, 475, 395, 26), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Mean dose by region, |Y| < 5 cm (%, mGy)"));
  table(painter, 1200, 505, {78, 106, 106, 106}, header, rows, 12, 2);
  painter.setFont(font(12));
  // 505 + 24 + 6 × 42 + 6 is the table's top, its 24 px header, six two-line rows of 42 px and a
  // gap. This places the note under a table of six rows.
  painter.drawText(QRect(1200, 505 + 24 + 6 * 42 + 6, 396, 60), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   airKermaNote(*airKerma));
}

// Conditions sit at the top left and the three axial maps to their right. The sagittal map, colour
// scale and enlarged profiles fill the middle band, and the region table sits on the right.
// Legends run from y 905 down, with the notices between them and the provenance.
void runPage(QPainter& painter, const RunData& run, const Pictures& pictures, std::optional<double> airKerma) {
  title(painter, QStringLiteral("Dose report: %1").arg(name(run)),
        QStringLiteral("Dose relative to the air kerma at the rotation centre without the phantom, in per cent. "
                       "Axial maps and profiles: the central slab, Y 0 - 5 mm."));
  textLines(painter, 30, 100, conditionLines(run, font(16), 305), font(16), 26);

  // At their own size, one pixel a millimetre as in the viewer.
  for (int n = 0; n < 3; ++n) {
    const QPixmap& map = pictures.axial[n];
    // Map n starts n times its width plus 8 px to the right of x 345.
    painter.drawPixmap(QRect(345 + n * (map.width() + 8), 100, map.width(), map.height()), map);
  }

  const QPixmap& sagittal = pictures.sagittal;
  painter.drawPixmap(QRect(30, 480, sagittal.width(), sagittal.height()), sagittal);
  const QPixmap& scale = pictures.scale;
  painter.drawPixmap(QRect(470, 500, scale.width(), scale.height()), scale);
  painter.setFont(font(15));
  painter.drawText(QRect(470, 500 + scale.height() + 4, scale.width(), 22), Qt::AlignRight, QStringLiteral("%"));
  const QRect profileArea = enlarged(585, 475, pictures.profiles);
  drawEnlarged(painter, profileArea, pictures.profiles);
  textLines(painter, 585, profileArea.bottom() + 6,
            {QStringLiteral("Lateral profiles at Z = 0: red primary, blue scattered, black total; horizontal X in mm "
                            "(0 at the centre, both sides), vertical dose in % (0, 50, 100)."),
             run.sd ? QStringLiteral("Shaded: ±2 σ of each curve.") : QStringLiteral("No uncertainty: no bands.")},
            font(14), 22);

  regionTable(painter, run, airKerma);

  // The bottom of these lines is the limit the notices must not rise above.
  const int legendBottom = textLines(painter, 30, 905,
                                     {axesLegend(), uncertaintySource(run), regionSource(run),
                                      qs(regionDefinitionLines(run)[0]), qs(regionDefinitionLines(run)[1])},
                                     font(13), 20);
  // provenanceBlock paints first, as an argument, and its top is where the notices end.
  notices(painter, legendBottom, provenanceBlock(painter, run), {&run});
}

// The title reads other / this because the ratio is the other run over this one. The left columns
// hold both runs' conditions. On the right are either the ratio maps, their scale and the overlaid
// profiles (same phantom), or a red note that only regions are compared. The region table and its
// notes come below.
void comparePage(QPainter& painter, const RunData& run, const RunData& other, const Pictures& pictures,
                 RunPairing pairing) {
  title(painter, QStringLiteral("Comparison: %1 / %2").arg(name(other), name(run)),
        QStringLiteral("Ratio of total dose, other run / this run. Doses in per cent of the air kerma at the "
                       "rotation centre without the phantom."));
  painter.setFont(font(17, true));
  painter.drawText(QRect(30, 95, 300, 26), Qt::AlignLeft, QStringLiteral("This run: ") + name(run));
  painter.drawText(QRect(330, 95, 300, 26), Qt::AlignLeft, QStringLiteral("Other run: ") + name(other));
  textLines(painter, 30, 125, conditionLines(run, font(15), 290), font(15), 24);
  textLines(painter, 330, 125, conditionLines(other, font(15), 310), font(15), 24);

  const bool comparable = samePhantom(run, other);
  const bool bothSd = run.sd && other.sd;
  const bool sameFile = pairing == RunPairing::SameFile;
  const int tableTop = 590;
  if (comparable) {
    painter.setFont(font(16, true));
    painter.drawText(QRect(650, 95, 420, 26), Qt::AlignLeft, QStringLiteral("Ratio, central axial slab"));
    painter.drawText(QRect(1070, 95, 420, 26), Qt::AlignLeft, QStringLiteral("Ratio, sagittal plane"));
    painter.drawPixmap(QRect(650, 125, 395, 349), pictures.ratioAxial);
    painter.drawPixmap(QRect(1060, 125, 403, 349), pictures.ratioSagittal);
    // Ratio scale: 1/2 (blue) .. 1 (white) .. 2 (red), logarithmic.
    const int barX = 1490, barTop = 135, barHeight = 300;
    for (int i = 0; i < barHeight; ++i) {
      // Row i maps to 2^(1 − 2i/(h − 1)): the top row is 2, the middle 1 and the bottom 0.5. The
      // tick a quarter of the way down therefore reads 2^0.5 ≈ 1.41.
      const double ratio = std::exp2(1.0 - 2.0 * i / (barHeight - 1));
      const Rgb c = ratioColour(ratio);
      painter.fillRect(QRect(barX, barTop + i, 22, 1), QColor(c.red, c.green, c.blue));
    }
    painter.setPen(Qt::black);
    painter.drawRect(QRect(barX, barTop, 22, barHeight));
    painter.setFont(font(14));
    const struct {
      double at;
      const char* label;
    } ticks[] = {{0, "≥ 2"}, {0.25, "1.41"}, {0.5, "1"}, {0.75, "0.71"}, {1, "≤ 0.5"}};
    for (const auto& tick : ticks) {
      const int ty = barTop + int(tick.at * (barHeight - 1));
      painter.drawLine(barX + 22, ty, barX + 27, ty);
      painter.drawText(QRect(barX + 29, ty - 11, 80, 22), Qt::AlignLeft | Qt::AlignVCenter, tick.label);
    }
    painter.fillRect(QRect(650, 482, 18, 18), QColor(kNeutralColour.red, kNeutralColour.green, kNeutralColour.blue));
    painter.drawRect(QRect(650, 482, 18, 18));
    // This legend follows how renderReport ran the noise test: off for one file given twice, and
    // meaningful only when both runs have σ.
    painter.drawText(QRect(676, 480, 900, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     sameFile ? QStringLiteral("No grey cells: one file against itself, every ratio is exactly 1.")
                     : bothSd ? QStringLiteral("Grey: the two doses differ by no more than 2 σ of their difference.")
                              : QStringLiteral("No grey cells: the noise test needs the uncertainty of both runs, "
                                               "which is not there for both; every cell is coloured by its ratio."));
    painter.setFont(font(13));
    painter.drawText(QRect(650, 504, 920, 44), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     pairingNote(run, pairing));

    const QRect profileArea = enlarged(30, tableTop, pictures.overlaidProfiles);
    drawEnlarged(painter, profileArea, pictures.overlaidProfiles);
    textLines(painter, 30, profileArea.bottom() + 6,
              {QStringLiteral("This run (thick): red primary, blue scattered, black total."),
               QStringLiteral("Other run (thin): orange primary, cyan scattered, green total."),
               QStringLiteral("Shaded: ±2 σ where a run has its .sd3.")},
              font(14), 22);
  } else {
    painter.setPen(QColor(170, 0, 0));
    painter.setFont(font(20, true));
    painter.drawText(QRect(650, 140, 920, 120), Qt::AlignLeft | Qt::TextWordWrap,
                     QStringLiteral("Different phantoms (%1 and %2): compared by region only. Their cells lie "
                                    "at different places in the body, so no ratio map or profile overlay is drawn.")
                         .arg(phantomName(run), phantomName(other)));
    painter.setPen(Qt::black);
    painter.setFont(font(13));
    painter.drawText(QRect(650, 250, 920, 44), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     pairingNote(run, pairing));
  }

  QList<QStringList> rows;
  for (int r = 0; r < kRegionCount; ++r) {
    // A region only one of the phantoms has is shown with a dash for the other.
    const RegionDose& a = run.regions[std::size_t(r)];
    const RegionDose& b = other.regions[std::size_t(r)];
    // A row appears when either run has the region, with a dash on the side that lacks it. There
    // is no ratio unless both have it, and ratioOf is told when the two are the same file.
    if (!a.present && !b.present) continue;
    const QString dash = QStringLiteral("—");
    rows << QStringList{regionName(r), a.present ? qs(percentText(a.total)) : dash,
                        b.present ? qs(percentText(b.total)) : dash,
                        a.present && b.present ? qs(ratioText(ratioOf(a.total, b.total, sameFile))) : dash};
  }
  // Beside the profiles; for different phantoms under the note.
  const int tableX = comparable ? 670 : 650;
  const int top = comparable ? tableTop : 330;
  painter.setFont(font(17, true));
  painter.drawText(QRect(tableX, top - 32, 700, 28), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Total dose by region, |Y| < 5 cm (%), and ratio other / this"));
  table(painter, tableX, top, {130, 170, 170, 170},
        {QStringLiteral("Region"), QStringLiteral("This run"), QStringLiteral("Other run"), QStringLiteral("Ratio")},
        rows);
  // top + 7 × 30 + 10 clears the header and six rows at 30 px each (the 15 px table), then leaves
  // a gap.
  const int notesBottom =
      textLines(painter, tableX, top + 7 * 30 + 10,
                {ratioNote(run, other, pairing), shortRegionSource(run),
                 sameFile ? QStringLiteral("%1: the same result file, the same figures").arg(name(other))
                          : shortRegionSource(other)},
                font(13), 22);
  // Both runs' notices are collected, but the provenance shown is this run's only.
  notices(painter, notesBottom, provenanceBlock(painter, run), {&run, &other});
}

// Added only when the run has .sd3 data. The three maps sit side by side 40 px apart, with the
// legends under them.
void uncertaintyPage(QPainter& painter, const RunData& run, const Pictures& pictures) {
  title(painter, QStringLiteral("Relative uncertainty: %1").arg(name(run)),
        QStringLiteral("1 σ of each cell over its dose, in per cent, central slab (Y 0 - 5 mm). Each map has its own "
                       "scale, drawn in its lower right corner; white cells outside the body have no dose."));
  for (int n = 0; n < 3; ++n) {
    const QPixmap& map = pictures.uncertainty[n];
    painter.drawPixmap(QRect(30 + n * (map.width() + 40), 110, map.width(), map.height()), map);
  }
  const int legendBottom =
      textLines(painter, 30, 110 + pictures.uncertainty[0].height() + 14,
                {axesLegend(), uncertaintySource(run),
                 run.sdTotal ? QStringLiteral("The total's σ is its own (from its batch sums), not the two parts' in "
                                              "quadrature: primary and scattered dose of a cell share their histories.")
                             : QStringLiteral("The total has no σ of its own beside this result: its map is grey.")},
                font(14), 24);
  notices(painter, legendBottom, provenanceBlock(painter, run), {&run});
}

}  // namespace

// The viewer object lives only in the inner block, while the pixmaps it hands over stay in
// pictures. In this code the viewer's index 0 is the total and 1 and 2 the parts, so n == 2 ? 0 :
// n + 1 stores primary, scattered, total in Pictures order.
ReportBytes renderReport(const RunData& run, const RunData* other, RunPairing pairing, std::optional<double> airKerma) {
  Pictures pictures;
  {
    ReportPictures viewer(run);
    if (run.sd)
      for (int n = 0; n < 3; ++n) pictures.uncertainty[n] = viewer.uncertaintyMap(n == 2 ? 0 : n + 1);
    for (int n = 0; n < 3; ++n) pictures.axial[n] = viewer.axialMap(n == 2 ? 0 : n + 1);
    pictures.sagittal = viewer.sagittalMap();
    pictures.scale = viewer.colourScale();
    pictures.profiles = viewer.profiles();
    if (other && samePhantom(run, *other)) {
      pictures.overlaidProfiles = viewer.overlaidProfiles(*other);
      // For one file given twice the noise test is off, which matches the page's legend of no grey
      // cells.
      const bool noiseTest = pairing != RunPairing::SameFile;
      pictures.ratioAxial = viewer.ratioAxialMap(*other, noiseTest);
      pictures.ratioSagittal = viewer.ratioSagittalMap(*other, noiseTest);
    }
  }
  std::vector<PagePainter> pages;
  // The painters capture by reference and are only called inside paintReportPages, before this
  // function returns.
  pages.push_back([&](QPainter& p) { runPage(p, run, pictures, airKerma); });
  if (run.sd) pages.push_back([&](QPainter& p) { uncertaintyPage(p, run, pictures); });
  if (other) pages.push_back([&](QPainter& p) { comparePage(p, run, *other, pictures, pairing); });

  return paintReportPages(pages, QStringLiteral("Dose report: %1").arg(name(run)));
}

// Each painter is called twice, once per output, with the canvas mapped so that its logical page
// coordinates hold in both.
ReportBytes paintReportPages(const std::vector<ReportPagePainter>& pages, const QString& title) {
  // PNG first: the pages below each other on a white ground.
  QImage image(pageWidth, pageHeight * int(pages.size()), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (std::size_t n = 0; n < pages.size(); ++n) {
      // save, translate and restore give each painter its page at the origin and keep its pen,
      // font and hints from leaking into the next page.
      painter.save();
      painter.translate(0, pageHeight * int(n));
      // From the second page on, a 3 px grey band marks where a page begins in the tall image.
      if (n > 0) painter.fillRect(QRect(0, 0, pageWidth, 3), QColor(160, 160, 160));
      pages[n](painter);
      painter.restore();
    }
  }
  ReportBytes bytes;
  QBuffer png(&bytes.png);
  png.open(QIODevice::WriteOnly);
  // A failed PNG encoding throws, so the caller gets no partial report.
  if (!image.save(&png, "PNG")) throw std::runtime_error("the PNG cannot be made");

  QBuffer pdf(&bytes.pdf);
  pdf.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&pdf);
    // A4 landscape with 8 mm margins at 200 dpi. The painter's viewport is then the printable area
    // in device pixels.
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(8, 8, 8, 8), QPageLayout::Millimeter));
    writer.setResolution(200);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("veltaro-report"));
    QPainter painter(&writer);
    const QRect area = painter.viewport();
    for (std::size_t n = 0; n < pages.size(); ++n) {
      if (n > 0) writer.newPage();
      // The logical page, as large as fits with its proportions kept.
      const double scale = std::min(double(area.width()) / pageWidth, double(area.height()) / pageHeight);
      painter.setViewport(area.x(), area.y(), int(pageWidth * scale), int(pageHeight * scale));
      painter.setWindow(0, 0, pageWidth, pageHeight);
      pages[n](painter);
    }
  }
  // By here the painter and the writer of the block above are destroyed, which ends the painting
  // and completes the PDF in bytes.pdf.
  return bytes;
}
