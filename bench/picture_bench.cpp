// Drawing-area primitives at the sizes the results viewer uses them: one
// axial map's worth of single pixels, the sagittal map's short segments, and
// text, on a shown widget (so that every change schedules a repaint).
#include <benchmark/benchmark.h>
#include <QApplication>

#include "picture.h"
#include "result_layout.h"

namespace {

int argcStore = 1;
char appName[] = "picture_bench";
char* argvStore[] = {appName, nullptr};

QApplication& app() {
  static QApplication application(argcStore, argvStore);
  return application;
}

struct AxialPicture {
  QApplication& application = app();  // before any widget
  veltaro::Picture picture;
  AxialPicture() {
    picture.resize(409, 361);
    picture.setScale(-203, -178, 202, 179);
    picture.show();
    picture.clear();
  }
};

void BM_SetPixelsOfOneAxialMap(benchmark::State& state) {
  AxialPicture a;
  for (auto _ : state) {
    for (int row = 1; row <= kDoseDepth; ++row)
      for (int column = 1; column <= kDoseLateral; ++column) {
        QRgb colour = qRgb(255, column, row);
        a.picture.setPixel(column, -row, colour);
        a.picture.setPixel(-column, -row, colour);
        a.picture.setPixel(column, row, colour);
        a.picture.setPixel(-column, row, colour);
      }
    benchmark::DoNotOptimize(a.picture.image().constBits());
  }
  state.SetItemsProcessed(state.iterations() * kDoseDepth * kDoseLateral * 4);
}
BENCHMARK(BM_SetPixelsOfOneAxialMap)->Unit(benchmark::kMillisecond);

void BM_SagittalSegments(benchmark::State& state) {
  AxialPicture a;
  for (auto _ : state) {
    for (int slab = 1; slab <= kDoseAxial; ++slab)
      for (int row = 1; row <= kDoseDepth; ++row)
        for (int side : {-1, 1})
          for (int sign : {-1, 1})
            a.picture.line(side * (5 * slab - 5), sign * row, side * 5 * slab, sign * row, QColor(255, row, slab));
  }
  state.SetItemsProcessed(state.iterations() * kDoseAxial * kDoseDepth * 4);
}
BENCHMARK(BM_SagittalSegments)->Unit(benchmark::kMillisecond);

void BM_PrintNineLines(benchmark::State& state) {
  AxialPicture a;
  for (auto _ : state) {
    a.picture.clear();
    for (int line = 0; line < 9; ++line) a.picture.print(QStringLiteral("    SAD = 60.0 cm  胸部"));
  }
}
BENCHMARK(BM_PrintNineLines)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
