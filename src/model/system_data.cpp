#include "model/system_data.h"

#include "model/sensor_scale.h"

namespace model {

std::vector<std::string> UnsafeSystemBlock(const SystemData& data) {
    std::vector<std::string> unsafe;
    const int id = data.bytes[SystemData::kDeviceId];
    // Appended, not added: GCC 12 at -O2 warns falsely about a literal plus a string.
    if (id < SystemData::kMinDeviceId || id > SystemData::kMaxDeviceId) {
        std::string what = "device id ";
        what += std::to_string(id);
        unsafe.push_back(std::move(what));
    }
    const int threshold = data.bytes[SystemData::kTemperatureThreshold];
    if (threshold >= kSensorEntries) {
        std::string what = "temperature threshold index ";
        what += std::to_string(threshold);
        unsafe.push_back(std::move(what));
    }
    return unsafe;
}

} // namespace model
