/*
 * Finds the table entry nearest to a raw sensor reading and writes an entry's temperature as text.
 */
#include "model/sensor_scale.h"

namespace model {

const std::array<int, kSensorEntries> SensorScale = {
    1123, 1184, 1260, 1336, 1412, 1503, 1594, 1685, 1792, 1883, 2004, 2110, 2232, 2353, 2490, 2627,
    2779, 2915, 3037, 3219, 3386, 3538, 3705, 3872, 4054, 4221, 4404, 4556, 4753, 4859, 5118,
};

int SensorIndexOf(int reading) {
    // Held to the last entry, so the loop below always finds an upper neighbour.
    if (reading > SensorScale.back())
        reading = SensorScale.back();
    for (int n = 1; n < kSensorEntries; ++n) {
        const auto i = static_cast<std::size_t>(n);
        if (reading > SensorScale[i])
            continue;
        // Reading 1222 lies 38 from both 1184 and 1260 and gives entry 1; 1223 gives entry 2.
        // Below 1123 the left side is negative, which gives 0.
        return reading - SensorScale[i - 1] > SensorScale[i] - reading ? n : n - 1;
    }
    return kSensorEntries - 1;
}

std::string SensorText(int entry) {
    // Appended, not added: GCC 12 at -O2 warns falsely about a literal plus a string.
    std::string text;
    if (entry <= 0) {
        text = ">=";
        entry = 0;
    } else if (entry >= kSensorEntries - 1) {
        text = "<=";
        entry = kSensorEntries - 1;
    }
    text += std::to_string(SensorTemperature(entry));
    return text;
}

} // namespace model
