// One redraw of the graph as an edit or a drag step causes it: copy of the 720 x 250
// background, ten handles, one 672-point curve. Target: at most 300 us median.
// The summed response of the outputs, recomputed and drawn over it: at most 1 ms.
#include "graph/summed_response.h"
#include "graph/view/graph_view.h"
#include "model/channel_values.h"
#include "model/defaults.h"
#include "model/filter_types.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Scene {
    graph::Geometry g = graph::DefaultGeometry();
    QImage background = graph::EqBackGroundDraw(g);
    graph::HandleBitmaps handles = graph::MakeHandleBitmaps();
    std::unique_ptr<graph::ResponseArrays> r = std::make_unique<graph::ResponseArrays>();
    QImage target;

    explicit Scene(bool shaped) {
        model::GroupImage img;
        model::Init_value(img);
        graph::ComputeChannel(*r, g, img, model::Main);
        if (shaped) {
            // Steep crossovers put long vertical runs at both ends of the curve.
            graph::ComputeHpfCurve(*r, g, 40, 9, model::Main);
            graph::ComputeLpfCurve(*r, g, 200, 11, model::Main);
        }
    }
};

void BM_DrawHLpfEQCurve(benchmark::State& state) {
    Scene s(state.range(0) != 0);
    for (auto _ : state) {
        graph::DrawHLpfEQCurve(s.target, s.background, s.handles, *s.r, s.g, model::Main);
        benchmark::DoNotOptimize(s.target.constBits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawHLpfEQCurve)->ArgName("crossovers")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Every section of every chain in use: ten live bands and 48 dB crossovers on Main and on
// each output, the outputs delayed and at different gains.
model::GroupImage busySetting() {
    model::GroupImage img;
    model::Init_value(img);
    for (int c = model::Main; c <= model::Low; ++c) {
        model::WriteHpf(img, c, {20 + 50 * c, model::LinkwitzRiley48});
        model::WriteLpf(img, c, {100 + 45 * c, model::Butterworth48});
        for (int b = 0; b < 10; ++b) {
            model::Band band = model::ReadBand(img, c, b);
            band.freqIndex = 30 + 20 * b;
            band.type = static_cast<model::BandType>(b % model::kBandTypeCount);
            band.gainIndex = 100 + 7 * b;
            model::WriteBand(img, c, b, band);
        }
        if (c != model::Main) {
            model::Strip strip = model::ReadStrip(img, c);
            strip.gain = 290 + c;
            strip.delay = 15 * c;
            model::WriteStrip(img, c, strip);
        }
    }
    return img;
}

void BM_SummedCurve(benchmark::State& state) {
    Scene s(true);
    const model::GroupImage img = busySetting();
    graph::DrawHLpfEQCurve(s.target, s.background, s.handles, *s.r, s.g, model::Main);
    auto sum = std::make_unique<graph::Curve>();
    for (auto _ : state) {
        graph::SummedResponse(s.g, img, *sum);
        graph::DrawSummedCurve(s.target, *sum, s.g);
        benchmark::DoNotOptimize(s.target.constBits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SummedCurve)->Unit(benchmark::kMicrosecond);

void BM_EqBackGroundDraw(benchmark::State& state) {
    const graph::Geometry g = graph::DefaultGeometry();
    for (auto _ : state) {
        QImage img = graph::EqBackGroundDraw(g);
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_EqBackGroundDraw)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
