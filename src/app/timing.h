#pragma once

#include "protocol/device_timing.h"
#include "session/pacing.h"

// Every timer interval and every wait of the window, in milliseconds. Production uses the
// values as they are; a test may scale them down to run a sequence quickly.
struct Timing {
    // What the device needs, from the protocol's pacing.
    static constexpr int kPump = protocol::pacing::kPumpTickMs;
    static constexpr int kRead20 = protocol::pacing::kStoredGroupReadMs;
    static constexpr int kWrite20 = protocol::pacing::kStoredGroupWriteMs;
    static constexpr int kName = protocol::pacing::kNameWriteMs;
    static constexpr int kGroup = protocol::pacing::kGroupWriteWaitMs;
    static constexpr int kNames = protocol::pacing::kNamesReadDelayMs;
    static constexpr int kProbe = protocol::pacing::kSearchProbeMs;

    int boot = 100;              // tmr_boot: start-up device search
    int closeSearch = 3000;      // tmr_close_seach: the search result box closes itself
    int reflashComport = 2000;   // tmr_reflashcomport: COM port list
    int hidReconnect = 500;      // tmr_hidreconnect: HID reconnection attempts
    int hidPoll = 1000;          // tmr_hidpoll: the HID device list is compared with the last
    int disconnect = 250;        // tmr_disconnect: reply watchdog tick
    int progressBar = 200;       // tmr_prgrsbr: transfer progress bar step
    int pulseFrame = kPump;      // tmr_pulseframe: one pending block or a meter request
    int apply20grp = kRead20;    // tmr_apply20grp: one stored group read per tick
    int send20grp = kWrite20;    // tmr_send20grp: one stored group written per tick
    int linkCloseDelay = 50;     // before the port is closed on disconnect and by the watchdog
    int nameWriteDelay = kName;  // after a preset name write, and again after its message
    int serialCollect = 50;      // an incomplete frame waits this long for more bytes
    int presetLoadDelay = 200;   // between stopping the pump and recalling a preset
    int groupReadDelay = 50;     // between stopping the pump and reading the working group
    int groupWriteWait = kGroup; // after writing the working group, before it is read back
    int namesReadDelay = kNames; // after the last stored group write, before the names read
    int searchProbe = kProbe;    // one id probed by the search
    int searchReopen = 100;      // a port still open is closed this long before the next
    int searchClose = 50;        // after the results, before the last port is closed
    int networkConnect = 3000;   // a serial device server's connection is made within this
    int networkProbe = 300;      // one id probed through a serial device server, at most
    // One byte on the 9600 baud line, in microseconds: the device's waits count from the end
    // of a frame on the line.
    int wireByteMicros = protocol::pacing::kWireByteMicros;

    // What the device session takes of it.
    session::Pacing session() const {
        session::Pacing p;
        p.pump = pulseFrame;
        p.watchdogTick = disconnect;
        p.hidReconnect = hidReconnect;
        p.storedGroupRead = apply20grp;
        p.storedGroupWrite = send20grp;
        p.linkCloseDelay = linkCloseDelay;
        p.nameWriteDelay = nameWriteDelay;
        p.serialQuiet = serialCollect;
        p.presetLoadDelay = presetLoadDelay;
        p.groupReadDelay = groupReadDelay;
        p.groupWriteWait = groupWriteWait;
        p.namesReadDelay = namesReadDelay;
        p.searchProbe = searchProbe;
        p.searchReopen = searchReopen;
        p.searchClose = searchClose;
        p.networkConnect = networkConnect;
        p.networkProbe = networkProbe;
        p.wireByteMicros = wireByteMicros;
        // A reply awaited on its own gets as long as the watchdog gives any.
        p.replyTimeout = disconnect * 13;
        return p;
    }

    // Every value times factor, never below 1 ms so that a timer still yields to the loop.
    Timing scaled(double factor) const {
        Timing t = *this;
        for (int* v : {&t.boot,           &t.closeSearch,     &t.reflashComport, &t.hidReconnect,
                       &t.hidPoll,        &t.disconnect,      &t.progressBar,    &t.pulseFrame,
                       &t.apply20grp,     &t.send20grp,       &t.linkCloseDelay, &t.nameWriteDelay,
                       &t.serialCollect,  &t.presetLoadDelay, &t.groupReadDelay, &t.groupWriteWait,
                       &t.namesReadDelay, &t.searchProbe,     &t.searchReopen,   &t.searchClose,
                       &t.networkConnect, &t.networkProbe,    &t.wireByteMicros}) {
            const int s = static_cast<int>(*v * factor);
            *v = s < 1 ? 1 : s;
        }
        return t;
    }
};
