#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <cstdint>
#include <span>

namespace transport {

// One line per frame sent or received: milliseconds since the trace was opened, the
// direction and the bytes as spaced hex. Off unless a file was given.
class FrameTrace {
public:
    bool open(const QString& path);
    bool isOpen() const { return file_.isOpen(); }
    void sent(std::span<const std::uint8_t> bytes) { line("TX", bytes); }
    void received(std::span<const std::uint8_t> bytes) { line("RX", bytes); }
    // Bytes that were not a frame and were thrown away.
    void dropped(std::span<const std::uint8_t> bytes) { line("RX-DROP", bytes); }
    // Something the link did that is no frame, such as a port that would not open.
    void note(const QString& text);

private:
    void line(const char* direction, std::span<const std::uint8_t> bytes);
    void write(const char* kind, const QString& text);
    QFile file_;
    QElapsedTimer clock_;
};

} // namespace transport
