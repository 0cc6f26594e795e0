#pragma once

// Ctrl+C (and SIGTERM) during a command that talks to a device: the command notices it between
// two frames, says how far it got and ends with exit status 130.
namespace ctl {

// Catches SIGINT and SIGTERM, also where they came in ignored (a command started with `&` from
// a shell without job control): whoever sends a signal to tq710ctl means it to stop.
void CatchInterrupts();
// The system's default for SIGINT until the next CatchInterrupts: a question on the terminal
// ends at once on Ctrl+C, as nothing is on its way to the device then.
void DefaultInterrupts();
bool Interrupted();

} // namespace ctl
