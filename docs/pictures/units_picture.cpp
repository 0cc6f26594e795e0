// Takes the picture of the Units window for the README: the window connected to a bus of
// lively emulated units as dspsim --lively runs them, paced at 9600 baud, six units listed by
// name as a site would list them. Unit 3 runs hot, unit 4's limiter holds its output down a
// few seconds after the start, and unit 6 is not on the bus, so it is offline. Run by
// scripts/screenshot.sh.
//   units_picture OUT.png
#include "window_fixture.h"

#include "app/units_controller.h"
#include "device/device_bus.h"
#include "device/pty_host.h"
#include "model/system_data.h"
#include "model/unit_status.h"
#include "units/units_window.h"

#include <QApplication>
#include <QPushButton>
#include <QSplitter>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

struct Listed {
    int id;
    const char* name;
};

constexpr std::array<Listed, 6> kUnits = {{{1, "FOH left"},
                                           {2, "FOH right"},
                                           {3, "Sub array"},
                                           {4, "Delay tower"},
                                           {5, "Front fill"},
                                           {6, "Balcony (spare)"}}};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: units_picture OUT.png\n");
        return 2;
    }
    using std::chrono::seconds;
    device::BusOptions options;
    options.ids = {1, 2, 3, 4, 5};
    options.lively = true;
    device::DeviceBus bus(options);
    // Unit 3's heat sink sits two degrees below its 60-degree threshold: hot, not yet
    // attenuating. Unit 4's limiter starts four seconds in and holds on for minutes.
    device::Device* hot = bus.findDevice(3);
    device::Device* limiting = bus.findDevice(4);
    if (hot == nullptr || limiting == nullptr)
        return 1;
    hot->system.bytes[model::SystemData::kTemperatureThreshold] = 5;
    hot->meter.fixedCelsius = 58.0;
    limiting->meter.limiter = device::LimiterCycle{seconds(900), seconds(600), seconds(4), 6};
    device::PtyHost host(bus);
    std::string error;
    if (!host.open(error)) {
        std::fprintf(stderr, "cannot start the emulated bus: %s\n", error.c_str());
        return 1;
    }
    host.start();

    int rc = 0;
    {
        apptest::WindowOptions windowOptions;
        windowOptions.demoPort = QString::fromStdString(host.slavePath());
        apptest::Window w(windowOptions);
        w->show();
        QApplication::setActiveWindow(w.form.get());
        w->btn_connect->click();
        if (!apptest::WaitFor([&] { return w.ready(); }, 20000)) {
            std::fprintf(stderr, "the emulated bus was not read back\n");
            rc = 1;
        } else {
            w->Units1->trigger();
            units::UnitsWindow& units = w->UnitsView->window();
            units.resize(720, 560);
            const std::string busName = w->ConnectedPortLocation.toStdString();
            for (const Listed& u : kUnits)
                units.units().add({u.id, busName, u.name});
            w->UnitsView->linkChanged(); // the listed units polled from now on
            const auto stateOf = [&](int id) {
                for (const model::UnitStatus& s : units.units().statuses())
                    if (s.id == id)
                        return s.state;
                return model::UnitState::Online;
            };
            const bool told = apptest::WaitFor(
                [&] {
                    return stateOf(3) == model::UnitState::Hot &&
                           stateOf(4) == model::UnitState::Limiting &&
                           stateOf(6) == model::UnitState::Offline &&
                           units.healthLog().rowCount() >= 4;
                },
                40000);
            if (!told)
                std::fprintf(stderr, "units_picture: the states were not all told in time\n");
            apptest::Idle(1500);
            units.table()->resizeColumnsToContents();
            // Room for the table's six rows and as many events under it.
            units.splitter()->setSizes({250, 250});
            apptest::Idle(200);
            if (!units.grab().save(QString::fromLocal8Bit(argv[1])))
                rc = 1;
        }
    }
    host.stop();
    return rc;
}
