// A whole channel selection: fill the panel, recompute the channel's twelve arrays, draw.
#include "app/main_window.h"
#include "scripted_dialogs.h"

#include <QApplication>
#include <QPushButton>
#include <QStyleFactory>

#include <benchmark/benchmark.h>

namespace {

void BM_ChannelSelection(benchmark::State& state) {
    TForm1 w(std::make_unique<ScriptedDialogs>());
    const std::array<QPushButton*, 4> buttons = {w.btn_in0_eq, w.btn_op_eq[0], w.btn_op_eq[1],
                                                 w.btn_op_eq[2]};
    std::size_t i = 0;
    for (auto _ : state) {
        buttons[i % 4]->click();
        benchmark::DoNotOptimize(w.GraphPicture.constBits());
        ++i;
    }
}
BENCHMARK(BM_ChannelSelection)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
