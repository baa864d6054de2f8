#pragma once

#include "platform/cormixins/JDBCProtocol.h"

// The SAP HANA protocol over a JDBC driver: the URL "jdbc:sap://<server>:<port>/?encrypt=<…>" with
// the user name and password as the connection properties "user" and "password" (never in the
// URL, where an '&' or '=' of a password would add parameters), the catalogue through
// HanaProtocolHelpers, and an empty SELECT for the columns of a temporary table. No JDBC runtime
// exists here: constructing one is refused (type 7) after both builders ran.
class HanaJDBCProtocol : public JDBCProtocol
{
public:
    explicit HanaJDBCProtocol(const AttributeMap &attributes);
    ~HanaJDBCProtocol() override;

    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
    static std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(AttributeMap attributes);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static std::set<TString> ListAllowableCustomizations();
    // Server and Port checked as the ODBC protocol checks them; the map restricted to the keys
    // the protocol keeps.
    static TString HanaJDBCURLBuilder(AttributeMap &attributes);
    // "user" and "password", unless the authentication is integrated.
    static Properties HanaJDBCPropertiesBuilder(AttributeMap &attributes);

    void InitSession() override;
    void EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names) override;
    RefCntPtr<TupleSource> EnumerateTables(const AttributeMap &attributes) override;
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    using JDBCProtocol::ReadMetadataImpl;
    RefCntPtr<TupleSource> RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &columns) override;
};
