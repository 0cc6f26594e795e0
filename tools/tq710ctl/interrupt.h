#pragma once

#include "session/device_session.h"

class QElapsedTimer;

// Ctrl+C (and SIGTERM) during a command that takes its time: the command notices it between
// two frames, says how far it got and ends with exit status 130.
namespace ctl {

void CatchInterrupts();
bool Interrupted();
// Waits `ms` with the event loop running, or less when interrupted.
void Pause(session::DeviceSession& c, int ms);
void PauseSince(session::DeviceSession& c, const QElapsedTimer& since, int ms);

} // namespace ctl
