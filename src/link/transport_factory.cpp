/*
 * Picks the concrete transport from the location's text alone: a network location gets both
 * timings, and anything else is taken as a serial port with quietMs only.
 */
#include "link/transport_factory.h"

#include "link/network_location.h"
#include "link/network_transport.h"
#include "link/serial_transport.h"

namespace transport {

bool IsGatewayLocation(const QString& location) {
    return LooksLikeNetworkLocation(location.toStdString());
}

std::unique_ptr<Transport> MakeTransport(const QString& location, TransportTiming timing) {
    if (IsGatewayLocation(location))
        return std::make_unique<NetworkTransport>(timing.quietMs, timing.connectMs);
    return std::make_unique<SerialTransport>(timing.quietMs);
}

} // namespace transport
