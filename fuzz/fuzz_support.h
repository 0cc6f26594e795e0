#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

// What the harnesses share: a check that survives any build type (the fuzz preset builds
// with NDEBUG, so assert() would be gone), and the pieces a transport cuts a stream into.

// A broken invariant aborts; libFuzzer keeps the input as a crash artifact.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond);      \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzz {

// Cuts an input into deliveries the way a serial port hands them over: sometimes one byte at
// a time, sometimes a few, sometimes all that has arrived. The cuts follow from the input
// itself, so an input always gives the same pieces (a crash replays) and every mutation of it
// moves them; the seeds stay plain streams of frames.
class Deliveries {
public:
    explicit Deliveries(std::span<const std::uint8_t> data) : data_(data) {
        std::uint32_t h = 2166136261u; // FNV-1a
        for (std::uint8_t b : data) {
            h ^= b;
            h *= 16777619u;
        }
        state_ = h == 0 ? 1 : h;
        // At most: one byte, a header's worth, a report's worth, more than a group reply.
        static constexpr std::size_t kLargest[] = {1, 12, 64, 1100};
        largest_ = kLargest[draw() % 4];
    }

    // The next piece, empty at the end of the input.
    std::span<const std::uint8_t> nextPiece() {
        const std::size_t left = data_.size() - at_;
        std::size_t n = 1 + draw() % largest_;
        if (n > left)
            n = left;
        const auto piece = data_.subspan(at_, n);
        at_ += n;
        return piece;
    }

    // A choice from 0 to n - 1, from the same draws as the cuts.
    std::uint32_t choose(std::uint32_t n) { return draw() % n; }

private:
    std::uint32_t draw() { // xorshift32
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
    std::uint32_t state_ = 1;
    std::size_t largest_ = 1;
};

} // namespace fuzz
