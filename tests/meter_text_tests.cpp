/*
 * Checks the way from a meter reply to the text shown: BuildReplyFrame wraps a payload,
 * DecodeMeter takes the fields out, and MeterTextsOf turns them into words. The sensor scale
 * behind the temperatures is checked by itself as well.
 */
#include "admin/meter_text.h"
#include "model/sensor_scale.h"
#include "protocol/reply_frame.h"

#include <gtest/gtest.h>

using namespace admin;

// The reading rises as the temperature falls. The rows sit on both sides of each end: 1153 is
// still ">=70" and 1154 is "68", 4988 is "12" and 4989 "<=10".
TEST(Meter, TemperatureTextFromTheSensorReading) {
    const std::pair<int, const char*> rows[] = {
        {0, ">=70"},  {1123, ">=70"}, {1153, ">=70"}, {1154, "68"},   {1222, "68"},    {2627, "40"},
        {4988, "12"}, {4989, "<=10"}, {5118, "<=10"}, {6000, "<=10"}, {65535, "<=10"},
    };
    for (auto [reading, text] : rows)
        EXPECT_EQ(TemperatureText(reading), text) << reading;
}

TEST(Meter, DecodesThePayload) {
    // Reading 2627 (40 degrees) high byte first, attenuation 6, three values.
    const std::vector<std::uint8_t> payload = {0x11, 0x22, 0x0A, 0x43, 6, 0, 128, 255};
    // The reading is 0x0A43, 10 * 256 + 67 = 2627; it starts at the third payload byte.
    const auto m =
        protocol::DecodeMeter(protocol::BuildReplyFrame(0, 0, protocol::CmdMeter, 0, payload));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->reading, 2627);
    const MeterTexts t = MeterTextsOf(*m);
    EXPECT_EQ(t.temperature, "40");
    EXPECT_EQ(t.attenuation, "6 dB");
    EXPECT_EQ(t.values[0], "0");
    EXPECT_EQ(t.values[1], "128");
    EXPECT_EQ(t.values[2], "255");
    // With seven bytes the last value is absent, and the whole reply is refused.
    EXPECT_FALSE(protocol::DecodeMeter(
        protocol::BuildReplyFrame(0, 0, protocol::CmdMeter, 0, std::span(payload).first(7))));
}

TEST(Meter, SensorScaleIndex) {
    EXPECT_EQ(model::SensorIndexOf(model::SensorScale[15]), 15);
    EXPECT_EQ(model::SensorTemperature(15), 40);
    EXPECT_EQ(model::SensorIndexOf(1000), 0);
}
