#pragma once

#include "link/transport.h"

#include <QByteArray>
#include <QTimer>

namespace transport {

// A transport whose bytes come as a stream (a serial port, a TCP connection): received bytes
// are handed over as soon as they begin with a whole frame (or cannot be one); bytes of a
// frame still incomplete wait until the line has been quiet for a while, so the window
// thread never sleeps for them.
class StreamTransport : public Transport {
    Q_OBJECT
public:
    // quietMs: how long an incomplete frame waits for more bytes before it is handed over.
    explicit StreamTransport(int quietMs, QObject* parent = nullptr);

    void resetReceive() override;

protected:
    // Bytes read off the line.
    void received(const QByteArray& bytes);

private:
    void handOver();

    QByteArray pending_; // read, not yet handed over
    QTimer quiet_;
};

} // namespace transport
