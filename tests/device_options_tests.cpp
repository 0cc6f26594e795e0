#include "device/sim_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace device;
using namespace std::chrono_literals;

namespace {

SimParse parse(std::vector<std::string> args) {
    // The insertion has to come before the pointers are collected: growing the vector afterwards
    // could move the strings and leave argv dangling. Slot 0 is the program name, so the caller's
    // first argument lands in argv[1].
    args.insert(args.begin(), "dspsim");
    std::vector<const char*> argv;
    for (const auto& a : args)
        argv.push_back(a.c_str());
    return ParseSimOptions(static_cast<int>(argv.size()), argv.data());
}

} // namespace

TEST(DeviceSimOptions, DefaultsServeOneDemoDeviceAt9600) {
    const auto p = parse({});
    ASSERT_TRUE(p.options) << p.error;
    const SimOptions& o = *p.options;
    EXPECT_EQ(o.bus.ids, std::vector<int>{1});
    EXPECT_EQ(o.bus.baud, 9600);
    EXPECT_EQ(o.bus.state, InitialState::Demo);
    EXPECT_FALSE(o.link || o.trace || o.hangupAfter);
    EXPECT_FALSE(o.bus.faults.silent || o.bus.faults.badIdent);
    EXPECT_EQ(o.bus.faults.dropEvery + o.bus.faults.corruptEvery + o.bus.faults.noiseEvery +
                  o.bus.faults.cutId,
              0);
}

TEST(DeviceSimOptions, EveryOptionIsTaken) {
    const auto p = parse({"--ids",
                          "1,2,17",
                          "--baud",
                          "0",
                          "--state",
                          "factory",
                          "--link",
                          "/tmp/x/port",
                          "--trace=/tmp/x/trace.txt",
                          "--silent",
                          "--bad-ident",
                          "--drop-every",
                          "3",
                          "--corrupt-every=4",
                          "--noise-every",
                          "5",
                          "--cut-id",
                          "7",
                          "--delay-ms",
                          "120",
                          "--hangup-after-ms",
                          "2500"});
    ASSERT_TRUE(p.options) << p.error;
    const SimOptions& o = *p.options;
    EXPECT_EQ(o.bus.ids, (std::vector<int>{1, 2, 17}));
    EXPECT_EQ(o.bus.baud, 0);
    EXPECT_EQ(o.bus.state, InitialState::Factory);
    EXPECT_EQ(o.link, "/tmp/x/port");
    EXPECT_EQ(o.trace, "/tmp/x/trace.txt");
    EXPECT_TRUE(o.bus.faults.silent);
    EXPECT_TRUE(o.bus.faults.badIdent);
    EXPECT_EQ(o.bus.faults.dropEvery, 3);
    EXPECT_EQ(o.bus.faults.corruptEvery, 4);
    EXPECT_EQ(o.bus.faults.noiseEvery, 5);
    EXPECT_EQ(o.bus.faults.cutId, 7);
    EXPECT_EQ(o.bus.faults.extraDelay, SimTime{120ms});
    EXPECT_EQ(o.hangupAfter, 2500ms);
}

TEST(DeviceSimOptions, HelpIsRecognisedAndListsEveryOption) {
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"--baud", "300", "--help"}).help);
    const std::string text = SimHelpText();
    for (const char* opt :
         {"--ids", "--baud", "--state", "--link", "--trace", "--silent", "--bad-ident",
          "--drop-every", "--corrupt-every", "--noise-every", "--cut-id", "--delay-ms",
          "--hangup-after-ms", "--help", "--lively", "--off-bus"})
        EXPECT_NE(text.find(opt), std::string::npos) << opt;
}

TEST(DeviceSimOptions, BadCommandLinesAreRefusedWithAReason) {
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    const Case cases[] = {
        {{"--frobnicate"}, "--frobnicate"},
        {{"--ids"}, "--ids"},
        {{"--ids", "0"}, "\"0\""},
        {{"--ids", "251"}, "\"251\""},
        {{"--ids", "1,,2"}, "empty"},
        {{"--ids", "3,3"}, "twice"},
        {{"--ids", "1,x"}, "\"x\""},
        {{"--ids", "9-3"}, "backwards"},
        {{"--ids", "1-"}, "\"1-\""},
        {{"--ids", "-4"}, "\"-4\""},
        {{"--ids", "1-3-5"}, "\"1-3-5\""},
        {{"--ids", "200-260"}, "\"200-260\""},
        {{"--ids", "1-9,5"}, "id 5 is given twice"},
        {{"--ids", "1-4,3-6"}, "id 3 is given twice"},
        {{"--lively=yes"}, "--lively"},
        {{"--off-bus"}, "--off-bus"},
        {{"--off-bus", "3"}, "ID:AFTER_MS:FOR_MS"},
        {{"--off-bus", "3:100"}, "\"3:100\""},
        {{"--off-bus", "3:100:0"}, "\"3:100:0\""},
        {{"--off-bus", "0:100:200"}, "\"0:100:200\""},
        {{"--off-bus", "3:-1:200"}, "\"3:-1:200\""},
        {{"--off-bus", "3:100:200:9"}, "\"3:100:200:9\""},
        {{"--baud", "-1"}, "--baud"},
        {{"--baud", "fast"}, "--baud"},
        {{"--baud", "9600x"}, "--baud"},
        {{"--state", "broken"}, "broken"},
        {{"--drop-every", "0"}, "--drop-every"},
        {{"--corrupt-every"}, "--corrupt-every"},
        {{"--noise-every", "1.5"}, "--noise-every"},
        {{"--cut-id", "0"}, "--cut-id"},
        {{"--cut-id", "251"}, "--cut-id"},
        {{"--delay-ms", "-3"}, "--delay-ms"},
        {{"--hangup-after-ms", "soon"}, "--hangup-after-ms"},
        {{"--silent=yes"}, "--silent"},
        {{"--link", ""}, "--link"},
        {{"stray"}, "stray"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const auto p = parse(c.args);
        EXPECT_FALSE(p.options);
        EXPECT_FALSE(p.help);
        EXPECT_NE(p.error.find(c.mentions), std::string::npos) << p.error;
    }
}

TEST(DeviceSimOptions, IdListsTakeRangesAndOffBusWindowsAddUp) {
    struct Case {
        const char* ids;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"5", {5}},
        {"1,2,17", {1, 2, 17}},
        {"1-4", {1, 2, 3, 4}},
        {"1-3,12", {1, 2, 3, 12}},
        {"12,1-3", {12, 1, 2, 3}},
        {"7-7", {7}},
        {"249-250,1", {249, 250, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ids);
        const auto p = parse({"--ids", c.ids});
        ASSERT_TRUE(p.options) << p.error;
        EXPECT_EQ(p.options->bus.ids, c.expected);
    }
    const auto all = parse({"--ids=1-250"});
    ASSERT_TRUE(all.options) << all.error;
    EXPECT_EQ(all.options->bus.ids.size(), 250u);
    EXPECT_EQ(all.options->bus.ids.back(), 250);

    EXPECT_FALSE(parse({}).options->bus.lively);
    const auto p = parse({"--lively", "--off-bus", "3:1500:2000", "--off-bus=4:0:86400000"});
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_TRUE(p.options->bus.lively);
    const auto& off = p.options->bus.faults.offBus;
    ASSERT_EQ(off.size(), 2u);
    EXPECT_EQ(off[0].id, 3);
    EXPECT_EQ(off[0].after, SimTime{1500ms});
    EXPECT_EQ(off[0].length, SimTime{2000ms});
    EXPECT_EQ(off[1].id, 4);
    EXPECT_EQ(off[1].after, SimTime{0});
    EXPECT_EQ(off[1].length, SimTime{std::chrono::hours(24)});
}
