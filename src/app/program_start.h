#pragma once

#include "app/command_line.h"

#include <memory>

class TForm1;

namespace device {
class EmulatedPort;
}

// The program as main() starts it once the command line is read: with --demo the emulated
// unit on a pseudo-terminal of its own, the system's HID devices (or with --demo-usb the
// emulated unit plugged in as one), and the window centred on the screen and shown. The
// idle benchmark starts it here too, so that it measures what a user runs. Needs the
// application object.
class ProgramStart {
public:
    explicit ProgramStart(const CommandLine& cmd);
    // The emulated unit stops before the window goes.
    ~ProgramStart();
    ProgramStart(const ProgramStart&) = delete;
    ProgramStart& operator=(const ProgramStart&) = delete;

    TForm1& window() { return *form_; }

private:
    std::unique_ptr<device::EmulatedPort> demo_;
    std::unique_ptr<TForm1> form_;
};
