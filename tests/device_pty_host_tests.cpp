#include "device_pty_support.h"
#include "device_test_support.h"

#include "device/pty_host.h"

#include <gtest/gtest.h>

using namespace device;
using namespace device_test;

namespace {

// An open client descriptor that is closed however the test ends.
struct Client {
    int fd = -1;
    explicit Client(const std::string& path) : fd(openClient(path)) {}
    ~Client() {
        if (fd >= 0)
            ::close(fd);
    }
};

void expectIdentification(int fd, std::uint8_t wireId) {
    ASSERT_TRUE(writeAll(fd, readRequest(wireId, 0xA0)));
    const Bytes reply = readBytes(fd, 36);
    ASSERT_EQ(reply.size(), 36u) << hex(reply);
    EXPECT_EQ(reply[3], wireId);
    EXPECT_EQ(std::string(reply.begin() + 10, reply.begin() + 34), protocol::kIdentification);
}

} // namespace

TEST(DevicePtyHost, AnswersAClientOnTheSlaveAndStopsPromptly) {
    DeviceBus bus(factoryBus({1, 2}, 9600));
    PtyHost host(bus);
    std::string error;
    ASSERT_TRUE(host.open(error)) << error;
    ASSERT_FALSE(host.slavePath().empty());
    host.start();
    EXPECT_TRUE(host.running());
    {
        Client c(host.slavePath());
        ASSERT_GE(c.fd, 0);
        expectIdentification(c.fd, 1);
        expectIdentification(c.fd, 0);
    }
    const auto t0 = Clock::now();
    host.stop();
    EXPECT_FALSE(host.running());
    // The loop sleeps without a timeout when idle: only the wake-up pipe can end it this fast.
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
}

TEST(DevicePtyHost, ClientMayCloseAndReopenWithoutTheHostSpinning) {
    DeviceBus bus(factoryBus({1}, 0));
    PtyHost host(bus);
    std::string error;
    ASSERT_TRUE(host.open(error)) << error;
    host.start();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Client c(host.slavePath());
        ASSERT_GE(c.fd, 0);
        expectIdentification(c.fd, 0);
    }
    // With no client at all the host must sleep, not wake on a hang-up again and again. This
    // watches the idle loop over a fixed window; it does not wait for a condition.
    const long long before = host.wakeups();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(host.wakeups() - before, 20);
    Client again(host.slavePath());
    expectIdentification(again.fd, 0);
    host.stop();
}

TEST(DevicePtyHost, AReplyGoesOverWholeWhenItsLastByteIsDue) {
    DeviceBus bus(factoryBus({1}, 9600));
    PtyHost host(bus);
    std::string error;
    ASSERT_TRUE(host.open(error)) << error;
    host.start();
    Client c(host.slavePath());
    ASSERT_GE(c.fd, 0);
    const long long before = host.wakeups();
    const auto sent = Clock::now();
    ASSERT_TRUE(writeAll(c.fd, readRequest(0, 0x26)));
    const Bytes names = readBytes(c.fd, 412);
    const auto took = Clock::now() - sent;
    ASSERT_EQ(names.size(), 412u);
    // Never sooner than the line could carry it: the processing delay, then 412 bytes.
    EXPECT_GE(took, 5ms + 412 * SimTime{1042});
    // The request wakes the host, the reply's end wakes it again; waking for every one of
    // the 412 bytes would be 412 times.
    EXPECT_LT(host.wakeups() - before, 10);
    host.stop();
}

TEST(DevicePtyHost, HangupClosesTheMasterLikeAnUnpluggedAdapter) {
    DeviceBus bus(factoryBus({1}, 0));
    PtyHost host(bus);
    std::string error;
    ASSERT_TRUE(host.open(error)) << error;
    host.setHangupAfter(std::chrono::milliseconds(300));
    host.start();
    Client c(host.slavePath());
    ASSERT_GE(c.fd, 0);
    expectIdentification(c.fd, 0);
    ASSERT_TRUE(waitUntil([&] { return host.hungUp(); }));
    // The client now sees the line gone: a hang-up, and reads that fail or end.
    pollfd p{c.fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    EXPECT_TRUE(p.revents & (POLLHUP | POLLERR)) << p.revents;
    std::uint8_t b;
    EXPECT_LE(::read(c.fd, &b, 1), 0);
    host.stop();
}

TEST(DevicePtyHost, GroupWriteInTwoWritesIsOneFrame) {
    DeviceBus bus(factoryBus({1}, 0));
    PtyHost host(bus);
    std::string error;
    ASSERT_TRUE(host.open(error)) << error;
    host.start();
    Client c(host.slavePath());
    std::array<std::uint8_t, 640> image{};
    image.fill(0x42);
    const auto w = groupWrite(0, 0x28, 0, image);
    ASSERT_TRUE(writeAll(c.fd, w.head));
    ASSERT_TRUE(writeAll(c.fd, w.body));
    ASSERT_TRUE(writeAll(c.fd, readRequest(0, 0x28)));
    const Bytes reply = readBytes(c.fd, 652);
    ASSERT_EQ(reply.size(), 652u);
    EXPECT_TRUE(std::all_of(reply.begin() + 10, reply.begin() + 650,
                            [](std::uint8_t b) { return b == 0x42; }));
    host.stop();
}

TEST(DevicePtyHost, EmulatedPortServesTheDemoDevice) {
    EmulatedPort port; // defaults: one demo device with id 1 at 9600 baud
    std::string error;
    ASSERT_TRUE(port.start(error)) << error;
    Client c(port.slavePath());
    ASSERT_GE(c.fd, 0);
    ASSERT_TRUE(writeAll(c.fd, readRequest(0, 0x26)));
    const Bytes names = readBytes(c.fd, 412);
    ASSERT_EQ(names.size(), 412u);
    EXPECT_EQ(std::string(names.begin() + 10, names.begin() + 30), "Live Music          ");
    port.stop();
}
