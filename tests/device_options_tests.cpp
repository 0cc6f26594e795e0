#include "device/sim_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace device;
using namespace std::chrono_literals;

namespace {

SimParse parse(std::vector<std::string> args) {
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
    for (const char* opt : {"--ids", "--baud", "--state", "--link", "--trace", "--silent",
                            "--bad-ident", "--drop-every", "--corrupt-every", "--noise-every",
                            "--cut-id", "--delay-ms", "--hangup-after-ms", "--help"})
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
        {{"--ids", "1,,2"}, "\"\""},
        {{"--ids", "3,3"}, "twice"},
        {{"--ids", "1,x"}, "\"x\""},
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
