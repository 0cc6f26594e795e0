// The telnet side of an RFC 2217 gateway, without a network: the bytes of the negotiation and
// of the COM port settings, 0xFF and CR in data, and pieces cut anywhere.
#include "link/telnet_codec.h"
#include "protocol/hex.h"

#include <gtest/gtest.h>

using namespace transport::telnet;
using Bytes = std::vector<std::uint8_t>;

namespace {

std::string Hex(const Bytes& b) {
    return protocol::ToSpacedHex(b);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The server agrees to everything we offered and asked for.
const Bytes kAgreed = {kIac, kDo, kOptBinary, kIac, kWill, kOptBinary, kIac, kDo, kOptComPort};

} // namespace

TEST(Telnet, TheOpeningAndTheLineSettingsAreExact) {
    Codec c;
    EXPECT_EQ(Hex(c.opening()), "FF FB 00 FF FD 00 FF FB 2C");
    EXPECT_FALSE(c.sendsBinary());
    EXPECT_FALSE(c.receivesBinary());
    // Our WILL and DO were asked: their answers need none. DO COM-PORT brings the settings:
    // 9600 baud in four bytes, 8 data bits, no parity (1), one stop bit (1).
    const Codec::Decoded d = c.decode(kAgreed);
    EXPECT_TRUE(d.data.empty());
    EXPECT_EQ(Hex(d.reply), "FF FA 2C 01 00 00 25 80 FF F0 "
                            "FF FA 2C 02 08 FF F0 "
                            "FF FA 2C 03 01 FF F0 "
                            "FF FA 2C 04 01 FF F0");
    EXPECT_TRUE(c.sendsBinary());
    EXPECT_TRUE(c.receivesBinary());
    // The server confirms each setting with its command + 100.
    const Bytes confirmed = {kIac, kSb,  kOptComPort, 101,         0,   0, 0x25, 0x80, kIac,
                             kSe,  kIac, kSb,         kOptComPort, 102, 8, kIac, kSe};
    EXPECT_TRUE(c.decode(confirmed).reply.empty());
    ASSERT_EQ(c.comPortReplies().size(), 2u);
    EXPECT_EQ(c.comPortReplies()[0].command, kSetBaudRate);
    EXPECT_EQ(Hex(c.comPortReplies()[0].value), "00 00 25 80");
    EXPECT_EQ(c.comPortReplies()[1].command, kSetDataSize);
}

TEST(Telnet, ABaudRateWithAnFFByteIsDoubledInItsSubnegotiation) {
    Codec c(LineSettings{0x0001FF00u});
    c.opening();
    const Bytes reply = c.decode(Bytes{kIac, kDo, kOptComPort}).reply;
    EXPECT_EQ(Hex(Bytes(reply.begin(), reply.begin() + 11)), "FF FA 2C 01 00 01 FF FF 00 FF F0");
}

TEST(Telnet, WhatTheServerOffersOrAsksIsAnsweredOnce) {
    struct Case {
        const char* what;
        Bytes in;
        const char* reply;
    };
    const Case cases[] = {
        // Echo would send our frames back: refused. Suppress-go-ahead is harmless: taken.
        {"WILL ECHO", {kIac, kWill, kOptEcho}, "FF FE 01"},
        {"WILL SGA", {kIac, kWill, kOptSuppressGoAhead}, "FF FD 03"},
        {"WILL SGA twice", {kIac, kWill, 3, kIac, kWill, 3}, "FF FD 03"},
        {"DO SGA", {kIac, kDo, kOptSuppressGoAhead}, "FF FB 03"},
        // A DO for an option already agreed is not answered again: a server that answers
        // each WILL with DO would otherwise keep both sides talking for ever.
        {"DO SGA twice", {kIac, kDo, 3, kIac, kDo, 3}, "FF FB 03"},
        {"DO binary, asked, twice", {kIac, kDo, 0, kIac, kDo, 0}, ""},
        {"DO COM port, asked, twice: the settings once",
         {kIac, kDo, 44, kIac, kDo, 44},
         "FF FA 2C 01 00 00 25 80 FF F0 FF FA 2C 02 08 FF F0 "
         "FF FA 2C 03 01 FF F0 FF FA 2C 04 01 FF F0"},
        {"DO terminal type", {kIac, kDo, 24}, "FF FC 18"},
        {"DONT binary after DO", Cat({{kIac, kDo, 0}, {kIac, kDont, 0}}), "FF FC 00"},
        {"WONT binary after WILL", Cat({{kIac, kWill, 0}, {kIac, kWont, 0}}), "FF FE 00"},
        {"WONT what was never on", {kIac, kWont, 5}, ""},
        {"NOP", {kIac, 241}, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Codec c;
        c.opening();
        const Codec::Decoded d = c.decode(k.in);
        EXPECT_EQ(Hex(d.reply), k.reply);
        EXPECT_TRUE(d.data.empty());
    }
}

// What ser2net 4.3 sends on a new connection of a telnet(rfc2217) accepter.
TEST(Telnet, Ser2netsOpeningIsAnsweredAndBinaryHoldsBothWays) {
    Codec c;
    c.opening();
    const Bytes ser2net = {0xff, 0xfb, 0x03, 0xff, 0xfd, 0x03, 0xff, 0xfb, 0x01, 0xff,
                           0xfe, 0x01, 0xff, 0xfd, 0x00, 0xff, 0xfb, 0x00, 0xff, 0xfd,
                           0x2c, 0xff, 0xfa, 0x2c, 0x6b, 0x00, 0xff, 0xf0};
    const Codec::Decoded d = c.decode(ser2net);
    EXPECT_TRUE(d.data.empty());
    // DO SGA, WILL SGA, DONT ECHO, then the settings once the COM port option is taken.
    EXPECT_EQ(Hex(d.reply), "FF FD 03 FF FB 03 FF FE 01 "
                            "FF FA 2C 01 00 00 25 80 FF F0 FF FA 2C 02 08 FF F0 "
                            "FF FA 2C 03 01 FF F0 FF FA 2C 04 01 FF F0");
    EXPECT_TRUE(c.sendsBinary());
    EXPECT_TRUE(c.receivesBinary());
}

TEST(Telnet, FFInDataIsDoubledOutAndHalvedInAcrossAnyCut) {
    Codec c;
    c.opening();
    c.decode(kAgreed);
    EXPECT_EQ(Hex(c.encode(Bytes{0xA5, 0xFF, 0x00, 0xFF, 0xFF})), "A5 FF FF 00 FF FF FF FF");
    const Bytes wire = {0x01, kIac, kIac, 0x02, kIac, kIac, kIac, kIac, 0x03};
    for (std::size_t cut = 0; cut <= wire.size(); ++cut) {
        SCOPED_TRACE(cut);
        Codec d;
        d.opening();
        d.decode(kAgreed);
        Bytes data = d.decode(std::span(wire).first(cut)).data;
        const Bytes rest = d.decode(std::span(wire).subspan(cut)).data;
        data.insert(data.end(), rest.begin(), rest.end());
        EXPECT_EQ(Hex(data), "01 FF 02 FF FF 03");
    }
}

TEST(Telnet, CrIsDataInBinaryModeAndCrNulOutsideIt) {
    const Bytes data = {0x0D, 0x00, 0x0D, 0x0A, 0x0D};
    {
        SCOPED_TRACE("binary both ways");
        Codec c;
        c.opening();
        c.decode(kAgreed);
        EXPECT_EQ(Hex(c.encode(Bytes{0x0D, 0x41})), "0D 41");
        EXPECT_EQ(Hex(c.decode(data).data), "0D 00 0D 0A 0D");
    }
    {
        SCOPED_TRACE("before binary was agreed");
        Codec c;
        c.opening();
        EXPECT_EQ(Hex(c.encode(Bytes{0x0D, 0x41})), "0D 00 41");
        // CR NUL is a bare CR, CR LF stays; a CR at the end waits for what follows.
        Codec::Decoded d = c.decode(data);
        EXPECT_EQ(Hex(d.data), "0D 0D 0A 0D");
        EXPECT_EQ(Hex(c.decode(Bytes{0x00, 0x42}).data), "42");
    }
}

TEST(Telnet, ASubnegotiationCutInHalfIsCompletedByTheNextPiece) {
    const Bytes reply = {kIac, kSb, kOptComPort, 101, 0, 0, 0x25, 0x80, kIac, kSe, 0x52};
    for (std::size_t cut = 1; cut < reply.size(); ++cut) {
        SCOPED_TRACE(cut);
        Codec c;
        c.opening();
        c.decode(kAgreed);
        Bytes data = c.decode(std::span(reply).first(cut)).data;
        const Bytes rest = c.decode(std::span(reply).subspan(cut)).data;
        data.insert(data.end(), rest.begin(), rest.end());
        EXPECT_EQ(Hex(data), "52");
        ASSERT_EQ(c.comPortReplies().size(), 1u);
        EXPECT_EQ(Hex(c.comPortReplies()[0].value), "00 00 25 80");
    }
    // A subnegotiation ended by a command instead of SE: the command counts.
    Codec c;
    c.opening();
    const Codec::Decoded d = c.decode(Bytes{kIac, kSb, kOptComPort, 101, 1, kIac, kWill, 1});
    EXPECT_EQ(Hex(d.reply), "FF FE 01");
    EXPECT_EQ(c.comPortReplies().size(), 1u);
}

namespace {

// The server's confirmation of one setting: the command + 100 and the value it now holds.
Bytes Confirm(std::uint8_t command, Bytes value) {
    Bytes b = {kIac, kSb, kOptComPort, static_cast<std::uint8_t>(kServerReply + command)};
    for (std::uint8_t v : value) {
        b.push_back(v);
        if (v == kIac)
            b.push_back(kIac);
    }
    b.push_back(kIac);
    b.push_back(kSe);
    return b;
}

const Bytes kBaud = Confirm(kSetBaudRate, {0x00, 0x00, 0x25, 0x80});
const Bytes kData = Confirm(kSetDataSize, {8});
const Bytes kParity = Confirm(kSetParity, {kParityNone});
const Bytes kStop = Confirm(kSetStopSize, {kStopOne});
const Bytes kAllConfirmed = Cat({kBaud, kData, kParity, kStop});
const Bytes kDoBinary = {kIac, kDo, kOptBinary};
const Bytes kWillBinary = {kIac, kWill, kOptBinary};
const Bytes kDoComPort = {kIac, kDo, kOptComPort};

// A subnegotiation of the COM port option (a modem state notice) holding `size` bytes in all.
Bytes LongSubnegotiation(std::size_t size) {
    Bytes b = {kIac, kSb, kOptComPort, 107};
    b.resize(2 + size, 0x00);
    b.push_back(kIac);
    b.push_back(kSe);
    return b;
}

} // namespace

TEST(Telnet, TheLineIsAgreedOnlyWithBinaryBothWaysAndEachSettingConfirmedAsAsked) {
    struct Case {
        const char* what;
        Bytes in;
        Verdict verdict;
        const char* refusal;
    };
    const Case cases[] = {
        {"nothing yet", {}, Verdict::Pending, ""},
        {"binary both ways only", Cat({kDoBinary, kWillBinary}), Verdict::Pending, ""},
        {"all but the server's binary", Cat({kDoBinary, kDoComPort, kAllConfirmed}),
         Verdict::Pending, ""},
        {"all but ours", Cat({kWillBinary, kDoComPort, kAllConfirmed}), Verdict::Pending, ""},
        {"three settings of four", Cat({kAgreed, kBaud, kData, kParity}), Verdict::Pending, ""},
        {"confirmations before the settings were sent",
         Cat({kAllConfirmed, kDoBinary, kWillBinary, kDoComPort}), Verdict::Pending, ""},
        {"ser2net's order", Cat({kAgreed, kAllConfirmed}), Verdict::Agreed, ""},
        {"binary last", Cat({kDoComPort, kStop, kParity, kData, kBaud, kWillBinary, kDoBinary}),
         Verdict::Agreed, ""},
        {"a subnegotiation of the limit", Cat({kAgreed, kAllConfirmed, LongSubnegotiation(256)}),
         Verdict::Agreed, ""},
        {"binary dropped once agreed", Cat({kAgreed, kAllConfirmed, {kIac, kWont, kOptBinary}}),
         Verdict::Agreed, ""},
        {"WONT binary", {kIac, kWont, kOptBinary}, Verdict::Refused, "refuses binary transmission"},
        {"DONT binary", {kIac, kDont, kOptBinary}, Verdict::Refused, "refuses binary transmission"},
        {"refused, then agreed", Cat({{kIac, kWont, kOptBinary}, kAgreed, kAllConfirmed}),
         Verdict::Refused, "refuses binary transmission"},
        {"DONT COM port", Cat({kDoBinary, kWillBinary, {kIac, kDont, kOptComPort}}),
         Verdict::Refused, "does not offer the COM port option"},
        {"19200 baud", Cat({kAgreed, Confirm(kSetBaudRate, {0x00, 0x00, 0x4B, 0x00})}),
         Verdict::Refused, "keeps its port at 19200 baud"},
        {"7 data bits", Cat({kAgreed, kBaud, Confirm(kSetDataSize, {7})}), Verdict::Refused,
         "keeps its port at 7 data bits"},
        {"even parity", Cat({kAgreed, Confirm(kSetParity, {kParityEven})}), Verdict::Refused,
         "keeps its port at even parity"},
        {"2 stop bits", Cat({kAgreed, Confirm(kSetStopSize, {kStopTwo})}), Verdict::Refused,
         "keeps its port at 2 stop bits"},
        {"1.5 stop bits", Cat({kAgreed, Confirm(kSetStopSize, {kStopOneAndHalf})}),
         Verdict::Refused, "keeps its port at 1.5 stop bits"},
        {"a baud rate in two bytes", Cat({kAgreed, Confirm(kSetBaudRate, {0x25, 0x80})}),
         Verdict::Refused, "confirms its baud rate in 2 bytes instead of 4"},
        {"a subnegotiation over the limit", Cat({kAgreed, LongSubnegotiation(257)}),
         Verdict::Refused, "sends a subnegotiation longer than 256 bytes"},
        {"over the limit once agreed", Cat({kAgreed, kAllConfirmed, LongSubnegotiation(257)}),
         Verdict::Refused, "sends a subnegotiation longer than 256 bytes"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Codec c;
        c.opening();
        // Byte by byte as well as whole: the verdict does not depend on how the bytes come.
        Codec pieces;
        pieces.opening();
        for (std::uint8_t b : k.in)
            pieces.decode(Bytes{b});
        c.decode(k.in);
        EXPECT_EQ(c.verdict(), k.verdict);
        EXPECT_EQ(c.refusal(), k.refusal);
        EXPECT_EQ(pieces.verdict(), k.verdict);
        EXPECT_EQ(pieces.refusal(), k.refusal);
    }
}

// A doubled 0xFF in a subnegotiation counts once towards the limit; past it nothing more is
// taken, neither data nor negotiation.
TEST(Telnet, PastTheSubnegotiationLimitTheCodecTakesNothingMore) {
    Bytes at = {kIac, kSb, kOptComPort, 107};
    at.insert(at.end(), 2 * 254, kIac);
    at.push_back(kIac);
    at.push_back(kSe);
    Codec c;
    c.opening();
    c.decode(Cat({kAgreed, kAllConfirmed}));
    c.decode(at);
    EXPECT_EQ(c.verdict(), Verdict::Agreed);
    c.decode(LongSubnegotiation(300));
    EXPECT_EQ(c.verdict(), Verdict::Refused);
    const Codec::Decoded d = c.decode(Cat({{0x41, 0x42}, {kIac, kWill, kOptEcho}}));
    EXPECT_TRUE(d.data.empty());
    EXPECT_TRUE(d.reply.empty());
}

// What tells a telnet port from a raw one: ser2net's greeting on a raw connection, and any
// telnet command at all heard on an RFC 2217 one.
TEST(Telnet, ATelnetGreetingIsToldFromTheUnitsBytes) {
    struct Case {
        const char* name;
        Bytes first;
        bool telnet;
    };
    const Case cases[] = {
        {"ser2net's greeting", {kIac, kWill, 3, kIac, kDo, 3}, true},
        {"a subnegotiation", {kIac, kSb, kOptComPort}, true},
        {"a frame", {0xA5, 0xA5, 0xA5, 0x00}, false},
        {"0xFF doubled", {kIac, kIac}, false},
        {"a lone 0xFF", {kIac}, false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LooksLikeTelnetOpening(c.first), c.telnet);
    }
    Codec heard;
    EXPECT_FALSE(heard.heardTelnet());
    heard.decode(Bytes{0xA5, 0xA5, kIac, kIac}); // data only, as a raw port would echo
    EXPECT_FALSE(heard.heardTelnet());
    heard.decode(Bytes{kIac, kWont, kOptEcho});
    EXPECT_TRUE(heard.heardTelnet());
}
