/*
 * Carries a command's requests to one device and turns what goes wrong into a message for the
 * user. The constructor settles and opens the port; after that the typed reads all pass through
 * read(), which returns a payload or throws by way of failed(). Ids are counted from 1 for the
 * user and from 0 on the wire, so messages add one back. Writes are made by the callers, who hand
 * their outcome to wrote().
 */
#include "session.h"

#include "output.h"

#include "link/open_help.h"
#include "presets/name_text.h"
#include "protocol/hex.h"

#include <QSerialPort>
#include <QSerialPortInfo>

#include <algorithm>

namespace ctl {

namespace {

constexpr int kMinScaledTimeoutMs = 1500;

// The product is cut to whole milliseconds but kept at 1 or more: 5 ms at a factor of 0.1 would
// otherwise become 0.
int Scale(int ms, double factor) {
    return std::max(1, static_cast<int>(ms * factor));
}

// Where a port name points: "ttyUSB0" is /dev/ttyUSB0, a path is itself.
QString SystemPath(const QString& location) {
    return location.startsWith(QLatin1Char('/')) ? location : QStringLiteral("/dev/") + location;
}

} // namespace

session::Pacing ClientPacing() {
    return {};
}

session::Pacing ScaledPacing(double factor) {
    session::Pacing t = ClientPacing();
    for (int* v : {&t.pump, &t.storedGroupRead, &t.storedGroupWrite, &t.nameWriteDelay,
                   &t.groupWriteWait, &t.namesReadDelay})
        *v = Scale(*v, factor);
    t.replyTimeout = std::max(kMinScaledTimeoutMs, Scale(t.replyTimeout, factor));
    return t;
}

// The terminal test comes before the error kind, so a path that is no serial port is called that
// whatever error Qt gave. Call it right after the failed open, since the reason is read from
// `device`.
QString OpenFailure(const session::DeviceSession& device, const QString& location) {
    const QString path = SystemPath(location);
    const QString head = QStringLiteral("cannot open %1: ").arg(location);
    if (transport::IsNoTerminal(path.toStdString()))
        return head + QStringLiteral("it is not a serial port (tq710ctl ports lists them)");
    switch (device.openFailureKind()) {
    case QSerialPort::DeviceNotFoundError:
        return head + QStringLiteral("no such port (tq710ctl ports lists them)");
    case QSerialPort::PermissionError:
        // Qt says the same for a port we may not open and for one held by another program.
        if (transport::LacksPermission(path.toStdString())) {
            // The reason and the group to join, as the window says them, on one line.
            const std::string help =
                transport::SerialOpenHelp(path.toStdString(), device.openError().toStdString());
            return head +
                   QString::fromStdString(help).replace(QLatin1Char('\n'), QStringLiteral(". "));
        }
        return head + QStringLiteral("the port is in use by another program (%1); "
                                     "close that program and try again.")
                          .arg(device.openError());
    default:
        return head + device.openError();
    }
}

// A port given with --port is returned as typed, without looking it up among the system's ports.
// Without one, the choice is made only when exactly one port exists; none or several is a usage
// error, so a command never guesses which bus to talk to.
QString ChoosePort(const Options& opt) {
    if (opt.ports.size() > 1)
        UsageFail(QStringLiteral("give one --port for this command"));
    if (opt.ports.size() == 1)
        return opt.ports.front();
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    if (ports.size() == 1)
        return ports.front().systemLocation();
    if (ports.isEmpty())
        UsageFail(QStringLiteral("no serial port found; give the bus's port with --port PATH"));
    QStringList names;
    for (const QSerialPortInfo& p : ports)
        names << p.systemLocation();
    UsageFail(QStringLiteral("several serial ports (%1); choose one with --port")
                  .arg(names.join(QStringLiteral(", "))));
}

// Members are set up in the order the class declares them, so port_ holds the chosen port before
// open() needs it. A failure throws out of the constructor, so a Session in hand has had its port
// opened.
Session::Session(const Options& opt)
    : device_(opt.timing, session::DeviceSession::Role::Client), port_(ChoosePort(opt)),
      userId_(opt.userId), broadcast_(opt.broadcast) {
    if (!device_.open(port_))
        Fail(OpenFailure(device_, port_));
}

QString Session::who() const {
    return QStringLiteral("id %1 on %2").arg(userId_).arg(port_);
}

// `id` is the wire id, so wire id 2 is reported as "id 3". It comes as a parameter, not from
// userId_, so a caller can name another device than that of --id.
QString Session::failureText(const session::Exchange& ex, std::uint8_t id,
                             const QString& what) const {
    const QString whom = QStringLiteral("id %1 on %2").arg(id + 1).arg(port_);
    switch (ex.outcome) {
    case session::Exchange::Outcome::PortLost:
        return QStringLiteral("%1 went away (%2)").arg(port_, what);
    case session::Exchange::Outcome::Stray: {
        // A stray frame may be shorter than a head, and first() must not be asked for more bytes
        // than the span holds.
        const std::size_t head = std::min<std::size_t>(ex.frame.size(), protocol::kHeadSize);
        return QStringLiteral("stray reply instead of the %1 from %2: %3 ...")
            .arg(what, whom,
                 QString::fromStdString(
                     protocol::ToSpacedHex(std::span<const std::uint8_t>(ex.frame).first(head))));
    }
    // Answered is listed to complete the switch; read() calls this only for an exchange that was
    // not answered.
    case session::Exchange::Outcome::Lost:
    case session::Exchange::Outcome::Answered:
        break;
    }
    return QStringLiteral("no reply from %1 (%2)").arg(whom, what);
}

void Session::failed(const session::Exchange& ex, std::uint8_t id, const QString& what) {
    Fail(failureText(ex, id, what));
}

// The request goes to readId() even with --broadcast, since one device has to answer. The payload
// is copied into a vector of its own, so it outlives the local exchange.
std::vector<std::uint8_t> Session::read(std::uint8_t command, std::uint8_t index,
                                        const QString& what, int attempts) {
    const session::Exchange ex = device_.exchange(protocol::Request::Read(readId(), command, index),
                                                  session::Policy::Matched(attempts));
    if (!ex.answered())
        failed(ex, readId(), what);
    const auto p = ex.payload();
    return {p.begin(), p.end()};
}

// The reply is compared whole, before trimming, so extra blanks or bytes count as a mismatch;
// trimming serves only the display. Latin-1 gives one character for each byte, so even an odd
// reply can be quoted in the message. Run it before any write, as its failure text says that
// nothing was changed.
QString Session::identify() {
    const std::vector<std::uint8_t> p =
        read(protocol::CmdVersion, 0, QStringLiteral("identification"));
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(p.data()),
                                             static_cast<qsizetype>(p.size()));
    if (text != QLatin1String(protocol::kIdentification))
        Fail(QStringLiteral("%1 identifies as \"%2\", not as a TQ710 this program serves; "
                            "nothing was changed")
                 .arg(who(), text.trimmed()));
    return text.trimmed();
}

model::GroupImage Session::readWorkingGroup() {
    const auto p = read(protocol::CmdGroup, 0, QStringLiteral("working group"));
    model::GroupImage g;
    std::copy_n(p.begin(), g.bytes.size(), g.bytes.begin());
    return g;
}

// The session does the decoding: the payload is stored under the wire id and fetched back under
// the same id, so the caller gets the data as the session holds it and not the raw bytes.
model::SystemData Session::readSystemData() {
    const auto p = read(protocol::CmdSystemData, 0, QStringLiteral("device-wide data"));
    device_.storeUnitData(readId(), p);
    return *device_.unitData(readId());
}

model::PresetNames Session::readNames() {
    const auto p = read(protocol::CmdPresetNames, 0, QStringLiteral("preset names"));
    model::PresetNames names;
    for (int g = 1; g <= model::kGroupCount; ++g) {
        // Names lie end to end in the payload while groups count from 1, so group 3 starts at 2 *
        // kNameSize.
        const auto from = std::span<const std::uint8_t>(p).subspan(
            static_cast<std::size_t>(g - 1) * model::kNameSize, model::kNameSize);
        std::copy(from.begin(), from.end(), names.name(g).begin());
    }
    return names;
}

// Takes the outcome of a write the caller has made; false is reported as the loss of the port, not
// as a refusal by the device.
void Session::wrote(bool ok) {
    if (!ok)
        Fail(QStringLiteral("%1 went away while writing").arg(port_));
}

// `group` counts from 1, the labels from 0. A name that is empty once trimmed gives the label
// alone, with no blank after it.
QString GroupName(const model::PresetNames& names, int group) {
    const std::string name = presets::TrimName(presets::NameDisplayText(names.name(group)));
    const std::string_view label = model::SlotLabels[static_cast<std::size_t>(group - 1)];
    return QString::fromLatin1(label.data(), static_cast<qsizetype>(label.size())) +
           (name.empty() ? QString() : QStringLiteral(" ") + QString::fromLatin1(name));
}

} // namespace ctl
