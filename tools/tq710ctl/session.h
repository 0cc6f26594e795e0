#pragma once

#include "interrupt.h"
#include "model/group_image.h"
#include "model/preset_names.h"
#include "model/system_data.h"
#include "session/device_session.h"
#include "tuning/fit.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ctl {

// The waits of the command line: the device's pacing, as the window keeps it.
session::Pacing ClientPacing();
// A test hook: every pacing interval times `factor`. The reply timeout keeps at least 1.5 s,
// so that a loaded machine still answers within it; the search's probe is not scaled, since
// a device that answers after its probe is not counted.
session::Pacing ScaledPacing(double factor);

// What the command line says, for every command.
struct Options {
    QStringList ports; // every --port, in the order given
    int userId = 1;    // --id
    bool broadcast = false;
    bool json = false;
    bool quiet = false;
    bool quick = false;               // search --quick
    bool watch = false;               // meter --watch
    bool yes = false;                 // set-id --yes
    std::optional<double> designRate; // import-filters --rate, Hz; else the file's own
    bool dryRun = false;              // import-filters and copy --dry-run
    QString apoChannel;               // import-filters --apo-channel
    std::vector<int> ids;             // status and watch --ids, ascending; none: --id alone
    QString site;                     // status and watch --site
    int intervalMs = 1000;            // watch --interval
    QString from;                     // copy --from: a unit's id or a one-group file
    QString to;                       // copy --to, as typed
    QString sections;                 // copy and check --sections, as typed; empty: all
    QString stored;                   // copy --stored, as typed
    QString storedFrom;               // copy --stored-from: an all-groups file
    bool oneAtATime = false;          // copy --one-at-a-time
    QString against;                  // check --against: a one-group file
    bool fromUnit = false;            // reference --from-unit
    QString file;                     // reference --file: a one-group file
    QString listen = QStringLiteral("127.0.0.1:5380"); // serve --listen
    QString tokenFile;                                 // serve --token-file
    QStringList allowOrigins;                          // serve --allow-origin, each exact
    QStringList allowHosts;                            // serve --allow-host
    bool allowAdmin = false;                           // serve --allow-admin
    session::Pacing timing = ClientPacing();
    QStringList args; // what follows the command
};

// The serial port a device command uses: the one --port gives, or the system's only one.
QString ChoosePort(const Options& opt);

// One device on the bus, reached through a device session of its own: the device of --id
// answers; writes go to it, or to every device with --broadcast. Each request is one of the
// session's operations, run to its end; every failure ends the command with one line that
// says what went wrong.
class Session {
public:
    explicit Session(const Options& opt);

    session::DeviceSession& client() { return device_; }
    std::uint8_t readId() const { return static_cast<std::uint8_t>(userId_ - 1); }
    std::uint8_t writeId() const { return broadcast_ ? protocol::kBroadcastId : readId(); }
    int userId() const { return userId_; }
    const QString& port() const { return port_; }
    bool broadcast() const { return broadcast_; }
    // "id 3 on /dev/ttyUSB0"
    QString who() const;
    // The command's JSON, for this port and device (PrintJsonResult).
    void printJson(const QString& command, const QJsonValue& result, bool compact = false) const;

    // Runs one operation of the device session and waits for its end, the event loop
    // running; Ctrl+C, once caught, asks it to stop at its next frame. After Ctrl+C the next
    // operation does not start: it ends Cancelled with nothing done and no `what`.
    template <class T> session::Result<T> run(std::function<void(session::Done<T>)> start) {
        if (Interrupted())
            return session::Result<T>::Fail(NotStarted());
        std::optional<session::Result<T>> result;
        awaitEnd(
            [&](std::function<void()> ended) {
                start([&result, ended](const session::Result<T>& r) {
                    result = r;
                    ended();
                });
            },
            [&] { return result.has_value(); });
        heard_ = heard_ || result->ok();
        return *result;
    }
    // The value of an operation that must succeed: a failure ends the command.
    template <class T> T must(std::function<void(session::Done<T>)> start) {
        session::Result<T> r = run<T>(std::move(start));
        if (!r.ok())
            failed(r.failure);
        return std::move(*r.value);
    }

    // The identification request: only a device of ours is talked to further. Returns its
    // string.
    QString identify();
    // The identification's string, or the end of the command when the unit is not ours.
    QString requireOurs(const session::Identification& ident) const;
    model::GroupImage readWorkingGroup();
    // The device-wide data, with a current group beyond the twenty read as none, as the
    // window reads it; kept as this unit's for a change of it.
    model::SystemData readSystemData();
    model::PresetNames readNames();

    // Ends the command when a write could not go out.
    void wrote(bool ok);
    // Why an operation failed, and ending the command with it; Ctrl+C ends it with exit status
    // 130, as an operation that wrote nothing yet. A device that never answered on this
    // session is told with what to try: the wrong id or the wrong port are the usual causes.
    QString failureText(const session::Failure& f) const;
    [[noreturn]] void failed(const session::Failure& f);

private:
    static session::Failure NotStarted();

    void awaitEnd(const std::function<void(std::function<void()>)>& start,
                  const std::function<bool()>& over);

    session::DeviceSession device_;
    QString port_;
    int userId_;
    bool broadcast_;
    bool heard_ = false; // an operation of this session has succeeded
};

// The slot of a group as the window lists it: "Usr0 Live Music".
QString GroupName(const model::PresetNames& names, int group);

} // namespace ctl
