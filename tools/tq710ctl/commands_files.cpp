// Groups to and from the preset files: the working group in a one-group file, the twenty
// stored groups in an all-groups file. Files are read and written through the window's
// codec; a file is written whole or not at all.
#include "commands.h"

#include "file_io.h"
#include "interrupt.h"
#include "output.h"

#include <QElapsedTimer>

#include "presets/preset_file.h"

#include <QFileInfo>

#include <functional>
#include <optional>

namespace ctl {

namespace {

const QString kDamaged = QStringLiteral("File damaged.");

// Returns only when the status is neither empty nor damaged. Both messages say that nothing was
// sent, so it has to run before the session is used, as push and restore do.
void CheckRead(const QString& path, presets::ReadStatus status) {
    if (status == presets::ReadStatus::Empty)
        Fail(QStringLiteral("%1: the file is empty; nothing was sent").arg(path));
    if (status == presets::ReadStatus::Damaged)
        Fail(QStringLiteral("%1: %2 Nothing was sent.").arg(path, kDamaged));
}

// The kind of file a command writes, by its name, as the window's save dialogs give it.
void ExpectSuffix(const QString& command, const QString& path, const QString& suffix) {
    // Only the part after the last dot counts, in either case: "a.DATDSP" passes for pull, while
    // "a.datdsp.bak" is refused because its suffix is "bak".
    if (QFileInfo(path).suffix().compare(suffix, Qt::CaseInsensitive) != 0)
        UsageFail(QStringLiteral("%1 writes a .%2 file; name it so (\"%3\" is not)")
                      .arg(command, suffix, path));
}

const QString kReadsOnly = QStringLiteral("only reads from one device");

} // namespace

// Name, broadcast option and path are checked before the device is asked for anything, and the
// file is written only once the reply is in hand.
int RunPull(const Options& opt) {
    ExpectArgs(opt, QStringLiteral("pull"), 1, 1);
    const QString path = opt.args.front();
    ExpectSuffix(QStringLiteral("pull"), path, QStringLiteral("datdsp"));
    RefuseBroadcast(opt, QStringLiteral("pull"), kReadsOnly);
    CheckWritable(path);
    Session s(opt);
    s.identify();
    // This uses the raw exchange instead of readWorkingGroup because the record is made from the
    // whole reply frame, not just from the settings inside it.
    const session::Exchange ex = s.client().exchange(
        protocol::Request::Read(s.readId(), protocol::CmdGroup), session::Policy::Matched());
    if (!ex.answered())
        s.failed(ex, s.readId(), QStringLiteral("working group"));
    // The file keeps the reply frame as it came.
    WriteFileBytes(path, presets::WriteOneGroupFile(presets::RecordOfFrame(ex.frame)));
    PrintLine(QStringLiteral("working group of %1 saved to %2").arg(s.who(), path));
    return kExitOk;
}

int RunPush(const Options& opt) {
    ExpectArgs(opt, QStringLiteral("push"), 1, 1);
    const QString path = opt.args.front();
    // The file is read and checked before the session is made, so an empty or damaged one stops
    // the command with the device untouched.
    const presets::OneGroupFile file =
        presets::ReadOneGroupFile(ReadFileBytes(path, presets::kMaxFileBytes));
    CheckRead(path, file.status);
    const auto group = presets::RecordGroup(file.record);

    CatchInterrupts();
    Session s(opt);
    s.identify();
    session::DeviceSession& c = s.client();
    // CmdGroup with number 0 addresses the working group; restore uses CmdStoredGroup with numbers
    // from 1 for the stored ones.
    s.wrote(c.write(protocol::Request::GroupWrite(s.writeId(), protocol::CmdGroup, 0, group)));
    {
        // The device takes its time to apply a whole group; the window waits as long.
        constexpr int kSteps = 20;
        // The wait is cut into 20 steps so that the progress moves and Ctrl+C is noticed within a
        // step: a wait of 1000 ms, for example, would be checked about every 50 ms. The enclosing
        // block ends the progress display before the read-back and the final message.
        Progress progress(QStringLiteral("push"), kSteps, opt.quiet);
        for (int k = 1; k <= kSteps; ++k) {
            Pause(c, c.pacing().groupWriteWait / kSteps);
            // The group has already been sent here, so the message says what the unit holds and
            // that this was not confirmed, instead of suggesting that nothing happened.
            if (Interrupted())
                InterruptedAfter(QStringLiteral("while the unit took the group: it holds the "
                                                "working group of %1, not read back")
                                     .arg(path));
            progress.show(k);
        }
    }
    const model::GroupImage now = s.readWorkingGroup();
    // The entire group is compared, unlike in set, where only the blocks that were sent are.
    if (!std::equal(group.begin(), group.end(), now.bytes.begin()))
        Fail(QStringLiteral("%1 holds other settings than %2 after the write").arg(s.who(), path));
    PrintLine(QStringLiteral("%1 written into the working group of %2")
                  .arg(path, s.broadcast() ? QStringLiteral("every device") : s.who()));
    return kExitOk;
}

namespace {

// The twenty stored groups, read as backup reads them: 980 ms apart, no second attempt, the
// first lost or stray reply ends it. `interrupted` tells how far it got, when Ctrl+C came.
std::vector<session::Exchange> ReadStoredGroups(Session& s, const QString& title, bool quiet,
                                                const std::function<QString(int)>& interrupted) {
    session::DeviceSession& c = s.client();
    std::vector<session::Exchange> read;
    Progress progress(title, presets::kAllGroupsRecords, quiet);
    QElapsedTimer since;
    for (int k = 1; k <= presets::kAllGroupsRecords; ++k) {
        // The first read has no predecessor to keep a distance from, and the timer has not been
        // started yet at that point.
        if (k > 1)
            PauseSince(c, since, c.pacing().storedGroupRead);
        // Tested after the pause and before the next request, so k - 1 groups are complete:
        // stopping ahead of group 8 reports 7.
        if (Interrupted())
            InterruptedAfter(interrupted(k - 1));
        since.start();
        read.push_back(c.exchange(protocol::Request::Read(s.readId(), protocol::CmdStoredGroup,
                                                          static_cast<std::uint8_t>(k)),
                                  session::Policy::Matched(1)));
        // The failed exchange stays in the list as its last element. Callers rely on this:
        // read.back() tells whether the run was complete, and read.size() is the number of the
        // group that failed, so a lost seventh reply gives a size of 7.
        if (!read.back().answered())
            return read;
        progress.show(k);
    }
    return read;
}

} // namespace

int RunBackup(const Options& opt) {
    ExpectArgs(opt, QStringLiteral("backup"), 1, 1);
    const QString path = opt.args.front();
    ExpectSuffix(QStringLiteral("backup"), path, QStringLiteral("datgrp"));
    RefuseBroadcast(opt, QStringLiteral("backup"), kReadsOnly);
    // Twenty seconds of reading are not spent on a file that cannot be written.
    CheckWritable(path);
    CatchInterrupts();
    Session s(opt);
    s.identify();
    const std::vector<session::Exchange> read =
        ReadStoredGroups(s, QStringLiteral("backup"), opt.quiet, [&](int done) {
            return QStringLiteral("after group %1 of %2; no file was written")
                .arg(done)
                .arg(presets::kAllGroupsRecords);
        });
    // A gap ends the command before the file is written, so a partial backup does not reach the
    // path.
    if (!read.back().answered())
        Fail(s.failureText(read.back(), s.readId(),
                           QStringLiteral("stored group %1").arg(read.size())) +
             QStringLiteral("; no file written"));
    // From here on every exchange was answered, and the records keep the order of the groups:
    // group k becomes record k - 1, the position restore takes it from.
    std::vector<std::string> records;
    for (const session::Exchange& ex : read)
        records.push_back(presets::RecordOfFrame(ex.frame));
    WriteFileBytes(path, presets::WriteAllGroupsFile(records));
    PrintLine(QStringLiteral("the %1 stored groups of %2 saved to %3")
                  .arg(presets::kAllGroupsRecords)
                  .arg(s.who(), path));
    return kExitOk;
}

// Runs in two passes: it writes the groups in order, then reads them back and compares. The file's
// suffix is not tested; the status from reading its contents decides whether it is used.
int RunRestore(const Options& opt) {
    ExpectArgs(opt, QStringLiteral("restore"), 1, 1);
    const QString path = opt.args.front();
    RefuseBroadcast(opt, QStringLiteral("restore"),
                    QStringLiteral("ends with a read that one device must answer"));
    // All twenty records pass before anything is sent.
    const presets::AllGroupsFile file =
        presets::ReadAllGroupsFile(ReadFileBytes(path, presets::kMaxFileBytes));
    CheckRead(path, file.status);
    const int all = presets::kAllGroupsRecords;

    CatchInterrupts();
    Session s(opt);
    s.identify();
    session::DeviceSession& c = s.client();
    {
        Progress progress(QStringLiteral("restore"), all, opt.quiet);
        QElapsedTimer since;
        for (int k = 1; k <= all; ++k) {
            if (k > 1)
                PauseSince(c, since, c.pacing().storedGroupWrite);
            // The flag is tested after the pause, so the group sent last has had its full
            // interval. Stopping ahead of group 6 reports groups 1–5 as written; ahead of group 1
            // the message says that nothing was.
            if (Interrupted())
                InterruptedAfter(k == 1 ? QStringLiteral("before the first group: nothing was "
                                                         "written")
                                        : QStringLiteral("after group %1 of %2: the unit holds "
                                                         "groups 1\u2013%1 from the file")
                                              .arg(k - 1)
                                              .arg(all));
            since.start();
            // Groups are numbered from 1 on the device but records from 0 in the file, hence k - 1
            // here and k in the request.
            const auto group = presets::RecordGroup(file.records[static_cast<std::size_t>(k - 1)]);
            s.wrote(c.write(protocol::Request::GroupWrite(s.writeId(), protocol::CmdStoredGroup,
                                                          static_cast<std::uint8_t>(k), group)));
            progress.show(k);
        }
        // The last group gets its interval too, then the window reads the names.
        PauseSince(c, since, c.pacing().storedGroupWrite);
        Pause(c, c.pacing().namesReadDelay);
    }
    // Shared by both interruptions that can follow the writing. %1 is the total; %2 is 0 before
    // checking starts and afterwards the number of groups read back.
    const QString written =
        QStringLiteral("the unit holds the %1 groups from the file, %2 of them checked");
    if (Interrupted())
        InterruptedAfter(QStringLiteral("after group %1 of %1: ").arg(all) +
                         written.arg(all).arg(0));
    s.readNames();

    // The device acknowledges no write: every group is read back and compared with the file.
    const std::vector<session::Exchange> read =
        ReadStoredGroups(s, QStringLiteral("check"), opt.quiet, [&](int done) {
            return QStringLiteral("while checking: ") + written.arg(all).arg(done);
        });
    QStringList differ;
    // Stops at an unanswered exchange, which can only be the last one, so the groups read before
    // it are still compared.
    for (std::size_t at = 0; at < read.size() && read[at].answered(); ++at) {
        const auto want = presets::RecordGroup(file.records[at]);
        const auto got = read[at].payload();
        // The sizes are compared first because std::equal with three iterators would read past the
        // end of a shorter reply.
        if (got.size() != want.size() || !std::equal(want.begin(), want.end(), got.begin()))
            differ << QString::number(at + 1);
    }
    const QString differing = differ.isEmpty() ? QString()
                                               : QStringLiteral("groups %1 differ from the file")
                                                     .arg(differ.join(QStringLiteral(", ")));
    // A check that broke off reports both what differed so far and what was not looked at. If
    // group 3 differs and reply 7 is lost, the message names group 3 and then groups 7–20 as not
    // checked.
    if (!read.back().answered()) {
        const auto stopped = static_cast<int>(read.size());
        Fail(
            s.failureText(read.back(), s.readId(), QStringLiteral("stored group %1").arg(stopped)) +
            QStringLiteral(" while checking; ") +
            (differing.isEmpty() ? QString() : differing + QStringLiteral(", ")) +
            QStringLiteral("groups %1\u2013%2 not checked").arg(stopped).arg(all));
    }
    // By now all replies have arrived, so an empty list means that each group matched its record,
    // which is what the final line claims.
    if (!differ.isEmpty())
        Fail(QStringLiteral("%1 after writing %2: %3").arg(s.who(), path, differing));
    PrintLine(QStringLiteral("the %1 groups of %2 written into %3 and read back alike")
                  .arg(all)
                  .arg(path, s.who()));
    return kExitOk;
}

} // namespace ctl
