#include "voxel_report.h"

#include <QPainter>
#include <cmath>

#include "dose_volume_histogram.h"
#include "output_files.h"
#include "result_layout.h"
#include "voxel_pictures.h"
#include "voxel_planes.h"
#include "voxel_report_text.h"

namespace fs = std::filesystem;

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

const char* planeName(PlaneKind kind) {
  switch (kind) {
    case PlaneKind::Axial:
      return "Axial";
    case PlaneKind::Coronal:
      return "Coronal";
    case PlaneKind::Sagittal:
      return "Sagittal";
  }
  return "";
}

// The patient's directions at a plane's left, right, top and bottom.
std::array<const char*, 4> directions(PlaneKind kind) {
  switch (kind) {
    case PlaneKind::Axial:
      return {"R", "L", "A", "P"};
    case PlaneKind::Coronal:
      return {"R", "L", "S", "I"};
    case PlaneKind::Sagittal:
      return {"A", "P", "S", "I"};
  }
  return {"", "", "", ""};
}

QString mm(double value) { return QString::number(value, 'f', 1).replace(QLatin1Char('-'), QStringLiteral("−")); }

void drawPlaneBlock(QPainter& p, const VoxelScene& scene, PlaneKind kind, const std::array<int, 3>& crossing,
                    const QRect& box) {
  const PlaneImage plane = extractPlane(scene, kind, std::max(0, scene.component("total")), crossing);
  const PlaneAxes axes = planeAxes(kind);
  const char* axisNames[3] = {"x", "y", "z"};
  p.setPen(Qt::black);
  p.setFont(reportFont(15, true));
  p.drawText(QRect(box.left(), box.top(), box.width(), 22), Qt::AlignHCenter | Qt::AlignVCenter,
             QStringLiteral("%1 plane, %2 = %3 mm")
                 .arg(QLatin1String(planeName(kind)), QLatin1String(axisNames[axes.fixed]), mm(plane.positionMm)));
  const int margin = 16;
  const QRect area(box.left() + margin, box.top() + 24 + margin, box.width() - 2 * margin,
                   box.height() - 24 - 2 * margin);
  const QImage image = drawPlane(plane, area.size(), pixelOfVoxel(scene.grid, kind, crossing));
  p.drawImage(area.topLeft(), image);
  p.setPen(QPen(QColor(120, 120, 120), 1));
  p.drawRect(area.adjusted(0, 0, -1, -1));
  const auto d = directions(kind);
  p.setPen(Qt::black);
  p.setFont(reportFont(14, true));
  p.drawText(QRect(box.left(), area.center().y() - 10, margin, 20), Qt::AlignCenter, QLatin1String(d[0]));
  p.drawText(QRect(area.right() + 1, area.center().y() - 10, margin, 20), Qt::AlignCenter, QLatin1String(d[1]));
  p.drawText(QRect(area.center().x() - 10, area.top() - margin, 20, margin), Qt::AlignCenter, QLatin1String(d[2]));
  p.drawText(QRect(area.center().x() - 10, area.bottom() + 1, 20, margin), Qt::AlignCenter, QLatin1String(d[3]));
}

void organTable(QPainter& p, const VoxelScene& scene, const QRect& box) {
  p.setPen(Qt::black);
  p.setFont(reportFont(16, true));
  p.drawText(QRect(box.left(), box.top(), box.width(), 24), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Organ doses (%1), % of the in-air kerma at the isocentre, 1 σ")
                 .arg(qs(voxelCompanionName(scene.doseName, kVoxelOrgansEnding))));
  const QList<int> widths = {box.width() - 4 * 118, 118, 118, 118, 118};
  const QStringList header = {QStringLiteral("Organ"), QStringLiteral("Mass (g)"), QStringLiteral("Dose (%)"),
                              QStringLiteral("σ (%)"), QStringLiteral("Rel. σ (%)")};
  const int rows = int(scene.organRows.size());
  const int available = box.height() - 28;
  const int rowHeight = std::clamp(rows > 0 ? available / (rows + 1) : 24, 17, 24);
  const int fontPixels = std::min(15, rowHeight - 4);
  int y = box.top() + 28;
  const auto drawRow = [&](const QStringList& cells, bool bold) {
    p.setFont(reportFont(fontPixels, bold));
    int left = box.left();
    for (int c = 0; c < cells.size(); ++c) {
      p.drawText(QRect(left + 4, y, widths[c] - 8, rowHeight),
                 (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, cells[c]);
      left += widths[c];
    }
    y += rowHeight;
    p.setPen(QPen(QColor(190, 190, 190), 1));
    p.drawLine(box.left(), y, box.right(), y);
    p.setPen(Qt::black);
  };
  p.fillRect(QRect(box.left(), y, box.width(), rowHeight), QColor(235, 235, 235));
  drawRow(header, true);
  if (rows == 0) {
    p.setFont(reportFont(15));
    p.drawText(QRect(box.left() + 4, y, box.width() - 8, 48), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
               QStringLiteral("No organ table: see the notice."));
    return;
  }
  const int fitting = (box.bottom() - y) / rowHeight;
  for (int r = 0; r < rows && r < fitting; ++r) {
    QStringList cells;
    for (const std::string& cell : organTableCells(scene.organRows[size_t(r)])) cells << qs(cell);
    drawRow(cells, false);
  }
}

void voxelPage(QPainter& p, const VoxelScene& scene, const std::vector<OrganDvh>& dvh, const DvhLevels& levels) {
  const int width = kReportPageWidth, height = kReportPageHeight;
  p.setPen(Qt::black);
  p.setFont(reportFont(26, true));
  p.drawText(QRect(30, 14, width - 60, 36), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Dose report: %1 (voxel world)").arg(qs(scene.doseName)));
  p.setFont(reportFont(15));
  QString subtitle = QStringLiteral("Dose cells %1 × %2 × %3 of %4 × %5 × %6 mm")
                         .arg(scene.doseGrid.n[0])
                         .arg(scene.doseGrid.n[1])
                         .arg(scene.doseGrid.n[2])
                         .arg(scene.doseGrid.voxelMm[0])
                         .arg(scene.doseGrid.voxelMm[1])
                         .arg(scene.doseGrid.voxelMm[2]);
  if (scene.world)
    subtitle = QStringLiteral("%1: %2 × %3 × %4 voxels of %5 × %6 × %7 mm.  ")
                   .arg(qs(scene.world->name))
                   .arg(scene.world->nx)
                   .arg(scene.world->ny)
                   .arg(scene.world->nz)
                   .arg(scene.world->voxelMm[0])
                   .arg(scene.world->voxelMm[1])
                   .arg(scene.world->voxelMm[2]) +
               subtitle;
  p.drawText(QRect(30, 50, width - 60, 22), Qt::AlignLeft | Qt::AlignVCenter,
             subtitle + QStringLiteral(".  Total dose, % of the in-air kerma at the isocentre; LPS coordinates."));

  const std::array<int, 3> crossing = centralVoxel(scene);
  const int planeTop = 78, planeHeight = 390, planeWidth = (width - 60 - 2 * 12) / 3;
  const PlaneKind kinds[3] = {PlaneKind::Axial, PlaneKind::Coronal, PlaneKind::Sagittal};
  for (int n = 0; n < 3; ++n)
    drawPlaneBlock(p, scene, kinds[n], crossing, QRect(30 + n * (planeWidth + 12), planeTop, planeWidth, planeHeight));
  const VoxelLegendTexts legend{
      QStringLiteral("Dose (% of the in-air kerma at the isocentre), over the anatomy (grey from the density):"),
      QStringLiteral("Hatched: no data (outside the dose grid, or no value). Never drawn as 0 %.")};
  const int legendHeight = voxelLegendHeight(760, legend, 14);
  paintVoxelLegend(p, QRect(30, planeTop + planeHeight + 2, 760, legendHeight), legend, 14);
  p.setFont(reportFont(14));
  p.drawText(QRect(810, planeTop + planeHeight + 4, width - 840, 76), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
             QStringLiteral("Planes through the dose grid's centre, shown from the feet (axial) and from the front "
                            "(coronal): the patient's right on the left. The anatomy is the world's own voxel grid; "
                            "each world voxel shows the dose cell that holds it."));

  // Provenance and notices at the foot, the table and the DVH above them.
  QStringList lines;
  for (const std::string& line : voxelProvenanceLines(scene)) lines << qs(line);
  const int step = 18;
  const int provenanceTop = height - 10 - step * int(lines.size());
  p.setPen(QPen(QColor(150, 150, 150), 1));
  p.drawLine(30, provenanceTop - 3, width - 30, provenanceTop - 3);
  p.setPen(Qt::black);
  p.setFont(reportFont(13));
  for (int n = 0; n < lines.size(); ++n)
    p.drawText(QRect(30, provenanceTop + n * step, width - 60, step), Qt::AlignLeft | Qt::AlignVCenter, lines[n]);
  int bottom = provenanceTop - 6;
  if (!scene.notice.empty()) {
    p.setFont(reportFont(14, true));
    const QRect bounds =
        p.fontMetrics().boundingRect(QRect(30, 0, width - 60, 200), Qt::TextWordWrap, qs(scene.notice));
    bottom -= bounds.height() + 4;
    p.setPen(QColor(170, 0, 0));
    p.drawText(QRect(30, bottom, width - 60, bounds.height() + 4), Qt::AlignLeft | Qt::TextWordWrap, qs(scene.notice));
    p.setPen(Qt::black);
  }
  const int lowerTop = planeTop + planeHeight + 2 + std::max(legendHeight, 76) + 8;
  organTable(p, scene, QRect(30, lowerTop, 720, bottom - lowerTop - 6));
  const QRect dvhBox(780, lowerTop, width - 810, bottom - lowerTop - 6);
  if (dvh.empty()) {
    p.setFont(reportFont(15));
    p.drawText(dvhBox, Qt::AlignCenter | Qt::TextWordWrap,
               QStringLiteral("No dose-volume histogram: the voxel world is not used (see the notice)."));
  } else {
    paintDvhPlot(p, dvhBox, dvh, levels,
                 {QStringLiteral("Total dose (% of the in-air kerma)"), QStringLiteral("Volume (%)"),
                  QStringLiteral("Cumulative dose-volume histograms (world voxels, each with its dose cell)")},
                 14);
  }
}

}  // namespace

ReportBytes renderVoxelReport(const VoxelScene& scene) {
  const int total = std::max(0, scene.component("total"));
  const DvhLevels levels = dvhLevelsUpTo(organDoseQuantile(scene, total, 0.999));
  const std::vector<OrganDvh> dvh = organDvhs(scene, total, levels);
  std::vector<ReportPagePainter> pages;
  pages.push_back([&](QPainter& p) { voxelPage(p, scene, dvh, levels); });
  return paintReportPages(pages, QStringLiteral("Dose report: %1").arg(qs(scene.doseName)));
}

ReportOutcome runVoxelReport(const ReportOptions& options) {
  const fs::path result = fs::absolute(options.result);
  if (!options.other.empty())
    return {"--compare is not available for a voxel world's result (" + result.filename().string() + ")", {}};
  if (options.npy)
    return {"--npy is not available for a voxel world's result (" + result.filename().string() + ")", {}};
  if (options.airKerma)
    return {"--air-kerma is not available for a voxel world's result (" + result.filename().string() + ")", {}};
  const std::string doseName = result.filename().string();
  // NAME-report beside NAME.nrrd, or the stem asked for.
  const std::string name = doseName.substr(0, doseName.size() - std::string_view(kVoxelDoseEnding).size());
  const fs::path stem = fs::absolute(options.outputStem.empty() ? result.parent_path() / (name + "-report")
                                                                : reportStem(result, {}, options.outputStem));
  const std::vector<fs::path> outputs = {withSuffix(stem, "-organs.csv"), withSuffix(stem, ".pdf"),
                                         withSuffix(stem, ".png")};
  std::vector<fs::path> inputs;
  for (const char* ending : {kVoxelDoseEnding, kVoxelSdEnding, kVoxelOrgansEnding, kRunRecordEnding})
    inputs.push_back(result.parent_path() / voxelCompanionName(doseName, ending));
  if (std::string clash = outputInputClash(outputs, inputs); !clash.empty()) return {clash, {}};

  VoxelScene scene;
  if (std::string problem = loadVoxelScene(result, options.dataDirectory, scene); !problem.empty())
    return {problem, {}};
  ReportOutcome outcome;
  if (!scene.notice.empty()) outcome.notices.push_back(scene.notice);
  std::vector<OutputFile> files;
  files.push_back({outputs[0], voxelOrgansCsv(scene.organRows)});
  try {
    const ReportBytes report = renderVoxelReport(scene);
    files.push_back({outputs[1], report.pdf.toStdString()});
    files.push_back({outputs[2], report.png.toStdString()});
  } catch (const std::runtime_error& failure) {
    return {failure.what(), {}};
  }
  outcome.problem = writeAllOrNothing(files);
  return outcome;
}
