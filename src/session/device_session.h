#pragma once

#include "model/group_image.h"
#include "model/pending_blocks.h"
#include "model/preset_names.h"
#include "model/system_data.h"
#include "protocol/assembly.h"
#include "protocol/request.h"
#include "session/link_session.h"
#include "session/link_state.h"
#include "session/pacing.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QElapsedTimer;
class QTimer;

// The transports are known here by name only: whoever sees the session's header sees no
// transport.
namespace transport {
class FrameTrace;
class HidTransport;
class SerialTransport;
class Transport;
} // namespace transport

namespace session {

using protocol::Frame;

// Waits at least `ms` with the event loop running: timers, replies and input are handled
// meanwhile. Delay(0) handles what is pending once.
void Delay(int ms);

// A serial port as the list offers it.
struct Port {
    QString location; // what is opened: a system port name, a device path
    int number = 0;   // the "COMn" number, 0 where the system has none
};

// What a search found on one port.
struct PortHits {
    QString location;
    std::bitset<256> ids;           // wire ids that answered
    std::optional<QString> failure; // the port would not open: the system's reason
};

// A request that was awaited on its own, and what came of it.
struct Exchange {
    enum class Outcome {
        Answered, // the reply to this request
        Lost,     // nothing complete within the time
        Stray,    // a complete frame that is not this request's reply (another id, command or
                  // index, a wrong end byte or length)
        PortLost, // the link went away
    };
    Outcome outcome = Outcome::Lost;
    Frame frame; // the reply, or the stray frame
    std::span<const std::uint8_t> payload() const { return protocol::Payload(frame); }
    bool answered() const { return outcome == Outcome::Answered; }
};

// How a request that is awaited on its own is matched and asked for again.
struct Policy {
    int attempts = 1; // sent again while its reply is lost or another comes instead
    // A frame that is not the reply ends the wait; otherwise it is dispatched as any reply
    // and the wait goes on.
    bool strayEnds = false;

    // The command line's: matched to the request by id, command, index and length, and
    // asked for once more.
    static constexpr Policy Matched(int attempts = 2) { return {attempts, true}; }
    // The window's: asked once; whatever else arrives meanwhile is taken as it always is.
    static constexpr Policy Dispatching() { return {1, false}; }
};

// The operations that wait on the device. One runs at a time; one started while a save is
// on its way waits behind it.
enum class Operation {
    None,
    ReadChain,     // Connect's reads: the names, the device-wide data, the working group
    PresetLoad,    // a slot recalled, its group awaited
    NameWrite,     // a save's name write and its confirmation
    OneGroupSave,  // the working group read for a file
    OneGroupLoad,  // a file's group written, then read back
    AllGroupsSave, // the twenty stored groups read for a file
    AllGroupsLoad, // a file's twenty groups written, then the read chain
    UnitRead,      // one unit's device-wide data read before a change to it
    Search,        // the ids probed port by port
};

// The conversation with the device: one transport per connection, the receive assembly and
// the dispatch of replies, the write queue and the pump that drains it, the watchdog, the
// connection's generation and busy state, and every operation that waits on the device.
//
// It reads no widget. What the user chose (the id in the list, broadcast mode) is handed in
// whenever it changes; what arrives is told by signals, which the window's handlers take.
//
// Two roles share the one implementation. The window's session dispatches every reply by
// its command, as the device's software always has, and runs the read chain, the pump and
// the watchdog. A client (the command line) awaits each reply by itself: matched to its
// request by id, command, index and length and asked for once more when it is lost.
// Whether a location names a serial device server on the network rather than a serial port.
bool IsNetworkLocation(const QString& location);

class DeviceSession : public QObject {
    Q_OBJECT
public:
    enum class Role { Window, Client };

    explicit DeviceSession(Pacing pacing, Role role = Role::Window, QObject* parent = nullptr);
    ~DeviceSession() override;

    const Pacing& pacing() const { return pacing_; }

    // ---- what the window knows, handed in when it changes ------------------------------
    // The group image the window shows: the pump sends a block as it is when it goes out.
    void setImage(const model::GroupImage* image) { image_ = image; }
    // The id chosen in the list (its item index, the wire id), by the user or by code.
    void setSelectedId(int index) { selectedId_ = index; }
    int selectedId() const { return selectedId_; }
    // The user chose an id: from now on requests go to it (every device while broadcasting).
    void useSelectedId();
    void setBroadcastMode(bool on);
    // The recognised HID device the window has claimed, or none. A connection started while
    // one is claimed runs over it; its replies are taken also while no link is open.
    void setHidDevice(transport::HidTransport* device);
    // The recognised device arrived while no link is open: its attempts start afresh.
    void hidDeviceArrived();
    transport::HidTransport* hidDevice() const;
    // Every frame sent and received goes to the trace, if it is open.
    transport::FrameTrace& trace() { return *trace_; }

    // ---- the connection -----------------------------------------------------------------
    // Connect: the HID device if one is claimed, else the serial port given. Sends the
    // version request. False when the port did not open (openHelp() says why).
    bool connectLink(const std::optional<Port>& port);
    QString openHelp() const { return openHelp_; }
    // A port is being opened: a gateway's connection is awaited, the event loop running.
    bool connecting() const { return connecting_; }
    // Disconnect: everything that sends stops, then the port closes after a short delay.
    // False when a new link was opened during the delay, which is then left alone.
    bool disconnectLink();
    // Closes at once, nothing said: the window going away.
    void closeLink();
    // A device pulled out: the watchdog acts at once.
    void lose();
    // Takes over a transport that is open already, without a word to the device: for a
    // window test that stands in for the device.
    void openWith(std::unique_ptr<transport::Transport> transport);
    transport::Transport* transport() const;
    bool transportAlive() const;
    // Where the connection's port is, or the port a search probes.
    const QString& location() const { return location_; }

    // ---- the timers' handlers ----------------------------------------------------------------
    void tmr_pulseframeTimer();
    void tmr_disconnectTimer();
    void tmr_hidreconnectTimer();
    void tmr_apply20grpTimer();
    void tmr_send20grpTimer();

    // ---- the receive path -------------------------------------------------------------------
    // Bytes as a transport delivers them: appended, then one assembly.
    void OnBytes(std::span<const std::uint8_t> bytes);
    void dealwithdata();

    // ---- requests of the window -----------------------------------------------------------
    void Send_Readcmd_tomcu(std::uint8_t index, std::uint8_t command, std::uint8_t subIndex);
    void Send_Write8Byte_CmdtoMCU(std::uint8_t index, std::uint8_t command, std::uint8_t subIndex,
                                  std::span<const std::uint8_t, protocol::kBlockPayload> block);
    void Send_Data_toMCU(int unit);
    void Send_WriteProName_CmttoMCU();

    // ---- operations that wait on the device -------------------------------------------------
    bool busy() const { return generations_.busy(); }
    Operation running() const { return running_; }
    // An operation runs or waits for its turn (a save on its way among them); a search not.
    bool active() const { return active_; }
    // Something the user asked for has not reached the unit yet: edits queued, a save or an
    // operation on its way, while a link is open.
    bool workOutstanding() const {
        return Link.LinkOpen && (PendingBlocks.any() || !work_.empty() ||
                                 (running_ != Operation::None && running_ != Operation::ReadChain));
    }
    // Whether an operation would run, now or after the save on its way.
    bool accepts() const;
    // Recalls slot 0-7 (group slot + 1); its group is awaited.
    bool loadPreset(int slot);
    // A save: the blocks queued before it go out first, as they are now, then the name write
    // with this group and name; edits queued after it wait until the name is out.
    bool canQueueSave() const;
    bool queueSave(int group, std::span<const std::uint8_t, model::kNameSize> name);
    bool saveWorkingGroup();
    bool loadWorkingGroup(const std::array<std::uint8_t, model::kImageSize>& group);
    bool readAllGroups();
    bool writeAllGroups(const std::vector<std::array<std::uint8_t, model::kImageSize>>& groups);
    // A change of the device-wide data of the unit the requests go to (the id chosen): byte
    // `offset` becomes `value`. It goes out in the system block, only ever with bytes read
    // from that unit on this connection; a unit not read yet is read first, alone.
    bool changeDeviceWide(int offset, std::uint8_t value);
    // Probes `ids` wire ids on each port, the last port first, each port opened on its own;
    // `cancelled` is asked before every port and probe. Leaves the link closed.
    std::vector<PortHits> search(const std::vector<Port>& ports, int ids,
                                 const std::function<bool()>& cancelled);
    // Probes wire ids 0 to ids - 1 on the open port, one after the other; `probed` is told
    // each id after its probe and ends the sweep by returning false. The wire ids that
    // answered: on a serial line each in its own probe's time, through a gateway also late.
    std::vector<int> sweep(int ids, const std::function<bool(int)>& probed);

    // ---- requests of a client ---------------------------------------------------------------
    // Opens a serial port or a network gateway and sends nothing. False: openHelp() and, for a
    // serial port, openFailureKind() say why.
    bool open(const QString& location);
    int openFailureKind() const { return openFailureKind_; } // a QSerialPort::SerialPortError
    QString openError() const { return openError_; }
    bool portLost() const;
    // A read and its reply, awaited by itself as the policy says.
    Exchange exchange(const protocol::Request& request, Policy policy);
    // Whether wire id `id` answers a meter request within `ms`; waits the whole `ms` either
    // way unless told otherwise, so that no two devices answer at once.
    bool probe(std::uint8_t id, int ms, bool wholeTime = true);
    // A client's request and every byte that came in the `ms` after it, judged by nobody.
    std::vector<std::uint8_t> listen(const protocol::Request& request, int ms);
    // Sends a request that is not answered (a write). False when the link has gone.
    bool write(const protocol::Request& request);
    void wait(int ms);
    void waitSince(const QElapsedTimer& since, int ms);

    // ---- device-wide data, per unit and per connection ----------------------------------------
    std::optional<model::SystemData> unitData(int wireId) const;
    // The device-wide data of a unit read (by the read chain, or alone) on this connection:
    // a current group beyond the twenty counts as none, as the window shows it.
    void storeUnitData(int wireId, std::span<const std::uint8_t> payload);
    // Writes bytes 0-7 of a unit's device-wide data as changed; the unit answers to the id in
    // byte 3 from then on. False without this connection's data of the unit, or when the
    // bytes would make it unreachable (id outside 1-250, threshold outside the list).
    bool writeDeviceWide(int wireId, const std::map<int, std::uint8_t>& changes);

    // ---- state ----------------------------------------------------------------------------
    LinkState Link;
    model::PendingBlocks PendingBlocks;
    protocol::ReplyHeader ReplyHeader;
    // Received bytes not yet taken by a reply.
    std::vector<std::uint8_t> RxBytes;
    // Set by every meter reply, with the id it carries: the id search's presence test.
    bool MeterReplySeen = false;
    int MeterReplyId = -1;
    // Sees every frame as it goes out, before the transport takes it.
    std::function<void(std::span<const std::uint8_t>)> frameSentHook;

    QTimer* tmr_pulseframe = nullptr;   // the pump: one pending block or a meter request
    QTimer* tmr_disconnect = nullptr;   // the reply watchdog
    QTimer* tmr_hidreconnect = nullptr; // reconnection of a HID link that did not identify
    QTimer* tmr_apply20grp = nullptr;   // reads the twenty stored groups, one per tick
    QTimer* tmr_send20grp = nullptr;    // writes the twenty stored groups, one per tick

    LinkSession::Generation generation() const { return generations_.generation(); }
    bool stillCurrent(LinkSession::Generation g) const { return generations_.stillCurrent(g); }
    // Groups requested or sent by an all-groups transfer.
    int BulkGroupCount = 0;

signals:
    // Replies, as the window's handlers take them; each carries the whole frame.
    void versionAccepted(const protocol::Frame& frame);
    void presetNamesArrived(const protocol::Frame& frame);
    void systemDataArrived(const protocol::Frame& frame);
    void groupArrived(const protocol::Frame& frame);
    void storedGroupArrived(const protocol::Frame& frame);
    void meterArrived(const protocol::Frame& frame);
    // The working group read for a file: the window offers it for saving.
    void groupForFile(const protocol::Frame& frame);
    // The twenty stored groups are in (storedGroupArrived gave each), as this transfer read
    // them: the window saves them.
    void allGroupsArrived(const std::vector<protocol::Frame>& groups);
    // An all-groups read lost or got a wrong reply: nothing is to be saved.
    void transferFailed();
    // A save's name went out on a link that is still there.
    void nameWritten();
    // A recall went out: the group is the current one now.
    void recallSent(int group);
    // The transfer bar: shown (advancing on time alone, or set by the transfer), a value, gone.
    void progressShown(bool timed);
    void progressValue(int percent);
    void progressHidden();
    // One probe of a search is done.
    void searchProbed(int portsDone, int probe, int ports, int idsPerPort);
    // The link is closing (Disconnect, the watchdog, a removal); nothing sends any more.
    void linkClosing();
    // The watchdog ended the link.
    void linkLost();
    // A HID link that did not identify is to be connected anew.
    void reconnectDue();
    // After a system block, requests go to this wire id.
    void deviceIdChanged(int wireId);
    // A unit's device-wide data went out in the system block.
    void deviceWideWritten(int wireId);
    // A unit whose device-wide data was needed did not answer; nothing was written to it.
    void unitSilent(int userId);
    // A unit's own device-wide bytes hold values that cannot go back to it ("device id 0",
    // …, joined by ", "); nothing was written to it.
    void unitRefused(int userId, const QString& values);
    // An operation that waits on the device begins.
    void operationStarted(Operation op);
    // Whether an operation runs or waits for its turn (a save on its way among them). While
    // one does, the unit it talks to must stay the one it started with.
    void activityChanged(bool active);
    // Connect, Disconnect and the watchdog end whatever operation ran or waited.
    void operationsEnded();

private:
    struct PendingSave {
        int group = 0;
        std::array<std::uint8_t, model::kNameSize> name{};
        // The blocks queued before the save, as they were then.
        std::map<int, std::array<std::uint8_t, model::kBlockSize>> before;
    };
    // The session's work in the order it was asked for: saves on their way, and operations
    // that wait for them.
    struct Work {
        std::optional<PendingSave> save;
        Operation op = Operation::None;
        std::function<void()> start;
    };
    struct Awaited;

    void send(const protocol::Request& request);
    void transmit(std::span<const std::uint8_t> frame);
    std::uint8_t WireId(std::uint8_t command);
    void attach(transport::Transport* t);
    void onTransportBytes(transport::Transport* from, const QByteArray& bytes);

    // Starts an operation now, queues it behind a save on its way, or refuses it.
    bool submit(Operation op, std::function<void()> start);
    bool BeginTransfer(Operation op);
    void FinishTransfer();
    void startNext();
    void EndPresetTransfers();
    void ResumeLink(LinkSession::Generation generation);
    bool ShutLink();
    void renew();

    void Ack_Rcv_version_proc(const Frame& frame);
    void Ack_R_20_Username_proc(const Frame& frame);
    void Ack_R_AllSysData_proc(const Frame& frame);
    void Ack_RW_One_Group_proc(const Frame& frame);
    void Ack_Rw_20_Group_proc(const Frame& frame);
    void Ack_Meter_proc(const Frame& frame);

    void runPresetLoad(int slot);
    void runSaveWorkingGroup();
    void runLoadWorkingGroup(const std::array<std::uint8_t, model::kImageSize>& group);
    void runReadAllGroups();
    void runWriteAllGroups();
    void FailAllGroupsSave();
    void requestGroup(std::uint8_t index);
    void noteActivity();
    bool closing() const { return closing_ == generation(); }
    void sendSystemBlock();
    void pumpSave(PendingSave& save);
    void setCurrentGroup(int group);
    bool openPort(const QString& location);
    Exchange await(const protocol::Request& request, int ms, bool strayEnds, bool probe = false);

    Pacing pacing_;
    Role role_;
    LinkSession generations_;
    Operation running_ = Operation::None;
    std::optional<LinkSession::Busy> operation_;
    std::deque<Work> work_;

    const model::GroupImage* image_ = nullptr;
    int selectedId_ = 0;
    bool hidAutoRetry_ = false; // a claimed HID device whose place in the list is known
    // A read went out and no complete reply has come since: blocks sent meanwhile are no
    // sign of life for the watchdog.
    bool readUnanswered_ = false;
    // The one meter request that may go between queued blocks while a read is unanswered
    // has gone.
    bool meterBetweenBlocks_ = false;
    // The running operation has asked for the working group: its reply ends it.
    bool awaitingGroup_ = false;
    // The generation whose link is in its close delay: nothing starts again on it.
    LinkSession::Generation closing_ = 0;
    bool active_ = false; // as activityChanged last told it
    bool connecting_ = false;
    // During a sweep through a gateway: told the id of every meter reply that comes.
    std::function<void(int)> meterHeard_;

    std::unique_ptr<transport::Transport> owned_; // the connection's transport, when serial
    QPointer<transport::Transport> transport_;    // the connection's transport
    QPointer<transport::HidTransport> hid_;       // the claimed HID device
    std::unique_ptr<transport::FrameTrace> trace_;
    QString location_;
    QString openHelp_;
    QString openError_;
    int openFailureKind_ = 0;

    // Device-wide data read on this connection, by wire id; changes asked for, by wire id.
    std::map<int, model::SystemData> units_;
    std::map<int, std::map<int, std::uint8_t>> deviceWideChanges_;

    std::vector<Frame> storedGroups_; // an all-groups read
    // The unit an all-groups transfer talks to, from its first frame to its last.
    std::uint8_t bulkId_ = 0;
    std::vector<std::array<std::uint8_t, model::kImageSize>> toWrite_; // an all-groups write

    Awaited* awaited_ = nullptr;
    bool groupOffered_ = false; // the working group read for a file has been offered
};

} // namespace session
