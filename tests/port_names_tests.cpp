/*
 * Checks how ComposePortList joins sorted system ports with extra entries, and how PortNumberOf
 * reads a COM number.
 */
#include "link/port_names.h"

#include <gtest/gtest.h>

using namespace transport;

TEST(PortList, SystemPortsSortedWithoutCaseThenExtrasInOrder) {
    const auto list = ComposePortList({"COM2", "com10", "COM1", "ttyUSB0"},
                                      {{"/dev/pts/7", "/dev/pts/7"}, {"DEMO", "/dev/pts/3"}});
    std::vector<std::string> texts;
    for (const auto& p : list)
        texts.push_back(p.text);
    // Characters are compared, not numbers: "com10" precedes "COM2" because '1' sorts before '2'.
    EXPECT_EQ(texts,
              (std::vector<std::string>{"COM1", "com10", "COM2", "ttyUSB0", "/dev/pts/7", "DEMO"}));
    EXPECT_EQ(list.back().location, "/dev/pts/3");
    EXPECT_EQ(list[0].location, "COM1");
}

TEST(PortList, NumbersFromComNames) {
    // Zero means the name carries no COM number.
    const std::pair<const char*, int> rows[] = {
        {"COM3", 3}, {"COM12", 12}, {"COM", 0}, {"ttyUSB0", 0}, {"COMx", 0}, {"DEMO", 0},
    };
    for (auto [text, n] : rows)
        EXPECT_EQ(PortNumberOf(text), n) << text;
}
