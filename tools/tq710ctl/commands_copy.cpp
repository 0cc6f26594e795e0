// Settings copied from one unit (or a file) to many, each read back and compared; the drift
// check, which is a copy's dry run against a file or the site file's references; and saving
// those references. Everything a command line can get wrong is refused before the first frame.
#include "commands.h"

#include "fields.h"
#include "file_io.h"
#include "interrupt.h"
#include "output.h"

#include "model/copy_plan.h"
#include "model/id_list.h"
#include "model/system_data.h"
#include "presets/preset_file.h"
#include "site/site_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <optional>
#include <utility>

namespace ctl {

namespace {

// ---- what the command line names ---------------------------------------------------------

QString Ids(const std::vector<int>& ids) {
    // Joins in the order given, so {2, 3, 12} becomes "2, 3, 12"; an empty list gives an empty
    // string.
    QStringList out;
    for (int id : ids)
        out << QString::number(id);
    return out.join(QStringLiteral(", "));
}

// A list of unit ids, each once: the first one named twice is refused.
std::vector<int> UnitIds(const QString& option, const QString& text) {
    // The parser reports bad syntax and a repeated id separately, so each gets its own message
    // with the option's name in front. UsageFail does not come back, which is why the repeated id
    // can be dereferenced and the list returned without further branches.
    const model::IdListParse list = model::ParseIdList(text.toStdString());
    if (!list.ok())
        UsageFail(QStringLiteral("--%1: ").arg(option) + QString::fromStdString(list.error));
    if (list.repeated)
        UsageFail(QStringLiteral("--%1: id %2 is listed twice").arg(option).arg(*list.repeated));
    // RunCopy calls front() on this result, so the list must hold at least one id.
    return list.given;
}

// Null and empty differ here: an option that was not given means the whole group, while an empty
// --sections text still goes to ParseSections and is judged there.
model::CopyScope Scope(const Options& opt) {
    if (opt.sections.isNull())
        return model::CopyScope::Whole();
    const model::SectionList list = model::ParseSections(opt.sections.toStdString());
    if (!list.error.empty())
        UsageFail(QStringLiteral("--sections: ") + QString::fromStdString(list.error));
    return model::CopyScope::Of(list.sections);
}

// The one-group file's group, or the reason it is none: damaged, empty, or of the other kind.
model::GroupImage OneGroupOf(const QString& path) {
    // The bytes are kept in a variable because a failed reading is tried again below as the other
    // kind of preset file, without opening the file twice.
    const std::string bytes = ReadFileBytes(path, presets::kMaxFileBytes);
    const presets::OneGroupFile file = presets::ReadOneGroupFile(bytes);
    if (file.status != presets::ReadStatus::Good) {
        // The other format is tried before anything is called damaged, so that a user who mixed up
        // the two kinds of file is told so and not sent looking for a corrupt one.
        if (presets::ReadAllGroupsFile(bytes).status == presets::ReadStatus::Good)
            Fail(QStringLiteral("%1 is an all-groups file (twenty stored groups), not a one-group "
                                "file; nothing was sent")
                     .arg(path));
        if (file.status == presets::ReadStatus::Empty)
            Fail(QStringLiteral("%1: the file is empty; nothing was sent").arg(path));
        Fail(QStringLiteral("%1: File damaged. Nothing was sent.").arg(path));
    }
    // Converts the file's record into the group's bytes, the form in which session::CopyJob takes
    // its source. RunReference needs the record itself and so reads the file on its own.
    model::GroupImage group;
    group.bytes = presets::RecordGroup(file.record);
    return group;
}

// The counterpart of OneGroupOf for the --stored-from file: same size limit, same order of tests,
// with the two formats exchanged. The images come back in the order of the file's records.
std::vector<model::GroupImage> AllGroupsOf(const QString& path) {
    const std::string bytes = ReadFileBytes(path, presets::kMaxFileBytes);
    const presets::AllGroupsFile file = presets::ReadAllGroupsFile(bytes);
    if (file.status != presets::ReadStatus::Good) {
        // As in OneGroupOf, a file of the other kind is recognised before the text about an empty
        // or damaged one is chosen.
        if (presets::ReadOneGroupFile(bytes).status == presets::ReadStatus::Good)
            Fail(QStringLiteral("%1 is a one-group file, not an all-groups file (twenty stored "
                                "groups); nothing was sent")
                     .arg(path));
        if (file.status == presets::ReadStatus::Empty)
            Fail(QStringLiteral("%1: the file is empty; nothing was sent").arg(path));
        Fail(QStringLiteral("%1: File damaged. Nothing was sent.").arg(path));
    }
    // One image per record, sized from what the reader returned, so the index k stays valid in
    // both lists.
    std::vector<model::GroupImage> groups(file.records.size());
    for (std::size_t k = 0; k < groups.size(); ++k)
        groups[k].bytes = presets::RecordGroup(file.records[k]);
    return groups;
}

// A unit's id as --from gives it: digits alone; anything else is a file.
std::optional<int> UnitIdOf(const QString& text) {
    // Starting from false for an empty text keeps it from counting as a number. The test below 128
    // is needed because QChar::isDigit also accepts the digits of other scripts. "12" is an id,
    // "12.datdsp" and "-3" are file names, and a file that is really called "12" cannot be named
    // this way without a path such as "./12".
    bool digits = !text.isEmpty();
    for (QChar c : text)
        digits = digits && c.isDigit() && c.unicode() < 128;
    if (!digits)
        return std::nullopt;
    // toInt returns 0 for a run of digits too large for an int, so such a text reaches the range
    // test as 0 and not as some wrapped number.
    const int id = text.toInt();
    if (id < model::SystemData::kMinDeviceId || id > model::SystemData::kMaxDeviceId)
        UsageFail(QStringLiteral("--from: expected a device id from %1 to %2 or a one-group "
                                 "file, got \"%3\"")
                      .arg(model::SystemData::kMinDeviceId)
                      .arg(model::SystemData::kMaxDeviceId)
                      .arg(text));
    return id;
}

// Reads the groups named by --stored. The parser is the one used for unit ids, so the limit of
// twenty stored groups has to be applied here, after syntax and repeats have been dealt with.
std::vector<int> StoredGroups(const QString& text) {
    const model::IdListParse list = model::ParseIdList(text.toStdString());
    if (!list.ok())
        UsageFail(QStringLiteral("--stored: expected stored groups from 1 to 20 (\"1-5,8\"): ") +
                  QString::fromStdString(list.error));
    if (list.repeated)
        UsageFail(QStringLiteral("--stored: group %1 is listed twice").arg(*list.repeated));
    // kAllGroupsRecords is the highest group accepted: with twenty records, "1-5,8" passes and
    // "19-21" is refused at 21.
    for (int g : list.given)
        if (g > presets::kAllGroupsRecords)
            UsageFail(QStringLiteral("--stored: group %1 is outside 1-20").arg(g));
    return list.ids;
}

// ---- what a copy says ----------------------------------------------------------------------

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

// "high.eq3.gain -3.0 dB → -4.5 dB" as its parts: the field, what it holds, what it is to hold.
QJsonObject DifferenceJson(const model::FieldDifference& d) {
    // The parts are cut out of the finished text, so they follow its wording. For "high.eq3.gain
    // -3.0 dB → -4.5 dB" the name is taken off the front, leaving "-3.0 dB → -4.5 dB", which the
    // arrow splits into from and to.
    const QString text = Text(d.text());
    const QString name = Text(d.name());
    QString values = text.startsWith(name) ? text.mid(name.size()).trimmed() : text;
    // The spaces belong to the separator, so neither value keeps a blank at the cut. This must
    // stay the same as the arrow in FieldDifference's text, or both values come out empty.
    const QString arrow = QStringLiteral(" \u2192 ");
    const qsizetype at = values.indexOf(arrow);
    // Without an arrow, from and to are empty strings, and the text member still carries the
    // complete description.
    return QJsonObject{{QStringLiteral("field"), name},
                       {QStringLiteral("from"), at < 0 ? QString() : values.left(at)},
                       {QStringLiteral("to"), at < 0 ? QString() : values.mid(at + arrow.size())},
                       {QStringLiteral("text"), text}};
}

// A whole-group write is told first and the block list is then not looked at. Otherwise the
// wording follows the number of blocks: nothing, "the block" or "the blocks".
QString WrittenText(const session::CopyTarget& t) {
    if (t.wholeGroup)
        return QStringLiteral("the whole working group (one-group write)");
    if (t.blocks.empty())
        return QStringLiteral("nothing");
    return (t.blocks.size() == 1 ? QStringLiteral("the block ") : QStringLiteral("the blocks ")) +
           Text(model::BlocksText(t.blocks));
}

// What the check calls a target that holds what it is to hold.
QString ResultName(const session::CopyTarget& t, bool check) {
    // Just the verified result is renamed, since a check has written nothing that could be
    // verified; the other results keep the session's names in both commands.
    if (check && t.result == session::CopyResult::Verified)
        return QStringLiteral("matches");
    return QLatin1String(session::CopyResultName(t.result));
}

// The JSON form of one target, shared by copy and check. Lists are present even when empty, and
// absent single values are null, so a reader finds the same keys for each target; the exception is
// bus, which is added when a location was passed.
QJsonObject TargetJson(const session::CopyTarget& t, bool check, const QString& bus = {}) {
    QJsonArray differences;
    for (const model::FieldDifference& d : t.differences)
        differences.append(DifferenceJson(d));
    QJsonArray blocks;
    // Each block goes through BlocksText alone, which makes the array hold one text per block and
    // not a single joined phrase.
    for (int b : t.blocks)
        blocks.append(Text(model::BlocksText(std::vector<int>{b})));
    QJsonArray stored;
    for (int g : t.storedDiffering)
        stored.append(g);
    // Wire ids are one below the ids users type: wire id 0 is unit 1. The conversion back happens
    // wherever a target is shown.
    QJsonObject o{{QStringLiteral("id"), t.wireId + 1},
                  {QStringLiteral("result"), ResultName(t, check)},
                  {QStringLiteral("differences"), differences},
                  {QStringLiteral("bridge_left_alone"),
                   t.bridgeLeftAlone ? QJsonValue(DifferenceJson(*t.bridgeLeftAlone))
                                     : QJsonValue(QJsonValue::Null)},
                  {QStringLiteral("whole_group"), t.wholeGroup},
                  {QStringLiteral("blocks"), blocks},
                  {QStringLiteral("stored_differing"), stored},
                  {QStringLiteral("why"),
                   t.why.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(t.why)}};
    if (!bus.isEmpty())
        o.insert(QStringLiteral("bus"), bus);
    return o;
}

void PrintJsonLine(const QJsonObject& o) {
    // The compact form has no line breaks, so a run over several units gives one complete object
    // per line, and a reader can take them one at a time.
    PrintLine(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

// Names a unit for messages, with its bus when there is one: ids may repeat across the buses of a
// site, so the id alone would not tell the units apart there.
QString Who(const session::CopyTarget& t, const QString& bus) {
    return bus.isEmpty() ? QStringLiteral("id %1").arg(t.wireId + 1)
                         : QStringLiteral("id %1 on %2").arg(t.wireId + 1).arg(bus);
}

void PrintDifferences(const session::CopyTarget& t) {
    for (const model::FieldDifference& d : t.differences)
        PrintLine(QStringLiteral("  ") + Text(d.text()));
    // This is separate from the differences because it does not depend on the target's result: a
    // unit reported as matching can still have this line under it.
    if (t.bridgeLeftAlone)
        PrintLine(QStringLiteral("  %1 (differs; left alone, name the section bridge to copy it)")
                      .arg(Text(t.bridgeLeftAlone->text())));
}

// A dry run's target: what differs and what would be written.
void PrintPlanned(const session::CopyTarget& t, bool check, const QString& bus = {}) {
    // One function serves both the check and a copy's dry run; check chooses between their
    // wordings, and the difference lines below are shared.
    const QString who = Who(t, bus);
    switch (t.result) {
    case session::CopyResult::Verified:
        PrintLine(check
                      ? QStringLiteral("%1: matches").arg(who)
                      : QStringLiteral("%1: holds it already; nothing would be written").arg(who));
        break;
    case session::CopyResult::Offline:
        PrintLine(QStringLiteral("%1: offline").arg(who) +
                  (t.why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(t.why)));
        break;
    case session::CopyResult::Differs:
        // The plural endings move between noun and verb. One difference gives "1 field differs;
        // would write", two give "2 fields differ; would write"; the check's form has just the
        // noun to adjust.
        PrintLine(check ? QStringLiteral("%1: differs in %2 field%3")
                              .arg(who)
                              .arg(t.differences.size())
                              .arg(t.differences.size() == 1 ? "" : "s")
                        : QStringLiteral("%1: %2 field%3 differ%4; would write %5")
                              .arg(who)
                              .arg(t.differences.size())
                              .arg(t.differences.size() == 1 ? "" : "s")
                              .arg(t.differences.size() == 1 ? "s" : "")
                              .arg(WrittenText(t)));
        break;
    // The remaining results have no wording of their own for a run without writes, so they are
    // shown by the session's name and the reason, if one was given.
    default:
        PrintLine(QStringLiteral("%1: %2").arg(who, ResultName(t, check)) +
                  (t.why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(t.why)));
        break;
    }
    PrintDifferences(t);
}

// A copy's target at its end.
void PrintDone(const session::CopyTarget& t) {
    QString line = QStringLiteral("id %1: %2").arg(t.wireId + 1).arg(ResultName(t, false));
    // The "wrote" part is added for results where writing is worth accounting for. A verified unit
    // that already held everything gets "wrote nothing", while an offline or not started one gets
    // no such claim.
    if (t.result == session::CopyResult::Verified || t.result == session::CopyResult::Differs ||
        t.result == session::CopyResult::HalfWritten ||
        t.result == session::CopyResult::NotVerified)
        line += QStringLiteral("; wrote ") + WrittenText(t) +
                (t.rewritten ? QStringLiteral(", the differing blocks twice") : QString());
    if (!t.why.isEmpty())
        line += QStringLiteral(" (%1)").arg(t.why);
    PrintLine(line);
    // Field lines are limited to targets that still differ after the copy. For the other results
    // the header line and its reason have to be enough.
    if (t.result == session::CopyResult::Differs)
        for (const model::FieldDifference& d : t.differences)
            PrintLine(QStringLiteral("  ") + Text(d.text()));
    if (!t.storedDiffering.empty()) {
        // Ids takes a vector of int, so the group numbers are copied into one first.
        std::vector<int> groups(t.storedDiffering.begin(), t.storedDiffering.end());
        PrintLine(QStringLiteral("  stored groups %1 read back otherwise").arg(Ids(groups)));
    }
    if (t.bridgeLeftAlone)
        PrintLine(QStringLiteral("  %1 (left alone)").arg(Text(t.bridgeLeftAlone->text())));
}

// The copy run to its end on the session, its targets' steps told on standard error.
session::CopyReport RunJob(Session& s, const session::CopyJob& job, bool quiet) {
    // The last step told for each wire id. The progress callback may report a target again without
    // a new step, and this map keeps such repeats from being printed. It is a local captured by
    // reference, so the callback must not run after must has returned.
    std::map<int, session::CopyStep> shown;
    return s.must<session::CopyReport>([&](session::Done<session::CopyReport> d) {
        s.client().copyToUnits(
            job,
            [&, quiet](const session::CopyTarget& t) {
                // Nothing is told when the caller asked for quiet, while a target is waiting, or
                // when its step is the one told last. The map is updated after this test, so a
                // suppressed call leaves no trace in it.
                const auto it = shown.find(t.wireId);
                // A dry run only reads: its targets' ends are its report.
                if (quiet || t.step == session::CopyStep::Waiting ||
                    (job.dryRun && t.step == session::CopyStep::Done) ||
                    (it != shown.end() && it->second == t.step))
                    return;
                shown[t.wireId] = t.step;
                // The final step of a real copy also carries the result in brackets, so someone
                // watching learns of a failed unit before the report is printed at the end.
                Note(QStringLiteral("id %1: %2")
                         .arg(t.wireId + 1)
                         .arg(QLatin1String(session::CopyStepName(t.step))) +
                     (t.step == session::CopyStep::Done && !job.dryRun
                          ? QStringLiteral(" (%1)").arg(
                                QLatin1String(session::CopyResultName(t.result)))
                          : QString()));
            },
            std::move(d));
    });
}

// Says why a job stopped early. Callers test for Outcome::Answered first; the default branch would
// otherwise call a completed job "ended".
QString EndedText(session::Outcome o) {
    switch (o) {
    case session::Outcome::Cancelled:
        return QStringLiteral("interrupted");
    case session::Outcome::PortLost:
        return QStringLiteral("the port went away");
    default:
        return QStringLiteral("ended");
    }
}

std::vector<int> IdsWith(const session::CopyReport& r,
                         std::initializer_list<session::CopyResult> of) {
    // The outer loop runs over the targets, so the ids keep the report's order whatever the order
    // of the results asked for. An empty list means that no target had one of them.
    std::vector<int> ids;
    for (const session::CopyTarget& t : r.targets)
        for (session::CopyResult c : of)
            if (t.result == c)
                ids.push_back(t.wireId + 1);
    return ids;
}

// Refuses what neither copy nor check can take: positional arguments and broadcast. Both call it
// first, ahead of reading files or opening a port.
void RefuseOthers(const Options& opt, const QString& command) {
    ExpectArgs(opt, command, 0, 0);
    RefuseBroadcast(opt, command, QStringLiteral("reads each unit back"));
}

// ---- check --site and reference: the site file's units ------------------------------------

site::Site ReadSite(const QString& path) {
    const site::SiteReading reading = site::ReadSiteFile(path.toStdString());
    // A site file can have several problems, and they are joined into one message so that the user
    // can mend them in one go.
    if (!reading.site) {
        QStringList problems;
        for (const site::SiteProblem& p : reading.problems)
            problems << Text(site::ProblemText(p));
        const QString text = problems.join(QStringLiteral("; "));
        // Some problem texts may already name the file; the path is put in front just when it is
        // missing, to avoid naming it twice.
        if (text.contains(path))
            Fail(text);
        Fail(QStringLiteral("%1: %2").arg(path, text));
    }
    return *reading.site;
}

// Translates the bus name a unit refers to into the location used as its port. A name that matches
// no bus gives an empty string.
QString LocationOf(const site::Site& site, const std::string& bus) {
    for (const site::Bus& b : site.buses)
        if (b.name == bus)
            return Text(b.location);
    return {};
}

// Derives the options for a session on one bus. Working on a copy matters in the loops over buses
// and units, where the caller's options must stay unchanged for the next round.
Options OnBus(const Options& opt, const QString& location, int userId) {
    Options o = opt;
    o.ports = QStringList{location};
    o.userId = userId;
    o.site.clear();
    return o;
}

} // namespace

int RunCopy(const Options& opt) {
    const QString command = QStringLiteral("copy");
    RefuseOthers(opt, command);
    if (opt.from.isEmpty())
        UsageFail(QStringLiteral("copy: give the source with --from ID or --from FILE.datdsp"));
    // A missing --to is null and a blank one is not, so the two mistakes get different messages.
    if (opt.to.isNull())
        UsageFail(QStringLiteral("copy: give the targets with --to LIST (\"2-9,12\")"));
    if (opt.to.trimmed().isEmpty())
        UsageFail(QStringLiteral("--to: no targets given; expected ids such as 2-9,12"));

    session::CopyJob job;
    // An empty optional from here on means that the source is a file, and the later choices in
    // this function hang on that.
    const std::optional<int> sourceId = UnitIdOf(opt.from);
    const std::vector<int> targets = UnitIds(QStringLiteral("to"), opt.to);
    if (sourceId) {
        for (int id : targets)
            if (id == *sourceId)
                UsageFail(QStringLiteral("--to: id %1 is the source; a unit is not copied onto "
                                         "itself")
                              .arg(id));
        // The job takes wire ids, one below the user's: --from 1 becomes 0. The targets are
        // converted in the same way further down.
        job.sourceUnit = static_cast<std::uint8_t>(*sourceId - 1);
    }
    job.scope = Scope(opt);
    // The stored groups need a source of their own. With --from ID they come from that unit, with
    // --from FILE they must come from --stored-from, since a one-group file has none. The refusals
    // here and below leave just these two combinations.
    if (!opt.stored.isNull()) {
        job.stored = StoredGroups(opt.stored);
        if (!sourceId && opt.storedFrom.isEmpty())
            UsageFail(QStringLiteral("--stored: the source is a file; give the stored groups' "
                                     "all-groups file with --stored-from FILE.datgrp"));
    }
    if (!opt.storedFrom.isEmpty()) {
        if (opt.stored.isNull())
            UsageFail(QStringLiteral("--stored-from: name the groups to copy with --stored LIST"));
        if (sourceId)
            UsageFail(QStringLiteral("--stored-from: the source unit's own stored groups are "
                                     "copied; give no file with --from ID"));
    }
    // The files are read whole before the port is opened.
    if (!sourceId)
        job.source = OneGroupOf(opt.from);
    // The whole file is loaded, although job.stored may name just a few of its groups.
    if (!opt.storedFrom.isEmpty())
        job.storedSource = AllGroupsOf(opt.storedFrom);
    for (int id : targets)
        job.targets.push_back(static_cast<std::uint8_t>(id - 1));
    job.dryRun = opt.dryRun;
    job.oneAtATime = opt.oneAtATime;

    // Comes before the session is created, so that interrupts are already being caught when the
    // port is opened and the copy starts.
    CatchInterrupts();
    Options bus = opt;
    // The session is opened under the source's id, or under the first target's when the source is
    // a file. value_or evaluates its argument in either case, so targets must not be empty even
    // with a unit as source.
    bus.userId = sourceId.value_or(targets.front());
    Session s(bus);
    // JSON output also silences the progress lines, not just --quiet.
    const session::CopyReport report = RunJob(s, job, opt.quiet || opt.json);

    const QString from = sourceId ? QStringLiteral("id %1").arg(*sourceId) : opt.from;
    // The last four values are filled in by a single arg call, so a file name that contains
    // something like "%4" is printed as it is and not taken for a placeholder.
    if (!opt.json)
        PrintLine(QStringLiteral("%1 of %2 from %3 to %4%5")
                      .arg(job.dryRun ? QStringLiteral("dry run: copy") : QStringLiteral("copy"))
                      .arg(Text(model::ScopeText(job.scope)), from, Ids(targets),
                           job.dryRun ? QStringLiteral("; nothing is written") : QString()));
    for (const session::CopyTarget& t : report.targets) {
        if (opt.json)
            PrintJsonLine(TargetJson(t, false));
        else if (job.dryRun)
            PrintPlanned(t, false);
        else
            PrintDone(t);
    }
    if (!opt.json && !job.dryRun) {
        QString note = QStringLiteral("Nothing was stored into a preset slot: the copy changes "
                                      "the working group only");
        if (!job.stored.empty())
            note += QStringLiteral("; stored groups %1 were written without names")
                        .arg(Text(model::IdListText(job.stored)));
        PrintLine(note + QLatin1Char('.'));
    }

    // Tested after the target lines have been printed, so an interrupted copy still shows what
    // happened to each unit in the report before it ends with an error.
    if (report.ended != session::Outcome::Answered) {
        // Every target by what became of it, as far as the copy got.
        QString why = EndedText(report.ended);
        for (session::CopyResult r :
             {session::CopyResult::Verified, session::CopyResult::Differs,
              session::CopyResult::Offline, session::CopyResult::NotVerified,
              session::CopyResult::HalfWritten, session::CopyResult::NotStarted})
            if (const std::vector<int> ids = IdsWith(report, {r}); !ids.empty())
                why += QStringLiteral("; %1: %2")
                           .arg(QLatin1String(session::CopyResultName(r)), Ids(ids));
        // Cancelling has its own exit code, which lets a script tell an interrupted copy from a
        // lost port or another failure.
        throw Failure(report.ended == session::Outcome::Cancelled ? kExitInterrupted : kExitFailure,
                      why);
    }
    // In a dry run, differences are the answer asked for and not an error, so the exit code
    // depends on whether the units could be read. RunCheck decides otherwise: there a difference
    // fails.
    if (job.dryRun) {
        const std::vector<int> unread =
            IdsWith(report, {session::CopyResult::Offline, session::CopyResult::NotVerified,
                             session::CopyResult::NotStarted, session::CopyResult::HalfWritten});
        if (unread.empty())
            return kExitOk;
        Note(QStringLiteral("tq710ctl: could not read %1").arg(Ids(unread)));
        return kExitFailure;
    }
    if (report.allVerified())
        return kExitOk;
    QStringList failed;
    for (const session::CopyTarget& t : report.targets)
        if (t.result != session::CopyResult::Verified)
            failed << QStringLiteral("%1 %2").arg(t.wireId + 1).arg(ResultName(t, false));
    Note(QStringLiteral("tq710ctl: not verified: ") + failed.join(QStringLiteral(", ")));
    return kExitFailure;
}

int RunCheck(const Options& opt) {
    const QString command = QStringLiteral("check");
    RefuseOthers(opt, command);
    const model::CopyScope scope = Scope(opt);
    // Each unit that differs or could not be read, for the line on standard error.
    QStringList failed;
    // Prints one target and remembers it if it does not match. Both ways of checking go through
    // here, so their output and their exit code follow the same rule.
    const auto tell = [&](const session::CopyTarget& t, const QString& bus) {
        if (opt.json)
            PrintJsonLine(TargetJson(t, true, bus));
        else
            PrintPlanned(t, true, bus);
        if (t.result != session::CopyResult::Verified)
            failed << Who(t, bus) + QLatin1Char(' ') + ResultName(t, true);
    };
    // Called before a job's targets are told: an interrupt or a lost port ends the command by
    // exception, and that job's incomplete results are not shown. Units told by earlier jobs stay
    // printed.
    const auto ended = [](const session::CopyReport& r) {
        if (r.ended != session::Outcome::Answered)
            throw Failure(r.ended == session::Outcome::Cancelled ? kExitInterrupted : kExitFailure,
                          EndedText(r.ended) + QStringLiteral(" during the check"));
    };

    if (!opt.site.isEmpty()) {
        if (!opt.against.isEmpty() || !opt.ids.empty())
            UsageFail(QStringLiteral("check --site takes each unit's reference from the site "
                                     "file; give no --against or --ids with it"));
        if (!opt.ports.isEmpty())
            UsageFail(QStringLiteral("check: --site gives the buses; give no --port with it"));
        const site::Site site = ReadSite(opt.site);
        // A site without a single reference is refused; otherwise the loops below would compare
        // nothing and the command would report success.
        bool any = false;
        for (const site::Unit& u : site.units)
            any = any || !u.reference.empty();
        if (!any)
            Fail(QStringLiteral("%1: no unit has a reference; save them with tq710ctl reference")
                     .arg(opt.site));
        CatchInterrupts();
        for (const site::Bus& b : site.buses) {
            const QString location = Text(b.location);
            // Pointers into site.units, valid because site is const and outlives the loop.
            std::vector<const site::Unit*> units;
            for (const site::Unit& u : site.units)
                if (u.bus == b.name && !u.reference.empty())
                    units.push_back(&u);
            // A bus with no unit to compare is skipped before a session is made, so its port need
            // not be available.
            if (units.empty())
                continue;
            // One session serves all the compared units of a bus. It is destroyed at the end of
            // the round, before the next bus gets its own.
            Session s(OnBus(opt, location, units.front()->id));
            for (const site::Unit* u : units) {
                // A job has a single source, but each unit here has its own reference, so each
                // gets a job with itself as the one target.
                session::CopyJob job;
                job.source.bytes = presets::RecordGroup(u->reference);
                job.scope = scope;
                job.targets = {static_cast<std::uint8_t>(u->id - 1)};
                job.dryRun = true;
                const session::CopyReport r = RunJob(s, job, true);
                ended(r);
                for (const session::CopyTarget& t : r.targets)
                    tell(t, location);
            }
        }
        // Units without a reference are listed last, after the comparisons. They are not added to
        // failed, so they leave the exit code alone.
        for (const site::Unit& u : site.units)
            if (u.reference.empty()) {
                const QString bus = LocationOf(site, u.bus);
                if (opt.json)
                    PrintJsonLine(
                        QJsonObject{{QStringLiteral("id"), u.id},
                                    {QStringLiteral("bus"), bus},
                                    {QStringLiteral("result"), QStringLiteral("no reference")}});
                else
                    PrintLine(QStringLiteral("id %1 on %2: no reference").arg(u.id).arg(bus));
            }
    } else {
        if (opt.against.isEmpty())
            UsageFail(QStringLiteral("check: give --against FILE.datdsp --ids LIST, or --site "
                                     "FILE"));
        if (opt.ids.empty())
            UsageFail(QStringLiteral("check --against: give the units with --ids LIST"));
        // With --against the reference is common, so one job covers all the ids, unlike the site
        // branch with its job per unit.
        session::CopyJob job;
        job.source = OneGroupOf(opt.against);
        job.scope = scope;
        for (int id : opt.ids)
            job.targets.push_back(static_cast<std::uint8_t>(id - 1));
        job.dryRun = true;
        CatchInterrupts();
        Session s(OnBus(opt, ChoosePort(opt), opt.ids.front()));
        const session::CopyReport r = RunJob(s, job, true);
        ended(r);
        for (const session::CopyTarget& t : r.targets)
            tell(t, {});
    }
    // Success means that each compared unit matched. A difference and an unreadable unit both end
    // in kExitFailure, and the line on standard error tells which it was.
    if (failed.isEmpty())
        return kExitOk;
    Note(QStringLiteral("tq710ctl: ") + failed.join(QStringLiteral(", ")));
    return kExitFailure;
}

int RunReference(const Options& opt) {
    const QString command = QStringLiteral("reference");
    ExpectArgs(opt, command, 0, 0);
    RefuseBroadcast(opt, command, QStringLiteral("only reads from the units"));
    if (opt.site.isEmpty() || opt.ids.empty())
        UsageFail(QStringLiteral("reference: give --site FILE and --ids LIST"));
    // Both sides are true when both options were given and both false when neither was, so
    // equality refuses exactly these two cases.
    if (opt.fromUnit == !opt.file.isEmpty())
        UsageFail(QStringLiteral("reference: give --from-unit or --file FILE.datdsp, one of them"));
    if (!opt.ports.isEmpty())
        UsageFail(QStringLiteral("reference: --site gives the buses; give no --port with it"));
    site::Site site = ReadSite(opt.site);
    // These point into site.units, and the references are set through them, so site must not gain
    // or lose units until it has been saved.
    std::vector<site::Unit*> units;
    for (int id : opt.ids) {
        bool found = false;
        // The search goes on after a match because the same id may occur on several buses: with
        // unit 3 on two of them, --ids 3 selects both.
        for (site::Unit& u : site.units)
            if (u.id == id) {
                units.push_back(&u);
                found = true;
            }
        if (!found)
            UsageFail(QStringLiteral("reference: %1 has no unit with id %2").arg(opt.site).arg(id));
    }

    if (!opt.file.isEmpty()) {
        const presets::OneGroupFile file =
            presets::ReadOneGroupFile(ReadFileBytes(opt.file, presets::kMaxFileBytes));
        if (file.status != presets::ReadStatus::Good)
            OneGroupOf(opt.file); // says why
        // The one record from the file becomes the reference of each selected unit.
        for (site::Unit* u : units)
            u->reference = file.record;
    } else {
        // Every unit is read before the file is written: all of them or none.
        CatchInterrupts();
        for (site::Unit* u : units) {
            // Each unit gets a session of its own, since neighbours in the list may be on
            // different buses; it is closed before the next one opens.
            Session s(OnBus(opt, LocationOf(site, u->bus), u->id));
            s.identify();
            const protocol::GroupReply group =
                s.must<protocol::GroupReply>([&](session::Done<protocol::GroupReply> d) {
                    s.client().readWorkingGroup(std::move(d));
                });
            // Stored as a record, the same form a one-group file supplies, so RunCheck can treat
            // references from either origin alike.
            u->reference = presets::RecordOfFrame(group.record());
        }
    }
    // The returned value is the reason for a failure; an empty one means that the file was saved.
    if (const auto why = site::SaveSiteFile(opt.site.toStdString(), site))
        Fail(Text(*why));
    QStringList saved;
    for (const site::Unit* u : units)
        saved << QStringLiteral("%1 on %2").arg(u->id).arg(Text(u->bus));
    PrintLine(QStringLiteral("reference of %1 saved to %2")
                  .arg(saved.join(QStringLiteral(", ")), opt.site));
    return kExitOk;
}

} // namespace ctl
