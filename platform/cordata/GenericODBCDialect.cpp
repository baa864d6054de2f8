#include "platform/cordata/GenericODBCDialect.h"

namespace {

TString QuoteOf(const GenericODBC::DialectProperties &properties)
{
    return properties.identifierQuote.trimmed().empty() ? TString() : properties.identifierQuote;
}

} // namespace

namespace GenericODBC {

bool DialectProperties::operator==(const DialectProperties &other) const
{
    return identifierQuote == other.identifierQuote && dbmsName == other.dbmsName && dbmsVersion == other.dbmsVersion &&
        driverName == other.driverName && driverVersion == other.driverVersion &&
        maxIdentifierLength == other.maxIdentifierLength && supportsSchemas == other.supportsSchemas &&
        supportsCatalogs == other.supportsCatalogs && functions == other.functions;
}

} // namespace GenericODBC

GenericODBCDetectedDialect::GenericODBCDetectedDialect(
    TString connectionClass, VersionNumber version, TString text, GenericODBC::DialectProperties properties)
    : SQLDialect(std::move(connectionClass), std::move(version), QuoteOf(properties), QuoteOf(properties))
    , m_text(std::move(text))
    , m_properties(std::move(properties))
{
    for (const TString &name : m_properties.functions) {
        auto function = std::make_shared<Expression::Function>();
        function->name = name;
        GetFunctionSetMutable().AddFunction(std::move(function));
    }
}
