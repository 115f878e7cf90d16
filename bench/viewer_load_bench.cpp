// Loading a full result file into the viewer, and drawing its maps.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "dose_maps.h"
#include "form2.h"
#include "message_sink.h"
#include "picture.h"
#include "result_file_fixture.h"
#include "result_reader.h"
#include "shared_values.h"

namespace {

// A dose distribution of realistic shape: falling with depth, scattered
// dose flatter than primary, falling along the body axis outside the beam.
double syntheticDose(int kind, int column, int slab, int row) {
  if (column > 150 || row > 105) return 0.0;
  const double depth = std::hypot(column * 0.1, row * 0.1);
  const double axial = slab <= 5 ? 1.0 : std::exp(-(slab - 5) * 0.3);
  return kind == 1 ? 0.9 * std::exp(-0.18 * (11.0 - depth)) * axial : 0.35 * axial * (1.0 - depth / 40.0);
}

const std::filesystem::path& sampleFile() {
  static const std::filesystem::path path = [] {
    const auto dir = std::filesystem::temp_directory_path() / "viewer_bench";
    std::filesystem::create_directories(dir);
    auto p = dir / "synthetic.dos3";
    writeTextFile(p, resultFileText(adultHeader(), syntheticDose));
    return p;
  }();
  return path;
}

void BM_LoadResultFile(benchmark::State& state) {
  const auto& path = sampleFile();
  DoseCube cube;
  for (auto _ : state) {
    if (loadResultFile(path, cube).read != DoseCube::valuesInFile) state.SkipWithError("incomplete load");
    benchmark::DoNotOptimize(cube.values.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_LoadResultFile)->Unit(benchmark::kMillisecond);

// The drawing of one load: three axial maps, outline, sagittal map, profiles.
void BM_DrawAllMaps(benchmark::State& state) {
  DoseCube cube;
  loadResultFile(sampleFile(), cube);
  const PhantomOutline adult = phantomOutline(1);
  veltaro::Picture axial[3], sagittal, profile;
  for (veltaro::Picture& p : axial) {
    p.resize(409, 361);
    applyScale(p, axialMapScale);
  }
  sagittal.resize(417, 361);
  applyScale(sagittal, sagittalMapScale);
  profile.resize(409, 257);
  applyScale(profile, profilePlotScale);
  const std::array<veltaro::Picture*, 3> byKind = {&axial[0], &axial[1], &axial[2]};
  for (auto _ : state) {
    for (veltaro::Picture* p : {&axial[0], &axial[1], &axial[2], &sagittal, &profile}) p->clear();
    drawAxialMaps(cube, 1, byKind);
    drawPhantomOutline(adult, 3.14159, byKind);
    drawSagittalMap(cube, adult, sagittal);
    drawProfilePlot(cube, 1, adult, profile);
  }
}
BENCHMARK(BM_DrawAllMaps)->Unit(benchmark::kMillisecond);

// What the operator waits for after "OK": the viewer window, shown, loads
// the file and draws everything.
void BM_ViewerLoadAndFirstDrawing(benchmark::State& state) {
  const auto& path = sampleFile();
  veltaro::SharedValues shared;
  veltaro::RecordingMessageSink messages;
  Form2 viewer(shared, messages, QString::fromStdString(path.parent_path().string()));
  viewer.show();
  viewer.resetForShow();
  for (auto _ : state) {
    if (!viewer.loadFile(QString::fromStdString(path.filename().string()))) state.SkipWithError("not loaded");
    QApplication::processEvents();
  }
}
BENCHMARK(BM_ViewerLoadAndFirstDrawing)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
