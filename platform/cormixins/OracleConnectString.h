#pragma once

#include "platform/cordata/AttributeMap.h"

// The connect string of an Oracle log-on, from the connection's server, port and service
// (OracleConstants::attrService): "host:port/service", "host/service" without a port, and the
// server as it stands (a net service name, or a whole descriptor) without a service.
TString FormatOracleConnectString(const AttributeMap &attributes);
