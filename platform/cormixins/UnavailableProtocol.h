#pragma once

#include "platform/corcore/DataType.h"
#include "platform/cordata/Protocol.h"

#include <functional>

// Client technologies some connectors are built on that this system does not have.
enum class ProtocolFamily { JDBC, OLEDB, OLEDBForOLAP, Excel, DesktopConnector };

// The base of the protocol families that cannot connect here. Their statics (normalisers,
// matchers, builders) work; constructing one throws a DataSourceException of type 7 (the driver
// cannot be loaded) that names the missing technology, so that a connector that tries several
// candidates moves on, and the user reads what is missing.
class UnavailableProtocol : public Protocol
{
public:
    // What the family needs, as the failure names it.
    static TString DescribeMissing(ProtocolFamily family);
    [[noreturn]] static void ThrowUnavailable(ProtocolFamily family, const AttributeMap &attributes);

    static constexpr int kExceptionType = 7;

protected:
    // Throws: the family's link cannot open.
    UnavailableProtocol(ProtocolFamily family, const AttributeMap &attributes);
    // A family whose link did open (a provider registered in this process).
    explicit UnavailableProtocol(const AttributeMap &attributes) : Protocol(attributes) { }
};
