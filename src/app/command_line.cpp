#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>

CommandLine ParseCommandLine(const QCoreApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Control program of the TQ710 three-way loudspeaker processor."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption port(
        QStringList{QStringLiteral("port")},
        QStringLiteral("Also list the serial port at <path>, after the system's ports "
                       "(repeatable), for example a pseudo-terminal of dspsim."),
        QStringLiteral("path"));
    const QCommandLineOption demo(
        QStringList{QStringLiteral("demo")},
        QStringLiteral("Start an emulated device inside the program and list it as the last "
                       "port, \"DEMO\", so that Connect reaches it."));
    const QCommandLineOption demoUsb(
        QStringList{QStringLiteral("demo-usb")},
        QStringLiteral("Present an emulated device as an attached USB HID device instead of "
                       "the system's HID devices; the program connects to it by itself."));
    const QCommandLineOption trace(
        QStringList{QStringLiteral("trace")},
        QStringLiteral("Write every frame sent and received, with a millisecond timestamp, "
                       "as hexadecimal to <file>."),
        QStringLiteral("file"));
    const QCommandLineOption screenshot(
        QStringList{QStringLiteral("screenshot")},
        QStringLiteral("Save a picture of the main window as PNG to <file> once start-up has "
                       "settled, then quit (for documentation)."),
        QStringLiteral("file"));
    parser.addOption(port);
    parser.addOption(demo);
    parser.addOption(demoUsb);
    parser.addOption(trace);
    parser.addOption(screenshot);
    parser.process(app);

    CommandLine c;
    c.ports = parser.values(port);
    c.demo = parser.isSet(demo);
    c.demoUsb = parser.isSet(demoUsb);
    c.trace = parser.value(trace);
    c.screenshot = parser.value(screenshot);
    return c;
}
