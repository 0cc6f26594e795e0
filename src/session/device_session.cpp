#include "session/device_session.h"

#include "session/waiting.h"

#include "link/frame_trace.h"
#include "link/hid_transport.h"
#include "protocol/addressing.h"
#include "protocol/block_request.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

// The connection: Connect and Disconnect, the watchdog, the pump, the HID reconnections,
// frames out and replies in, and the dispatch of the replies nobody awaits.

namespace session {

namespace {

constexpr int kWatchdogTicks = 12; // the 13th tick without a complete reply ends the link
constexpr int kHidRetries = 3;
// A timer may fire this much before the time it was set for.
constexpr int kTimerSlackMs = 5;

} // namespace

DeviceSession::DeviceSession(Pacing pacing, Role role, QObject* parent)
    : QObject(parent), pacing_(pacing), role_(role), clock_(std::make_unique<QElapsedTimer>()),
      trace_(std::make_unique<transport::FrameTrace>()) {
    setObjectName(QStringLiteral("DeviceSession"));
    clock_->start();
    const auto make = [this](const char* name, int interval, void (DeviceSession::*handler)()) {
        auto* t = new QTimer(this);
        t->setObjectName(QLatin1String(name));
        t->setInterval(interval);
        connect(t, &QTimer::timeout, this, handler);
        return t;
    };
    tmr_pulseframe = make("tmr_pulseframe", pacing_.pump, &DeviceSession::tmr_pulseframeTimer);
    tmr_disconnect =
        make("tmr_disconnect", pacing_.watchdogTick, &DeviceSession::tmr_disconnectTimer);
    tmr_hidreconnect =
        make("tmr_hidreconnect", pacing_.hidReconnect, &DeviceSession::tmr_hidreconnectTimer);
    tmr_apply20grp =
        make("tmr_apply20grp", pacing_.storedGroupRead, &DeviceSession::tmr_apply20grpTimer);
    tmr_send20grp =
        make("tmr_send20grp", pacing_.storedGroupWrite, &DeviceSession::tmr_send20grpTimer);
    // Every wait of a sequence counts from the end of a frame: the named timers are started
    // by the sequence that waits on them, for the time it still needs.
    tmr_apply20grp->setTimerType(Qt::PreciseTimer);
    tmr_send20grp->setTimerType(Qt::PreciseTimer);
    closeTimer_ = new QTimer(this);
    closeTimer_->setSingleShot(true);
    pumpReplyTimer_ = new QTimer(this);
    pumpReplyTimer_->setSingleShot(true);
    connect(pumpReplyTimer_, &QTimer::timeout, this, [this] {
        if (!pumpReplyDue_)
            return;
        pumpReplyDue_ = false;
        kickBus();
    });
    pollTimer_ = new QTimer(this);
    pollTimer_->setSingleShot(true);
    pollTimer_->setTimerType(Qt::PreciseTimer);
    connect(pollTimer_, &QTimer::timeout, this, [this] {
        pollLost();
        kickBus();
    });
}

DeviceSession::~DeviceSession() {
    // The sequences' waits forget themselves with the session's help: they go first.
    clientQueue_.clear();
    sequences_.clear();
    if (transport_)
        transport_->disconnect(this);
    if (hid_)
        hid_->disconnect(this);
}

// ---- what the window knows ----------------------------------------------------------------

void DeviceSession::useSelectedId() {
    // Broadcasting addresses every device; the list only picks who answers the reads.
    if (!Link.BroadcastMode)
        Link.DeviceId = selectedId_;
}

void DeviceSession::setBroadcastMode(bool on) {
    Link.BroadcastMode = on;
    Link.DeviceId = on ? protocol::kBroadcastId : selectedId_;
}

void DeviceSession::setHidDevice(transport::HidTransport* device) {
    // A device found: the reconnection attempts are counted afresh.
    if (device)
        Link.HidRetryCount = 0;
    if (hid_ == device) {
        hidAutoRetry_ = device != nullptr;
        return;
    }
    if (hid_ && hid_ != transport_)
        hid_->disconnect(this);
    hid_ = device;
    hidAutoRetry_ = device != nullptr;
    if (device && device != transport_)
        attach(device);
}

void DeviceSession::hidDeviceArrived() {
    Link.HidRetryCount = 0;
    Link.HandshakeDone = false;
}

transport::HidTransport* DeviceSession::hidDevice() const {
    return hid_.data();
}

transport::Transport* DeviceSession::transport() const {
    return transport_.data();
}

bool DeviceSession::transportAlive() const {
    return transport_ && transport_->isOpen() && !transport_->linkLost();
}

void DeviceSession::attach(transport::Transport* t) {
    // Once only: a transport attached again must not hand its bytes over twice.
    t->disconnect(this);
    connect(t, &transport::Transport::bytesArrived, this,
            [this, t](const QByteArray& bytes) { onTransportBytes(t, bytes); });
    // A request awaited on a link that goes away is not answered.
    connect(t, &transport::Transport::lost, this, [this, t] {
        if (t == transport_)
            abandonOutstanding(Outcome::PortLost);
    });
}

// Bytes count while they come from the connection's transport. The claimed HID device is
// heard also while no link is open: its late identification reopens the link.
void DeviceSession::onTransportBytes(transport::Transport* from, const QByteArray& bytes) {
    const bool connection = from == transport_;
    const bool idleHid = from == hid_ && !Link.LinkOpen;
    if (!connection && !idleHid)
        return;
    OnBytes({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
             static_cast<std::size_t>(bytes.size())});
}

// ---- Connect and Disconnect ---------------------------------------------------------------

void DeviceSession::renew() {
    generations_.renew();
    running_ = Operation::None;
    operation_.reset();
    work_.clear();
    endWaits();
    noteActivity();
}

bool DeviceSession::connectLink(const std::optional<Port>& port) {
    Link.UseSelectedIdOnce = false;
    renew();
    EndPresetTransfers();
    units_.clear();
    editedNames_.reset();
    deviceWideChanges_.clear();
    openHelp_.clear();
    openError_.clear();
    location_.clear();
    Link.WatchdogCount = 0;
    readUnanswered_ = false;
    meterBetweenBlocks_ = false;
    // Whatever ran before, the pump starts with the read chain's group reply.
    tmr_pulseframe->stop();
    QString location;
    if (!hid_ && port) {
        Link.PortNumber = port->number;
        location = port->location;
    }
    // Also while broadcasting: the handshake and the read chain come from the selected
    // device, and its group reply turns the writes to every device.
    Link.DeviceId = selectedId_;
    if (Link.LinkOpen)
        closeLink();
    PendingBlocks.clearAll();

    // The transport of this connection, until it ends.
    if (hid_) {
        Link.DeviceLink = TransportKind::Usb;
        transport_ = hid_.data();
        Link.LinkOpen = true;
        Link.PortNumber = kUsbPortNumber;
    } else if (!open(location)) {
        // The caller's message box carries the system's reason on its second line, and the
        // trace notes it; nothing goes to the terminal.
        Link.PortNumber = 0;
        return false;
    }

    RxBytes.clear();
    transport_->resetReceive();
    tmr_disconnect->start();
    tmr_hidreconnect->start();
    Link.HandshakeDone = false;
    // The read chain holds the session until its group reply: a transfer asked for meanwhile
    // waits for it, as one asked for during a save does.
    BeginTransfer(Operation::ReadChain);
    runWindow(Operation::ReadChain, readChain(generation(), protocol::CmdVersion));
    return true;
}

void DeviceSession::openWith(std::unique_ptr<transport::Transport> t) {
    closeLink();
    attach(t.get());
    transport_ = t.get();
    owned_ = std::move(t);
    Link.LinkOpen = true;
}

void DeviceSession::closeLink() {
    if (!Link.LinkOpen)
        return;
    // Over USB no port was opened: the claimed device stays claimed, its reports are heard.
    if (owned_) {
        owned_->disconnect(this);
        owned_->close();
        // Its signal may be the one being handled further up: it goes once that is over, or
        // with the session.
        transport::Transport* done = owned_.release();
        done->setParent(this);
        done->deleteLater();
    } else if (transport_ && transport_ == hid_) {
        transport_->resetReceive();
    }
    transport_ = nullptr;
    Link.SerialOpen = false;
    Link.LinkOpen = false;
    pollAsked_.reset();
    pollTimer_->stop();
    abandonOutstanding(Outcome::PortLost);
}

// What Disconnect and the watchdog share: supervision, the pump and the transfers stop, and
// the close delay begins. Everything that sends stops before it, since timers and clicks run
// during it.
LinkGenerations::Generation DeviceSession::beginClose() {
    Link.UseSelectedIdOnce = false;
    renew();
    const LinkGenerations::Generation closing = generation();
    closing_ = closing;
    tmr_disconnect->stop();
    tmr_pulseframe->stop();
    EndPresetTransfers();
    units_.clear();
    editedNames_.reset();
    deviceWideChanges_.clear();
    emit linkClosing();
    Link.PortNumber = -1;
    return closing;
}

bool DeviceSession::finishClose(LinkGenerations::Generation closing) {
    // A click during the delay may already have closed the link, or opened a new one.
    if (!stillCurrent(closing))
        return false;
    closeLink();
    // Nothing that came in the delay may have started them again; stopped once more all the
    // same, since a watchdog left running would report a link closed on purpose as lost.
    tmr_disconnect->stop();
    tmr_pulseframe->stop();
    Link.LinkOpen = false;
    PendingBlocks.clearAll();
    return true;
}

void DeviceSession::disconnectLink(std::function<void(bool)> closed) {
    Link.UseSelectedIdOnce = false;
    closeAfterDelay(beginClose(), std::move(closed));
}

void DeviceSession::closeAfterDelay(LinkGenerations::Generation closing,
                                    std::function<void(bool)> closed) {
    if (closeDelay_) {
        closeDelay_(pacing_.linkCloseDelay);
        const bool done = finishClose(closing);
        if (closed)
            closed(done);
        return;
    }
    // A timer of the session's own, which goes with it: a close still due is dropped then.
    closeTimer_->disconnect();
    connect(closeTimer_, &QTimer::timeout, this, [this, closing, closed] {
        const bool done = finishClose(closing);
        if (closed)
            closed(done);
    });
    closeTimer_->start(pacing_.linkCloseDelay);
}

void DeviceSession::lose() {
    if (!Link.LinkOpen)
        return;
    Link.WatchdogCount = 100;
    tmr_disconnectTimer();
}

void DeviceSession::tmr_disconnectTimer() {
    if (++Link.WatchdogCount <= kWatchdogTicks)
        return;
    if (hid_)
        hid_->resetReceive();
    // The HID device's place is forgotten: no automatic reconnection until the next report.
    hidAutoRetry_ = false;
    closeAfterDelay(beginClose(), [this](bool done) {
        if (done)
            emit linkLost();
    });
}

void DeviceSession::tmr_hidreconnectTimer() {
    tmr_hidreconnect->stop();
    if (Link.HandshakeDone)
        return;
    ++Link.HidRetryCount;
    if (hid_ && hidAutoRetry_ && Link.HidRetryCount <= kHidRetries) {
        Link.WatchdogCount = 0;
        tmr_hidreconnect->start();
        emit reconnectDue();
    }
}

void DeviceSession::tmr_apply20grpTimer() {
    ticked(tmr_apply20grp);
}

void DeviceSession::tmr_send20grpTimer() {
    ticked(tmr_send20grp);
}

bool DeviceSession::pumpRunning() const {
    return tmr_pulseframe->isActive();
}

bool DeviceSession::watchdogRunning() const {
    return tmr_disconnect->isActive();
}

// ---- the pump ---------------------------------------------------------------------------

void DeviceSession::tmr_pulseframeTimer() {
    // Nothing goes out in the close delay.
    if (!Link.LinkOpen || closing())
        return;
    // The pump's own meter request of the last tick is answered by now, or given up; so is
    // a polled unit's, unless its reply takes longer on the line.
    pumpReplyDue_ = false;
    if (pollAsked_) {
        if (pollAsked_->until - clock_->elapsed() > kTimerSlackMs)
            return;
        pollLost();
    }
    // An operation holds the bus, or its request is awaiting its reply: the pump rests.
    if (holdsBus() || outstanding_) {
        kickBus();
        return;
    }
    // The device answers no block: while a read is unanswered, a long burst of queued blocks
    // would reach the watchdog's limit on a unit that lost just one reply. Once, halfway
    // there, a meter request goes between the blocks; a unit that answers it lives on, one
    // that does not is still found in the watchdog's time.
    if ((!work_.empty() || PendingBlocks.any()) && readUnanswered_ && !meterBetweenBlocks_ &&
        Link.WatchdogCount >= kWatchdogTicks / 2) {
        meterBetweenBlocks_ = true;
        pumpMeter();
        return;
    }
    if (!work_.empty()) {
        if (work_.front().save) {
            pumpSave(*work_.front().save);
            return;
        }
        // An operation waits for the save before it; nothing asked for later overtakes it.
        pumpMeter();
        return;
    }
    if (const auto n = PendingBlocks.lowest()) {
        // Cleared before the send: the name write starts a sequence of its own, and a save
        // made meanwhile must stay queued.
        PendingBlocks.clear(*n);
        // The device answers no write, so a long run of queued blocks would starve the
        // watchdog of replies; the meters take over as soon as the queue is empty. A read
        // still unanswered is no sign of life, and the watchdog keeps counting.
        if (!readUnanswered_)
            Link.WatchdogCount = 0;
        Send_Data_toMCU(*n);
        return;
    }
    // Nothing to write: the meters keep the watchdog fed while the user is idle. Other units
    // kept an eye on have every other idle tick, one of them at a time.
    if (pollTurn_ && pumpPoll()) {
        pollTurn_ = false;
        return;
    }
    pollTurn_ = !polls_.empty();
    pumpMeter();
}

// The pump's meter request: its reply is due until it comes or the pump's next tick, and
// nothing else goes meanwhile.
void DeviceSession::pumpMeter() {
    Send_Readcmd_tomcu(0, protocol::CmdMeter, 0);
    pumpReplyDue_ = true;
    pumpReplyTimer_->start(pacing_.pump);
}

// The save at the front of the work: the blocks queued before it, as they were then, then
// its name write.
void DeviceSession::pumpSave(PendingSave& save) {
    if (!readUnanswered_)
        Link.WatchdogCount = 0;
    if (!save.before.empty()) {
        const auto it = save.before.begin();
        const int unit = it->first;
        const std::array<std::uint8_t, model::kBlockSize> bytes = it->second;
        save.before.erase(it);
        // Edited again since the save: that edit goes out after the name write.
        const auto now = image_.block(unit);
        if (std::equal(now.begin(), now.end(), bytes.begin()))
            PendingBlocks.clear(unit);
        // A later save that holds the block as it goes out now needs it no more.
        for (Work& w : work_) {
            if (!w.save || &*w.save == &save)
                continue;
            const auto later = w.save->before.find(unit);
            if (later != w.save->before.end() && later->second == bytes)
                w.save->before.erase(later);
        }
        if (Link.BroadcastMode)
            Link.WatchdogCount = 0;
        const protocol::BlockRequest r = protocol::RequestForBlock(unit);
        Send_Write8Byte_CmdtoMCU(0, r.command, r.subIndex, bytes);
        return;
    }
    PendingBlocks.clear(model::kPresetNameUnit);
    Send_Data_toMCU(model::kPresetNameUnit);
}

// ---- frames out --------------------------------------------------------------------------

std::uint8_t DeviceSession::WireId(std::uint8_t command) {
    return protocol::ChooseDeviceId(Link.DeviceId, Link.BroadcastMode, Link.UseSelectedIdOnce,
                                    selectedId_, command);
}

void DeviceSession::send(const protocol::Request& request) {
    if (request.kind == protocol::kKindRead)
        readUnanswered_ = true;
    transmit(protocol::Encode(request));
}

// Every frame goes out on the transport its connection started with. The line carries the
// bytes one after another at 9600 baud: when this frame ends on it is noted, since the waits
// of the device count from there.
void DeviceSession::transmit(std::span<const std::uint8_t> frame) {
    // A group write is seen as it goes out: its head alone, then the rest.
    for (std::span<const std::uint8_t> piece : protocol::FramePieces(frame)) {
        if (frameSentHook_)
            frameSentHook_(piece);
        trace_->sent(piece);
    }
    if (!transport_)
        return;
    transport_->writeFrame(frame);
    // Over USB a frame is a report or two, at once.
    if (Link.DeviceLink == TransportKind::Usb && transport_ == hid_)
        return;
    lineFreeAt_ = std::max(lineFreeAt_, clock_->elapsed()) + lineMs(frame.size());
}

int DeviceSession::lineMs(std::size_t bytes) const {
    return static_cast<int>((static_cast<qint64>(bytes) * pacing_.wireByteMicros + 999) / 1000);
}

int DeviceSession::msUntilLineFree() const {
    return static_cast<int>(std::max<qint64>(0, lineFreeAt_ - clock_->elapsed()));
}

void DeviceSession::Send_Readcmd_tomcu(std::uint8_t index, std::uint8_t command,
                                       std::uint8_t subIndex) {
    if (!Link.LinkOpen)
        return;
    send(protocol::Request::Read(WireId(command), command, index, subIndex));
}

void DeviceSession::Send_Write8Byte_CmdtoMCU(
    std::uint8_t index, std::uint8_t command, std::uint8_t subIndex,
    std::span<const std::uint8_t, protocol::kBlockPayload> block) {
    if (!Link.LinkOpen)
        return;
    send(protocol::Request::Write(WireId(command), command, index, subIndex, block));
}

void DeviceSession::Send_Data_toMCU(int unit) {
    // Broadcast writes are never answered, so sending one is the only sign of life the
    // watchdog gets.
    if (Link.BroadcastMode)
        Link.WatchdogCount = 0;
    const protocol::BlockRequest req = protocol::RequestForBlock(unit);
    switch (req.kind) {
    case protocol::BlockRequest::ParamBlock:
        Send_Write8Byte_CmdtoMCU(0, req.command, req.subIndex, image_.block(unit));
        break;
    case protocol::BlockRequest::SystemBlock:
        if (!Link.LinkOpen || Link.BroadcastMode)
            break;
        if (!deviceWideChanges_.empty() || !units_.contains(Link.DeviceId)) {
            int target = Link.DeviceId;
            std::map<int, std::uint8_t> changes;
            if (!deviceWideChanges_.empty()) {
                target = deviceWideChanges_.begin()->first;
                changes = std::move(deviceWideChanges_.begin()->second);
                deviceWideChanges_.erase(deviceWideChanges_.begin());
                if (!deviceWideChanges_.empty())
                    PendingBlocks.set(model::kSystemBlockUnit);
            }
            if (target < 0 || target >= protocol::kBroadcastId)
                break;
            if (units_.contains(target)) {
                writeDeviceWide(target, changes);
                break;
            }
            // A unit not read yet is read first, alone, without the rest of the read chain;
            // one that does not answer gets nothing.
            if (!BeginTransfer(Operation::UnitRead)) {
                auto& back = deviceWideChanges_[target];
                for (const auto& [offset, value] : changes)
                    back.try_emplace(offset, value);
                PendingBlocks.set(model::kSystemBlockUnit); // after the running operation
                break;
            }
            runWindow(Operation::UnitRead,
                      unitReadSequence(generation(), target, std::move(changes)));
            break;
        }
        writeDeviceWide(Link.DeviceId, {});
        break;
    case protocol::BlockRequest::PresetName:
        Send_WriteProName_CmttoMCU();
        break;
    case protocol::BlockRequest::Nothing:
        break;
    }
}

// ---- replies in ----------------------------------------------------------------------------

void DeviceSession::OnBytes(std::span<const std::uint8_t> bytes) {
    RxBytes.insert(RxBytes.end(), bytes.begin(), bytes.end());
    // A client hears only the reply it awaits; what comes meanwhile is kept until the next
    // request clears it.
    if (role_ == Role::Client && !outstanding_)
        return;
    dealwithdata();
}

void DeviceSession::dealwithdata() {
    const protocol::Assembly a = protocol::AssembleReply(RxBytes);
    switch (a.status) {
    case protocol::Assembly::Incomplete:
        return;
    case protocol::Assembly::Dropped:
        trace_->dropped(RxBytes);
        RxBytes.clear();
        ++spoiltFrames_;
        return;
    case protocol::Assembly::Complete:
        trace_->received(a.frame);
        break;
    }
    // The frame leaves the buffer before anyone acts on it: a handler that waits (a save
    // dialog) lets bytes arrive, and those start a reply of their own instead of bringing
    // this one back. Whatever followed the frame is discarded with it.
    const protocol::Frame frame(a.frame.begin(), a.frame.end());
    RxBytes.clear();
    const protocol::DispatchEntry* e =
        a.dispatch ? protocol::FindDispatch(a.header.command) : nullptr;
    // Another unit's reply is the polls' alone: it is no sign of life of the edited unit.
    if (takePolled(frame, e)) {
        kickBus();
        return;
    }
    ReplyHeader = a.header;
    Link.WatchdogCount = 0;
    readUnanswered_ = false;
    meterBetweenBlocks_ = false;

    const bool meter = e && e->handler == protocol::ReplyHandler::Meter;
    if (meter) {
        pumpReplyDue_ = false;
        if (meterHeard_)
            meterHeard_(frame[protocol::kOffDeviceId]);
    }
    observeEdited(frame, e);
    // The reply a sequence awaits goes to it; anything else is dispatched by its command.
    const bool taken = takeByAwaited(a, e, frame);
    if (!taken && role_ == Role::Window) {
        // A reply too short for its handler is dropped; the model and the controls keep
        // their values.
        if (e && protocol::LongEnoughFor(*e, frame))
            dispatch(*e, frame);
    }
    kickBus();
}

// The window's handlers of the replies nobody awaits, by command, as the device's software
// always took them.
void DeviceSession::dispatch(const protocol::DispatchEntry& e, const protocol::Frame& frame) {
    switch (e.handler) {
    case protocol::ReplyHandler::Version: {
        const auto ident = protocol::DecodeIdentification(frame);
        if (!ident || !protocol::IsOurIdentification(*ident))
            return;
        AcceptVersion();
        // The read chain follows the handshake, unless one runs already.
        if (Link.LinkOpen && running_ != Operation::ReadChain &&
            BeginTransfer(Operation::ReadChain))
            runWindow(Operation::ReadChain, readChain(generation(), protocol::CmdPresetNames));
        return;
    }
    case protocol::ReplyHandler::PresetNames:
        RxBytes.clear();
        emit presetNamesArrived(*protocol::DecodeNames(frame));
        if (Link.LinkOpen && running_ == Operation::None && BeginTransfer(Operation::ReadChain))
            runWindow(Operation::ReadChain, readChain(generation(), protocol::CmdSystemData));
        return;
    case protocol::ReplyHandler::SystemData: {
        const model::SystemData d = *protocol::DecodeSystemData(frame);
        // The bytes of the unit that sent them: only they ever go back to it.
        storeUnitData(frame[protocol::kOffDeviceId], d);
        RxBytes.clear();
        emit systemDataArrived(frame[protocol::kOffDeviceId], d);
        if (Link.LinkOpen && running_ == Operation::None && BeginTransfer(Operation::ReadChain))
            runWindow(Operation::ReadChain, readChain(generation(), protocol::CmdGroup));
        return;
    }
    case protocol::ReplyHandler::OneGroup:
        Ack_RW_One_Group_proc(*protocol::DecodeGroup(frame));
        return;
    case protocol::ReplyHandler::StoredGroup:
        // Nobody asked for it: during an all-groups read the file would not be the device's.
        if (running_ == Operation::AllGroupsSave)
            strayStoredGroup_ = true;
        return;
    case protocol::ReplyHandler::Meter:
        emit meterArrived(frame[protocol::kOffDeviceId], *protocol::DecodeMeter(frame));
        return;
    }
}

void DeviceSession::showGroup(const model::GroupImage& group) {
    image_ = group;
    emit groupArrived(image_);
}

// The identification handshake: only a device of ours gets the read chain and the pump.
void DeviceSession::AcceptVersion() {
    RxBytes.clear();
    tmr_hidreconnect->stop();
    Link.HandshakeDone = true;
    emit versionAccepted();
}

// A group nobody awaited: it is shown, and a link with no operation under way runs its pump
// and its watchdog again, as after any group reply. An operation that rests them keeps them
// resting; a link in its close delay, or closed (a HID device is heard all the same), starts
// nothing.
void DeviceSession::Ack_RW_One_Group_proc(const protocol::GroupReply& group) {
    const LinkGenerations::Generation g = generation();
    showGroup(group.image);
    if (!stillCurrent(g))
        return;
    RxBytes.clear();
    if (Link.BroadcastMode)
        Link.DeviceId = protocol::kBroadcastId;
    if (running_ != Operation::None || closing() || !Link.LinkOpen)
        return;
    emit progressHidden();
    tmr_pulseframe->start();
    tmr_disconnect->start();
}

// The awaited group is in: the pump and the watchdog run again, and requests reach every
// device again in broadcast mode.
void DeviceSession::groupIn(LinkGenerations::Generation g) {
    if (!stillCurrent(g))
        return;
    RxBytes.clear();
    // The reads that led here went to the selected device; from now on requests reach all.
    if (Link.BroadcastMode)
        Link.DeviceId = protocol::kBroadcastId;
    if (closing() || !Link.LinkOpen)
        return;
    emit progressHidden();
    tmr_pulseframe->start();
    tmr_disconnect->start();
}

} // namespace session
