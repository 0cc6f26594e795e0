// A channel's bands to and from the filter text files of REW and Equalizer APO: a file's
// filters fitted to the unit's bands and crossovers and written as blocks, and the bands the
// unit holds written as such a file.
#include "commands.h"

#include "fields.h"
#include "file_io.h"
#include "output.h"

#include "tuning/filter_file.h"
#include "tuning/filter_writer.h"
#include "tuning/fit.h"
#include "tuning/fit_text.h"

#include <cstdio>

namespace ctl {

namespace {

int ChannelArgument(const QString& command, const QString& text) {
    const auto c = ChannelOf(text.toStdString());
    if (!c)
        UsageFail(QStringLiteral("%1: unknown channel \"%2\"; channels are main, high, mid, low")
                      .arg(command, text));
    return *c;
}

QString Latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// "the mid channel of id 1 on /dev/ttyUSB0"
QString ChannelOfUnit(int channel, const QString& who) {
    return QStringLiteral("the %1 channel of %2").arg(Latin1(ChannelName(channel)), who);
}

QString Blocks(std::size_t n) {
    return n == 1 ? QStringLiteral("1 block") : QStringLiteral("%1 blocks").arg(n);
}

// Text that ends with its own line break, as the library writes it.
void PrintText(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

QString Listed(const std::vector<std::string>& names) {
    QStringList out;
    for (const std::string& n : names)
        out << QString::fromStdString(n);
    return out.join(QStringLiteral(", "));
}

// Every line that is no filter we can use, as a compiler names a line ("eq.txt:7: ..."),
// then the failure: a file is taken whole or not at all. Of an Equalizer APO file with
// sections for several channels, the channel must be named.
tuning::FilterFile ReadFilters(const std::string& bytes, const QString& path,
                               const QString& apoChannel) {
    tuning::FilterFile file = tuning::ReadFilterText(bytes, apoChannel.toStdString());
    if (apoChannel.isEmpty() && file.apoChannels.size() > 1)
        Fail(QStringLiteral("%1 has sections for the channels %2; choose one with --apo-channel; "
                            "nothing was sent")
                 .arg(path, Listed(file.apoChannels)));
    QStringList whole;
    int lines = 0;
    for (const tuning::LineProblem& p : file.problems) {
        if (p.line == 0) {
            whole << QString::fromStdString(p.why);
            continue;
        }
        Note(QStringLiteral("%1:%2: %3").arg(path).arg(p.line).arg(QString::fromStdString(p.why)));
        ++lines;
    }
    if (!whole.isEmpty())
        Fail(path + QStringLiteral(": ") + whole.join(QStringLiteral("; ")) +
             QStringLiteral("; nothing was sent"));
    if (lines > 0)
        Fail(QStringLiteral("%1: %2 cannot be used; nothing was sent")
                 .arg(path, lines == 1 ? QStringLiteral("1 line")
                                       : QStringLiteral("%1 lines").arg(lines)));
    // A file with no filter that is on would flatten the channel; that is never what an
    // import of a text with no filters in it means.
    if (file.filters.empty())
        Fail(QStringLiteral("%1: no filter in it is on; nothing was sent").arg(path));
    return file;
}

} // namespace

int RunImportFilters(const Options& opt) {
    const QString command = QStringLiteral("import-filters");
    ExpectArgs(opt, command, 2, 2);
    const int channel = ChannelArgument(command, opt.args[0]);
    const QString path = opt.args[1];
    // Only what differs from the group of one device is written; on another device the bands
    // left out would keep settings of their own.
    RefuseBroadcast(opt, command,
                    QStringLiteral("writes only the blocks that differ on one device"));
    const std::string bytes = ReadFileBytes(path, tuning::kFilterFileMaxBytes);
    const tuning::FilterFile file = ReadFilters(bytes, path, opt.apoChannel);
    // The rate given, else the one the file's note names (an export names the unit's own).
    const double rate = opt.designRate.value_or(
        tuning::NamedDesignRate(bytes).value_or(tuning::kDefaultDesignRate));
    // The fit does not depend on the unit: a file the channel cannot follow sends nothing.
    const tuning::ChannelFit fit = tuning::FitChannel(file, channel, rate);
    if (!fit.fits()) {
        for (const std::string& why : fit.refusals)
            Note(path + QStringLiteral(": ") + QString::fromStdString(why));
        Fail(QStringLiteral("%1 does not fit the %2 channel; nothing was sent")
                 .arg(path, Latin1(ChannelName(channel))));
    }

    Session s(opt);
    s.identify();
    // The bands the file leaves out and the crossovers it has no filter for stay as the unit
    // holds them; the blocks that would not change are not sent.
    const model::GroupImage before = s.readWorkingGroup();
    model::GroupImage after = before;
    tuning::ApplyFit(fit, after);
    PrintText(tuning::FitTableText(fit));
    for (const tuning::LineProblem& p : file.notApplied)
        PrintLine(
            QStringLiteral("%1:%2: %3").arg(path).arg(p.line).arg(QString::fromStdString(p.why)));
    const QString target = ChannelOfUnit(channel, s.who());
    if (opt.dryRun) {
        PrintLine(QStringLiteral("dry run: %1 of %2 would be written; nothing was sent")
                      .arg(Blocks(model::ChangedBlocks(before, after).size()), target));
        return kExitOk;
    }
    const int written = WriteChangedBlocks(s, before, after);
    if (written == 0)
        PrintLine(
            QStringLiteral("%1 holds these settings already; nothing was written").arg(target));
    else
        PrintLine(QStringLiteral("%1 written into %2")
                      .arg(Blocks(static_cast<std::size_t>(written)), target));
    return kExitOk;
}

int RunExportFilters(const Options& opt) {
    const QString command = QStringLiteral("export-filters");
    ExpectArgs(opt, command, 1, 2);
    const int channel = ChannelArgument(command, opt.args[0]);
    RefuseBroadcast(opt, command, QStringLiteral("only reads from one device"));
    const QString path = opt.args.size() > 1 ? opt.args[1] : QString();
    if (!path.isEmpty())
        CheckWritable(path);
    Session s(opt);
    s.identify();
    const std::string text = tuning::WriteFilterText(s.readWorkingGroup(), channel);
    if (path.isEmpty()) {
        PrintText(text);
        return kExitOk;
    }
    WriteFileBytes(path, text);
    PrintLine(
        QStringLiteral("filters of %1 saved to %2").arg(ChannelOfUnit(channel, s.who()), path));
    return kExitOk;
}

} // namespace ctl
