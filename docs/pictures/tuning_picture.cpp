// Takes the picture of the tuning workflow for the README: the window with a REW measurement
// loaded into the Mid channel, REW's filters imported, and the graph showing the channel's
// curve, the measurement and the result it predicts. Run by scripts/screenshot.sh.
//   tuning_picture MEASUREMENT FILTERS OUT.png
#include "window_fixture.h"

#include <QApplication>
#include <QPushButton>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: tuning_picture MEASUREMENT FILTERS OUT.png\n");
        return 2;
    }
    apptest::Window w;
    w->show();
    QApplication::setActiveWindow(w.form.get());
    apptest::Idle(300);
    w->btn_op0_eqClick(w->btn_op_eq[1]); // the Mid output
    w.dialogs->fileAnswers = {QString::fromLocal8Bit(argv[1])};
    w->LoadMeasurement1->trigger();
    w.dialogs->fileAnswers = {QString::fromLocal8Bit(argv[2])};
    w.dialogs->fitAnswers = {48000};
    w->ImportFilters1->trigger();
    apptest::Idle(200);
    if (!w.dialogs->messages.isEmpty()) {
        std::fprintf(stderr, "%s\n", w.dialogs->messages.join('\n').toLocal8Bit().constData());
        return 1;
    }
    if (!w->grab().save(QString::fromLocal8Bit(argv[3])))
        return 1;
    return 0;
}
