#include "graph/response.h"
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
        auto filter = img.block(model::FilterBlock(model::Mid));
        filter[model::filter::HpfFreq] = static_cast<std::uint8_t>(70 + i % 50);
        filter[model::filter::HpfType] = model::LinkwitzRiley48;
        filter[model::filter::LpfFreq] = static_cast<std::uint8_t>(150 + (i * 7) % 50);
        filter[model::filter::LpfType] = model::Bessel48;
        for (int b = 0; b < 10; ++b) {
            auto band = img.block(model::BandBlock(model::Mid, b));
            const auto shift = static_cast<int>((i * 5) % 12);
            band[model::band::Freq] = static_cast<std::uint8_t>(80 + 12 * b + shift);
            band[model::band::Type] = static_cast<std::uint8_t>(b % model::kBandTypeCount);
            unsigned gain = 100 + static_cast<unsigned>(7 * b + i % 7);
            if (gain == model::kGainIndexZero)
                ++gain;
            model::Set16(band, model::band::Gain, gain);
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
