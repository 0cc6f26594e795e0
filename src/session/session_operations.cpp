// The window's operations that wait on the device: the read chain, preset recall and save,
// the working group to and from a file, the twenty stored groups to and from a file, the
// device-wide data of one unit and the id search. One runs at a time; one asked for while
// another runs, or while a save is on its way, waits for its turn. Each is a sequence over
// the bus that returns to the event loop between its frames.
#include "session/device_session.h"

#include "session/waiting.h"

#include "link/transport_factory.h"
#include "protocol/addressing.h"
#include "protocol/block_request.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace session {

namespace {

constexpr int kAllGroups = model::kGroupCount;
constexpr int kProgressPerGroup = 5;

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
    const bool now = (running_ != Operation::None && running_ != Operation::Search &&
                      running_ != Operation::Client) ||
                     !work_.empty();
    if (now == active_)
        return;
    active_ = now;
    emit activityChanged(now);
}

bool DeviceSession::BeginTransfer(Operation op) {
    LinkGenerations::Busy b = generations_.tryBusy();
    if (!b)
        return false;
    operation_.emplace(std::move(b));
    running_ = op;
    strayStoredGroup_ = false;
    // A Cancel is for the operation under way: one said before this began is not this one's.
    cancelled_ = false;
    emit operationStarted(op);
    noteActivity();
    return true;
}

void DeviceSession::FinishTransfer() {
    operation_.reset();
    running_ = Operation::None;
    if (!work_.empty() && !work_.front().save)
        QTimer::singleShot(0, this, &DeviceSession::startNext);
    // A client's operation waits for the window's.
    if (!clientQueue_.empty())
        QTimer::singleShot(0, this, &DeviceSession::next);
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

void DeviceSession::EndPresetTransfers() {
    tmr_apply20grp->stop();
    tmr_send20grp->stop();
    BulkGroupCount = 0;
    operation_.reset();
    running_ = Operation::None;
    work_.clear();
    noteActivity();
    emit operationsEnded();
}

// Restarts the pump and the watchdog that an operation stopped, on the same link only.
void DeviceSession::ResumeLink(LinkGenerations::Generation g) {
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

// ---- the read chain ---------------------------------------------------------------------------

// The chain from the request of `from` on: the identification, the names, the device-wide
// data, the working group, each asked for once its predecessor's reply is in. Whether the
// group came; a reply that never comes stops the chain, and the watchdog takes over.
Task<bool> DeviceSession::chain(LinkGenerations::Generation g, std::uint8_t from) {
    const std::uint8_t steps[] = {protocol::CmdVersion, protocol::CmdPresetNames,
                                  protocol::CmdSystemData, protocol::CmdGroup};
    bool reached = false;
    for (const std::uint8_t command : steps) {
        reached = reached || command == from;
        if (!reached)
            continue;
        if (!stillCurrent(g) || !Link.LinkOpen)
            co_return false;
        Expect x;
        x.anyIndex = command == protocol::CmdGroup; // whatever group the unit answers with
        const Answer a = co_await ask(protocol::Request::Read(WireId(command), command), x,
                                      pacing_.replyTimeout);
        if (!a.answered() || !stillCurrent(g))
            co_return false;
        switch (command) {
        case protocol::CmdVersion: {
            const auto ident = protocol::DecodeIdentification(a.frame);
            if (!protocol::IsOurIdentification(*ident))
                co_return false; // only a device of ours is read
            AcceptVersion();
            break;
        }
        case protocol::CmdPresetNames:
            RxBytes.clear();
            emit presetNamesArrived(*protocol::DecodeNames(a.frame));
            break;
        case protocol::CmdSystemData: {
            const model::SystemData d = *protocol::DecodeSystemData(a.frame);
            storeUnitData(a.frame[protocol::kOffDeviceId], d);
            RxBytes.clear();
            emit systemDataArrived(a.frame[protocol::kOffDeviceId], d);
            break;
        }
        case protocol::CmdGroup:
            showGroup(protocol::DecodeGroup(a.frame)->image);
            co_return stillCurrent(g);
        default:
            break;
        }
        if (!stillCurrent(g))
            co_return false;
    }
    co_return false;
}

Task<Nothing> DeviceSession::readChain(LinkGenerations::Generation g, std::uint8_t from) {
    const bool in = co_await chain(g, from);
    if (!stillCurrent(g))
        co_return Nothing{};
    if (in)
        groupIn(g);
    if (running_ == Operation::ReadChain)
        FinishTransfer();
    co_return Nothing{};
}

// ---- another unit of the bus -----------------------------------------------------------------

bool DeviceSession::openUnit(int wireId) {
    if (!Link.LinkOpen || Link.BroadcastMode || closing() || wireId < 0 ||
        wireId >= protocol::kBroadcastId)
        return false;
    return submit(Operation::ReadChain, [this, wireId] {
        if (BeginTransfer(Operation::ReadChain))
            runWindow(Operation::ReadChain, openUnitSequence(generation(), wireId));
    });
}

Task<Nothing> DeviceSession::openUnitSequence(LinkGenerations::Generation g, int wireId) {
    // What the user did to the unit shown reaches it before anything else happens.
    while (stillCurrent(g) && PendingBlocks.any())
        co_await pause(pacing_.pump);
    if (!stillCurrent(g) || !Link.LinkOpen)
        co_return Nothing{};
    const int before = Link.DeviceId;
    const auto address = [this](int id) {
        selectedId_ = id;
        Link.DeviceId = id;
        emit deviceIdChanged(id);
    };
    // The pump rests until the group is in. A unit that does not answer ends the open, not
    // the link: the watchdog waits too.
    tmr_pulseframe->stop();
    tmr_disconnect->stop();
    writesHeld_ = true;
    address(wireId);
    bool in = co_await chain(g, protocol::CmdPresetNames);
    if (!stillCurrent(g))
        co_return Nothing{};
    const bool opened = in;
    if (!opened) {
        address(before);
        in = co_await chain(g, protocol::CmdPresetNames);
        if (!stillCurrent(g))
            co_return Nothing{};
    }
    Link.WatchdogCount = 0;
    tmr_disconnect->start();
    // Back to the unit before, which does not answer either: the watchdog ends the link.
    if (in)
        groupIn(g);
    if (running_ == Operation::ReadChain)
        FinishTransfer();
    if (!opened)
        emit unitSilent(wireId + 1);
    co_return Nothing{};
}

// ---- device presets -------------------------------------------------------------------------

bool DeviceSession::loadPreset(int slot) {
    return submit(Operation::PresetLoad, [this, slot] {
        if (BeginTransfer(Operation::PresetLoad))
            runWindow(Operation::PresetLoad, presetLoadSequence(generation(), slot));
    });
}

Task<Nothing> DeviceSession::presetLoadSequence(LinkGenerations::Generation g, int slot) {
    emit progressShown(true);
    // The pump rests until the group is in; the watchdog watches for it.
    tmr_pulseframe->stop();
    Link.WatchdogCount = 0;
    co_await pause(pacing_.presetLoadDelay);
    if (!stillCurrent(g))
        co_return Nothing{};
    const int group = slot + 1;
    const std::uint8_t id = WireId(protocol::CmdGroup);
    setCurrentGroup(group);
    presetsTouched(id, true);
    emit recallSent(group);
    const Result<protocol::GroupReply> recalled =
        co_await readGroup(id, static_cast<std::uint8_t>(group), Policy::Dispatching());
    if (!stillCurrent(g))
        co_return Nothing{};
    // A group that never comes leaves the pump resting; the watchdog ends the link.
    if (recalled.ok()) {
        showGroup(recalled.value->image);
        groupIn(g);
    }
    if (stillCurrent(g))
        FinishTransfer();
    co_return Nothing{};
}

bool DeviceSession::queueSave(int group, std::span<const std::uint8_t, model::kNameSize> name) {
    if (!accepts())
        return false;
    PendingSave save;
    save.group = group;
    std::copy(name.begin(), name.end(), save.name.begin());
    for (int unit = 0; unit < model::kChannelBlockEnd; ++unit) {
        if (!PendingBlocks.test(unit))
            continue;
        std::array<std::uint8_t, model::kBlockSize> bytes{};
        const auto block = image_.block(unit);
        std::copy(block.begin(), block.end(), bytes.begin());
        save.before.emplace(unit, bytes);
    }
    // The unit's current group is the slot from the press on, as the window shows it.
    setCurrentGroup(group);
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
    noteActivity();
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
    PendingSave save = std::move(*work_.front().save);
    work_.pop_front();
    if (std::any_of(work_.begin(), work_.end(), [](const Work& w) { return w.save.has_value(); }))
        PendingBlocks.set(model::kPresetNameUnit);
    tmr_pulseframe->stop();
    if (save.group < 1 || save.group > model::kGroupCount) {
        FinishTransfer();
        tmr_pulseframe->start();
        return;
    }
    runWindow(Operation::NameWrite, nameWriteSequence(generation(), std::move(save)));
}

Task<Nothing> DeviceSession::nameWriteSequence(LinkGenerations::Generation g, PendingSave save) {
    std::optional<BusHold> hold(std::in_place, *this);
    const std::uint8_t id = WireId(protocol::CmdPresetName);
    setCurrentGroup(save.group);
    const bool written = co_await nameWriteStep(id, save.group, save.name);
    // A link closed or lost meanwhile: the name may never have reached the device.
    if (!stillCurrent(g) || !written || !transportAlive())
        co_return Nothing{};
    // In broadcast mode the selected device reports back after the wait. Its 640-byte reply
    // must not meet a meter request or reply on the half-duplex bus: the pump rests from
    // here until the group is in, and the wait lets a meter reply under way end.
    const bool readBack = Link.BroadcastMode;
    if (!readBack) {
        hold.reset();
        tmr_pulseframe->start();
    }
    presetsTouched(id, false);
    emit nameWritten();
    if (!stillCurrent(g))
        co_return Nothing{};
    co_await pause(pacing_.nameWriteDelay);
    if (!stillCurrent(g))
        co_return Nothing{};
    if (readBack) {
        Link.UseSelectedIdOnce = true;
        const std::uint8_t from = WireId(protocol::CmdGroup);
        const Result<protocol::GroupReply> a = co_await readGroup(from, 0, Policy::Dispatching());
        if (!stillCurrent(g))
            co_return Nothing{};
        if (a.ok()) {
            showGroup(a.value->image);
            groupIn(g);
        }
    }
    if (stillCurrent(g))
        FinishTransfer();
    co_return Nothing{};
}

// ---- one group ------------------------------------------------------------------------------

bool DeviceSession::readWorkingGroupForFile() {
    return submit(Operation::OneGroupSave, [this] {
        if (BeginTransfer(Operation::OneGroupSave))
            runWindow(Operation::OneGroupSave, groupToFileSequence(generation()));
    });
}

Task<Nothing> DeviceSession::groupToFileSequence(LinkGenerations::Generation g) {
    tmr_pulseframe->stop();
    co_await pause(pacing_.groupReadDelay);
    if (!stillCurrent(g))
        co_return Nothing{};
    // The watchdog keeps watching: the group is awaited.
    Link.WatchdogCount = 0;
    const std::uint8_t from = WireId(protocol::CmdGroup);
    const Result<protocol::GroupReply> a = co_await readGroup(from, 0, Policy::Dispatching());
    if (!stillCurrent(g))
        co_return Nothing{};
    if (!a.ok()) {
        FinishTransfer();
        co_return Nothing{};
    }
    const protocol::GroupReply group = *a.value;
    showGroup(group.image);
    if (!stillCurrent(g))
        co_return Nothing{};
    // Nothing is awaited while the user picks a file; both run again below.
    tmr_disconnect->stop();
    tmr_pulseframe->stop();
    emit groupForFile(group);
    // A new link opened while the dialog was open has timers of its own.
    if (!stillCurrent(g))
        co_return Nothing{};
    groupIn(g);
    FinishTransfer();
    co_return Nothing{};
}

bool DeviceSession::writeWorkingGroupFromFile(
    const std::array<std::uint8_t, model::kImageSize>& group) {
    return submit(Operation::OneGroupLoad, [this, group] {
        model::GroupImage image;
        image.bytes = group;
        if (BeginTransfer(Operation::OneGroupLoad))
            runWindow(Operation::OneGroupLoad, groupFromFileSequence(generation(), image));
    });
}

Task<Nothing> DeviceSession::groupFromFileSequence(LinkGenerations::Generation g,
                                                   model::GroupImage group) {
    const BusHold hold(*this);
    tmr_pulseframe->stop();
    tmr_disconnect->stop();
    emit progressShown(true);
    // The unit takes its time to apply a whole group, counted from the end of the group on
    // the line.
    co_await groupWriteStep(WireId(protocol::CmdGroup), group, 1, {});
    if (!stillCurrent(g))
        co_return Nothing{};
    if (Link.BroadcastMode)
        Link.UseSelectedIdOnce = true;
    // The read-back is awaited under the watchdog; its reply restarts the pump.
    Link.WatchdogCount = 0;
    tmr_disconnect->start();
    const std::uint8_t from = WireId(protocol::CmdGroup);
    const Result<protocol::GroupReply> a = co_await readGroup(from, 0, Policy::Dispatching());
    if (!stillCurrent(g))
        co_return Nothing{};
    if (a.ok()) {
        showGroup(a.value->image);
        groupIn(g);
    }
    if (stillCurrent(g))
        FinishTransfer();
    co_return Nothing{};
}

// ---- steps every caller shares ----------------------------------------------------------------

// The working group, or stored group `index` recalled into it, read from wire id `id`.
Task<Result<protocol::GroupReply>> DeviceSession::readGroup(std::uint8_t id, std::uint8_t index,
                                                            Policy policy) {
    const QString what = index == 0 ? QStringLiteral("working group")
                                    : QStringLiteral("recall of preset %1").arg(index);
    const Answer a = co_await exchangeTask(protocol::Request::Read(id, protocol::CmdGroup, index),
                                           policy, pacing_.replyTimeout);
    if (!a.answered())
        co_return Result<protocol::GroupReply>::Fail(failure(a, id, what));
    co_return Result<protocol::GroupReply>::Ok(*protocol::DecodeGroup(a.frame));
}

// A name write, the whole of a save: the unit stores its working group under the name, and
// gets its time for it from the end of the write on the line. False when the link went.
Task<bool> DeviceSession::nameWriteStep(std::uint8_t id, int group,
                                        std::array<std::uint8_t, model::kNameSize> name) {
    co_await ask(protocol::Request::NameWrite(id, static_cast<std::uint8_t>(group), name), {}, 0);
    if (portLost() || !Link.LinkOpen)
        co_return false;
    co_await pauseAfterFrame(pacing_.nameWriteDelay);
    co_return true;
}

// The working group written whole, then the unit's time to apply it, counted from the end of
// the group on the line, in `parts` parts; each is told to `part`, which stops the wait by
// returning false.
Task<Outcome> DeviceSession::groupWriteStep(std::uint8_t id, model::GroupImage group, int parts,
                                            std::function<bool(int)> part) {
    const LinkGenerations::Generation g = generation();
    co_await ask(protocol::Request::GroupWrite(id, protocol::CmdGroup, 0, group.bytes), {}, 0);
    if (!stillCurrent(g))
        co_return Outcome::Ended;
    if (portLost() || !Link.LinkOpen)
        co_return Outcome::PortLost;
    const int each = pacing_.groupWriteWait / std::max(1, parts);
    for (int k = 1; k <= parts; ++k) {
        if (k == 1)
            co_await pauseAfterFrame(parts == 1 ? pacing_.groupWriteWait : each);
        else
            co_await pause(each);
        if (!stillCurrent(g))
            co_return Outcome::Ended;
        if (part && !part(k))
            co_return Outcome::Cancelled;
    }
    co_return Outcome::Answered;
}

// ---- all twenty groups ----------------------------------------------------------------------

// The twenty stored groups of wire id `id`, one a pace apart counted from the end of each
// request on the line; the first lost or stray reply ends it. The window asks for the first
// one a pace after its button, with its reply due by the next pace; a client at once, with
// the time any reply gets.
Task<Result<StoredGroups>> DeviceSession::storedGroupsSequence(std::uint8_t id, bool windowPace,
                                                               StoredGroupSteps steps) {
    const LinkGenerations::Generation g = generation();
    const int pace = pacing_.storedGroupRead;
    StoredGroups read;
    Expect x;
    x.exactLength = true;
    x.strayEnds = !windowPace;
    x.sameCommandStrays = true;
    qint64 lastEnd = 0;
    for (int k = 1; k <= kAllGroups; ++k) {
        if (k > 1 || windowPace) {
            const int wait =
                k == 1 ? pace
                       : static_cast<int>(std::max<qint64>(0, lastEnd + pace - clock_->elapsed()));
            co_await tick(tmr_apply20grp, wait);
        }
        Failure f;
        f.id = id;
        f.what = QStringLiteral("stored group %1").arg(k);
        f.done = k - 1;
        if (!stillCurrent(g)) {
            f.outcome = Outcome::Ended;
            co_return Result<StoredGroups>::Fail(f);
        }
        if (cancelled_ || strayStoredGroup_) {
            f.outcome = cancelled_ ? Outcome::Cancelled : Outcome::Stray;
            co_return Result<StoredGroups>::Fail(f);
        }
        if (steps.requested)
            steps.requested(k);
        const Answer a = co_await ask(
            protocol::Request::Read(id, protocol::CmdStoredGroup, static_cast<std::uint8_t>(k)), x,
            windowPace ? pace : pacing_.replyTimeout);
        lastEnd = a.sentEnd;
        if (!a.answered()) {
            Failure lost = failure(a, id, f.what);
            lost.done = k - 1;
            co_return Result<StoredGroups>::Fail(lost);
        }
        read.groups.push_back(*protocol::DecodeGroup(a.frame));
        if (steps.arrived)
            steps.arrived(k, read.groups.back());
        if (!stillCurrent(g)) {
            f.outcome = Outcome::Ended;
            co_return Result<StoredGroups>::Fail(f);
        }
    }
    co_return Result<StoredGroups>::Ok(std::move(read));
}

bool DeviceSession::readAllGroups() {
    return submit(Operation::AllGroupsSave, [this] {
        if (BeginTransfer(Operation::AllGroupsSave))
            runWindow(Operation::AllGroupsSave, allGroupsToFileSequence(generation()));
    });
}

Task<Nothing> DeviceSession::allGroupsToFileSequence(LinkGenerations::Generation g) {
    const BusHold hold(*this);
    tmr_pulseframe->stop();
    emit progressShown(false);
    BulkGroupCount = 0;
    Link.WatchdogCount = 0;
    // The unit asked at the start is the one every group comes from.
    const std::uint8_t id = WireId(protocol::CmdStoredGroup);
    StoredGroupSteps steps;
    steps.requested = [this](int k) {
        BulkGroupCount = k;
        emit progressValue(kProgressPerGroup * k);
        if (k == kAllGroups)
            emit progressHidden();
    };
    steps.arrived = [this](int, const protocol::GroupReply& group) {
        emit storedGroupArrived(group);
    };
    const Result<StoredGroups> read = co_await storedGroupsSequence(id, true, std::move(steps));
    if (!stillCurrent(g))
        co_return Nothing{};
    if (!read.ok()) {
        FailAllGroupsSave(g);
        co_return Nothing{};
    }
    emit progressHidden();
    tmr_pulseframe->stop();
    tmr_disconnect->stop();
    // The handlers may wait (a file dialog): they get the groups as they are now.
    emit allGroupsArrived(read.value->groups);
    if (!stillCurrent(g))
        co_return Nothing{};
    BulkGroupCount = 0;
    FinishTransfer();
    ResumeLink(g);
    co_return Nothing{};
}

// Nothing is to be written; the pump runs again and the user is told.
void DeviceSession::FailAllGroupsSave(LinkGenerations::Generation g) {
    tmr_apply20grp->stop();
    emit progressHidden();
    BulkGroupCount = 0;
    FinishTransfer();
    ResumeLink(g);
    emit transferFailed();
}

// Groups 1 to N of `groups` into the stored groups of wire id `id`, one a pace apart counted
// from the end of the write before on the line, and the last one's pace waited out. The
// window writes the first a pace after its button, a client at once. How many went out.
Task<int> DeviceSession::storedGroupWrites(std::uint8_t id, bool windowPace,
                                           std::vector<model::GroupImage> groups,
                                           std::function<void(int)> writing) {
    const LinkGenerations::Generation g = generation();
    const int pace = pacing_.storedGroupWrite;
    const int n = std::min<int>(kAllGroups, static_cast<int>(groups.size()));
    for (int k = 1; k <= n; ++k) {
        if (k > 1 || windowPace)
            co_await tick(tmr_send20grp, k == 1 ? pace : msUntilLineFree() + pace);
        // A port that went away takes no more groups: the count says how many went out.
        if (!stillCurrent(g) || cancelled_ || !Link.LinkOpen || portLost())
            co_return k - 1;
        if (writing)
            writing(k);
        co_await ask(protocol::Request::GroupWrite(id, protocol::CmdStoredGroup,
                                                   static_cast<std::uint8_t>(k),
                                                   groups[static_cast<std::size_t>(k - 1)].bytes),
                     {}, 0);
        if (!stillCurrent(g))
            co_return k;
    }
    co_await tick(tmr_send20grp, msUntilLineFree() + pace);
    co_return n;
}

bool DeviceSession::writeAllGroups(
    const std::vector<std::array<std::uint8_t, model::kImageSize>>& groups) {
    std::vector<model::GroupImage> images(groups.size());
    for (std::size_t k = 0; k < groups.size(); ++k)
        images[k].bytes = groups[k];
    return submit(Operation::AllGroupsLoad, [this, images] {
        if (BeginTransfer(Operation::AllGroupsLoad))
            runWindow(Operation::AllGroupsLoad, allGroupsFromFileSequence(generation(), images));
    });
}

Task<Nothing> DeviceSession::allGroupsFromFileSequence(LinkGenerations::Generation g,
                                                       std::vector<model::GroupImage> groups) {
    {
        const BusHold hold(*this);
        // Writes are not answered: neither the pump nor the watchdog runs until the chain.
        tmr_pulseframe->stop();
        tmr_disconnect->stop();
        emit progressShown(false);
        BulkGroupCount = 0;
        const std::uint8_t id = WireId(protocol::CmdStoredGroup);
        co_await storedGroupWrites(id, true, std::move(groups), [this](int k) {
            tmr_pulseframe->stop();
            emit progressValue(kProgressPerGroup * (k - 1));
            BulkGroupCount = k;
        });
        if (!stillCurrent(g))
            co_return Nothing{};
        // After the twentieth write comes the read chain.
        tmr_pulseframe->stop();
        emit progressValue(kProgressPerGroup * kAllGroups);
        tmr_disconnect->stop();
        BulkGroupCount = 0;
        co_await pause(pacing_.namesReadDelay);
        if (!stillCurrent(g))
            co_return Nothing{};
        Link.WatchdogCount = 0;
        tmr_disconnect->start();
    }
    // The chain's group reply ends the operation.
    const bool in = co_await chain(g, protocol::CmdPresetNames);
    if (!stillCurrent(g))
        co_return Nothing{};
    if (in)
        groupIn(g);
    FinishTransfer();
    co_return Nothing{};
}

// ---- device-wide data of one unit ---------------------------------------------------------

std::optional<model::SystemData> DeviceSession::unitData(int wireId) const {
    const auto it = units_.find(wireId);
    if (it == units_.end())
        return std::nullopt;
    return it->second;
}

model::SystemData DeviceSession::deviceWide(int wireId) const {
    model::SystemData d = unitData(wireId).value_or(model::SystemData{});
    if (const auto it = deviceWideChanges_.find(wireId); it != deviceWideChanges_.end())
        for (const auto& [offset, value] : it->second)
            d.bytes[static_cast<std::size_t>(offset)] = value;
    return d;
}

void DeviceSession::storeUnitData(int wireId, const model::SystemData& data) {
    model::SystemData d = data;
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

// A unit not read on this connection is read alone before its device-wide data is changed;
// the meters rest meanwhile, and a unit that does not answer gets nothing.
Task<Nothing> DeviceSession::unitReadSequence(LinkGenerations::Generation g, int unit,
                                              std::map<int, std::uint8_t> changes) {
    tmr_pulseframe->stop();
    tmr_disconnect->stop();
    const Answer a = co_await exchangeTask(
        protocol::Request::Read(static_cast<std::uint8_t>(unit), protocol::CmdSystemData),
        Policy::Dispatching(), pacing_.replyTimeout);
    if (!stillCurrent(g))
        co_return Nothing{};
    FinishTransfer();
    ResumeLink(g);
    if (!a.answered()) {
        emit unitSilent(unit + 1);
        co_return Nothing{};
    }
    storeUnitData(unit, *protocol::DecodeSystemData(a.frame));
    writeDeviceWide(unit, changes);
    co_return Nothing{};
}

// ---- the id search ------------------------------------------------------------------------

// One id probed: a meter request, and whether that id's meter reply came within `ms` of the
// end of the request on the line. A late answer of the id before is no hit. The rest of the
// probe's time is waited all the same, unless the caller says otherwise, so that no two
// devices answer at once.
Task<bool> DeviceSession::probe(std::uint8_t id, int ms, bool wholeTime) {
    RxBytes.clear();
    Expect x;
    x.probe = true;
    const Answer a = co_await ask(protocol::Request::Read(id, protocol::CmdMeter), x, ms);
    if (wholeTime) {
        const qint64 left = a.sentEnd + ms - clock_->elapsed();
        if (left > 0)
            co_await pause(static_cast<int>(left));
    }
    co_return a.answered();
}

Task<Result<std::vector<int>>> DeviceSession::sweepSequence(int ids,
                                                            std::function<void(int)> probed,
                                                            std::function<bool()> cancelled,
                                                            SweepEnd* end) {
    std::vector<bool> hit(static_cast<std::size_t>(std::max(ids, 0)), false);
    // Through a gateway the bytes come late and bunched, and the bus is half-duplex: each
    // probe waits for its reply, or at most its time, and a reply that comes late counts for
    // the id it carries.
    const bool network = Link.DeviceLink == TransportKind::Network;
    if (network)
        meterHeard_ = [&hit, ids](int id) {
            if (id < ids)
                hit[static_cast<std::size_t>(id)] = true;
        };
    // However the sweep ends, even let go in the middle, nobody is told any more.
    struct Forget {
        std::function<void(int)>& heard;
        ~Forget() { heard = nullptr; }
    } forget{meterHeard_};
    int done = 0;
    bool lost = false;
    bool stopped = false;
    for (int i = 0; i < ids; ++i) {
        if ((cancelled && cancelled()) || cancelled_) {
            stopped = true;
            break;
        }
        // A link that went away answers no more probes: the ids after it are not searched.
        if (!Link.LinkOpen || portLost()) {
            lost = true;
            break;
        }
        Link.DeviceId = i;
        if (co_await probe(static_cast<std::uint8_t>(i),
                           network ? pacing_.networkProbe : pacing_.searchProbe, !network))
            hit[static_cast<std::size_t>(i)] = true;
        done = i + 1;
        if (probed)
            probed(i);
    }
    if (network && done > 0 && !lost)
        co_await pause(pacing_.networkProbe); // the last probe's reply, should it come late
    meterHeard_ = nullptr;
    if (end) {
        // Gone during the last probe, or while its late reply was awaited.
        lost = lost || !Link.LinkOpen || portLost();
        // The probe that was under way when the link went is not counted as searched.
        end->probed =
            lost && done > 0 && !hit[static_cast<std::size_t>(done - 1)] ? done - 1 : done;
        end->lost = lost;
        end->cancelled = stopped && !lost;
    }
    std::vector<int> found;
    for (int i = 0; i < ids; ++i)
        if (hit[static_cast<std::size_t>(i)])
            found.push_back(i);
    co_return Result<std::vector<int>>::Ok(std::move(found));
}

std::vector<Port> SearchablePorts(const std::vector<Port>& listed, bool gateways) {
    std::vector<Port> ports;
    for (const Port& p : listed)
        if (gateways || !transport::IsGatewayLocation(p.location))
            ports.push_back(p);
    return ports;
}

bool DeviceSession::search(const std::vector<Port>& ports, int ids, std::function<bool()> cancelled,
                           std::function<void(std::vector<PortHits>)> done) {
    if (!BeginTransfer(Operation::Search))
        return false;
    runWindow(Operation::Search, searchSequence(ports, ids, std::move(cancelled), std::move(done)));
    return true;
}

Task<Nothing> DeviceSession::searchSequence(std::vector<Port> ports, int ids,
                                            std::function<bool()> cancelled,
                                            std::function<void(std::vector<PortHits>)> done) {
    std::vector<PortHits> found(ports.size());
    for (std::size_t k = 0; k < ports.size(); ++k) {
        found[k].location = ports[k].location;
        found[k].gateway = transport::IsGatewayLocation(ports[k].location);
    }
    // The probes go out on the serial ports, whatever is plugged in meanwhile.
    const int n = static_cast<int>(ports.size());
    for (int k = n - 1; k >= 0 && !cancelled(); --k) {
        const auto at = static_cast<std::size_t>(k);
        const int portsDone = n - k;
        co_await pause(0);
        Link.PortNumber = ports[at].number;
        if (Link.LinkOpen) {
            closeLink();
            co_await pause(pacing_.searchReopen);
        }
        found[at].reached = true;
        if (!open(ports[at].location)) {
            // Noted on its line; the other ports are searched all the same.
            Link.PortNumber = 0;
            found[at].failure = openError_;
            continue;
        }
        if (cancelled()) {
            found[at].cancelledAfter = 0;
            break;
        }
        SweepEnd end;
        const Result<std::vector<int>> hits = co_await sweepSequence(
            ids, [&](int i) { emit searchProbed(portsDone, i, n, ids); }, cancelled, &end);
        for (int id : *hits.value)
            found[at].ids.set(static_cast<std::size_t>(id));
        if (end.lost)
            found[at].lostAfter = end.probed;
        else if (end.cancelled)
            found[at].cancelledAfter = end.probed;
    }
    Link.PortNumber = -1;
    co_await pause(pacing_.searchClose);
    closeLink();
    Link.DeviceId = selectedId_;
    FinishTransfer();
    if (done)
        done(std::move(found));
    co_return Nothing{};
}

} // namespace session
