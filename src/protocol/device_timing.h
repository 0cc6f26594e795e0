#pragma once

// How fast the device may be talked to, in milliseconds. The window's timers and the
// command line both pace their frames by these.
namespace protocol::pacing {

// A reply is given up after 13 ticks of the window's 250 ms watchdog; the longest reply,
// a group of 652 bytes, takes 0.68 s at 9600 baud.
inline constexpr int kReplyTimeoutMs = 3250;
// One block write or meter request per tick of the window's pump.
inline constexpr int kPumpTickMs = 350;
// The device gets this long for each stored group read and each stored group write.
inline constexpr int kStoredGroupReadMs = 980;
inline constexpr int kStoredGroupWriteMs = 1500;
// After a preset name write, before the next frame.
inline constexpr int kNameWriteMs = 500;
// After the working group was written, before it is read back.
inline constexpr int kGroupWriteWaitMs = 9700;
// After the last stored group write, before the names are read.
inline constexpr int kNamesReadDelayMs = 600;
// One id probed by a search: a device that answers later is not counted.
inline constexpr int kSearchProbeMs = 100;
// A byte on the line, in microseconds: 10 bits at 9600 baud. The waits above count from the
// end of a frame on the line, not from the moment it was handed to the port.
inline constexpr int kWireByteMicros = 1042;

} // namespace protocol::pacing
