#pragma once

// Ctrl+C (and SIGTERM) during a command that takes its time: the command notices it between
// two frames, says how far it got and ends with exit status 130.
namespace ctl {

void CatchInterrupts();
bool Interrupted();

} // namespace ctl
