#pragma once

// What /proc says about a process at rest: processor time and wake-ups of each of its
// threads, and where its memory goes. Plain C++ over the text files of procfs; `proc` is
// "/proc/self" or "/proc/<pid>".

#include <cstdint>
#include <string>
#include <vector>

namespace procstats {

struct ThreadSample {
    int tid = 0;
    std::string name;            // comm
    std::uint64_t cpuTicks = 0;  // utime + stime, in clock ticks
    std::uint64_t runNs = 0;     // schedstat's time on a processor; 0 where it is missing
    std::uint64_t switches = 0;  // voluntary + involuntary context switches
    std::uint64_t voluntary = 0; // of which the thread gave up the processor itself
};

std::vector<ThreadSample> SampleThreads(const std::string& proc = "/proc/self");

// One thread over a measured while. A thread that started meanwhile counts from zero; one
// that ended is not in the list (the process total still has its time).
struct ThreadUse {
    int tid = 0;
    std::string name;
    double cpuMs = 0;   // from the ticks of stat
    double runMs = 0;   // from schedstat, finer; 0 where it is missing
    double wakeups = 0; // context switches
    double voluntary = 0;
    bool started = false; // not there at the start of the while
};

std::vector<ThreadUse> ThreadUseBetween(const std::vector<ThreadSample>& before,
                                        const std::vector<ThreadSample>& after);

// Whole-process processor time (every thread, also those that ended), in clock ticks.
std::uint64_t ProcessCpuTicks(const std::string& proc = "/proc/self");
double TicksToMs(std::uint64_t ticks);

struct Mapping {
    std::string name; // path, "[heap]", "[stack]", or "[anon NNN KiB]" for one anonymous map
    std::uint64_t sizeKb = 0;
    std::uint64_t rssKb = 0;
    std::uint64_t privateDirtyKb = 0;
    int count = 0; // mappings summed under this name
};

struct Memory {
    std::uint64_t rssKb = 0;
    std::uint64_t pssKb = 0;
    std::uint64_t privateDirtyKb = 0;
    std::uint64_t privateCleanKb = 0;
    std::uint64_t sharedCleanKb = 0;
    std::uint64_t sharedDirtyKb = 0;
    std::uint64_t heapRssKb = 0;
    std::uint64_t heapPrivateDirtyKb = 0;
    std::uint64_t anonRssKb = 0; // anonymous mappings other than heap and stacks
    // Summed by file (every segment of a library or font together); each anonymous mapping
    // on its own. Largest Rss first.
    std::vector<Mapping> mappings;
};

// smaps_rollup for the totals, smaps for the heap and the mappings.
Memory SampleMemory(const std::string& proc = "/proc/self");

// File pages the linker has just written are still dirty in the page cache, and smaps
// counts them as private dirty memory of whoever maps them; an installed package's are
// not. Writing the executable back first keeps a fresh build's figure honest.
void WriteBackExecutable();

} // namespace procstats
