#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

// What the command line adds to a start-up. Without options the program starts exactly as
// it always does; options only add ports, the built-in device, a trace and a picture.
struct CommandLine {
    QStringList ports;    // --port PATH, in the order given
    bool demo = false;    // --demo: an emulated device on a pseudo-terminal, listed as "DEMO"
    bool demoUsb = false; // --demo-usb: the emulated device as an attached USB HID device
    QString trace;        // --trace FILE
    QString screenshot;   // --screenshot FILE: the window as a PNG once start-up has settled
};

// Handles --help and --version itself (they print and end the program, as usual).
CommandLine ParseCommandLine(const QCoreApplication& app);
