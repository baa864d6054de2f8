/*
 * Runs the JDBC builders once for their failures alone, then leaves the connection to
 * UnavailableProtocol. The static functions answer without looking for a driver.
 */
#include "platform/cormixins/JDBCProtocol.h"

#include <string>

namespace {

// The builders run before the refusal, so that a builder's own failure is reported as it is.
ProtocolFamily AfterBuilders(ProtocolFamily family, const AttributeMap &attributes,
    const JDBCProtocol::URLBuilder &urlBuilder, const JDBCProtocol::PropertiesBuilder &propertiesBuilder)
{
    // A builder may change the map it is given, so both share this copy and the base class still
    // receives the caller's attributes. The URL and the properties they return are dropped.
    AttributeMap working = attributes;
    // Calling an empty std::function throws, and propertiesBuilder is empty by default.
    if (urlBuilder)
        urlBuilder(working);
    if (propertiesBuilder)
        propertiesBuilder(working);
    return family;
}

} // namespace

JDBCProtocol::JDBCProtocol(
    const AttributeMap &attributes, const URLBuilder &urlBuilder, const PropertiesBuilder &propertiesBuilder)
    : UnavailableProtocol(AfterBuilders(ProtocolFamily::JDBC, attributes, urlBuilder, propertiesBuilder), attributes)
{ }

DriverBitness JDBCProtocol::DetectDriverBitness(const AttributeMap &)
{
    return DriverBitness64;
}

void JDBCProtocol::NormalizeConnectionInfo(AttributeMap &)
{ }

bool JDBCProtocol::MatchesConnectionAttr(const AttributeMap &left, const AttributeMap &right)
{
    return ProtocolBase::MatchesConnectionAttr(left, right);
}

std::set<DataConnectionDiagnostics::DriverDetails> JDBCProtocol::EnumerateSupportedDrivers(AttributeMap)
{
    return {};
}

