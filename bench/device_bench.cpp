#include "device/device_bus.h"
#include "protocol/request.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {

using device::SimTime;

std::vector<std::uint8_t> read(std::uint8_t id, std::uint8_t command, std::uint8_t index = 0) {
    return protocol::Encode(protocol::Request::Read(id, command, index));
}

device::BusOptions unpaced(std::vector<int> ids) {
    device::BusOptions o;
    o.ids = std::move(ids);
    o.baud = 0;
    return o;
}

// The pump's idle traffic: one meter request and its reply.
void BM_MeterRoundTrip(benchmark::State& state) {
    device::DeviceBus bus(unpaced({1}));
    const auto req = read(0, protocol::CmdMeter);
    long long t = 0;
    for (auto _ : state) {
        bus.receive(req, SimTime{++t});
        benchmark::DoNotOptimize(bus.takeDue(SimTime{t}));
    }
}
BENCHMARK(BM_MeterRoundTrip);

// The largest exchange: a 640-byte group write in its two pieces, then the group read back.
void BM_GroupWriteAndReadBack(benchmark::State& state) {
    device::DeviceBus bus(unpaced({1}));
    std::array<std::uint8_t, 640> image{};
    image.fill(0x11);
    // The head and the body follow each other on the line: the whole frame.
    auto stream = protocol::Encode(protocol::Request::GroupWrite(0, protocol::CmdGroup, 0, image));
    const auto back = read(0, protocol::CmdGroup);
    stream.insert(stream.end(), back.begin(), back.end());
    long long t = 0;
    for (auto _ : state) {
        bus.receive(stream, SimTime{++t});
        benchmark::DoNotOptimize(bus.takeDue(SimTime{t}));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(stream.size()));
}
BENCHMARK(BM_GroupWriteAndReadBack);

// A full id search probes 251 wire ids; with a full bus every probe is answered.
void BM_IdSearchSweepFullBus(benchmark::State& state) {
    std::vector<int> ids;
    for (int id = 1; id <= 250; ++id)
        ids.push_back(id);
    device::DeviceBus bus(unpaced(ids));
    std::vector<std::vector<std::uint8_t>> probes;
    for (int w = 0; w <= 250; ++w)
        probes.push_back(read(static_cast<std::uint8_t>(w), protocol::CmdMeter));
    long long t = 0;
    for (auto _ : state) {
        for (const auto& p : probes) {
            bus.receive(p, SimTime{++t});
            benchmark::DoNotOptimize(bus.takeDue(SimTime{t}));
        }
    }
}
BENCHMARK(BM_IdSearchSweepFullBus);

// Noise arriving one byte at a time: the resynchronisation's worst case.
void BM_ResyncThroughNoise(benchmark::State& state) {
    device::DeviceBus bus(unpaced({1}));
    std::vector<std::uint8_t> noise(1024);
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<std::uint8_t>(i % 3 == 2 ? 0x00 : 0xA5);
    for (auto _ : state) {
        for (std::uint8_t b : noise)
            bus.receive(std::span(&b, 1), SimTime{0});
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(noise.size()));
}
BENCHMARK(BM_ResyncThroughNoise);

} // namespace
