// The operations that wait on the device: preset recall and save, the working group to and
// from a file, the twenty stored groups to and from a file, and the device-wide data of one
// unit. One runs at a time; one asked for while a save is on its way waits behind it.
#include "session/device_session.h"

#include "protocol/block_request.h"

#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace session {

namespace {

constexpr int kAllGroups = model::kGroupCount;
constexpr int kProgressPerGroup = 5;

// The reply to the read of stored group `group` of wire id `id`, whole.
bool IsGroupReplyFor(std::span<const std::uint8_t> frame, int group, std::uint8_t id) {
    return frame.size() == protocol::kFrameOverhead + protocol::kGroupPayload &&
           frame[protocol::kOffDeviceId] == id && frame[protocol::kOffIndex] == group &&
           protocol::DeclaredLength(frame) == protocol::kGroupPayload &&
           frame.back() == protocol::kEndByte;
}

} // namespace

// ---- the busy state and the order of the work ----------------------------------------------

bool DeviceSession::accepts() const {
    return Link.LinkOpen && (running_ == Operation::None || running_ == Operation::NameWrite ||
                             running_ == Operation::ReadChain);
}

bool DeviceSession::submit(Operation op, std::function<void()> start) {
    if (!accepts())
        return false;
    // A save on its way goes first: what it stores is what the user had when pressing Save.
    if (busy() || !work_.empty()) {
        work_.push_back({std::nullopt, op, std::move(start)});
        noteActivity();
        return true;
    }
    start();
    return true;
}

void DeviceSession::noteActivity() {
    // A search opens and closes its ports itself; the window keeps its own areas then.
    const bool now =
        (running_ != Operation::None && running_ != Operation::Search) || !work_.empty();
    if (now == active_)
        return;
    active_ = now;
    emit activityChanged(now);
}

bool DeviceSession::BeginTransfer(Operation op) {
    LinkSession::Busy b = generations_.tryBusy();
    if (!b)
        return false;
    operation_.emplace(std::move(b));
    running_ = op;
    awaitingGroup_ = false;
    groupOffered_ = false;
    emit operationStarted(op);
    noteActivity();
    return true;
}

void DeviceSession::FinishTransfer() {
    operation_.reset();
    running_ = Operation::None;
    awaitingGroup_ = false;
    if (!work_.empty() && !work_.front().save)
        QTimer::singleShot(0, this, &DeviceSession::startNext);
    noteActivity();
}

void DeviceSession::startNext() {
    if (busy() || work_.empty() || work_.front().save)
        return;
    Work next = std::move(work_.front());
    work_.pop_front();
    next.start();
    noteActivity();
}

// The working group, or stored group `index` recalled into it, asked for by the running
// operation: its reply ends the operation.
void DeviceSession::requestGroup(std::uint8_t index) {
    awaitingGroup_ = true;
    Send_Readcmd_tomcu(index, protocol::CmdGroup, 0);
}

void DeviceSession::EndPresetTransfers() {
    tmr_apply20grp->stop();
    tmr_send20grp->stop();
    BulkGroupCount = 0;
    storedGroups_.clear();
    toWrite_.clear();
    operation_.reset();
    running_ = Operation::None;
    awaitingGroup_ = false;
    work_.clear();
    noteActivity();
    emit operationsEnded();
}

// Restarts the pump and the watchdog that an operation stopped, on the same link only.
void DeviceSession::ResumeLink(LinkSession::Generation g) {
    if (!stillCurrent(g) || !Link.LinkOpen)
        return;
    Link.WatchdogCount = 0;
    tmr_pulseframe->start();
    tmr_disconnect->start();
}

// The unit the requests go to has this group now: a recall or a save.
void DeviceSession::setCurrentGroup(int group) {
    const auto set = [group](model::SystemData& d) {
        d.bytes[model::SystemData::kCurrentGroup] = static_cast<std::uint8_t>(group);
    };
    if (Link.BroadcastMode) {
        for (auto& [id, d] : units_)
            set(d);
    } else if (const auto it = units_.find(Link.DeviceId); it != units_.end()) {
        set(it->second);
    }
}

// ---- device presets -------------------------------------------------------------------------

bool DeviceSession::loadPreset(int slot) {
    return submit(Operation::PresetLoad, [this, slot] { runPresetLoad(slot); });
}

void DeviceSession::runPresetLoad(int slot) {
    if (!BeginTransfer(Operation::PresetLoad))
        return;
    const LinkSession::Generation g = generation();
    emit progressShown(true);
    // The pump rests until the group is in; the watchdog watches for it.
    tmr_pulseframe->stop();
    Link.WatchdogCount = 0;
    Delay(pacing_.presetLoadDelay);
    if (!stillCurrent(g))
        return;
    const int group = slot + 1;
    requestGroup(static_cast<std::uint8_t>(group));
    setCurrentGroup(group);
    emit recallSent(group);
}

bool DeviceSession::canQueueSave() const {
    return accepts();
}

bool DeviceSession::queueSave(int group, std::span<const std::uint8_t, model::kNameSize> name) {
    if (!canQueueSave())
        return false;
    PendingSave save;
    save.group = group;
    std::copy(name.begin(), name.end(), save.name.begin());
    if (image_) {
        for (int unit = 0; unit < model::kChannelBlockEnd; ++unit) {
            if (!PendingBlocks.test(unit))
                continue;
            std::array<std::uint8_t, model::kBlockSize> bytes{};
            const auto block = image_->block(unit);
            std::copy(block.begin(), block.end(), bytes.begin());
            save.before.emplace(unit, bytes);
        }
    }
    // Saved twice into one slot before the first went out: one name write, the later name.
    if (!work_.empty() && work_.back().save && work_.back().save->group == group) {
        PendingSave& last = *work_.back().save;
        last.name = save.name;
        for (const auto& [unit, bytes] : save.before)
            last.before.insert_or_assign(unit, bytes);
    } else {
        work_.push_back({std::move(save), Operation::None, {}});
    }
    PendingBlocks.set(model::kPresetNameUnit);
    return true;
}

// The whole of a save: the name write makes the device store its working group under the
// name. It is confirmed once it is out on a link that is still there.
void DeviceSession::Send_WriteProName_CmttoMCU() {
    if (!Link.LinkOpen || work_.empty() || !work_.front().save)
        return;
    if (!BeginTransfer(Operation::NameWrite)) {
        PendingBlocks.set(model::kPresetNameUnit); // after the running operation
        return;
    }
    const PendingSave save = *work_.front().save;
    work_.pop_front();
    if (std::any_of(work_.begin(), work_.end(), [](const Work& w) { return w.save.has_value(); }))
        PendingBlocks.set(model::kPresetNameUnit);
    const LinkSession::Generation g = generation();
    tmr_pulseframe->stop();
    if (save.group < 1 || save.group > model::kGroupCount) {
        FinishTransfer();
        tmr_pulseframe->start();
        return;
    }
    send(protocol::Request::NameWrite(WireId(protocol::CmdPresetName),
                                      static_cast<std::uint8_t>(save.group), save.name));
    setCurrentGroup(save.group);
    Delay(pacing_.nameWriteDelay);
    // A link closed or lost meanwhile: the name may never have reached the device.
    if (!stillCurrent(g) || !transportAlive())
        return;
    tmr_pulseframe->start();
    emit nameWritten();
    // In broadcast mode the selected device reports back after the wait. Its 640-byte reply
    // must not meet a meter request or reply on the half-duplex bus: the pump rests from
    // here until the group is in, and the wait lets a meter reply under way end.
    const bool readBack = Link.BroadcastMode;
    if (readBack)
        tmr_pulseframe->stop();
    Delay(pacing_.nameWriteDelay);
    if (!stillCurrent(g))
        return;
    if (readBack) {
        Link.UseSelectedIdOnce = true;
        requestGroup(0);
        return; // the group's arrival ends the operation
    }
    FinishTransfer();
}

// ---- one group ------------------------------------------------------------------------------

bool DeviceSession::saveWorkingGroup() {
    return submit(Operation::OneGroupSave, [this] { runSaveWorkingGroup(); });
}

void DeviceSession::runSaveWorkingGroup() {
    if (!BeginTransfer(Operation::OneGroupSave))
        return;
    const LinkSession::Generation g = generation();
    tmr_pulseframe->stop();
    Delay(pacing_.groupReadDelay);
    if (!stillCurrent(g))
        return;
    // The watchdog keeps watching: the group is awaited.
    Link.WatchdogCount = 0;
    requestGroup(0);
}

bool DeviceSession::loadWorkingGroup(const std::array<std::uint8_t, model::kImageSize>& group) {
    return submit(Operation::OneGroupLoad, [this, group] { runLoadWorkingGroup(group); });
}

void DeviceSession::runLoadWorkingGroup(const std::array<std::uint8_t, model::kImageSize>& group) {
    if (!BeginTransfer(Operation::OneGroupLoad))
        return;
    const LinkSession::Generation g = generation();
    tmr_pulseframe->stop();
    tmr_disconnect->stop();
    emit progressShown(true);
    send(protocol::Request::GroupWrite(WireId(protocol::CmdGroup), protocol::CmdGroup, 0, group));
    Delay(pacing_.groupWriteWait);
    if (!stillCurrent(g))
        return;
    if (Link.BroadcastMode)
        Link.UseSelectedIdOnce = true;
    // The read-back is awaited under the watchdog; its reply restarts the pump.
    Link.WatchdogCount = 0;
    tmr_disconnect->start();
    requestGroup(0);
}

// ---- all twenty groups ----------------------------------------------------------------------

bool DeviceSession::readAllGroups() {
    return submit(Operation::AllGroupsSave, [this] { runReadAllGroups(); });
}

void DeviceSession::runReadAllGroups() {
    if (!BeginTransfer(Operation::AllGroupsSave))
        return;
    tmr_pulseframe->stop();
    emit progressShown(false);
    storedGroups_.clear();
    BulkGroupCount = 0;
    bulkId_ = WireId(protocol::CmdStoredGroup);
    Link.WatchdogCount = 0;
    tmr_apply20grp->start();
}

// Nothing is to be written; the pump runs again and the user is told.
void DeviceSession::FailAllGroupsSave() {
    const LinkSession::Generation g = generation();
    tmr_apply20grp->stop();
    emit progressHidden();
    storedGroups_.clear();
    BulkGroupCount = 0;
    FinishTransfer();
    ResumeLink(g);
    emit transferFailed();
}

void DeviceSession::tmr_apply20grpTimer() {
    if (!Link.LinkOpen || running_ != Operation::AllGroupsSave) {
        tmr_apply20grp->stop();
        return;
    }
    // Each group's reply is in before the next is asked for; one more tick after the last
    // request finds the last reply missing.
    if (static_cast<int>(storedGroups_.size()) != BulkGroupCount || BulkGroupCount >= kAllGroups) {
        FailAllGroupsSave();
        return;
    }
    send(protocol::Request::Read(bulkId_, protocol::CmdStoredGroup,
                                 static_cast<std::uint8_t>(BulkGroupCount + 1)));
    ++BulkGroupCount;
    emit progressValue(kProgressPerGroup * BulkGroupCount);
    if (BulkGroupCount == kAllGroups)
        emit progressHidden();
}

void DeviceSession::Ack_Rw_20_Group_proc(const Frame& frame) {
    // Nobody asked for it, or the twenty are in and the save dialog is open.
    if (running_ != Operation::AllGroupsSave ||
        static_cast<int>(storedGroups_.size()) == kAllGroups)
        return;
    const int expected = static_cast<int>(storedGroups_.size()) + 1;
    if (expected > BulkGroupCount || !IsGroupReplyFor(frame, expected, bulkId_)) {
        FailAllGroupsSave(); // a stray or spoilt reply: the file would not be the device's
        return;
    }
    storedGroups_.push_back(frame);
    emit storedGroupArrived(frame);
    if (static_cast<int>(storedGroups_.size()) < kAllGroups)
        return;

    const LinkSession::Generation g = generation();
    tmr_apply20grp->stop();
    emit progressHidden();
    tmr_pulseframe->stop();
    tmr_disconnect->stop();
    // The handlers may wait (a file dialog): they get the groups as they are now.
    const std::vector<Frame> groups = storedGroups_;
    emit allGroupsArrived(groups);
    if (!stillCurrent(g))
        return;
    FinishTransfer();
    ResumeLink(g);
}

bool DeviceSession::writeAllGroups(
    const std::vector<std::array<std::uint8_t, model::kImageSize>>& groups) {
    return submit(Operation::AllGroupsLoad, [this, groups] {
        toWrite_ = groups;
        runWriteAllGroups();
    });
}

void DeviceSession::runWriteAllGroups() {
    if (!BeginTransfer(Operation::AllGroupsLoad))
        return;
    // Writes are not answered: neither the pump nor the watchdog runs until the read chain.
    tmr_pulseframe->stop();
    tmr_disconnect->stop();
    emit progressShown(false);
    BulkGroupCount = 0;
    bulkId_ = WireId(protocol::CmdStoredGroup);
    tmr_send20grp->start();
}

void DeviceSession::tmr_send20grpTimer() {
    if (!Link.LinkOpen || running_ != Operation::AllGroupsLoad) {
        tmr_send20grp->stop();
        return;
    }
    tmr_pulseframe->stop();
    emit progressValue(kProgressPerGroup * BulkGroupCount);
    // The count is tested before a group is taken: after the twentieth write comes the read
    // chain.
    if (BulkGroupCount >= kAllGroups || BulkGroupCount >= static_cast<int>(toWrite_.size())) {
        const LinkSession::Generation g = generation();
        tmr_disconnect->stop();
        tmr_send20grp->stop();
        BulkGroupCount = 0;
        Delay(pacing_.namesReadDelay);
        if (!stillCurrent(g))
            return;
        Link.WatchdogCount = 0;
        tmr_disconnect->start();
        awaitingGroup_ = true;
        Send_Readcmd_tomcu(0, protocol::CmdPresetNames, 0);
        return; // the chain's group reply ends the operation
    }
    const auto& group = toWrite_[static_cast<std::size_t>(BulkGroupCount)];
    ++BulkGroupCount;
    send(protocol::Request::GroupWrite(bulkId_, protocol::CmdStoredGroup,
                                       static_cast<std::uint8_t>(BulkGroupCount), group));
}

// ---- device-wide data of one unit ---------------------------------------------------------

std::optional<model::SystemData> DeviceSession::unitData(int wireId) const {
    const auto it = units_.find(wireId);
    if (it == units_.end())
        return std::nullopt;
    return it->second;
}

void DeviceSession::storeUnitData(int wireId, std::span<const std::uint8_t> payload) {
    if (payload.size() < static_cast<std::size_t>(model::SystemData::kSize))
        return;
    model::SystemData d;
    std::copy_n(payload.begin(), d.bytes.size(), d.bytes.begin());
    auto& group = d.bytes[model::SystemData::kCurrentGroup];
    if (group > model::kGroupCount)
        group = 0;
    units_[wireId] = d;
}

bool DeviceSession::changeDeviceWide(int offset, std::uint8_t value) {
    // The block carries one device's id: every device would take it as its own.
    if (!Link.LinkOpen || Link.BroadcastMode)
        return false;
    deviceWideChanges_[Link.DeviceId][offset] = value;
    PendingBlocks.set(model::kSystemBlockUnit);
    return true;
}

bool DeviceSession::writeDeviceWide(int wireId, const std::map<int, std::uint8_t>& changes) {
    const auto it = units_.find(wireId);
    if (it == units_.end())
        return false;
    model::SystemData d = it->second;
    for (const auto& [offset, value] : changes)
        d.bytes[static_cast<std::size_t>(offset)] = value;
    // Bytes that would put the unit off the bus, or that name no threshold, do not go out;
    // the user's own choices are in range, so these are the unit's.
    if (const std::vector<std::string> unsafe = model::UnsafeSystemBlock(d); !unsafe.empty()) {
        QStringList values;
        for (const std::string& v : unsafe)
            values << QString::fromStdString(v);
        emit unitRefused(wireId + 1, values.join(QStringLiteral(", ")));
        return false;
    }
    send(protocol::Request::Write(static_cast<std::uint8_t>(wireId), protocol::CmdSystemBlock, 0, 0,
                                  d.systemBlock()));
    // From the next frame on the unit answers on the id it carries.
    const int now = protocol::DeviceIdAfterSystemWrite(d);
    units_.erase(it);
    units_[now] = d;
    emit deviceWideWritten(wireId);
    if (wireId == Link.DeviceId && now != wireId) {
        Link.DeviceId = now;
        emit deviceIdChanged(now);
    }
    return true;
}

// Write unit 79: the changes asked for of one unit, on bytes read from that same unit on
// this connection. A unit not read yet is read first, alone, without the rest of the read
// chain; one that does not answer gets nothing.
void DeviceSession::sendSystemBlock() {
    if (!Link.LinkOpen || Link.BroadcastMode)
        return;
    int unit = Link.DeviceId;
    std::map<int, std::uint8_t> changes;
    if (!deviceWideChanges_.empty()) {
        unit = deviceWideChanges_.begin()->first;
        changes = std::move(deviceWideChanges_.begin()->second);
        deviceWideChanges_.erase(deviceWideChanges_.begin());
        if (!deviceWideChanges_.empty())
            PendingBlocks.set(model::kSystemBlockUnit);
    }
    if (unit < 0 || unit >= protocol::kBroadcastId)
        return;
    if (!units_.contains(unit)) {
        if (!BeginTransfer(Operation::UnitRead)) {
            auto& back = deviceWideChanges_[unit];
            for (const auto& [offset, value] : changes)
                back.try_emplace(offset, value);
            PendingBlocks.set(model::kSystemBlockUnit); // after the running operation
            return;
        }
        const LinkSession::Generation g = generation();
        // The read is supervised by its own time limit; the meters rest meanwhile.
        tmr_pulseframe->stop();
        tmr_disconnect->stop();
        const Exchange ex = exchange(
            protocol::Request::Read(static_cast<std::uint8_t>(unit), protocol::CmdSystemData),
            Policy::Dispatching());
        if (!stillCurrent(g))
            return;
        FinishTransfer();
        ResumeLink(g);
        if (!ex.answered()) {
            emit unitSilent(unit + 1);
            return;
        }
        storeUnitData(unit, ex.payload());
    }
    writeDeviceWide(unit, changes);
}

} // namespace session
