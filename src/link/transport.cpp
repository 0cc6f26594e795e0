/*
 * Base-class fallback: unless overridden, openHelp offers only the errorString reason.
 */
#include "link/transport.h"

namespace transport {

Transport::~Transport() = default;

QString Transport::openHelp(const QString&) const {
    return errorString();
}

} // namespace transport
