// Groups to and from the preset files: the working group in a one-group file, the twenty
// stored groups in an all-groups file. Files are read and written through the window's
// codec; a file is written whole or not at all.
#include "commands.h"

#include "output.h"

#include <QElapsedTimer>

#include "presets/preset_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

namespace ctl {

namespace {

const QString kDamaged = QStringLiteral("File damaged.");

// At most one byte beyond the limit is read: enough for the codec to refuse the file.
std::string ReadFileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("%1: cannot read it (%2)").arg(path, file.errorString()));
    return file.read(static_cast<qint64>(presets::kMaxFileBytes) + 1).toStdString();
}

// All or nothing: a failed write leaves an earlier file of that name as it was.
void WriteFileBytes(const QString& path, const std::string& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        Fail(QStringLiteral("%1: cannot write it (%2)").arg(path, file.errorString()));
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !file.commit())
        Fail(QStringLiteral("%1: cannot write it (%2)").arg(path, file.errorString()));
}

void CheckRead(const QString& path, presets::ReadStatus status) {
    if (status == presets::ReadStatus::Empty)
        Fail(QStringLiteral("%1: the file is empty; nothing was sent").arg(path));
    if (status == presets::ReadStatus::Damaged)
        Fail(QStringLiteral("%1: %2 Nothing was sent.").arg(path, kDamaged));
}

// The kind of file a command writes, by its name, as the window's save dialogs give it.
void ExpectSuffix(const QString& command, const QString& path, const QString& suffix) {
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
    Session s(opt);
    s.identify();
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
    const presets::OneGroupFile file = presets::ReadOneGroupFile(ReadFileBytes(path));
    CheckRead(path, file.status);
    const auto group = presets::RecordGroup(file.record);

    Session s(opt);
    s.identify();
    session::DeviceSession& c = s.client();
    s.wrote(c.write(protocol::Request::GroupWrite(s.writeId(), protocol::CmdGroup, 0, group)));
    {
        // The device takes its time to apply a whole group; the window waits as long.
        constexpr int kSteps = 20;
        Progress progress(QStringLiteral("push"), kSteps, opt.quiet);
        for (int k = 1; k <= kSteps; ++k) {
            c.wait(c.pacing().groupWriteWait / kSteps);
            progress.show(k);
        }
    }
    const model::GroupImage now = s.readWorkingGroup();
    if (!std::equal(group.begin(), group.end(), now.bytes.begin()))
        Fail(QStringLiteral("%1 holds other settings than %2 after the write").arg(s.who(), path));
    PrintLine(QStringLiteral("%1 written into the working group of %2")
                  .arg(path, s.broadcast() ? QStringLiteral("every device") : s.who()));
    return kExitOk;
}

int RunBackup(const Options& opt) {
    ExpectArgs(opt, QStringLiteral("backup"), 1, 1);
    const QString path = opt.args.front();
    ExpectSuffix(QStringLiteral("backup"), path, QStringLiteral("datgrp"));
    RefuseBroadcast(opt, QStringLiteral("backup"), kReadsOnly);
    Session s(opt);
    s.identify();
    session::DeviceSession& c = s.client();
    std::vector<std::string> records;
    {
        Progress progress(QStringLiteral("backup"), presets::kAllGroupsRecords, opt.quiet);
        QElapsedTimer since;
        for (int k = 1; k <= presets::kAllGroupsRecords; ++k) {
            if (k > 1)
                c.waitSince(since, c.pacing().storedGroupRead);
            since.start();
            // No second attempt: a transfer stops at the first lost or stray reply, and the
            // file is not written.
            const session::Exchange ex =
                c.exchange(protocol::Request::Read(s.readId(), protocol::CmdStoredGroup,
                                                   static_cast<std::uint8_t>(k)),
                           session::Policy::Matched(1));
            if (!ex.answered()) {
                progress.finish();
                Fail(s.failureText(ex, s.readId(), QStringLiteral("stored group %1").arg(k)) +
                     QStringLiteral("; no file written"));
            }
            records.push_back(presets::RecordOfFrame(ex.frame));
            progress.show(k);
        }
    }
    WriteFileBytes(path, presets::WriteAllGroupsFile(records));
    PrintLine(QStringLiteral("the %1 stored groups of %2 saved to %3")
                  .arg(presets::kAllGroupsRecords)
                  .arg(s.who(), path));
    return kExitOk;
}

int RunRestore(const Options& opt) {
    ExpectArgs(opt, QStringLiteral("restore"), 1, 1);
    const QString path = opt.args.front();
    RefuseBroadcast(opt, QStringLiteral("restore"),
                    QStringLiteral("ends with a read that one device must answer"));
    // All twenty records pass before anything is sent.
    const presets::AllGroupsFile file = presets::ReadAllGroupsFile(ReadFileBytes(path));
    CheckRead(path, file.status);

    Session s(opt);
    s.identify();
    session::DeviceSession& c = s.client();
    {
        Progress progress(QStringLiteral("restore"), presets::kAllGroupsRecords, opt.quiet);
        QElapsedTimer since;
        for (int k = 1; k <= presets::kAllGroupsRecords; ++k) {
            if (k > 1)
                c.waitSince(since, c.pacing().storedGroupWrite);
            since.start();
            const auto group = presets::RecordGroup(file.records[static_cast<std::size_t>(k - 1)]);
            s.wrote(c.write(protocol::Request::GroupWrite(s.writeId(), protocol::CmdStoredGroup,
                                                          static_cast<std::uint8_t>(k), group)));
            progress.show(k);
        }
        // The last group gets its interval too, then the window reads the names.
        c.waitSince(since, c.pacing().storedGroupWrite);
        c.wait(c.pacing().namesReadDelay);
    }
    s.readNames();
    PrintLine(QStringLiteral("the %1 groups of %2 written into %3")
                  .arg(presets::kAllGroupsRecords)
                  .arg(path, s.who()));
    return kExitOk;
}

} // namespace ctl
