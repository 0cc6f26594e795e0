/*
 * Turns the program's arguments into a CommandLine value, reporting help, version and errors as
 * outcomes instead of printing or exiting. Qt's own options are taken out first, because the
 * parser would refuse them as unknown. What remains is parsed against one set of option
 * definitions, which the help text is built from too, so the two cannot drift apart. Checks run in
 * a fixed order, and the first that applies decides the outcome.
 */
#include "app/command_line.h"

#include "link/network_location.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <array>
#include <string>
#include <string_view>

namespace {

// Qt's options for every GUI application (QGuiApplication, the xcb platform, QApplication),
// with one dash or two; the first take a value.
constexpr std::array<std::string_view, 14> kQtOptionsWithValue = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",       "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "style",         "stylesheet",   "session",
    "display",     "geometry",           "name",          "qmljsdebugger"};
constexpr std::array<std::string_view, 5> kQtFlags = {"reverse", "widgetcount", "nograb", "dograb",
                                                      "sync"};

// The comparison is exact and case-sensitive. An empty word matches no name, which is how
// arguments that are not options pass through.
template <std::size_t N>
bool OneOf(const std::array<std::string_view, N>& names, const QString& word) {
    for (std::string_view n : names)
        if (word == QLatin1String(n.data(), static_cast<qsizetype>(n.size())))
            return true;
    return false;
}

// "-style", "--style" and "-style=fusion" give "style"; anything else nothing.
QString QtWord(const QString& argument, bool& hasValue) {
    // A lone "--" ends the options by convention, so it is not a Qt word. This return leaves
    // hasValue as it was, so the caller has to initialise it.
    if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("--"))
        return {};
    QString word = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    // For "-style=fusion" the word is "style=fusion" and eq is 5: it is cut to "style" and
    // hasValue becomes true, so the next argument is not taken for the value.
    const qsizetype eq = word.indexOf(QLatin1Char('='));
    hasValue = eq >= 0;
    if (hasValue)
        word.truncate(eq);
    return word;
}

// The parser has to stay the first member: members are initialised in declaration order, and help
// and version already call into it. Those two register themselves that way; the others are only
// defined here and must be added in the constructor, or parsing refuses them as unknown.
struct Options {
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();
    QCommandLineOption port{
        QStringList{QStringLiteral("port")},
        QStringLiteral("Also list the serial port at <path>, after the system's ports "
                       "(repeatable), for example a pseudo-terminal of dspsim, or a serial "
                       "device server as tcp://HOST:PORT or rfc2217://HOST:PORT."),
        QStringLiteral("path")};
    QCommandLineOption demo{
        QStringList{QStringLiteral("demo")},
        QStringLiteral("Start an emulated device inside the program and list it as the last "
                       "port, \"DEMO\", so that Connect reaches it.")};
    QCommandLineOption demoUsb{
        QStringList{QStringLiteral("demo-usb")},
        QStringLiteral("Present an emulated device as an attached USB HID device instead of "
                       "the system's HID devices; the program connects to it by itself.")};
    QCommandLineOption trace{
        QStringList{QStringLiteral("trace")},
        QStringLiteral("Write every frame sent and received, with a millisecond timestamp, "
                       "as hexadecimal to <file>."),
        QStringLiteral("file")};
    QCommandLineOption screenshot{
        QStringList{QStringLiteral("screenshot")},
        QStringLiteral("Save a picture of the main window as PNG to <file> once start-up has "
                       "settled, then quit (for documentation)."),
        QStringLiteral("file")};

    Options() {
        parser.setApplicationDescription(
            QStringLiteral("Control program of the TQ710 three-way loudspeaker processor.\n"
                           "Qt's own options (-platform, -style, ...) are accepted as well."));
        parser.addOption(port);
        parser.addOption(demo);
        parser.addOption(demoUsb);
        parser.addOption(trace);
        parser.addOption(screenshot);
    }
};

} // namespace

QStringList WithoutQtOptions(const QStringList& arguments) {
    QStringList out;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        bool hasValue = false;
        // The first argument is the program's path and is kept whatever it looks like, since the
        // parser skips the first entry.
        const QString word = i == 0 ? QString() : QtWord(arguments[i], hasValue);
        if (OneOf(kQtFlags, word))
            continue;
        if (OneOf(kQtOptionsWithValue, word)) {
            // In "-style fusion --demo" the extra step passes over "fusion", and the loop goes on
            // at "--demo". If the value is missing at the end, the index runs past the size and
            // the loop stops.
            if (!hasValue)
                ++i; // its value follows
            continue;
        }
        out << arguments[i];
    }
    return out;
}

CommandLine ReadCommandLine(const QStringList& arguments) {
    Options o;
    CommandLine c;
    // parse() only reports a failure, where process() would print and exit by itself. An unknown
    // option is refused here even beside --help, as this comes before the help test.
    if (!o.parser.parse(WithoutQtOptions(arguments))) {
        c.outcome = CommandLine::Outcome::Refused;
        c.error = o.parser.errorText();
        return c;
    }
    if (o.parser.isSet(o.help)) {
        c.outcome = CommandLine::Outcome::Help;
        return c;
    }
    if (o.parser.isSet(o.version)) {
        c.outcome = CommandLine::Outcome::Version;
        return c;
    }
    if (!o.parser.positionalArguments().isEmpty()) {
        c.outcome = CommandLine::Outcome::Refused;
        c.error = QStringLiteral("Unexpected argument '%1'.")
                      .arg(o.parser.positionalArguments().constFirst());
        return c;
    }
    c.ports = o.parser.values(o.port);
    // A network location is checked where it is given, with the form it must have.
    for (const QString& p : c.ports) {
        // A returned text is the reason for refusing. The first bad location ends the reading,
        // with the demo, trace and screenshot fields still at their defaults.
        if (const auto why = transport::NetworkLocationProblem(p.toStdString())) {
            c.outcome = CommandLine::Outcome::Refused;
            c.error = QStringLiteral("--port: ") + QString::fromStdString(*why);
            return c;
        }
    }
    c.demo = o.parser.isSet(o.demo);
    c.demoUsb = o.parser.isSet(o.demoUsb);
    // An option not given yields an empty string, so empty means no trace, and likewise no
    // screenshot. Of a repeated option the last value counts.
    c.trace = o.parser.value(o.trace);
    c.screenshot = o.parser.value(o.screenshot);
    return c;
}

QString CommandLineHelp() {
    Options o;
    return o.parser.helpText();
}

QString CommandLineUsage() {
    const QString help = CommandLineHelp();
    // Qt puts the usage on the first line of the help text. Without a line break indexOf gives -1,
    // and left(-1) returns the whole text.
    return help.left(help.indexOf(QLatin1Char('\n')));
}
