// tq710ctl set against dspsim in its factory state: each assignment is stored as the window
// stores a typed value (held to the range, then the nearest step) and goes out as the one
// block write that carries it, between the read of the working group and its read-back.
#include "ctl_process.h"

#include <gtest/gtest.h>

using ctltest::Bus;
using ctltest::Bytes;
using ctltest::Hex;
using ctltest::HexFrames;

namespace {

// Runs the set command on an emulated bus and compares the exit status, the printed text and the
// exact list of frames the bus recorded. Two tables drive the parameterized tests, one of accepted
// assignments and one of refused ones; the single tests cover grouping, range messages, unchanged
// values and broadcast. Wire brings the spaced hex of the expectations into the form HexFrames
// gives. The expected blocks also contain the fields that were not assigned, so they hold only for
// a bus started with these options.
const QStringList kFactory = {QStringLiteral("--state"), QStringLiteral("factory")};

// Reads to wire id 0: the identification and the working group.
constexpr const char* kIdentify = "A5A5A5 00 A2 00 A0 00 0000 02 AA";
// The byte before AA is the XOR of the bytes between the A5 run and itself: here A2 ^ 28 = 8A. A
// changed expectation needs its checksum worked out again.
constexpr const char* kReadGroup = "A5A5A5 00 A2 00 28 00 0000 8A AA";

// The result of FromHex is dereferenced unchecked, so the text must be well-formed hex. The
// spacing is only for reading and does not reach the comparison.
std::string Wire(const char* spaced) {
    return Hex(*protocol::FromHex(spaced));
}

struct SetCase {
    const char* assignment;
    // Without the line end, which the test adds before it compares the whole of standard output.
    const char* printed;
    // Index words inside a block go low byte first, while the length goes high byte first. For
    // low.gain=-3 the index 285 is 0x011D and appears as 1D01, next to the length 0008.
    const char* write; // header fields, the block, checksum and end byte
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SetCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const SetCase& c, std::ostream* os) {
    *os << c.assignment;
}

// Factory blocks: strips all 0; filters 0 0 0 0 F0 0 0 0; limiters 14 0 ...; band k of every
// channel at frequency index 10(k-1), gain 120, spare 120, Q 42.
const SetCase kSetCases[] = {
    {"main.eq3.freq=1000", "main.eq3.freq = 1000 Hz (index 136)",
     "A5A5A5 00 A1 00 00 04 0008  88 00 7800 7800 2A00  0F AA"},
    {"main.eq3.freq=30000", "main.eq3.freq = 21900 Hz (index 243)",
     "A5A5A5 00 A1 00 00 04 0008  F3 00 7800 7800 2A00  74 AA"},
    // Halfway between -6.6 and -6.4: the lower index, as the window's lookup gives it.
    {"high.eq1.gain=-6.5", "high.eq1.gain = -6.6 dB (index 87)",
     "A5A5A5 00 A1 00 01 03 0008  00 00 5700 7800 2A00  AE AA"},
    {"high.eq1.gain=-30dB", "high.eq1.gain = -24 dB (index 0)",
     "A5A5A5 00 A1 00 01 03 0008  00 00 0000 7800 2A00  F9 AA"},
    {"high.eq1.q=1.414", "high.eq1.q = 1.414 (index 24)",
     "A5A5A5 00 A1 00 01 03 0008  00 00 7800 7800 1800  B3 AA"},
    {"high.eq1.type=HS12", "high.eq1.type = HS12 (index 4)",
     "A5A5A5 00 A1 00 01 03 0008  00 04 7800 7800 2A00  85 AA"},
    {"mid.hpf.freq=80", "mid.hpf.freq = 81.1 Hz (index 49)",
     "A5A5A5 00 A1 00 02 01 0008  31 00 0000 F0 00 0000  6B AA"},
    {"mid.hpf.type=24db-LR", "mid.hpf.type = 24db-LR (index 7)",
     "A5A5A5 00 A1 00 02 01 0008  00 07 0000 F0 00 0000  5D AA"},
    {"low.lpf.freq=300Hz", "low.lpf.freq = 297 Hz (index 94)",
     "A5A5A5 00 A1 00 03 01 0008  00 00 0000 5E 00 0000  F5 AA"},
    {"low.gain=-3", "low.gain = -3 dB (index 285)",
     "A5A5A5 00 A1 00 03 00 0008  00 00 1D01 0000 00 00  B6 AA"},
    // Low stays at 0 dB or below; High and Mid go to +5 dB.
    {"low.gain=3", "low.gain = 0 dB (index 300)",
     "A5A5A5 00 A1 00 03 00 0008  00 00 2C01 0000 00 00  87 AA"},
    {"high.gain=+10", "high.gain = 5 dB (index 325)",
     "A5A5A5 00 A1 00 01 00 0008  00 00 4501 0000 00 00  EC AA"},
    {"low.delay=1.2ms", "low.delay = 1.196 ms (index 115)",
     "A5A5A5 00 A1 00 03 00 0008  00 00 0000 7300 00 00  D9 AA"},
    {"main.delay=20", "main.delay = 14.976 ms (index 1440)",
     "A5A5A5 00 A1 00 00 00 0008  00 00 0000 A005 00 00  0C AA"},
    {"high.mute=on", "high.mute = on (index 1)",
     "A5A5A5 00 A1 00 01 00 0008  01 00 0000 0000 00 00  A9 AA"},
    {"low.polarity=-", "low.polarity = - (index 1)",
     "A5A5A5 00 A1 00 03 00 0008  00 01 0000 0000 00 00  AB AA"},
    {"low.recoup=on", "low.recoup = on (index 1)",
     "A5A5A5 00 A1 00 03 00 0008  00 00 0000 0000 00 01  AB AA"},
    {"main.bridge=low-mid btl", "main.bridge = Low-mid BTL (index 1)",
     "A5A5A5 00 A1 00 00 00 0008  00 00 0000 0000 01 00  A8 AA"},
    {"high.limiter.threshold=-6dB", "high.limiter.threshold = -6 dB (index 14)",
     "A5A5A5 00 A1 00 01 02 0008  0E 00 00 0000000000  A4 AA"},
    {"high.limiter.release=3000ms", "high.limiter.release = 3000 ms (index 7)",
     "A5A5A5 00 A1 00 01 02 0008  14 00 07 0000000000  B9 AA"},
    // 7 ms lies nearer 5 than 10.
    {"mid.limiter.attack=7", "mid.limiter.attack = 5 ms (index 2)",
     "A5A5A5 00 A1 00 02 02 0008  14 02 00 0000000000  BF AA"},
    {"main.gain=-10", "main.gain = -10 dB (index 250)",
     "A5A5A5 00 A1 00 00 00 0008  00 00 FA00 0000 00 00  53 AA"},
};

class SetAssignment : public testing::TestWithParam<SetCase> {};

// The expected write is a whole block, though one field was assigned; the rest comes from the
// group read just before. With main.eq3.freq=1000 only the index 136, 0x88, is new, and 7800 7800
// 2A00 repeats the factory gain, spare and Q.
TEST_P(SetAssignment, StoresTheNearestStepAndWritesItsBlock) {
    const SetCase& c = GetParam();
    // A new bus for each case, so no earlier assignment can show up in the other bytes of a block.
    const Bus bus(kFactory);
    const auto r = bus.ctl({QStringLiteral("set"), QString::fromLatin1(c.assignment)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), std::string(c.printed) + "\n");
    // The full list is compared in order, so an extra write, a missing read-back or a write ahead
    // of the first read fails.
    EXPECT_EQ(HexFrames(bus.received()),
              (std::vector<std::string>{Wire(kIdentify), Wire(kReadGroup), Wire(c.write),
                                        Wire(kReadGroup)}));
}

// The cases are named by their position in the table, so a row put in the middle renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(Fields, SetAssignment, testing::ValuesIn(kSetCases));

TEST(Set, FieldsOfOneBlockGoOutTogetherAndBlocksInTheirOrder) {
    const Bus bus(kFactory);
    // The main field is given last on purpose, to tell the order of the arguments from the order
    // of the blocks.
    const auto r = bus.ctl({QStringLiteral("set"), QStringLiteral("high.eq1.freq=100"),
                            QStringLiteral("high.eq1.gain=3"), QStringLiteral("main.gain=-10")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The lines printed keep the order of the arguments, unlike the writes below.
    EXPECT_EQ(r.out, QStringLiteral("high.eq1.freq = 99.2 Hz (index 56)\n"
                                    "high.eq1.gain = 3 dB (index 135)\n"
                                    "main.gain = -10 dB (index 250)\n"));
    // Output 00 is written before output 01. The two eq1 fields share one frame: index 56 as 38
    // and index 135 as 8700.
    EXPECT_EQ(
        HexFrames(bus.received()),
        (std::vector<std::string>{Wire(kIdentify), Wire(kReadGroup),
                                  Wire("A5A5A5 00 A1 00 00 00 0008  00 00 FA00 0000 00 00  53 AA"),
                                  Wire("A5A5A5 00 A1 00 01 03 0008  38 00 8700 7800 2A00  46 AA"),
                                  Wire(kReadGroup)}));
}

// A number beyond its field's range is held to it, and the user is told so.
TEST(Set, ANumberHeldToItsRangeIsReported) {
    const Bus bus(kFactory);
    // The third value lies within its range and must cause no message.
    const auto r = bus.ctl({QStringLiteral("set"), QStringLiteral("low.gain=+3"),
                            QStringLiteral("mid.hpf.freq=50000"), QStringLiteral("high.gain=-3")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Compared as a whole: one line for each held value, in argument order. Holding a value is no
    // error, so the exit status stays 0.
    EXPECT_EQ(r.err, QStringLiteral("tq710ctl: +3 dB for low.gain held to 0 dB\n"
                                    "tq710ctl: 50000 Hz for mid.hpf.freq held to 21900 Hz\n"));
    EXPECT_TRUE(r.out.contains(QStringLiteral("mid.hpf.freq = 21900 Hz (index 243)\n")))
        << r.out.toStdString();
}

TEST(Set, AValueTheDeviceHoldsAlreadyWritesNothing) {
    const Bus bus(kFactory);
    // 0.1 dB lies halfway between 0 and 0.2: index 120, the factory gain.
    const auto r = bus.ctl({QStringLiteral("set"), QStringLiteral("main.eq10.gain=0.1")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // 120 is the index the group read returned, so the line ends in "unchanged".
    EXPECT_EQ(r.out, QStringLiteral("main.eq10.gain = 0 dB (index 120), unchanged\n"));
    // With no block to write there is no second read of the group either.
    EXPECT_EQ(HexFrames(bus.received()),
              (std::vector<std::string>{Wire(kIdentify), Wire(kReadGroup)}));
}

TEST(Set, BroadcastWritesGoToEveryDeviceAndTheChosenOneIsReadBack) {
    // Two devices share the bus. Id 2 is 01 on the wire, one less than the number the user gives.
    const Bus bus(kFactory + QStringList{QStringLiteral("--ids"), QStringLiteral("1,2")});
    const auto r =
        bus.ctl({QStringLiteral("--broadcast"), QStringLiteral("--id"), QStringLiteral("2"),
                 QStringLiteral("set"), QStringLiteral("main.gain=-10")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Only the write is addressed to FF; both reads around it go to 01, the chosen device. The
    // checksum covers the address: the same block sent to 00 ends in 53, and 53 ^ FF = AC.
    EXPECT_EQ(
        HexFrames(bus.received()),
        (std::vector<std::string>{Wire("A5A5A5 01 A2 00 A0 00 0000 03 AA"),
                                  Wire("A5A5A5 01 A2 00 28 00 0000 8B AA"),
                                  Wire("A5A5A5 FF A1 00 00 00 0008  00 00 FA00 0000 00 00  AC AA"),
                                  Wire("A5A5A5 01 A2 00 28 00 0000 8B AA")}));
    // The other device took it too.
    const auto other =
        bus.ctl({QStringLiteral("--json"), QStringLiteral("get"), QStringLiteral("main")});
    ASSERT_EQ(other.exitCode, 0) << other.err.toStdString();
    // This second run uses the same bus, so it sees what the broadcast left. The quotes are part
    // of the pattern, which keeps a value such as -10.2 dB from matching.
    EXPECT_TRUE(other.out.contains(QStringLiteral("\"text\": \"-10 dB\"")))
        << other.out.toStdString();
}

struct BadAssignment {
    const char* assignment;
    // Only the beginning of what follows "tq710ctl: set: ", so a row may stop in the middle of a
    // message, as the one for HS24 does.
    const char* message;
};

void PrintTo(const BadAssignment& c, std::ostream* os) {
    *os << c.assignment;
}

// Several rows are near misses of accepted forms: main.eq10 exists but main.eq11 does not, 1000 is
// taken but 1e3 is not, and a gain may end in dB but not in dBm.
const BadAssignment kBadAssignments[] = {
    {"main.eq11.freq=100", "unknown field \"main.eq11.freq\""},
    {"main.mute=on", "unknown field \"main.mute\" (mute is a field of high, mid, low)"},
    {"high.gain", "expected FIELD=VALUE, got \"high.gain\""},
    {"main.eq3.freq=abc",
     "main.eq3.freq: \"abc\" is not a value of this field (Hz, 19.7 to 21900)"},
    {"main.eq3.freq=1e3", "main.eq3.freq: \"1e3\" is not a value"},
    {"main.eq3.gain=6dBm", "main.eq3.gain: \"6dBm\" is not a value"},
    {"high.eq1.type=HS24", "high.eq1.type: \"HS24\" is not a value of this field (PEQ, LS6, LS12"},
    {"high.mute=yes", "high.mute: \"yes\" is not a value of this field (on or off)"},
};

// A fixture of its own, because a GoogleTest suite has one parameter type and SetAssignment
// already takes SetCase.
class SetRefuses : public testing::TestWithParam<BadAssignment> {};

// Checked before the port is opened: nothing reaches the bus, not even when the bad one
// comes after a good one.
TEST_P(SetRefuses, ABadAssignmentWithUsageAndNothingSent) {
    const BadAssignment& c = GetParam();
    const Bus bus(kFactory);
    // The first assignment is valid and would cause a write if it were given alone.
    const auto r = bus.ctl({QStringLiteral("set"), QStringLiteral("main.gain=-10"),
                            QString::fromLatin1(c.assignment)});
    // Status 2 marks wrong usage. The checks are EXPECT, so the messages and the bus are still
    // examined when the status is wrong.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(
        r.err.startsWith(QStringLiteral("tq710ctl: set: ") + QString::fromLatin1(c.message)))
        << r.err.toStdString();
    // The message, then the list of valid fields.
    EXPECT_TRUE(r.err.contains(QStringLiteral("\n  OUTPUT.limiter.release ")))
        << r.err.toStdString();
    // The valid assignment must not be reported as stored either.
    EXPECT_TRUE(r.out.isEmpty());
    // Not even the identification may have gone out.
    EXPECT_TRUE(bus.received().empty());
}

// The whole array is used, so a new row becomes a test without further changes.
INSTANTIATE_TEST_SUITE_P(Assignments, SetRefuses, testing::ValuesIn(kBadAssignments));

} // namespace
