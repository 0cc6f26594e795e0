/*
 * Checks how the address of a serial gateway is read from text and written back.
 * ParseNetworkLocation returns either a location, with kind, host and port, or a message saying
 * what is wrong. LocationText and CanonicalLocation give the written form, and
 * NetworkLocationProblem applies the parser only to a text that has a scheme, so that names of
 * local serial ports pass.
 */
#include "link/network_location.h"

#include <gtest/gtest.h>

using transport::NetworkLocation;

TEST(NetworkLocation, TheTwoFormsAndIpv6InBrackets) {
    struct Case {
        const char* text;
        NetworkLocation::Kind kind;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"tcp://127.0.0.1:4001", NetworkLocation::Kind::Raw, "127.0.0.1", 4001},
        {"rfc2217://gateway.local:2217", NetworkLocation::Kind::Rfc2217, "gateway.local", 2217},
        {"rfc2217://[::1]:7000", NetworkLocation::Kind::Rfc2217, "::1", 7000},
        {"tcp://[fe80::1:2]:1/", NetworkLocation::Kind::Raw, "fe80::1:2", 1},
        {"tcp://moxa-7:65535", NetworkLocation::Kind::Raw, "moxa-7", 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = transport::ParseNetworkLocation(c.text);
        // std::get throws on the wrong alternative, so this check comes first. The message after
        // it is evaluated only on failure, when the variant holds the string.
        ASSERT_TRUE(std::holds_alternative<NetworkLocation>(parsed))
            << std::get<std::string>(parsed);
        const auto& loc = std::get<NetworkLocation>(parsed);
        EXPECT_EQ(loc.kind, c.kind);
        EXPECT_EQ(loc.host, c.host);
        EXPECT_EQ(loc.port, c.port);
        EXPECT_TRUE(transport::LooksLikeNetworkLocation(c.text));
        // Written back, it reads the same.
        EXPECT_EQ(std::get<NetworkLocation>(transport::ParseNetworkLocation(LocationText(loc))),
                  loc);
    }
    EXPECT_FALSE(transport::LooksLikeNetworkLocation("/dev/ttyUSB0"));
    EXPECT_FALSE(transport::LooksLikeNetworkLocation("ttyS0"));
}

// Port 65536 is a number out of range, while "-1" and "http" are not taken as numbers, hence the
// two messages. "[::1]4001" counts as having no port, because a colon must follow the bracket.
TEST(NetworkLocation, WhatDoesNotParseSaysWhyAndTheFormItExpects) {
    struct Case {
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {"tcp://127.0.0.1", "no port"},
        {"tcp://127.0.0.1:", "no port"},
        {"tcp://127.0.0.1:0", "the port must be 1 to 65535"},
        {"tcp://127.0.0.1:65536", "the port must be 1 to 65535"},
        {"tcp://127.0.0.1:http", "expected a port number, got \"http\""},
        {"tcp://127.0.0.1:-1", "expected a port number, got \"-1\""},
        {"udp://127.0.0.1:4001", "unknown scheme \"udp\""},
        {"tcp://:4001", "no host"},
        {"tcp://::1:4001", "in brackets"},
        {"tcp://[::1:4001", "closing"},
        {"tcp://[]:4001", "no IPv6 address"},
        {"tcp://a b:4001", "expected a host name or address, got \"a b\""},
        {"tcp://[::1]4001", "no port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = transport::ParseNetworkLocation(c.text);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
        const std::string& why = std::get<std::string>(parsed);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        // Whatever the reason, the message also shows the two accepted forms.
        EXPECT_NE(why.find("tcp://HOST:PORT or rfc2217://HOST:PORT"), std::string::npos) << why;
    }
}

// A gateway has one written form, by which two texts for it compare equal.
TEST(NetworkLocation, TheCanonicalFormComparesTwoWaysOfWritingOneGateway) {
    EXPECT_EQ(transport::CanonicalLocation("tcp://127.0.0.1:47101/"), "tcp://127.0.0.1:47101");
    EXPECT_EQ(transport::CanonicalLocation("tcp://127.0.0.1:47101"), "tcp://127.0.0.1:47101");
    // The slash and the leading zeros of the port go, the brackets stay.
    EXPECT_EQ(transport::CanonicalLocation("rfc2217://[::1]:007000/"), "rfc2217://[::1]:7000");
    // Texts that do not parse give nullopt. Two nullopts compare equal, so a caller matching two
    // gateways must first check that there is a value.
    EXPECT_EQ(transport::CanonicalLocation("tcp://127.0.0.1"), std::nullopt);
    EXPECT_EQ(transport::CanonicalLocation("foo"), std::nullopt);
}

// The check both command lines make of a --port value: a serial port's name or path and a
// valid location pass, a text with a scheme that does not parse is refused in the parser's
// words.
TEST(NetworkLocation, APortGivenOnTheCommandLineIsCheckedOnlyWhereItHasAScheme) {
    for (const char* fine :
         {"/dev/ttyUSB0", "ttyS0", "COM3", "", "tcp://127.0.0.1:4001", "rfc2217://[::1]:7000/"}) {
        SCOPED_TRACE(fine);
        EXPECT_EQ(transport::NetworkLocationProblem(fine), std::nullopt);
    }
    // "://" has nothing before its colon, yet counts as having a scheme and is refused.
    for (const char* wrong : {"tcp://127.0.0.1", "udp://127.0.0.1:4001", "://"}) {
        SCOPED_TRACE(wrong);
        // The expected text comes from the parser itself, so a changed wording needs no change
        // here.
        EXPECT_EQ(transport::NetworkLocationProblem(wrong),
                  std::get<std::string>(transport::ParseNetworkLocation(wrong)));
    }
}
