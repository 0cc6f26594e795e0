// Takes the picture of the summed response for the README: the window connected to the
// built-in emulated unit as --demo starts it (its "Live Music" crossover read back), the Mid
// channel shown and "Sum of outputs" on, so that the white sum lies over Mid's curve. Run by
// scripts/screenshot.sh.
//   summed_picture OUT.png
#include "window_fixture.h"

#include "device/pty_host.h"

#include <QApplication>
#include <QPushButton>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: summed_picture OUT.png\n");
        return 2;
    }
    // The emulated unit of --demo, paced like the real bus.
    device::EmulatedPort demo{device::BusOptions{}};
    std::string error;
    if (!demo.start(error)) {
        std::fprintf(stderr, "cannot start the demo device: %s\n", error.c_str());
        return 1;
    }
    int rc = 0;
    {
        apptest::WindowOptions options;
        options.demoPort = QString::fromStdString(demo.slavePath());
        apptest::Window w(options);
        w->show();
        QApplication::setActiveWindow(w.form.get());
        w->btn_connect->click();
        if (!apptest::WaitFor([&] { return w.ready(); }, 20000)) {
            std::fprintf(stderr, "the demo device was not read back\n");
            rc = 1;
        } else {
            // A meter reply fills the temperature as the program shows it after a while.
            apptest::WaitForMeterReply(*w.form, 3000);
            w->btn_op0_eqClick(w->btn_op_eq[1]); // the Mid output
            w->Sumofoutputs1->trigger();
            apptest::Idle(300);
            if (!w->grab().save(QString::fromLocal8Bit(argv[1])))
                rc = 1;
        }
    }
    demo.stop();
    return rc;
}
