#include "app/command_line.h"
#include "app/main_window.h"
#include "device/pty_host.h"
#include "link/hidapi_backend.h"
#include "usbsim/fake_hid_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// The --screenshot picture is taken once start-up has settled: the start-up search is over
// and its result box has closed itself (polled, at most for a while).
constexpr int kScreenshotPollMs = 100;
constexpr int kScreenshotLatestMs = 15000;

// --help, --version and a refused argument are answered with a core application only: no
// window system is asked for, so they work over SSH and in a package's post-install check.
int Answer(int argc, char** argv, const CommandLine& cmd) {
    QCoreApplication app(argc, argv);
    switch (cmd.outcome) {
    case CommandLine::Outcome::Help:
        std::fputs(qPrintable(CommandLineHelp()), stdout);
        return 0;
    case CommandLine::Outcome::Version:
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    case CommandLine::Outcome::Refused:
    case CommandLine::Outcome::Run:
        break;
    }
    std::fprintf(stderr, "%s\n%s\n", qPrintable(cmd.error), qPrintable(CommandLineUsage()));
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("TQ710-PRM"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TQ_VERSION));
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine cmd = ReadCommandLine(arguments);
    if (cmd.outcome != CommandLine::Outcome::Run)
        return Answer(argc, argv, cmd);

    QApplication app(argc, argv);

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

    // The system's HID devices, or with --demo-usb the emulated unit plugged in as one.
    if (cmd.demoUsb) {
        device::BusOptions bus;
        bus.state = device::InitialState::Demo;
        options.hidBackend = std::make_shared<usbsim::FakeHidBackend>(bus);
    } else {
        options.hidBackend = std::make_shared<transport::HidapiBackend>();
    }

    TForm1 Form1(nullptr, Timing{}, options);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        Form1.move(area.center() - QPoint(Form1.width() / 2, Form1.height() / 2));
    }
    Form1.show();

    QTimer settle;
    QElapsedTimer since;
    if (!cmd.screenshot.isEmpty()) {
        since.start();
        QObject::connect(&settle, &QTimer::timeout, &Form1, [&] {
            const bool settled = !Form1.tmr_boot->isActive() && !Form1.SearchRunning &&
                                 !Form1.tmr_close_seach->isActive() &&
                                 Form1.rzgrpbx_sch_result->isHidden();
            if (!settled && since.elapsed() < kScreenshotLatestMs)
                return;
            settle.stop();
            const bool ok = Form1.grab().save(cmd.screenshot, "PNG");
            if (!ok)
                std::fprintf(stderr, "cannot write %s\n", qPrintable(cmd.screenshot));
            QCoreApplication::exit(ok ? 0 : 1);
        });
        settle.start(kScreenshotPollMs);
    }
    const int rc = app.exec();
    if (demo)
        demo->stop();
    return rc;
}
