#include "platform/cormixins/JDBCProtocol.h"

namespace {

// The builders run before the refusal, so that a builder's own failure is reported as it is.
ProtocolFamily AfterURLBuilder(
    ProtocolFamily family, const AttributeMap &attributes, const JDBCProtocol::URLBuilder &urlBuilder)
{
    if (urlBuilder) {
        AttributeMap working = attributes;
        urlBuilder(working);
    }
    return family;
}

} // namespace

JDBCProtocol::JDBCProtocol(const AttributeMap &attributes, const URLBuilder &urlBuilder)
    : UnavailableProtocol(AfterURLBuilder(ProtocolFamily::JDBC, attributes, urlBuilder), attributes)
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
