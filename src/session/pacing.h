#pragma once

#include "model/poll_schedule.h"
#include "protocol/device_timing.h"

namespace session {

// Every interval and wait of the conversation with the device, in milliseconds. The window
// and the command line pace their frames alike; a test may scale the values down.
struct Pacing {
    int pump = protocol::pacing::kPumpTickMs;                   // one block or a meter request
    int watchdogTick = 250;                                     // 13 ticks without a reply end it
    int hidReconnect = 500;                                     // a HID link without identification
    int storedGroupRead = protocol::pacing::kStoredGroupReadMs; // one stored group read
    int storedGroupWrite = protocol::pacing::kStoredGroupWriteMs; // one stored group written
    int linkCloseDelay = 50;                                      // before a port is closed
    int nameWriteDelay = protocol::pacing::kNameWriteMs;          // after a name write, and again
    int serialQuiet = 50;                                         // an incomplete frame waits this
    int networkConnect = 3000;                                    // a gateway's connection made
    int networkProbe = 300;    // one id probed through a gateway: its reply, or at most this
    int presetLoadDelay = 200; // pump stopped, then the recall
    int groupReadDelay = 50;   // pump stopped, then the read
    int groupWriteWait = protocol::pacing::kGroupWriteWaitMs; // working group applied
    int namesReadDelay = protocol::pacing::kNamesReadDelayMs; // after the last stored group
    int searchProbe = protocol::pacing::kSearchProbeMs;       // one id probed
    int searchReopen = 100;                                   // a port closed before the next
    int searchClose = 50;                                     // results shown, then the close
    int replyTimeout = protocol::pacing::kReplyTimeoutMs;     // a request awaited on its own
    int wireByteMicros = protocol::pacing::kWireByteMicros;   // one byte on the 9600 baud line
    model::PollTimes polls; // of the other units of the bus: how often, and after a silence
};

} // namespace session
