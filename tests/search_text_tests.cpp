// The id search's result lines and progress.
#include "admin/search_text.h"

#include <gtest/gtest.h>

TEST(SearchText, ResultLinesListTheIdsAsTheUserCountsThem) {
    admin::SearchRow hits;
    EXPECT_EQ(admin::SearchResultLine("COM3", hits), "COM3--Device ID:");
    hits.set(0);
    EXPECT_EQ(admin::SearchResultLine("COM3", hits), "COM3--Device ID:1 , ");
    hits.set(4);
    hits.set(250); // wire id 250 answers as 251
    EXPECT_EQ(admin::SearchResultLine("/dev/ttyUSB0", hits),
              "/dev/ttyUSB0--Device ID:1 , 5 , 251 , ");
    // The error text replaces the ids: hits still holds three, yet none is printed.
    EXPECT_EQ(admin::SearchResultLine("COM7", hits, std::string("Permission denied")),
              "COM7--Device ID:(not searched: No port or in use. Permission denied)");
}

TEST(SearchText, ProgressRunsOverEveryPortAndProbe) {
    // Ports count from 1 and probes from 0, and the current probe counts as done: 100 * 1 / 502
    // truncates to 0 here, and the last probe of port 2 makes 502 of 502.
    EXPECT_EQ(admin::SearchProgress(1, 0, 2, 251), 0);
    EXPECT_EQ(admin::SearchProgress(1, 250, 2, 251), 50);
    EXPECT_EQ(admin::SearchProgress(2, 250, 2, 251), 100);
    EXPECT_EQ(admin::SearchProgress(1, 10, 1, 11), 100);
    EXPECT_EQ(admin::SearchProgress(1, 4, 3, 11), 15); // trunc(100 * 5 / 33)
    EXPECT_EQ(admin::SearchProgress(1, 0, 0, 11), 0) << "no ports";
}
