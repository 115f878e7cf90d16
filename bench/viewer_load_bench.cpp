// Loading a full result file into the viewer's DoseCube.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

#include "result_file.h"
#include "result_file_fixture.h"

namespace {

// A dose distribution of realistic shape: falling with depth and distance,
// scattered dose flatter than primary, zero outside the adult body.
double syntheticDose(int kind, int column, int slab, int row) {
    if (column > 150 || row > 105) return 0.0;
    const double depth = std::hypot(column * 0.1, row * 0.1);
    const double axial = slab <= 5 ? 1.0 : std::exp(-(slab - 5) * 0.3);
    return kind == 1 ? 0.9 * std::exp(-0.18 * (11.0 - depth)) * axial : 0.35 * axial * (1.0 - depth / 40.0);
}

const std::filesystem::path& sampleFile() {
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() / "viewer_load_bench.dos3";
        writeTextFile(p, resultFileText(adultHeader(), syntheticDose));
        return p;
    }();
    return path;
}

void BM_LoadResultFile(benchmark::State& state) {
    const auto& path = sampleFile();
    DoseCube cube;
    for (auto _ : state) {
        const std::size_t read = loadResultFile(path, cube);
        if (read != DoseCube::valuesInFile) state.SkipWithError("incomplete load");
        benchmark::DoNotOptimize(cube.values.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_LoadResultFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
