#pragma once

#include "session/pacing.h"

// Every timer interval and every wait of the window, in milliseconds: the window's own
// timers, and the device session's pacing, which the window hands to its session as it is.
// Production uses the values as they are; a test may scale them down to run a sequence
// quickly.
struct Timing {
    int boot = 100;            // tmr_boot: start-up device search
    int closeSearch = 3000;    // tmr_close_seach: the search result box closes itself
    int reflashComport = 2000; // tmr_reflashcomport: COM port list
    int hidPoll = 1000;        // tmr_hidpoll: the HID device list is compared with the last
    int progressBar = 200;     // tmr_prgrsbr: transfer progress bar step
    // The pump, the watchdog, the transfers' paces and every wait of the device.
    session::Pacing pacing;

    // Every value times factor, never below 1 ms so that a timer still yields to the loop.
    Timing scaled(double factor) const {
        Timing t = *this;
        session::Pacing& p = t.pacing;
        for (int* v : {&t.boot,
                       &t.closeSearch,
                       &t.reflashComport,
                       &t.hidPoll,
                       &t.progressBar,
                       &p.pump,
                       &p.watchdogTick,
                       &p.hidReconnect,
                       &p.storedGroupRead,
                       &p.storedGroupWrite,
                       &p.linkCloseDelay,
                       &p.nameWriteDelay,
                       &p.serialQuiet,
                       &p.networkConnect,
                       &p.networkProbe,
                       &p.presetLoadDelay,
                       &p.groupReadDelay,
                       &p.groupWriteWait,
                       &p.namesReadDelay,
                       &p.searchProbe,
                       &p.searchReopen,
                       &p.searchClose,
                       &p.replyTimeout,
                       &p.wireByteMicros}) {
            const int s = static_cast<int>(*v * factor);
            *v = s < 1 ? 1 : s;
        }
        return t;
    }
};
