#pragma once

#include "link/transport.h"

#include <QString>

#include <memory>

// The one place a location becomes a transport: a serial port's name or path, a serial
// device server at tcp:// or rfc2217://. Nobody else asks which kind a location names.
namespace transport {

struct TransportTiming {
    int quietMs = 50;     // an incomplete frame waits this long for more bytes
    int connectMs = 3000; // a gateway's connection, and its agreement on the line
};

// The transport for `location`, not opened yet.
std::unique_ptr<Transport> MakeTransport(const QString& location, TransportTiming timing);

// Whether the location is a gateway's, where replies come late and bunched.
bool IsGatewayLocation(const QString& location);

} // namespace transport
