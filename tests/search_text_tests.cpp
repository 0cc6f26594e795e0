// The id search's result lines and progress.
#include "admin/search_text.h"

#include <gtest/gtest.h>

TEST(SearchText, ResultLinesListTheIdsAsTheUserCountsThem) {
    // Starts with no id set, for which the line ends right after the colon.
    admin::SearchRow hits;
    EXPECT_EQ(admin::SearchResultLine("COM3", hits), "COM3--Device ID:");
    hits.set(0);
    // Wire ids count from 0 and shown ids from 1. Each id is followed by " , ", the last one too.
    EXPECT_EQ(admin::SearchResultLine("COM3", hits), "COM3--Device ID:1 , ");
    hits.set(4);
    hits.set(250); // wire id 250 answers as 251
    EXPECT_EQ(admin::SearchResultLine("/dev/ttyUSB0", hits),
              "/dev/ttyUSB0--Device ID:1 , 5 , 251 , ");
    // With an error text the reason takes the place of the ids, although hits still holds three of
    // them.
    EXPECT_EQ(admin::SearchResultLine("COM7", hits, std::string("Permission denied")),
              "COM7--Device ID:(not searched: No port or in use. Permission denied)");
}

// How far the search got: a port never reached, one whose link went away, one Cancel ended.
TEST(SearchText, ResultLinesSayHowFarTheSearchGotOnAPort) {
    admin::SearchRow hits;
    hits.set(1);
    // Builds a port's outcome from its four parts; an empty optional means that the search was not
    // cut short in that way.
    const auto how = [](bool reached, std::optional<int> lost, std::optional<int> cancelled,
                        bool gateway) {
        admin::PortSearched h;
        h.reached = reached;
        h.lostAfter = lost;
        h.cancelledAfter = cancelled;
        h.gateway = gateway;
        return h;
    };
    struct Case {
        const char* name;
        admin::PortSearched how;
        const char* line;
    };
    // hits holds wire id 1, hence the "2" in each line of a port that was reached. The number
    // after which a search ended is printed as given, with 0 worded as "before the first id", and
    // the gateway flag only chooses between "gateway" and "port".
    const Case cases[] = {
        {"searched", how(true, {}, {}, false), "P--Device ID:2 , "},
        {"never reached", how(false, {}, {}, true), "P--Device ID:(not searched)"},
        {"gateway lost", how(true, 51, {}, true),
         "P--Device ID:2 , (the gateway went away after id 51)"},
        {"gateway lost at once", how(true, 0, {}, true),
         "P--Device ID:2 , (the gateway went away before the first id)"},
        {"serial port lost", how(true, 7, {}, false),
         "P--Device ID:2 , (the port went away after id 7)"},
        {"cancelled", how(true, {}, 6, false), "P--Device ID:2 , (cancelled after id 6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(admin::SearchResultLine("P", hits, c.how), c.line);
    }
}

TEST(SearchText, ProgressRunsOverEveryPortAndProbe) {
    // Ports count from 1 and probes from 0. The finished share is (port - 1) * probes + probe + 1
    // out of ports * probes, cut to a whole percentage: the first probe is 1 of 502, which gives
    // 0.
    EXPECT_EQ(admin::SearchProgress(1, 0, 2, 251), 0);
    EXPECT_EQ(admin::SearchProgress(1, 250, 2, 251), 50);
    EXPECT_EQ(admin::SearchProgress(2, 250, 2, 251), 100);
    EXPECT_EQ(admin::SearchProgress(1, 10, 1, 11), 100);
    EXPECT_EQ(admin::SearchProgress(1, 4, 3, 11), 15); // trunc(100 * 5 / 33)
    // Without ports the total is 0, and the answer has to come without dividing by it.
    EXPECT_EQ(admin::SearchProgress(1, 0, 0, 11), 0) << "no ports";
}
