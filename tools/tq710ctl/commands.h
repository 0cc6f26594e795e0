#pragma once

#include "session.h"

#include "model/unit_status.h"

#include <vector>

// The commands; each returns its exit code or throws a Failure.
namespace ctl {

int RunPorts(const Options& opt);
int RunSearch(const Options& opt);
int RunInfo(const Options& opt);
int RunGet(const Options& opt);
int RunSet(const Options& opt);
int RunPreset(const Options& opt);
int RunPull(const Options& opt);
int RunPush(const Options& opt);
int RunBackup(const Options& opt);
int RunRestore(const Options& opt);
int RunSetId(const Options& opt);
int RunThreshold(const Options& opt);
int RunMeter(const Options& opt);
int RunImportFilters(const Options& opt);
int RunExportFilters(const Options& opt);
int RunStatus(const Options& opt);
int RunWatch(const Options& opt);
int RunCopy(const Options& opt);
int RunCheck(const Options& opt);
int RunReference(const Options& opt);
int RunServe(const Options& opt);

// One bus and the units on it, as a command polls them.
struct PolledBus {
    QString location;
    std::vector<model::UnitIdentity> units;
};

// The units of a site file, bus by bus as the file lists the buses; a bus without units is
// not opened. A file that cannot be read, or has no units, ends the command.
std::vector<PolledBus> SiteBuses(const QString& path);

// Refuses --broadcast for a command that must hear one device, or that changes what every
// device would take as its own.
void RefuseBroadcast(const Options& opt, const QString& command, const QString& why);
// The arguments a command takes, else a usage failure.
void ExpectArgs(const Options& opt, const QString& command, int least, int most);

// Writes the blocks of `after` that differ from `before` as the window's pump sends them, one
// tick apart, then reads the working group back and fails when the device did not take one.
// Returns how many blocks went out.
int WriteChangedBlocks(Session& s, const model::GroupImage& before, const model::GroupImage& after);

} // namespace ctl
