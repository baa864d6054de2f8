#include "platform/cormixins/JDBCProtocol.h"

#include <string>

namespace {

// The builders run before the refusal, so that a builder's own failure is reported as it is.
ProtocolFamily AfterBuilders(ProtocolFamily family, const AttributeMap &attributes,
    const JDBCProtocol::URLBuilder &urlBuilder, const JDBCProtocol::PropertiesBuilder &propertiesBuilder)
{
    AttributeMap working = attributes;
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

TString JDBCProtocol::PercentEncoded(const TString &text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char byte : text.toUtf8()) {
        // ASCII letters and digits by value: the process's locale does not decide.
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(byte));
            continue;
        }
        out.push_back('%');
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xF]);
    }
    return TString::fromUtf8(out);
}
