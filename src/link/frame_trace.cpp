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
    if (!file_.isOpen())
        return;
    const QString text = QStringLiteral("%1 %2 %3\n")
                             .arg(clock_.elapsed(), 8)
                             .arg(QLatin1String(direction))
                             .arg(QString::fromStdString(protocol::ToSpacedHex(bytes)));
    file_.write(text.toUtf8());
    file_.flush();
}

} // namespace transport
