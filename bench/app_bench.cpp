// The window's editing operations: a whole channel selection (fill the panel, recompute the
// channel's twelve arrays, draw), one drag step on the graph, one typed band value.
#include "app/main_window.h"
#include "scripted_dialogs.h"
#include "session_access.h"
#include "window_fixture.h"

#include "model/block_map.h"
#include "model/channel_values.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Nothing is probed or opened on the machine's own serial ports.
StartOptions NoSystemPorts() {
    StartOptions o;
    o.systemPorts = false;
    return o;
}
const StartOptions kNoSystemPorts = NoSystemPorts();

void BM_ChannelSelection(benchmark::State& state) {
    TForm1 w(std::make_unique<ScriptedDialogs>(), Timing{}, kNoSystemPorts);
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

// The window shown and active, with writes released as after the first read-back.
bool ShowForEditing(TForm1& w) {
    w.show();
    QApplication::setActiveWindow(&w);
    w.WritesHeld = false;
    return apptest::WaitFor([&] { return w.isActiveWindow(); }, 5000);
}

void SendMouse(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons held) {
    QMouseEvent e(type, at, to->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &e);
}

// A measurement of 20 000 points from 10 Hz to 24 kHz, as REW exports a fine sweep, loaded
// for the channel shown.
bool LoadMeasurement(TForm1& w, ScriptedDialogs& dialogs, const QTemporaryDir& dir) {
    constexpr int kPoints = 20000;
    QByteArray text("* Measurement data measured by REW\n* Freq(Hz) SPL(dB) Phase(degrees)\n");
    for (int i = 0; i < kPoints; ++i) {
        const double hz = 10 * std::pow(2400.0, i / double(kPoints - 1));
        text += QByteArray::number(hz, 'f', 3) + ' ' +
                QByteArray::number(85 + 3 * std::sin(i / 50.0), 'f', 3) + " 0.0\n";
    }
    const QString path = dir.filePath(QStringLiteral("sweep.txt"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return false;
    f.close();
    dialogs.fileAnswers = {path};
    w.LoadMeasurement1->trigger();
    return w.LoadedMeasurement.has_value() && dialogs.messages.isEmpty();
}

// One mouse move of a drag that changes the band's frequency index: the band recomputed,
// the curve redrawn, the label repainted. The pointer goes back and forth between two
// columns, so that every move is a change. Argument 1: with the summed response shown;
// 2: with a measurement of 20 000 points and its prediction drawn.
void BM_DragStep(benchmark::State& state) {
    auto scripted = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs& dialogs = *scripted;
    TForm1 w(std::move(scripted), Timing{}, kNoSystemPorts);
    if (!ShowForEditing(w)) {
        state.SkipWithError("the window did not become active");
        return;
    }
    if (state.range(0) == 1)
        w.Sumofoutputs1->trigger();
    QTemporaryDir dir;
    if (state.range(0) == 2 && !LoadMeasurement(w, dialogs, dir)) {
        state.SkipWithError("the measurement did not load");
        return;
    }
    constexpr int band = 4;
    QLabel* graph = w.img_eqbackground;
    const graph::HandlePoint h = w.Responses.HandlePoints[model::Main][band];
    const std::array<QPoint, 2> at = {QPoint(h.x - 30, h.y), QPoint(h.x + 30, h.y)};
    SendMouse(graph, QEvent::MouseButtonPress, {h.x, h.y}, Qt::LeftButton, Qt::LeftButton);
    const auto freq = [&] { return model::ReadBand(w.GroupImage, model::Main, band).freqIndex; };
    SendMouse(graph, QEvent::MouseMove, at[0], Qt::NoButton, Qt::LeftButton);
    const int first = freq();
    SendMouse(graph, QEvent::MouseMove, at[1], Qt::NoButton, Qt::LeftButton);
    if (!w.GraphDragging || freq() == first) {
        state.SkipWithError("the drag does not change the frequency");
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        SendMouse(graph, QEvent::MouseMove, at[i++ % 2], Qt::NoButton, Qt::LeftButton);
        graph->repaint();
    }
    SendMouse(graph, QEvent::MouseButtonRelease, at[i % 2], Qt::LeftButton, Qt::NoButton);
}
BENCHMARK(BM_DragStep)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// One undo: the step's blocks restored, every control and the curve refreshed for the
// channel shown, the blocks queued. The redo that gives it something to undo is not timed.
void BM_Undo(benchmark::State& state) {
    TForm1 w(std::make_unique<ScriptedDialogs>(), Timing{}, kNoSystemPorts);
    if (!ShowForEditing(w)) {
        state.SkipWithError("the window did not become active");
        return;
    }
    w.btn_op_eq[1]->click(); // Mid
    w.btn_op_mute[0]->click();
    const int blockNo = model::StripBlock(model::High);
    for (auto _ : state) {
        state.PauseTiming();
        if (!w.Undo.canUndo())
            w.Redo1Click();
        session::TestAccess::pending(*w.Session).clearAll();
        state.ResumeTiming();
        w.Undo1Click();
        if (!w.Session->pending().test(blockNo)) {
            state.SkipWithError("the undo queued no block");
            break;
        }
    }
}
BENCHMARK(BM_Undo)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// Enter in an active band frequency edit up to the queued block: validation, the index
// stored, the band recomputed and the curve drawn. The typing before it is not timed; the
// two values alternate, so that every Enter changes the index.
void BM_TypedBandEdit(benchmark::State& state) {
    TForm1 w(std::make_unique<ScriptedDialogs>(), Timing{}, kNoSystemPorts);
    if (!ShowForEditing(w)) {
        state.SkipWithError("the window did not become active");
        return;
    }
    constexpr int band = 4;
    const int blockNo = model::BandBlock(model::Main, band);
    QLineEdit* edit = w.edt_op3eq_freq[band];
    edit->setFocus(Qt::MouseFocusReason);
    if (w.ActiveField.ActiveControl != edit) {
        state.SkipWithError("the edit did not become active");
        return;
    }
    const std::array<QString, 2> typed = {QStringLiteral("1000"), QStringLiteral("2000")};
    std::size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        edit->setText(typed[i++ % 2]);
        session::TestAccess::pending(*w.Session).clearAll();
        state.ResumeTiming();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(edit, &enter);
        if (!w.Session->pending().test(blockNo)) {
            state.SkipWithError("Enter queued no block");
            break;
        }
    }
}
BENCHMARK(BM_TypedBandEdit)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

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
