#pragma once

#include <QString>
#include <QStringList>

// What the command line adds to a start-up. Without options the program starts exactly as
// it always does; options only add ports, the built-in device, a trace and a picture.
struct CommandLine {
    enum class Outcome {
        Run,     // start the window
        Help,    // --help: print helpText() and end
        Version, // --version
        Refused, // an argument the program does not take: `error`, then the usage line
    };
    Outcome outcome = Outcome::Run;
    QString error;

    QStringList ports;    // --port PATH, in the order given
    bool demo = false;    // --demo: an emulated device on a pseudo-terminal, listed as "DEMO"
    bool demoUsb = false; // --demo-usb: the emulated device as an attached USB HID device
    QString trace;        // --trace FILE
    QString screenshot;   // --screenshot FILE: the window as a PNG once start-up has settled
};

// Reads the program's arguments (the first is the program itself). Qt's own options
// (-platform, -style, ...) are left for the application object, which takes them later; the
// rest must be ours. Needs no application object, so that --help, --version and a refusal
// are answered before any window system is asked for.
CommandLine ReadCommandLine(const QStringList& arguments);

// The arguments without Qt's own options and their values.
QStringList WithoutQtOptions(const QStringList& arguments);

// The text of --help and the usage line of a refusal; they need the application's name.
QString CommandLineHelp();
QString CommandLineUsage();
