// The fit of a ten-filter file to a channel, from the file's filters to the settings of all
// ten bands, as an import does it.
#include "tuning/fit.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

tuning::FilterFile TenPeaks(double shift) {
    tuning::FilterFile file;
    const std::array<std::array<double, 3>, 10> f = {{{45, -6, 4},
                                                      {63, 3, 2},
                                                      {110, -8.5, 6.5},
                                                      {180, -3.2, 1.5},
                                                      {320, 2.4, 3},
                                                      {750, -4, 2.5},
                                                      {1600, 1.8, 1.2},
                                                      {3300, -2.5, 4.5},
                                                      {7200, 3, 0.9},
                                                      {12500, -5, 2}}};
    int line = 1;
    for (const auto& v : f) {
        tuning::FileFilter filter;
        filter.line = line++;
        filter.type = "PK";
        filter.fc = v[0] * shift;
        filter.gainDb = v[1];
        filter.q = v[2];
        file.filters.push_back(filter);
    }
    return file;
}

// Every iteration fits a file of its own (the frequencies moved a little), so nothing
// learnt from the last one helps.
void BM_FitTenPeaks(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        const tuning::FilterFile file = TenPeaks(1 + 0.001 * (i++ % 50));
        benchmark::DoNotOptimize(tuning::FitChannel(file, 1));
    }
}
BENCHMARK(BM_FitTenPeaks)->Unit(benchmark::kMillisecond);

} // namespace
