#include "graph/response.h"
#include "model/channel_values.h"
#include "model/defaults.h"
#include "model/filter_types.h"
#include "model/scales.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

const graph::Geometry& G() {
    return graph::DefaultGeometry();
}

// Every iteration computes other settings than the one before, so that no result of an
// earlier call can stand in for the work. The count is prime so that no setting lines up
// with a power-of-two stride of the benchmark loop.
constexpr std::size_t kVariants = 97;

// Peaking bands as a drag produces them: frequency and gain move, never to 0 dB (which is
// flat and costs nothing).
std::vector<std::array<std::uint8_t, 8>> dragBands() {
    std::vector<std::array<std::uint8_t, 8>> bands;
    for (std::size_t i = 0; i < kVariants; ++i) {
        const auto freq = static_cast<std::uint8_t>(60 + (i * 37) % 150);
        unsigned gain = 60 + static_cast<unsigned>(i * 23) % 120;
        if (gain == model::kGainIndexZero)
            ++gain;
        const auto q = static_cast<std::uint8_t>((i * 11) % 79);
        bands.push_back({freq, model::BandPeq, static_cast<std::uint8_t>(gain),
                         static_cast<std::uint8_t>(gain >> 8), 120, 0, q, 0});
    }
    return bands;
}

// One peaking band: what a drag recomputes on every mouse move.
void BM_ComputeBandCurve(benchmark::State& state) {
    auto r = std::make_unique<graph::ResponseArrays>();
    const auto bands = dragBands();
    std::size_t i = 0;
    for (auto _ : state) {
        // The band is read from its block as the window's recompute step reads it.
        graph::ComputeBandCurve(*r, G(), model::BandOfBlock(bands[i]), 0, 0);
        benchmark::DoNotOptimize(r->BandCurves[0][0][100]);
        i = i + 1 == bands.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_ComputeBandCurve);

void BM_ComputeHpf48(benchmark::State& state) {
    auto r = std::make_unique<graph::ResponseArrays>();
    int freq = 60;
    for (auto _ : state) {
        graph::ComputeHpfCurve(*r, G(), freq, model::LinkwitzRiley48, 1);
        benchmark::DoNotOptimize(r->HpfCurves[1][100]);
        freq = freq == 140 ? 60 : freq + 1;
    }
}
BENCHMARK(BM_ComputeHpf48);

// Whole channels as channel selection computes them: 48 dB crossovers and ten live bands of
// every shape, the frequencies and gains different from one image to the next.
std::vector<model::GroupImage> channelImages() {
    std::vector<model::GroupImage> images(kVariants);
    for (std::size_t i = 0; i < kVariants; ++i) {
        model::GroupImage& img = images[i];
        model::Init_value(img);
        model::WriteHpf(img, model::Mid, {static_cast<int>(70 + i % 50), model::LinkwitzRiley48});
        model::WriteLpf(img, model::Mid, {static_cast<int>(150 + (i * 7) % 50), model::Bessel48});
        for (int b = 0; b < 10; ++b) {
            model::Band band = model::ReadBand(img, model::Mid, b);
            const auto shift = static_cast<int>((i * 5) % 12);
            band.freqIndex = 80 + 12 * b + shift;
            band.type = static_cast<model::BandType>(b % model::kBandTypeCount);
            band.gainIndex = 100 + 7 * b + static_cast<int>(i % 7);
            if (band.gainIndex == model::kGainIndexZero)
                ++band.gainIndex;
            model::WriteBand(img, model::Mid, b, band);
        }
    }
    return images;
}

void BM_ComputeChannel(benchmark::State& state) {
    auto r = std::make_unique<graph::ResponseArrays>();
    const auto images = channelImages();
    std::size_t i = 0;
    for (auto _ : state) {
        graph::ComputeChannel(*r, G(), images[i], model::Mid);
        benchmark::DoNotOptimize(r->LpfCurves[2][100]);
        i = i + 1 == images.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_ComputeChannel);

} // namespace
