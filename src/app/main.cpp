#include "app/command_line.h"
#include "app/main_window.h"
#include "app/warning_window.h"
#include "device/pty_host.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("TQ710-PRM"));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.7.7"));
    const CommandLine cmd = ParseCommandLine(app);

    StartOptions options;
    options.extraPorts = cmd.ports;
    options.trace = cmd.trace;

    // --demo: the emulated unit answers on a pseudo-terminal of its own, paced like the
    // real bus, for as long as the program runs.
    std::unique_ptr<device::EmulatedPort> demo;
    if (cmd.demo) {
        device::BusOptions bus;
        bus.state = device::InitialState::Demo;
        demo = std::make_unique<device::EmulatedPort>(bus);
        std::string error;
        if (demo->start(error)) {
            options.demoPort = QString::fromStdString(demo->slavePath());
        } else {
            std::fprintf(stderr, "cannot start the demo device: %s\n", error.c_str());
            demo.reset();
        }
    }

    TForm1 Form1(nullptr, Timing{}, options);
    TForm4 Form4(&Form1);
    Form1.Form4 = &Form4;
    Form4.hide();

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        Form1.move(area.center() - QPoint(Form1.width() / 2, Form1.height() / 2));
    }
    Form1.show();

    // For the documentation: TQ_SCREENSHOT=file grabs the window once start-up has settled
    // and ends the program.
    const QString shot = qEnvironmentVariable("TQ_SCREENSHOT");
    if (!shot.isEmpty()) {
        QTimer::singleShot(1500, &Form1, [&Form1, shot] {
            const bool ok = Form1.grab().save(shot, "PNG");
            QCoreApplication::exit(ok ? 0 : 1);
        });
    }
    const int rc = app.exec();
    if (demo)
        demo->stop();
    return rc;
}
