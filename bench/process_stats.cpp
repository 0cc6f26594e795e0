/*
 * Turns the text files of procfs into numbers for processor time, context switches and memory. For
 * threads, a caller takes one SampleThreads before and one after the measured while and hands both
 * to ThreadUseBetween, which subtracts them by thread id. SampleMemory needs a single call and
 * walks smaps, adding each field line to the mapping whose header came last. A file that cannot be
 * opened reads as empty text and leaves its figures at zero, except that a thread without a stat
 * line is dropped. WriteBackExecutable has to run before SampleMemory to affect its result.
 */
#include "process_stats.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace procstats {
namespace {

// Gives an empty string when the file cannot be opened, which SampleThreads uses to notice a
// thread that has ended.
std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// utime and stime of a stat line. The name in parentheses may hold spaces and parentheses
// itself, so the fields are counted from the last ')'.
std::uint64_t StatCpuTicks(const std::string& stat) {
    const auto close = stat.rfind(')');
    // An empty line also ends here and counts as 0 ticks.
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    std::uint64_t utime = 0;
    std::uint64_t stime = 0;
    // After the name: state (3), ppid (4) ... utime is field 14, stime 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return utime + stime;
}

// Takes the first match, and "voluntary_ctxt_switches:" is also the tail of the nonvoluntary key.
// The right count comes out because the kernel writes the voluntary line first.
std::uint64_t StatusValue(const std::string& status, const std::string& key) {
    const auto at = status.find(key + ":");
    if (at == std::string::npos)
        return 0;
    return std::stoull(status.substr(at + key.size() + 1));
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// "Rss:   123 kB" -> 123 for the keys asked for.
bool KbField(const std::string& line, const char* key, std::uint64_t& out) {
    const std::size_t n = std::char_traits<char>::length(key);
    // The colon must follow the key directly: "Pss" must not take "Pss_Anon: 40 kB", where line[3]
    // is '_'. The size check comes before the index.
    if (line.compare(0, n, key) != 0 || line.size() <= n || line[n] != ':')
        return false;
    out = std::stoull(line.substr(n + 1));
    return true;
}

} // namespace

std::vector<ThreadSample> SampleThreads(const std::string& proc) {
    std::vector<ThreadSample> threads;
    std::error_code ec;
    // With the error code passed in, a task directory that cannot be opened gives an empty list
    // instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(proc + "/task", ec)) {
        const std::string dir = entry.path().string();
        ThreadSample t;
        try {
            t.tid = std::stoi(entry.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        t.name = ReadFirstLine(dir + "/comm");
        const std::string stat = ReadFirstLine(dir + "/stat");
        if (stat.empty())
            continue; // ended while the directory was read
        t.cpuTicks = StatCpuTicks(stat);
        std::istringstream sched(ReadFirstLine(dir + "/schedstat"));
        // On an empty line the extraction fails and runNs keeps its 0.
        sched >> t.runNs;
        const std::string status = ReadAll(dir + "/status");
        t.voluntary = StatusValue(status, "voluntary_ctxt_switches");
        t.switches = t.voluntary + StatusValue(status, "nonvoluntary_ctxt_switches");
        threads.push_back(std::move(t));
    }
    // Directory order is unspecified; sorting by id makes samples comparable by eye.
    std::sort(threads.begin(), threads.end(),
              [](const ThreadSample& a, const ThreadSample& b) { return a.tid < b.tid; });
    return threads;
}

double TicksToMs(std::uint64_t ticks) {
    // Worked out once, on the first call: at 100 ticks a second a tick is 10 ms, so 7 ticks give
    // 70 ms.
    static const double msPerTick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    return static_cast<double>(ticks) * msPerTick;
}

// Walks the later sample, so its names and order are the ones reported.
std::vector<ThreadUse> ThreadUseBetween(const std::vector<ThreadSample>& before,
                                        const std::vector<ThreadSample>& after) {
    std::vector<ThreadUse> use;
    for (const ThreadSample& a : after) {
        const auto b = std::find_if(before.begin(), before.end(),
                                    [&](const ThreadSample& s) { return s.tid == a.tid; });
        const ThreadSample zero{};
        const ThreadSample& from = b == before.end() ? zero : *b;
        ThreadUse u;
        u.tid = a.tid;
        u.name = a.name;
        u.started = b == before.end();
        // The counters are unsigned, so `before` must be the earlier sample; swapped arguments
        // would wrap to huge values. From 120 to 150 ticks at 100 a second is 300 ms.
        u.cpuMs = TicksToMs(a.cpuTicks - from.cpuTicks);
        u.runMs = static_cast<double>(a.runNs - from.runNs) / 1e6;
        u.wakeups = static_cast<double>(a.switches - from.switches);
        u.voluntary = static_cast<double>(a.voluntary - from.voluntary);
        use.push_back(std::move(u));
    }
    return use;
}

std::uint64_t ProcessCpuTicks(const std::string& proc) {
    return StatCpuTicks(ReadFirstLine(proc + "/stat"));
}

Memory SampleMemory(const std::string& proc) {
    Memory m;
    {
        std::ifstream in(proc + "/smaps_rollup");
        std::string line;
        while (std::getline(in, line)) {
            // Used for its short circuit: the chain stops at the first key that fits the line, and
            // lines with other keys change nothing.
            KbField(line, "Rss", m.rssKb) || KbField(line, "Pss", m.pssKb) ||
                KbField(line, "Private_Dirty", m.privateDirtyKb) ||
                KbField(line, "Private_Clean", m.privateCleanKb) ||
                KbField(line, "Shared_Clean", m.sharedCleanKb) ||
                KbField(line, "Shared_Dirty", m.sharedDirtyKb);
        }
    }

    std::map<std::string, Mapping> byName;
    std::ifstream in(proc + "/smaps");
    std::string line;
    Mapping* current = nullptr;
    std::string name;
    while (std::getline(in, line)) {
        // A mapping's header: "start-end perms offset dev inode   [path]".
        unsigned long long start = 0;
        unsigned long long end = 0;
        char perms[8] = {};
        int consumed = 0;
        // Three conversions are start, end and perms; the starred ones and %n are not counted. In
        // a header a space comes before the first colon (that of the device number), in a field
        // line such as "Rss:   4 kB" the colon comes first.
        if (std::sscanf(line.c_str(), "%llx-%llx %7s %*s %*s %*s %n", &start, &end, perms,
                        &consumed) >= 3 &&
            line.find(':') > line.find(' ')) {
            // Everything after the inode is the name, so paths with spaces stay whole. An
            // anonymous mapping has nothing there and gives an empty name.
            name = consumed > 0 && static_cast<std::size_t>(consumed) <= line.size()
                       ? line.substr(static_cast<std::size_t>(consumed))
                       : std::string();
            const std::uint64_t sizeKb = (end - start) / 1024;
            if (name.empty()) {
                char label[64];
                // The start address keeps two anonymous mappings of equal size from being summed
                // under one name. For 7f0000000000-7f0000021000 the size is 0x21000 bytes, or 132
                // KiB.
                std::snprintf(label, sizeof label, "[anon %" PRIu64 " KiB at %llx]", sizeKb, start);
                name = label;
            }
            // Map elements do not move on insertion, so the pointer stays good for the field lines
            // up to the next header. Segments of one file find the same entry again and add to it.
            current = &byName[name];
            current->name = name;
            current->sizeKb += sizeKb;
            ++current->count;
            continue;
        }
        if (current == nullptr)
            continue;
        std::uint64_t v = 0;
        if (KbField(line, "Rss", v)) {
            current->rssKb += v;
            if (name == "[heap]")
                m.heapRssKb += v;
            else if (name.rfind("[anon ", 0) == 0)
                m.anonRssKb += v;
        } else if (KbField(line, "Private_Dirty", v)) {
            current->privateDirtyKb += v;
            if (name == "[heap]")
                m.heapPrivateDirtyKb += v;
        }
    }
    // Mappings with no resident pages are left out of the list.
    for (auto& [key, mapping] : byName)
        if (mapping.rssKb > 0)
            m.mappings.push_back(mapping);
    std::sort(m.mappings.begin(), m.mappings.end(), [](const Mapping& a, const Mapping& b) {
        // Equal sizes fall back to the name, so the order does not vary between runs.
        return a.rssKb != b.rssKb ? a.rssKb > b.rssKb : a.name < b.name;
    });
    return m;
}

void WriteBackExecutable() {
    // A read-only descriptor is enough to flush the file's dirty pages. If the open fails, the
    // function returns silently and the memory sample can still be taken.
    const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::close(fd);
}

} // namespace procstats
