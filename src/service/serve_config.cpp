/*
 * Vets a configuration by walking its buses in order and comparing each bus and id only with those
 * before it, so every pair is met once and the first problem found becomes the returned message. A
 * second, independent function turns the searches' wire ids into unit ids for a bus that lists
 * none. Neither keeps state between calls.
 */
#include "serve_config.h"

#include "model/system_data.h"
#include "protocol/addressing.h"

namespace service {

std::optional<std::string> CheckConfig(const ServeConfig& config) {
    if (config.buses.empty())
        return std::string("serve: give the buses with --port LOCATION or --site FILE");
    for (std::size_t b = 0; b < config.buses.size(); ++b) {
        const ServeBus& bus = config.buses[b];
        for (std::size_t a = 0; a < b; ++a) {
            if (config.buses[a].location == bus.location) {
                std::string m = "serve: ";
                m.append(bus.location).append(" is given twice");
                return m;
            }
        }
        // An empty id list skips this loop and passes, since such a bus is swept at start.
        for (std::size_t i = 0; i < bus.ids.size(); ++i) {
            const int id = bus.ids[i];
            if (id < model::SystemData::kMinDeviceId || id > model::SystemData::kMaxDeviceId) {
                std::string m = "serve: id ";
                m.append(std::to_string(id)).append(" on ").append(bus.location);
                m.append(" is not a unit's id (1 to 250)");
                return m;
            }
            for (std::size_t j = 0; j < i; ++j) {
                if (bus.ids[j] == id) {
                    std::string m = "serve: id ";
                    m.append(std::to_string(id)).append(" is listed twice on ");
                    m.append(bus.location);
                    return m;
                }
            }
            // Ids on earlier buses have already passed their own checks. With buses {7} and {3,
            // 7}, the clash shows at b = 1, i = 1, a = 0.
            for (std::size_t a = 0; a < b; ++a) {
                for (int other : config.buses[a].ids) {
                    if (other != id)
                        continue;
                    std::string m = "serve: id ";
                    m.append(std::to_string(id)).append(" is on both ");
                    m.append(config.buses[a].location).append(" and ").append(bus.location);
                    m.append(": ids name units in the routes, so each is on one bus");
                    return m;
                }
            }
        }
    }
    return std::nullopt;
}

std::vector<int> SweepOrder() {
    // The searches probe wire ids upwards from 0, the quick one the first kSearchQuickIds of
    // them; a unit's id is its wire id + 1. Wire id 250 (shown as 251) is no unit's id.
    std::vector<int> order;
    for (int wire = 0; wire < protocol::kSearchQuickIds; ++wire)
        order.push_back(wire + 1);
    // Starts where the first loop stopped, so no id is listed twice: wire id 249 gives 250, the
    // last one kept.
    for (int wire = protocol::kSearchQuickIds; wire < protocol::kSearchFullIds; ++wire)
        if (wire + 1 <= model::SystemData::kMaxDeviceId)
            order.push_back(wire + 1);
    return order;
}

} // namespace service
