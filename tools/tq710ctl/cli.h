#pragma once

#include <QStringList>

namespace ctl {

// Parses the command line, runs the command and gives the exit code: 0 success, 1 a failure
// of the device, the port or a file, 2 a wrong command line.
int Run(const QStringList& arguments);

} // namespace ctl
