#pragma once

#include "model/group_image.h"
#include "model/pending_blocks.h"
#include "model/poll_schedule.h"
#include "model/preset_names.h"
#include "model/system_data.h"
#include "protocol/assembly.h"
#include "protocol/replies.h"
#include "protocol/request.h"
#include "session/link_generations.h"
#include "session/link_state.h"
#include "session/pacing.h"
#include "session/results.h"
#include "session/task.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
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

struct TestAccess;

// A serial port as the list offers it.
struct Port {
    QString location; // what is opened: a system port name, a device path
    int number = 0;   // the "COMn" number, 0 where the system has none
};

// What a search found on one port.
struct PortHits {
    QString location;
    std::bitset<256> ids;              // wire ids that answered
    std::optional<QString> failure;    // the port would not open: the system's reason
    bool reached = false;              // the search got to it: opened, or tried to
    bool gateway = false;              // a serial device server
    std::optional<int> lostAfter;      // its link went away after this many of its ids
    std::optional<int> cancelledAfter; // Cancel ended its probes after this many ids
};

// How a request is matched and asked for again.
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

// The operations that wait on the device. One runs at a time; one started while another
// runs, or while a save is on its way, waits for its turn.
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
    Client,        // a request of the command line, or of another client, and its sequence
};

// The conversation with the device: one transport per connection, the receive assembly and
// the dispatch of replies, one discipline of the bus for every frame, the write queue and
// the pump that drains it, the watchdog, the connection's generation and busy state, and
// every operation that waits on the device, each written once as a sequence of frames.
//
// Nothing here blocks or spins an event loop: an operation is a sequence that returns to the
// event loop between its frames and tells its end by a signal or to a callback, with a typed
// result. Each reply is decoded once, here; no frame travels above the session.
//
// The bus carries one frame at a time and none while a reply is due. An operation that paces
// its frames holds the bus from its first frame to its last reply, and the pump sends nothing
// meanwhile. Every wait of the device counts from the end of a frame on the line (10 bits a
// byte at 9600 baud), however fast the port took it.
//
// Two roles share the one implementation. The window's session dispatches every reply by
// its command, as the device's software always has, and runs the read chain, the pump and
// the watchdog. A client (the command line) awaits each reply by itself: matched to its
// request by id, command, index and length and asked for once more when it is lost.
//
// It reads no widget. What the user chose (the id in the list, broadcast mode) is handed in
// whenever it changes; what arrives is told by signals, which the window's handlers take.

// The ports of `listed` a search probes, in their order: every one, or without the serial
// device servers (where an offline gateway would cost the start-up search its time).
std::vector<Port> SearchablePorts(const std::vector<Port>& listed, bool gateways);

class DeviceSession : public QObject {
    Q_OBJECT
public:
    enum class Role { Window, Client };

    explicit DeviceSession(Pacing pacing, Role role = Role::Window, QObject* parent = nullptr);
    ~DeviceSession() override;

    const Pacing& pacing() const { return pacing_; }
    Role role() const { return role_; }

    // ---- what the window knows, handed in when it changes ------------------------------
    // The working image, the model of the unit's working group: edits change it, the pump
    // sends a block as it is when it goes out, and a group read from the unit replaces it.
    model::GroupImage& image() { return image_; }
    const model::GroupImage& image() const { return image_; }
    // While set, edits queue no writes: until the first group read-back has been applied, and
    // around every refresh of the controls. The window holds and releases it.
    bool& writesHeldFlag() { return writesHeld_; }
    bool writesHeld() const { return writesHeld_; }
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
    // Connect: the HID device if one is claimed, else the serial port given. Starts the read
    // chain. False when the port did not open (openHelp() says why).
    bool connectLink(const std::optional<Port>& port);
    QString openHelp() const { return openHelp_; }
    // A port is being opened: a gateway's connection is awaited, the event loop running.
    bool connecting() const { return connecting_; }
    // The first half of a Disconnect: everything that sends stops and the close delay
    // begins. The generation it returns is the one to close.
    LinkGenerations::Generation beginClose();
    // The second half: the port closes, unless a new link was opened in the delay (false,
    // and that link is left alone).
    bool finishClose(LinkGenerations::Generation closing);
    // Disconnect by itself: both halves, the delay on a timer; `closed` hears whether it
    // closed the link.
    void disconnectLink(std::function<void(bool)> closed = {});
    // The window's wait, where its Disconnect and its watchdog wait out the close delay
    // inside the handler; without one the session closes the port on a timer of its own.
    void setCloseDelay(std::function<void(int)> delay) { closeDelay_ = std::move(delay); }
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
    // The paces of the all-groups transfers: each tick lets the transfer's next frame go.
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

    // ---- the window's operations -------------------------------------------------------------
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
    // Whether an operation would run, now or after the work before it.
    bool accepts() const;
    // Recalls slot 0-7 (group slot + 1); its group is awaited.
    bool loadPreset(int slot);
    // Opens another unit of the bus, wire id `wireId`: the edits queued for the unit shown go
    // to it first; then requests go to the other unit and its names, device-wide data and
    // working group are read, writes held until its group is shown, so no edit reaches it
    // before the window shows its settings. A unit that does not answer is told (unitSilent)
    // and the unit before is read again. False without a link, while broadcasting, or while
    // an operation that would not wait for it runs.
    bool openUnit(int wireId);
    // A save: the blocks queued before it go out first, as they are now, then the name write
    // with this group and name; edits queued after it wait until the name is out.
    bool queueSave(int group, std::span<const std::uint8_t, model::kNameSize> name);
    // The working group read from the unit, to be saved in a file; a file's group written into
    // the unit's working group, then read back.
    bool readWorkingGroupForFile();
    bool writeWorkingGroupFromFile(const std::array<std::uint8_t, model::kImageSize>& group);
    bool readAllGroups();
    bool writeAllGroups(const std::vector<std::array<std::uint8_t, model::kImageSize>>& groups);
    // A change of the device-wide data of the unit the requests go to (the id chosen): byte
    // `offset` becomes `value`. It goes out in the system block, only ever with bytes read
    // from that unit on this connection; a unit not read yet is read first, alone.
    bool changeDeviceWide(int offset, std::uint8_t value);
    // Probes `ids` wire ids on each port, the last port first, each port opened on its own;
    // `cancelled` is asked before every port and probe. Leaves the link closed; `done` hears
    // what each port gave. False, and nothing is done, while another operation runs.
    bool search(const std::vector<Port>& ports, int ids, std::function<bool()> cancelled,
                std::function<void(std::vector<PortHits>)> done);

    // ---- a client's requests ----------------------------------------------------------------
    // Opens a serial port or a network gateway and sends nothing. False: openHelp() and
    // openFailureLine() say why.
    bool open(const QString& location);
    QString openError() const { return openError_; }
    QString openFailureLine() const { return openFailureLine_; }
    bool portLost() const;
    // The unit the client's requests go to (a wire id), and where its writes go: to it, or
    // to every unit.
    void setUnit(std::uint8_t wireId, bool broadcast = false);
    std::uint8_t unit() const { return unit_; }
    // Tells a client's operation to stop at its next frame; it ends Cancelled, with what it
    // did so far.
    void cancel();
    // Every operation of a client runs when the one before it has ended and tells its end to
    // `done`; `progress` hears (done, total) as it goes.
    using Progress = std::function<void(int done, int total)>;
    void identify(Done<Identification> done);
    void readStatus(Done<UnitStatus> done);
    void readNames(Done<model::PresetNames> done);
    void readSystemData(Done<model::SystemData> done);
    // The device-wide data of any unit on the bus, asked of it by itself.
    void readSystemDataOf(std::uint8_t wireId, Done<model::SystemData> done);
    void readMeter(Done<protocol::MeterReading> done);
    // Meter readings one pump tick apart, each to `reading`, until cancelled.
    void watchMeter(std::function<void(const protocol::MeterReading&)> reading, Done<Nothing> done);
    void readWorkingGroup(Done<protocol::GroupReply> done);
    // The working group written whole, the unit's time given, then read back.
    void pushWorkingGroup(const model::GroupImage& group, Progress progress,
                          Done<model::GroupImage> done);
    // The blocks that differ between the two images, lowest first at the pump's pace, then
    // the working group read back.
    void writeBlocks(const model::GroupImage& before, const model::GroupImage& after,
                     Done<BlocksWritten> done);
    void recallPreset(int group, Done<protocol::GroupReply> done);
    void savePreset(int group, std::span<const std::uint8_t, model::kNameSize> name,
                    Done<model::PresetNames> done);
    // The twenty stored groups, 980 ms apart; the first lost or stray reply ends it.
    void readStoredGroups(Progress progress, Done<StoredGroups> done);
    // The twenty stored groups written 1500 ms apart, the names read, then every group read
    // back and compared; `checking` hears the read-back's progress.
    void writeStoredGroups(const std::vector<model::GroupImage>& groups, Progress writing,
                           Progress checking, Done<GroupsRestored> done);
    // Bytes 0-7 of the unit's device-wide data (read on this connection) with the changes,
    // then its device-wide data read back from `answersAs`.
    void writeSystemBlock(const std::map<int, std::uint8_t>& changes, std::uint8_t answersAs,
                          Done<model::SystemData> done);
    // Whether wire id `id` is taken: a meter request, `probes` times, and what came back.
    void probeId(std::uint8_t id, int probes, int ms, Done<protocol::ProbeHeard> done);
    // Probes wire ids 0 to ids - 1 on the open port, one after the other; `probed` is told
    // each id after its probe. The wire ids that answered: on a serial line each in its own
    // probe's time, through a gateway also late.
    void sweep(int ids, std::function<void(int)> probed, Done<std::vector<int>> done);
    // Sends a request that is not answered (a write), when the bus is free.
    void post(const protocol::Request& request);

    // ---- settings copied to many units -------------------------------------------------------
    // Reads the source (a unit's working group and stored groups, when one is named) and
    // every target's working group; a dry run ends there. Then writes to each target what it
    // lacks, the whole group by the one-group write or the sections' blocks, interleaving the
    // targets so that one's wait is another's write (one after the other with oneAtATime),
    // reads each back after its wait, writes once more what differs and reads it again.
    // Nothing goes to a preset slot. `step` hears each target's change as it happens. Cancel
    // and a lost link end it between two frames with the report so far; it fails only when
    // the source could not be read, before any frame to a target.
    using CopySteps = std::function<void(const CopyTarget&)>;
    void copyToUnits(const CopyJob& job, CopySteps step, Done<CopyReport> done);

    // ---- the other units of the bus ------------------------------------------------------------
    // The units of this bus to keep an eye on, and the least time between two requests to one.
    // The window's pump gives every other idle tick to one of them, round-robin, the edited
    // unit aside; a client polls them with pollUnits(). None (as at the start): the bus
    // carries only what it always has. Each status change is told by unitPolled.
    void setPolledUnits(const std::vector<model::UnitIdentity>& units, int leastIntervalMs = 0);
    const model::PollSchedule& polls() const { return polls_; }
    // A client's poll of the listed units, one request after another as the bus allows: until
    // cancelled (it ends Cancelled), or with `once` until every unit is read whole (names,
    // device-wide data, meters) or found offline. Only a lost link ends it otherwise.
    void pollUnits(bool once, Done<Nothing> done);

    // ---- device-wide data, per unit and per connection ----------------------------------------
    std::optional<model::SystemData> unitData(int wireId) const;
    // A unit's device-wide data as it will be once the changes asked for have gone out: its
    // bytes read on this connection (none yet: zeros), with those changes.
    model::SystemData deviceWide(int wireId) const;
    // The device-wide data of a unit read (by the read chain, or alone) on this connection:
    // a current group beyond the twenty counts as none, as the window shows it.
    void storeUnitData(int wireId, const model::SystemData& data);

    // ---- state, as callers may see it -----------------------------------------------------
    const LinkState& link() const { return Link; }
    // The write queue: what is still to go to the unit.
    const model::PendingBlocks& pending() const { return PendingBlocks; }
    // An edit of the working image: the block goes out on the pump's tick, unless writes are
    // held.
    void queueEdit(int unit) { PendingBlocks.queue(unit, writesHeld_); }
    // Received bytes not yet taken by a reply.
    std::size_t receiveBuffered() const { return RxBytes.size(); }
    std::span<const std::uint8_t> receiveBuffer() const { return RxBytes; }
    const protocol::ReplyHeader& replyHeader() const { return ReplyHeader; }
    // Groups requested or sent by an all-groups transfer.
    int bulkGroupCount() const { return BulkGroupCount; }
    bool pumpRunning() const;
    bool watchdogRunning() const;
    // Sees every frame as it goes out, before the transport takes it.
    using FrameHook = std::function<void(std::span<const std::uint8_t>)>;
    void setFrameSentHook(FrameHook hook) { frameSentHook_ = std::move(hook); }
    const FrameHook& frameSentHook() const { return frameSentHook_; }

    LinkGenerations::Generation generation() const { return generations_.generation(); }
    bool stillCurrent(LinkGenerations::Generation g) const { return generations_.stillCurrent(g); }

signals:
    // Replies, as the window's handlers take them, each decoded.
    void versionAccepted();
    void presetNamesArrived(const model::PresetNames& names);
    void systemDataArrived(int wireId, const model::SystemData& data);
    void groupArrived(const model::GroupImage& group);
    void storedGroupArrived(const protocol::GroupReply& group);
    // A meter reading, and the wire id of the unit it came from.
    void meterArrived(int wireId, const protocol::MeterReading& meter);
    // The working group read for a file: the window offers it for saving.
    void groupForFile(const protocol::GroupReply& group);
    // The twenty stored groups are in (storedGroupArrived gave each), as this transfer read
    // them: the window saves them.
    void allGroupsArrived(const std::vector<protocol::GroupReply>& groups);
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
    // A polled unit's reply, or its silence: its status now and what changed (often nothing).
    void unitPolled(const model::UnitStatus& status, const std::vector<model::HealthEvent>& events);
    // An operation that waits on the device begins.
    void operationStarted(Operation op);
    // Whether an operation runs or waits for its turn (a save on its way among them). While
    // one does, the unit it talks to must stay the one it started with.
    void activityChanged(bool active);
    // Connect, Disconnect and the watchdog end whatever operation ran or waited.
    void operationsEnded();

private:
    friend struct TestAccess;
    // The state of the connection, the queue, the receive buffer and the timers are the
    // session's alone; the names are the ones the device's software has always used.
    LinkState Link;
    model::PendingBlocks PendingBlocks;
    protocol::ReplyHeader ReplyHeader;
    std::vector<std::uint8_t> RxBytes;
    FrameHook frameSentHook_;
    QTimer* tmr_pulseframe = nullptr;   // the pump: one pending block or a meter request
    QTimer* tmr_disconnect = nullptr;   // the reply watchdog
    QTimer* tmr_hidreconnect = nullptr; // reconnection of a HID link that did not identify
    QTimer* tmr_apply20grp = nullptr;   // paces the reads of the twenty stored groups
    QTimer* tmr_send20grp = nullptr;    // paces the writes of the twenty stored groups
    int BulkGroupCount = 0;

    class Waiting;
    struct Running;
    template <class R> struct RunningTask;

    struct PendingSave {
        int group = 0;
        std::array<std::uint8_t, model::kNameSize> name{};
        // The blocks queued before the save, as they were then.
        std::map<int, std::array<std::uint8_t, model::kBlockSize>> before;
    };
    // The session's work in the order it was asked for: saves on their way, and operations
    // that wait for their turn.
    struct Work {
        std::optional<PendingSave> save;
        Operation op = Operation::None;
        std::function<void()> start;
    };

    // What a request waits for on the bus: which frame is its reply.
    struct Expect {
        bool anyIndex = false;    // the working group's reply: its index is not looked at
        bool exactLength = false; // the reply carries exactly the handler's length
        bool strayEnds = false;   // a frame that is not the reply ends the wait
        // A frame of the same command that is not the reply ends the wait as a stray.
        bool sameCommandStrays = false;
        bool probe = false; // any meter reply of the id counts, and is shown all the same
    };
    struct Answer {
        Outcome outcome = Outcome::Lost;
        protocol::Frame frame;
        qint64 sentEnd = 0; // when the request ended on the line, on the session's clock
        bool answered() const { return outcome == Outcome::Answered; }
    };
    // What an all-groups read tells as it goes: a group asked for, a group in.
    struct StoredGroupSteps {
        std::function<void(int)> requested;
        std::function<void(int, const protocol::GroupReply&)> arrived;
    };

    // ---- the bus -------------------------------------------------------------------------
    Waiting ask(const protocol::Request& request, Expect expect, int timeoutMs);
    Waiting pause(int ms);           // a wait of its own
    Waiting pauseAfterFrame(int ms); // a wait counted from the end of the last frame sent
    Waiting tick(QTimer* timer, int ms);
    void ticked(QTimer* timer);
    Task<Answer> exchangeTask(protocol::Request request, Policy policy, int timeoutMs);
    void enqueue(Waiting* w);
    void forget(Waiting* w);
    void kickBus();
    bool busFree() const;
    void resolve(Waiting* w, Outcome outcome, protocol::Frame frame = {});
    void endWaits();
    void abandonOutstanding(Outcome outcome);
    int msUntilLineFree() const;
    // How long `bytes` bytes take on the line, in whole milliseconds.
    int lineMs(std::size_t bytes) const;
    bool takeByAwaited(const protocol::Assembly& a, const protocol::DispatchEntry* e,
                       const protocol::Frame& frame);

    // ---- running the sequences -------------------------------------------------------------
    template <class R> void runClient(Task<Result<R>> task, Done<R> done);
    void runWindow(Operation op, Task<Nothing> task);
    void launch(std::unique_ptr<Running> r);
    void ended(Running* r);
    void next();
    // An operation that paces its frames holds the bus from its first frame to its last
    // reply: nothing of the pump goes in its gaps. A hold counts on its own link only.
    struct BusHold {
        explicit BusHold(DeviceSession& s) : s_(s), g_(s.generation()) { ++s_.holds_[g_]; }
        BusHold(const BusHold&) = delete;
        BusHold& operator=(const BusHold&) = delete;
        ~BusHold() {
            if (--s_.holds_[g_] == 0)
                s_.holds_.erase(g_);
        }
        DeviceSession& s_;
        LinkGenerations::Generation g_;
    };
    bool holdsBus() const { return holds_.contains(generation()); }

    void send(const protocol::Request& request);
    void transmit(std::span<const std::uint8_t> frame);
    std::uint8_t WireId(std::uint8_t command);
    void attach(transport::Transport* t);
    void onTransportBytes(transport::Transport* from, const QByteArray& bytes);

    // Starts an operation now, queues it behind the work before it, or refuses it.
    bool submit(Operation op, std::function<void()> start);
    void noteActivity();
    bool BeginTransfer(Operation op);
    void FinishTransfer();
    void startNext();
    void EndPresetTransfers();
    void ResumeLink(LinkGenerations::Generation generation);
    void renew();
    bool closing() const { return closing_ == generation(); }

    void dispatch(const protocol::DispatchEntry& e, const protocol::Frame& frame);
    // A group the unit sent: it becomes the working image, then it is shown.
    void showGroup(const model::GroupImage& group);
    void AcceptVersion();
    void Ack_RW_One_Group_proc(const protocol::GroupReply& group);

    // The window's sequences.
    Task<bool> chain(LinkGenerations::Generation g, std::uint8_t from);
    Task<Nothing> readChain(LinkGenerations::Generation g, std::uint8_t from);
    Task<Nothing> presetLoadSequence(LinkGenerations::Generation g, int slot);
    Task<Nothing> openUnitSequence(LinkGenerations::Generation g, int wireId);
    Task<Nothing> nameWriteSequence(LinkGenerations::Generation g, PendingSave save);
    Task<Nothing> groupToFileSequence(LinkGenerations::Generation g);
    Task<Nothing> groupFromFileSequence(LinkGenerations::Generation g, model::GroupImage group);
    Task<Nothing> allGroupsToFileSequence(LinkGenerations::Generation g);
    Task<Nothing> allGroupsFromFileSequence(LinkGenerations::Generation g,
                                            std::vector<model::GroupImage> groups);
    Task<Nothing> unitReadSequence(LinkGenerations::Generation g, int unit,
                                   std::map<int, std::uint8_t> changes);
    Task<Nothing> searchSequence(std::vector<Port> ports, int ids, std::function<bool()> cancelled,
                                 std::function<void(std::vector<PortHits>)> done);
    // The window's ends of a sequence: the group it awaited is in, and the pump and the
    // watchdog run again.
    void groupIn(LinkGenerations::Generation g);
    void FailAllGroupsSave(LinkGenerations::Generation g);

    // Sequences every caller shares.
    Task<Result<protocol::GroupReply>> readGroup(std::uint8_t id, std::uint8_t index,
                                                 Policy policy);
    Task<bool> nameWriteStep(std::uint8_t id, int group,
                             std::array<std::uint8_t, model::kNameSize> name);
    Task<Outcome> groupWriteStep(std::uint8_t id, model::GroupImage group, int parts,
                                 std::function<bool(int)> part);
    Task<Result<StoredGroups>> storedGroupsSequence(std::uint8_t id, bool windowPace,
                                                    StoredGroupSteps steps);
    Task<int> storedGroupWrites(std::uint8_t id, bool windowPace,
                                std::vector<model::GroupImage> groups,
                                std::function<void(int)> writing);
    // How a sweep ended: the ids probed, and whether the link went away or Cancel came first.
    struct SweepEnd {
        int probed = 0;
        bool lost = false;
        bool cancelled = false;
    };
    Task<Result<std::vector<int>>> sweepSequence(int ids, std::function<void(int)> probed,
                                                 std::function<bool()> cancelled,
                                                 SweepEnd* end = nullptr);
    Task<bool> probe(std::uint8_t id, int ms, bool wholeTime);
    Task<Result<Identification>> identifySequence();
    template <class T>
    Task<Result<T>> readDecoded(std::uint8_t command, std::uint8_t index, QString what,
                                std::optional<T> (*decode)(std::span<const std::uint8_t>));

    // The other units of the bus: one request at a time, its reply taken here alone.
    struct PollAsked {
        model::PollRequest request;
        qint64 until = 0; // on clock_: given up once this passes
    };
    bool pumpPoll();
    void pollLost();
    bool takePolled(const protocol::Frame& frame, const protocol::DispatchEntry* e);
    void observeEdited(const protocol::Frame& frame, const protocol::DispatchEntry* e);
    void seedEdited();
    void pollAnswered(const model::PollRequest& request, const protocol::Frame& frame);
    void pollTold(int id, const std::vector<model::HealthEvent>& events);
    int pollReplyMs(model::PollRead read) const;
    std::uint8_t editedWireId() const;
    void presetsTouched(std::uint8_t wireId, bool recall);
    Task<Result<Nothing>> pollSequence(bool once);
    struct CopyRun;
    Task<Result<CopyReport>> copySequence(CopyJob job, CopySteps steps);
    Task<bool> copyStep(CopyRun& run, std::size_t target);
    Task<Answer> copyRead(protocol::Request request);

    void closeAfterDelay(LinkGenerations::Generation closing, std::function<void(bool)> closed);
    void pumpSave(PendingSave& save);
    void pumpMeter();
    void setCurrentGroup(int group);
    bool writeDeviceWide(int wireId, const std::map<int, std::uint8_t>& changes);
    Failure failure(const Answer& a, std::uint8_t id, const QString& what) const;

    Pacing pacing_;
    Role role_;
    LinkGenerations generations_;
    Operation running_ = Operation::None;
    std::optional<LinkGenerations::Busy> operation_;
    std::deque<Work> work_;
    // The sequences under way, the window's and the clients'.
    std::list<std::unique_ptr<Running>> sequences_;
    // A client's operations in the order they were asked for.
    std::deque<std::unique_ptr<Running>> clientQueue_;
    bool clientRunning_ = false;
    bool cancelled_ = false;

    model::GroupImage image_;
    bool writesHeld_ = false;
    int selectedId_ = 0;
    std::uint8_t unit_ = 0;
    bool broadcastWrites_ = false;
    bool hidAutoRetry_ = false; // a claimed HID device whose place in the list is known
    // A read went out and no complete reply has come since: blocks sent meanwhile are no
    // sign of life for the watchdog.
    bool readUnanswered_ = false;
    // The one meter request that may go between queued blocks while a read is unanswered
    // has gone.
    bool meterBetweenBlocks_ = false;
    // The generation whose link is in its close delay: nothing starts again on it.
    LinkGenerations::Generation closing_ = 0;
    bool active_ = false; // as activityChanged last told it
    bool connecting_ = false;
    std::function<void(int)> closeDelay_;
    // During a sweep through a gateway: told the id of every meter reply that comes.
    std::function<void(int)> meterHeard_;
    // Told every wait of a sequence as it begins: whether it awaits a reply (or a time) and
    // its milliseconds, as the sequence asked for them. A test's; the program sets none.
    std::function<void(bool reply, int ms)> waitBegun_;
    // A stored group came that the running all-groups read did not ask for.
    bool strayStoredGroup_ = false;

    // The other units kept an eye on; the request of the pump's to one of them whose reply is
    // due; whether the next idle tick is theirs.
    model::PollSchedule polls_;
    std::optional<PollAsked> pollAsked_;
    bool pollTurn_ = false;
    QTimer* pollTimer_ = nullptr; // the polled unit's reply is due until it fires
    // The names the edited unit sent last on this connection, and its wire id.
    std::optional<std::pair<std::uint8_t, model::PresetNames>> editedNames_;

    // ---- the bus's state ----
    std::deque<Waiting*> queued_; // requests waiting for the bus, in order
    Waiting* outstanding_ = nullptr;
    std::vector<Waiting*> waits_; // every wait under way, requests and pauses
    // The pump's meter request is answered or given up at its next tick; meanwhile its reply
    // is due and nothing else goes.
    bool pumpReplyDue_ = false;
    std::map<LinkGenerations::Generation, int> holds_;
    QTimer* pumpReplyTimer_ = nullptr; // the pump's meter reply is due until it fires
    QTimer* closeTimer_ = nullptr;     // the close delay, where no window waits it out
    int spoiltFrames_ = 0;  // frames dropped by the assembly, spoilt or cut, since the start
    qint64 lineFreeAt_ = 0; // when the last frame sent ends on the line, on clock_
    std::unique_ptr<QElapsedTimer> clock_;

    std::unique_ptr<transport::Transport> owned_; // the connection's transport, when serial
    QPointer<transport::Transport> transport_;    // the connection's transport
    QPointer<transport::HidTransport> hid_;       // the claimed HID device
    std::unique_ptr<transport::FrameTrace> trace_;
    QString location_;
    QString openHelp_;
    QString openError_;
    QString openFailureLine_;

    // Device-wide data read on this connection, by wire id; changes asked for, by wire id.
    std::map<int, model::SystemData> units_;
    std::map<int, std::map<int, std::uint8_t>> deviceWideChanges_;
};

} // namespace session
