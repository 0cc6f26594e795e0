/*
 * Appends lines to one trace file: open() empties the file and starts the clock, and until it has
 * succeeded line() and note() do nothing.
 */
#include "link/frame_trace.h"

#include "protocol/hex.h"

namespace transport {

bool FrameTrace::open(const QString& path) {
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    clock_.start();
    return true;
}

void FrameTrace::line(const char* direction, std::span<const std::uint8_t> bytes) {
    if (file_.isOpen())
        write(direction, QString::fromStdString(protocol::ToSpacedHex(bytes)));
}

void FrameTrace::note(const QString& text) {
    if (file_.isOpen())
        write("NOTE", text);
}

void FrameTrace::write(const char* kind, const QString& text) {
    const QString out =
        QStringLiteral("%1 %2 %3\n").arg(clock_.elapsed(), 8).arg(QLatin1String(kind), text);
    file_.write(out.toUtf8());
    // Flushed line by line, so the last frames are in the file even if the program dies.
    file_.flush();
}

} // namespace transport
