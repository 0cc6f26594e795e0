// Groups to and from the preset files: the working group in a one-group file, the twenty
// stored groups in an all-groups file. Files are read and written through the window's
// codec; a file is written whole or not at all.
#include "commands.h"

#include "file_io.h"
#include "interrupt.h"
#include "output.h"

#include "presets/preset_file.h"

#include <QFileInfo>

#include <optional>

namespace ctl {

namespace {

// Moves groups between preset files and a unit, with one function for each direction and kind of
// file. The saving commands check the path, open a Session, fetch the groups and write the file
// last. The sending commands read and check the file before a Session exists, then send and report
// any difference from the file. Errors end the command inside Fail, UsageFail, InterruptedAfter or
// Session::failed, and code after those calls takes results it could not take if they returned.
const QString kDamaged = QStringLiteral("File damaged.");

// Returns for any status but these two. Both callers run it before they build a Session, which is
// what makes "nothing was sent" true.
void CheckRead(const QString& path, presets::ReadStatus status) {
    if (status == presets::ReadStatus::Empty)
        Fail(QStringLiteral("%1: the file is empty; nothing was sent").arg(path));
    if (status == presets::ReadStatus::Damaged)
        Fail(QStringLiteral("%1: %2 Nothing was sent.").arg(path, kDamaged));
}

// The kind of file a command writes, by its name, as the window's save dialogs give it.
void ExpectSuffix(const QString& command, const QString& path, const QString& suffix) {
    // suffix() is what follows the last dot, and case is ignored: "my.room.DATDSP" passes for
    // datdsp, while "room" has an empty suffix and is refused.
    if (QFileInfo(path).suffix().compare(suffix, Qt::CaseInsensitive) != 0)
        UsageFail(QStringLiteral("%1 writes a .%2 file; name it so (\"%3\" is not)")
                      .arg(command, suffix, path));
}

const QString kReadsOnly = QStringLiteral("only reads from one device");

} // namespace

int RunPull(const Options& opt) {
    ExpectArgs(opt, QStringLiteral("pull"), 1, 1);
    const QString path = opt.args.front();
    ExpectSuffix(QStringLiteral("pull"), path, QStringLiteral("datdsp"));
    RefuseBroadcast(opt, QStringLiteral("pull"), kReadsOnly);
    CheckWritable(path);
    Session s(opt);
    s.identify();
    const protocol::GroupReply group = s.must<protocol::GroupReply>(
        [&](session::Done<protocol::GroupReply> d) { s.client().readWorkingGroup(std::move(d)); });
    // The file keeps the reply as it came.
    WriteFileBytes(path, presets::WriteOneGroupFile(presets::RecordOfFrame(group.record())));
    PrintLine(QStringLiteral("working group of %1 saved to %2").arg(s.who(), path));
    return kExitOk;
}

// Of the four commands here, this one alone does not refuse a broadcast, hence the "every device"
// wording at its end.
int RunPush(const Options& opt) {
    ExpectArgs(opt, QStringLiteral("push"), 1, 1);
    const QString path = opt.args.front();
    const presets::OneGroupFile file =
        presets::ReadOneGroupFile(ReadFileBytes(path, presets::kMaxFileBytes));
    CheckRead(path, file.status);
    model::GroupImage group;
    group.bytes = presets::RecordGroup(file.record);

    CatchInterrupts();
    Session s(opt);
    s.identify();
    // The lambda is called on the spot so that the bar is destroyed before any message below is
    // printed. s.run hands back the finished result, so the callbacks may refer to the local bar.
    const session::Result<model::GroupImage> now = [&] {
        // The device takes its time to apply a whole group; the window waits as long.
        std::optional<Progress> progress;
        return s.run<model::GroupImage>([&](session::Done<model::GroupImage> d) {
            s.client().pushWorkingGroup(
                group,
                [&](int done, int total) {
                    // The total comes with the first report, so the bar is made then; a push that
                    // fails before any report shows no bar.
                    if (!progress)
                        progress.emplace(QStringLiteral("push"), total, opt.quiet);
                    progress->show(done);
                },
                std::move(d));
        });
    }();
    if (!now.ok()) {
        if (now.failure.outcome == session::Outcome::Cancelled &&
            now.failure.what == QLatin1String("waiting"))
            InterruptedAfter(QStringLiteral("while the unit took the group: it holds the "
                                            "working group of %1, not read back")
                                 .arg(path));
        // Only a failure in the writing stage counts as not written; by a later one, such as
        // waiting, the group has gone out. This must be noted before s.failed, which ends the
        // command.
        s.wrote(now.failure.what != QLatin1String("writing"));
        s.failed(now.failure);
    }
    // A run without a failure is not yet a success: the image that came back must also equal the
    // one sent.
    if (*now.value != group)
        Fail(QStringLiteral("%1 holds other settings than %2 after the write").arg(s.who(), path));
    // Both texts go in through one arg() call, which replaces in a single pass, so a "%2" inside
    // the path is not taken for a placeholder.
    PrintLine(QStringLiteral("%1 written into the working group of %2")
                  .arg(path, s.broadcast() ? QStringLiteral("every device") : s.who()));
    return kExitOk;
}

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
    const int all = presets::kAllGroupsRecords;
    const session::Result<session::StoredGroups> read = [&] {
        // The number of groups is fixed, so the bar can start before the first report, and the
        // total passed to the callback is ignored.
        Progress progress(QStringLiteral("backup"), all, opt.quiet);
        return s.run<session::StoredGroups>([&](session::Done<session::StoredGroups> d) {
            s.client().readStoredGroups([&](int done, int) { progress.show(done); }, std::move(d));
        });
    }();
    // Each failure ends the command here, ahead of WriteFileBytes, so a partial set of groups
    // never reaches the file.
    if (!read.ok()) {
        // done is the number of groups read before the stop: with 7 of 20 read the message says
        // "after group 7 of 20".
        if (read.failure.outcome == session::Outcome::Cancelled)
            InterruptedAfter(read.failure.done == 0
                                 ? QStringLiteral("before the first group; no file was written")
                                 : QStringLiteral("after group %1 of %2; no file was written")
                                       .arg(read.failure.done)
                                       .arg(all));
        Fail(s.failureText(read.failure) + QStringLiteral("; no file written"));
    }
    std::vector<std::string> records;
    // Records are appended in the order the groups were read, and that order becomes the order in
    // the file.
    for (const protocol::GroupReply& group : read.value->groups)
        records.push_back(presets::RecordOfFrame(group.record()));
    WriteFileBytes(path, presets::WriteAllGroupsFile(records));
    PrintLine(QStringLiteral("the %1 stored groups of %2 saved to %3").arg(all).arg(s.who(), path));
    return kExitOk;
}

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
    std::vector<model::GroupImage> groups(file.records.size());
    for (std::size_t k = 0; k < groups.size(); ++k)
        groups[k].bytes = presets::RecordGroup(file.records[k]);

    CatchInterrupts();
    Session s(opt);
    s.identify();
    // A template with both places open: the first takes the number of groups, the second how many
    // were checked, which differs between the messages below.
    const QString written =
        QStringLiteral("the unit holds the %1 groups from the file, %2 of them checked");
    const session::Result<session::GroupsRestored> restored = [&] {
        // Two bars follow each other, one for writing and one for checking. The writing bar exists
        // from the start, the other only once checking reports.
        std::optional<Progress> writing(std::in_place, QStringLiteral("restore"), all, opt.quiet);
        std::optional<Progress> checking;
        return s.run<session::GroupsRestored>([&](session::Done<session::GroupsRestored> d) {
            s.client().writeStoredGroups(
                groups, [&](int done, int) { writing->show(done); },
                [&](int done, int) {
                    // True only at the first check report. The writing bar is removed before the
                    // next one is made, so two bars never share the terminal. No write report may
                    // follow, since it would use the emptied bar.
                    if (writing) {
                        writing.reset();
                        checking.emplace(QStringLiteral("check"), all, opt.quiet);
                    }
                    checking->show(done);
                },
                std::move(d));
        });
    }();
    if (!restored.ok()) {
        // What done counts depends on the stage in f.what: groups written while writing, groups
        // checked while checking. The text in held reads it as groups written, so the checking
        // stage must not use it. For 7 of 20 it says the unit holds groups 1–7; for 20 of 20 it
        // says all are held, 0 checked.
        const session::Failure& f = restored.failure;
        // How far the writes got, as Ctrl+C and a lost port leave it alike.
        const QString held =
            f.done == 0 ? QStringLiteral("before the first group: nothing was written")
            : f.done == all
                ? QStringLiteral("after group %1 of %1: ").arg(all).append(written.arg(all).arg(0))
                : QStringLiteral("after group %1 of %2: the unit holds groups 1\u2013%1 from the "
                                 "file")
                      .arg(f.done)
                      .arg(all);
        if (f.outcome == session::Outcome::Cancelled) {
            // Here done is the number of groups checked and all of them are already written, so
            // this case must come before the one that uses held.
            if (f.what == QLatin1String("checking"))
                InterruptedAfter(QStringLiteral("while checking: ") + written.arg(all).arg(f.done));
            InterruptedAfter(held);
        }
        if (f.outcome == session::Outcome::PortLost && f.what == QLatin1String("writing"))
            Fail(QStringLiteral("%1 went away while writing, ").arg(s.port()).append(held));
        s.failed(f);
    }
    const session::GroupsRestored& r = *restored.value;
    QStringList differ;
    for (int k : r.differing)
        differ << QString::number(k);
    const QString differing = differ.isEmpty() ? QString()
                                               : QStringLiteral("groups %1 differ from the file")
                                                     .arg(differ.join(QStringLiteral(", ")));
    // The result can be ok although the read-back ended early, because the writes were complete.
    // This is tested before the differences alone, or a difference found early would hide that
    // later groups were not checked.
    if (r.checkStopped) {
        // The first unchecked group follows the last checked one: after 7 of 20, groups 8–20 are
        // named as not checked.
        const int stopped = r.checked + 1;
        Fail(s.failureText(*r.checkStopped) + QStringLiteral(" while checking; ") +
             (differing.isEmpty() ? QString() : differing + QStringLiteral(", ")) +
             QStringLiteral("groups %1\u2013%2 not checked").arg(stopped).arg(all));
    }
    if (!differ.isEmpty())
        Fail(QStringLiteral("%1 after writing %2: %3").arg(s.who(), path, differing));
    // Reached only when the check ran to its end and no group differed, which is what "read back
    // alike" rests on.
    PrintLine(QStringLiteral("the %1 groups of %2 written into %3 and read back alike")
                  .arg(all)
                  .arg(path, s.who()));
    return kExitOk;
}

} // namespace ctl
