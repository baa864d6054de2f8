#pragma once

#include "platform/cordata/BaseDialect.h"

namespace GenericODBC {

// What a generic ODBC driver reports of its server (SQLGetInfo), from which its dialect is made.
struct DialectProperties
{
    // SQL_IDENTIFIER_QUOTE_CHAR; a blank or empty text means the server quotes no names.
    TString identifierQuote = TString(u"\"");
    TString dbmsName;
    TString dbmsVersion;
    TString driverName;
    TString driverVersion;
    int maxIdentifierLength = 0;
    bool supportsSchemas = true;
    bool supportsCatalogs = false;
    // The functions the driver says the server evaluates.
    std::set<TString> functions;

    bool operator==(const DialectProperties &other) const;
    bool operator!=(const DialectProperties &other) const { return !(*this == other); }
};

} // namespace GenericODBC

// The dialect of a server reached through a generic ODBC driver, made from what the driver reports.
class GenericODBCDetectedDialect : public SQLDialect
{
public:
    GenericODBCDetectedDialect(
        TString connectionClass, VersionNumber version, TString text, GenericODBC::DialectProperties properties);

    const TString &GetText() const { return m_text; }
    const GenericODBC::DialectProperties &GetDialectProperties() const { return m_properties; }

private:
    TString m_text;
    GenericODBC::DialectProperties m_properties;
};
