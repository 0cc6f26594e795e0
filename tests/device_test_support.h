#pragma once

// Client side of the emulator tests: requests built the way the program builds them.

#include "device/device_bus.h"
#include "protocol/hex.h"
#include "protocol/request.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace device_test {

using Bytes = std::vector<std::uint8_t>;
using device::SimTime;
using namespace std::chrono_literals;

inline std::string hex(std::span<const std::uint8_t> b) {
    return protocol::ToSpacedHex(b);
}

inline Bytes readRequest(std::uint8_t wireId, std::uint8_t command, std::uint8_t index = 0) {
    return protocol::Encode(protocol::Request::Read(wireId, command, index));
}

inline Bytes blockWrite(std::uint8_t wireId, std::uint8_t command, std::uint8_t subIndex,
                        std::span<const std::uint8_t, 8> block) {
    return protocol::Encode(protocol::Request::Write(wireId, command, 0, subIndex, block));
}

inline Bytes nameWrite(std::uint8_t wireId, std::uint8_t group, std::string_view text) {
    std::array<std::uint8_t, 20> name{};
    for (std::size_t i = 0; i < name.size(); ++i)
        name[i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : std::uint8_t{' '};
    return protocol::Encode(protocol::Request::NameWrite(wireId, group, name));
}

// The two pieces of a 640-byte write, as the program sends them.
struct BulkWrite {
    Bytes head;
    Bytes body;
    Bytes whole() const {
        Bytes all = head;
        all.insert(all.end(), body.begin(), body.end());
        return all;
    }
};

inline BulkWrite groupWrite(std::uint8_t wireId, std::uint8_t command, std::uint8_t index,
                            std::span<const std::uint8_t, 640> image) {
    const Bytes frame =
        protocol::Encode(protocol::Request::GroupWrite(wireId, command, index, image));
    const auto pieces = protocol::FramePieces(frame);
    return {{pieces[0].begin(), pieces[0].end()}, {pieces[1].begin(), pieces[1].end()}};
}

// Lets the line run until everything queued has gone out; returns what went out.
inline Bytes drain(device::DeviceBus& bus) {
    Bytes out;
    while (auto due = bus.nextDue()) {
        const auto got = bus.takeDue(*due);
        out.insert(out.end(), got.begin(), got.end());
    }
    return out;
}

// Sends a request at time `at` and returns everything the bus answers.
inline Bytes roundTrip(device::DeviceBus& bus, std::span<const std::uint8_t> request,
                       SimTime at = SimTime{0}) {
    bus.receive(request, at);
    return drain(bus);
}

inline device::BusOptions factoryBus(std::vector<int> ids = {1}, int baud = 0) {
    device::BusOptions o;
    o.ids = std::move(ids);
    o.state = device::InitialState::Factory;
    o.baud = baud;
    return o;
}

} // namespace device_test
