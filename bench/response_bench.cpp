#include "graph/response.h"
#include "model/defaults.h"
#include "model/filter_types.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const graph::Geometry& G() {
    return graph::DefaultGeometry();
}

// One peaking band: what a drag recomputes on every mouse move.
void BM_ComputeBandCurve(benchmark::State& state) {
    auto r = std::make_unique<graph::ResponseArrays>();
    const std::array<std::uint8_t, 8> band{136, model::BandPeq, 170, 0, 120, 0, 24, 0};
    for (auto _ : state) {
        graph::ComputeBandCurve(*r, G(), band, 0, 0);
        benchmark::DoNotOptimize(r->BandCurves[0][0][100]);
    }
}
BENCHMARK(BM_ComputeBandCurve);

void BM_ComputeHpf48(benchmark::State& state) {
    auto r = std::make_unique<graph::ResponseArrays>();
    for (auto _ : state) {
        graph::ComputeHpfCurve(*r, G(), 96, model::LinkwitzRiley48, 1);
        benchmark::DoNotOptimize(r->HpfCurves[1][100]);
    }
}
BENCHMARK(BM_ComputeHpf48);

// A whole channel as channel selection computes it: 48 dB crossovers and ten live bands.
void BM_ComputeChannel(benchmark::State& state) {
    auto r = std::make_unique<graph::ResponseArrays>();
    model::GroupImage img;
    model::Init_value(img);
    auto filter = img.block(model::FilterBlock(model::Mid));
    filter[model::filter::HpfFreq] = 96;
    filter[model::filter::HpfType] = model::LinkwitzRiley48;
    filter[model::filter::LpfFreq] = 170;
    filter[model::filter::LpfType] = model::Bessel48;
    for (int b = 0; b < 10; ++b) {
        auto band = img.block(model::BandBlock(model::Mid, b));
        band[model::band::Freq] = static_cast<std::uint8_t>(90 + 12 * b);
        band[model::band::Type] = static_cast<std::uint8_t>(b % model::kBandTypeCount);
        model::Set16(band, model::band::Gain, static_cast<unsigned>(100 + 7 * b));
    }
    for (auto _ : state) {
        graph::ComputeChannel(*r, G(), img, model::Mid);
        benchmark::DoNotOptimize(r->LpfCurves[2][100]);
    }
}
BENCHMARK(BM_ComputeChannel);

} // namespace
