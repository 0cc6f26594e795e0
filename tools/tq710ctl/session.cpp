/*
 * Runs the callback-style operations of a device session as blocking calls. The constructor picks
 * the port, catches the signals, opens the device and sets the unit. A request then goes through
 * must() and run() into awaitEnd, which spins a local event loop until the result callback has
 * fired. A failed result leaves must() as a thrown Failure, worded by failed() and failureText(),
 * so its callers see values only. Ids count from 1 towards the user and from 0 towards the device.
 */
#include "session.h"

#include "interrupt.h"
#include "output.h"

#include "link/port_listing.h"
#include "presets/name_text.h"
#include "protocol/hex.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace ctl {

namespace {

constexpr int kMinScaledTimeoutMs = 1500;
// How soon a running operation notices Ctrl+C.
constexpr int kInterruptCheckMs = 50;

// The cast cuts off the fraction, so a small factor could turn a wait into 0; the floor is 1. For
// example, 5 * 0.1 = 0.5 becomes 0 and is raised to 1.
int Scale(int ms, double factor) {
    return std::max(1, static_cast<int>(ms * factor));
}

} // namespace

session::Pacing ClientPacing() {
    return {};
}

session::Pacing ScaledPacing(double factor) {
    session::Pacing t = ClientPacing();
    // Scales the listed fields in place through their pointers; a field missing from this list
    // keeps its unscaled value.
    for (int* v : {&t.pump, &t.storedGroupRead, &t.storedGroupWrite, &t.nameWriteDelay,
                   &t.groupWriteWait, &t.namesReadDelay, &t.wireByteMicros})
        *v = Scale(*v, factor);
    // A timeout of, say, 2000 ms at factor 0.1 scales to 200 and is raised to 1500; at factor 2 it
    // becomes 4000.
    t.replyTimeout = std::max(kMinScaledTimeoutMs, Scale(t.replyTimeout, factor));
    return t;
}

QString ChoosePort(const Options& opt) {
    if (opt.ports.size() > 1)
        UsageFail(QStringLiteral("give one --port for this command"));
    if (opt.ports.size() == 1)
        return opt.ports.front();
    // The system's ports are listed only when no --port was given. None or several found ends the
    // command with exit status 2.
    QStringList system;
    for (const transport::ConnectablePort& p : transport::ListConnectable({}))
        system << p.systemPath;
    if (system.size() == 1)
        return system.front();
    if (system.isEmpty())
        UsageFail(QStringLiteral("no serial port found; give the bus's port with --port PATH"));
    UsageFail(QStringLiteral("several serial ports (%1); choose one with --port")
                  .arg(system.join(QStringLiteral(", "))));
}

Session::Session(const Options& opt)
    : device_(opt.timing, session::DeviceSession::Role::Client), port_(ChoosePort(opt)),
      userId_(opt.userId), broadcast_(opt.broadcast) {
    // From the first frame on, Ctrl+C stops the command between two frames with a word on how
    // far it got, instead of ending it anywhere without one.
    CatchInterrupts();
    // A failure throws out of the constructor, so no Session exists without its port having been
    // opened.
    if (!device_.open(port_))
        Fail(device_.openFailureLine());
    device_.setUnit(readId(), broadcast_);
}

QString Session::who() const {
    return QStringLiteral("id %1 on %2").arg(userId_).arg(port_);
}

void Session::printJson(const QString& command, const QJsonValue& result, bool compact) const {
    PrintJsonResult(command, port_, userId_, result, compact);
}

void Session::awaitEnd(const std::function<void(std::function<void()>)>& start,
                       const std::function<bool()>& over) {
    QEventLoop loop;
    start([&loop] { loop.quit(); });
    // An operation may end inside start(). The quit() it called then has no effect on a loop not
    // yet running, and exec() would wait for a callback that has already come.
    if (over())
        return;
    // Ctrl+C is noticed between two frames: the operation stops there and says how far it got.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [this] {
        // The flag stays set, so cancel() is called again at each tick until the operation has
        // ended.
        if (Interrupted())
            device_.cancel();
    });
    watch.start(kInterruptCheckMs);
    // exec() can return before the result is there, for instance when the application is told to
    // quit. The callbacks refer to locals of this call and of run(), so it must not return before
    // the operation is over.
    while (!over())
        loop.exec();
}

QString Session::failureText(const session::Failure& f) const {
    // The failure carries the id as the device counts it: 2 is reported as "id 3".
    const QString whom = QStringLiteral("id %1 on %2").arg(f.id + 1).arg(port_);
    switch (f.outcome) {
    case session::Outcome::PortLost:
        return QStringLiteral("%1 went away (%2)").arg(port_, f.what);
    case session::Outcome::Stray:
        if (f.stray) {
            const session::FrameHead& h = *f.stray;
            // Lays the head out again in wire order for the hex dump, the length with its high
            // byte first: 300 becomes 01 2C.
            const std::array<std::uint8_t, protocol::kHeadSize> head = {
                protocol::kHeaderByte,
                protocol::kHeaderByte,
                protocol::kHeaderByte,
                h.deviceId,
                h.kind,
                h.index,
                h.command,
                h.subIndex,
                static_cast<std::uint8_t>(h.length >> 8),
                static_cast<std::uint8_t>(h.length)};
            return QStringLiteral("stray reply instead of the %1 from %2: %3 ...")
                .arg(f.what, whom, QString::fromStdString(protocol::ToSpacedHex(head)));
        }
        break;
    case session::Outcome::Cancelled:
        return QStringLiteral("interrupted (%1)").arg(f.what);
    case session::Outcome::Lost:
    case session::Outcome::Answered:
    case session::Outcome::Ended:
    case session::Outcome::Refused:
        break;
    }
    // Reached by the outcomes without a text of their own, and by a stray reply whose head is not
    // known.
    QString text = QStringLiteral("no reply from %1 (%2)").arg(whom, f.what);
    if (f.outcome == session::Outcome::Lost && !heard_)
        text.append(QStringLiteral("; is the unit on this port, at this id? "
                                   "tq710ctl --port %1 search lists the ids that answer there, "
                                   "tq710ctl ports the ports")
                        .arg(port_));
    return text;
}

// What run() returns in place of starting an operation after an interrupt. The empty `what` makes
// failed() say plain "interrupted", without naming an operation.
session::Failure Session::NotStarted() {
    session::Failure f;
    f.outcome = session::Outcome::Cancelled;
    return f;
}

// The interrupt text says that nothing was written, so this and must() suit only operations before
// a command's first write. A command that has written already takes the result from run() and
// words the end itself.
void Session::failed(const session::Failure& f) {
    if (f.outcome == session::Outcome::Cancelled)
        throw Failure(kExitInterrupted,
                      (f.what.isEmpty() ? QStringLiteral("interrupted")
                                        : QStringLiteral("interrupted during the %1").arg(f.what)) +
                          QStringLiteral("; nothing was written"));
    Fail(failureText(f));
}

QString Session::identify() {
    // Silence ends the command in must(), an answer from a foreign unit in requireOurs().
    return requireOurs(must<session::Identification>(
        [this](session::Done<session::Identification> d) { device_.identify(std::move(d)); }));
}

QString Session::requireOurs(const session::Identification& ident) const {
    const QString text = QString::fromStdString(ident.text);
    if (!ident.ours)
        Fail(QStringLiteral("%1 identifies as \"%2\", not as a TQ710 this program serves; "
                            "nothing was changed")
                 .arg(who(), text.trimmed()));
    return text.trimmed();
}

model::GroupImage Session::readWorkingGroup() {
    return must<protocol::GroupReply>([this](session::Done<protocol::GroupReply> d) {
               device_.readWorkingGroup(std::move(d));
           })
        .image;
}

model::SystemData Session::readSystemData() {
    return must<model::SystemData>(
        [this](session::Done<model::SystemData> d) { device_.readSystemData(std::move(d)); });
}

model::PresetNames Session::readNames() {
    return must<model::PresetNames>(
        [this](session::Done<model::PresetNames> d) { device_.readNames(std::move(d)); });
}

void Session::wrote(bool ok) {
    if (!ok)
        Fail(QStringLiteral("%1 went away while writing").arg(port_));
}

QString GroupName(const model::PresetNames& names, int group) {
    const std::string name = presets::TrimName(presets::NameDisplayText(names.name(group)));
    // Groups count from 1, so group 1 takes the first label. The caller keeps `group` within the
    // labels, as the index is not checked here.
    const std::string_view label = model::SlotLabels[static_cast<std::size_t>(group - 1)];
    // A name that is blank after trimming leaves the label alone, with no space behind it.
    return QString::fromLatin1(label.data(), static_cast<qsizetype>(label.size())) +
           (name.empty() ? QString() : QStringLiteral(" ") + QString::fromLatin1(name));
}

} // namespace ctl
