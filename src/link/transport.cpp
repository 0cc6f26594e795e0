/*
 * Supplies the wording for a failed open, built on the errorString() that each concrete transport
 * provides.
 */
#include "link/transport.h"

namespace transport {

Transport::~Transport() = default;

QString Transport::openHelp(const QString&) const {
    return errorString();
}

QString Transport::openFailureLine(const QString& location) const {
    return QStringLiteral("cannot open %1: %2").arg(location, errorString());
}

} // namespace transport
