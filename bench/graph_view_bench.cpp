// One redraw of the graph as an edit or a drag step causes it: copy of the 720 x 250
// background, ten handles, one 672-point curve. Target: at most 300 us median.
#include "graph/view/graph_view.h"
#include "model/defaults.h"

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
