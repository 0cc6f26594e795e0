// Reading an all-groups file: split into lines, forty lines checked, twenty records decoded.
#include "presets/preset_file.h"

#include "protocol/reply_frame.h"

#include <benchmark/benchmark.h>

namespace {

// Goes through the library's own writer, so the input has the layout the reader expects; record k
// wraps a reply frame built with k.
std::string AllGroupsFile() {
    std::vector<std::string> records;
    for (int k = 1; k <= presets::kAllGroupsRecords; ++k) {
        std::vector<std::uint8_t> group(model::kImageSize);
        // Values wrap at 256 and differ between records: k = 1 starts at 31, k = 2 at 62.
        for (std::size_t i = 0; i < group.size(); ++i)
            group[i] = static_cast<std::uint8_t>(k * 31 + i);
        records.push_back(presets::RecordOfFrame(
            protocol::BuildReplyFrame(0, static_cast<std::uint8_t>(k), 0x29, 0, group)));
    }
    return presets::WriteAllGroupsFile(records);
}

// Building the file stays outside the timed loop, so only reading and decoding are measured.
void BM_ReadAllGroupsFile(benchmark::State& state) {
    const std::string file = AllGroupsFile();
    for (auto _ : state) {
        const presets::AllGroupsFile read = presets::ReadAllGroupsFile(file);
        for (const std::string& r : read.records)
            benchmark::DoNotOptimize(presets::RecordGroup(r));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ReadAllGroupsFile)->Unit(benchmark::kMicrosecond);

} // namespace
