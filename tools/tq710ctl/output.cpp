/*
 * Sends results to standard output, and notes, questions and progress to standard error, so that
 * piped output holds results alone. All text passes through Write, which flushes at once, so a
 * question without a newline shows before its answer is read. Progress picks its form at
 * construction, a bar on a terminal or else separate lines, and its destructor ends an open bar
 * line even when an exception unwinds.
 */
#include "output.h"

#include <QJsonObject>

#include <cstdio>
#include <unistd.h>

namespace ctl {

namespace {

constexpr int kBarWidth = 30;
// Transfers of up to this many steps report every step when not on a terminal.
constexpr int kEveryStepUpTo = 20;

void Write(std::FILE* to, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), to);
    std::fflush(to);
}

} // namespace

void PrintLine(const QString& line) {
    Write(stdout, line.toUtf8() + '\n');
}

void PrintJson(const QJsonDocument& doc, bool compact) {
    QByteArray text = doc.toJson(compact ? QJsonDocument::Compact : QJsonDocument::Indented);
    // Qt ends indented JSON with a newline but not compact JSON; either way one newline closes the
    // document.
    if (!text.endsWith('\n'))
        text += '\n';
    Write(stdout, text);
}

void PrintJsonResult(const QString& command, const QJsonValue& port, const QJsonValue& id,
                     const QJsonValue& result, bool compact) {
    PrintJson(QJsonDocument(QJsonObject{{QStringLiteral("command"), command},
                                        {QStringLiteral("port"), port},
                                        {QStringLiteral("id"), id},
                                        {QStringLiteral("result"), result}}),
              compact);
}

void Note(const QString& line) {
    Write(stderr, line.toUtf8() + '\n');
}

void Ask(const QString& question) {
    Write(stderr, question.toUtf8() + ' ');
}

Progress::Progress(QString title, int total, bool quiet)
    : title_(std::move(title)), total_(total), quiet_(quiet), bar_(::isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() {
    finish();
}

void Progress::show(int done) {
    if (quiet_ || total_ <= 0)
        return;
    if (bar_) {
        // Integer division rounds down: 7 of 20 gives 30 * 7 / 20 = 10 cells filled and 20 dotted.
        const int filled = kBarWidth * done / total_;
        const QString line = QStringLiteral("\r%1 [%2%3] %4/%5")
                                 .arg(title_, QString(filled, QLatin1Char('#')),
                                      QString(kBarWidth - filled, QLatin1Char('.')))
                                 .arg(done)
                                 .arg(total_);
        Write(stderr, line.toUtf8());
        open_ = true;
        return;
    }
    // One line per tenth reached: of 200 steps, 20 to 39 all give tenth 1, so only the first of
    // them shown prints. The last step prints in any case.
    const int tenth = 10 * done / total_;
    if (total_ > kEveryStepUpTo && tenth == lastTenth_ && done != total_)
        return;
    lastTenth_ = tenth;
    Note(QStringLiteral("%1: %2/%3").arg(title_).arg(done).arg(total_));
}

void Progress::finish() {
    // May run twice, from the caller and from the destructor; open_ keeps the second run from
    // adding an empty line.
    if (open_)
        Write(stderr, "\n");
    open_ = false;
}

} // namespace ctl
