#include "app/program_start.h"

#include "app/main_window.h"
#include "app/units_controller.h"
#include "device/pty_host.h"
#include "link/hidapi_backend.h"
#include "usbsim/fake_hid_backend.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <string>

ProgramStart::ProgramStart(const CommandLine& cmd) {
    StartOptions options;
    options.extraPorts = cmd.ports;
    options.trace = cmd.trace;

    // --demo: the emulated unit answers on a pseudo-terminal of its own, paced like the
    // real bus, for as long as the program runs.
    if (cmd.demo) {
        device::BusOptions bus;
        bus.state = device::InitialState::Demo;
        demo_ = std::make_unique<device::EmulatedPort>(bus);
        std::string error;
        if (demo_->start(error)) {
            options.demoPort = QString::fromStdString(demo_->slavePath());
        } else {
            std::fprintf(stderr, "cannot start the demo device: %s\n", error.c_str());
            demo_.reset();
        }
    }

    // The system's HID devices, or with --demo-usb the emulated unit plugged in as one.
    if (cmd.demoUsb) {
        device::BusOptions bus;
        bus.state = device::InitialState::Demo;
        options.hidBackend = std::make_shared<usbsim::FakeHidBackend>(bus);
    } else {
        options.hidBackend = std::make_shared<transport::HidapiBackend>();
    }

    form_ = std::make_unique<TForm1>(nullptr, Timing{}, options);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        form_->move(area.center() - QPoint(form_->width() / 2, form_->height() / 2));
    }
    form_->show();
    // The Units window as the user left it, and the site opened again if asked for.
    form_->UnitsView->restore();
}

ProgramStart::~ProgramStart() {
    if (demo_)
        demo_->stop();
    form_.reset();
}
