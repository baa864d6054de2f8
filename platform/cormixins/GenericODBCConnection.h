#pragma once

#include "platform/cordata/GenericODBCDialect.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cormixins/SQLODBCProtocol.h"

#include <map>
#include <memory>

// The generic ODBC connection class: any installed driver, named by ODBCConstants::attrODBCDriver,
// with the server, port, database and credentials of the attributes and the user's extras
// (ODBCConstants::attrODBCConnectStringExtras). Only BuildODBCConnectString makes its connection
// string, so every value is braced as needed and the extras are checked before the link opens.
// Once connected, its base and SQL dialect is the GenericODBCDetectedDialect its protocol made of
// what the driver reports; the connection holds its own copy, so the dialect outlives a protocol
// handed back to its pool.
class GenericODBCConnection : public SQLConnection
{
public:
    explicit GenericODBCConnection(const AttributeMap &attributes);

    // The driver's own quote (SQL_IDENTIFIER_QUOTE_CHAR) once connected.
    TString GetIdentifierQuote() const override;

    static RefCntPtr<DataConnection> Create(const AttributeMap &attributes);

protected:
    ProtocolRef ConnectImpl(bool reconnect) override;
    RefCntPtr<DataConnection> CloneImpl() const override;

private:
    std::shared_ptr<const GenericODBCDetectedDialect> m_detectedDialect;
};

// Its base dialect (SetBaseDialect) is a GenericODBCDetectedDialect of the driver's properties
// (SQLGetInfo), made when the link opens.
class GenericODBCProtocol : public SQLODBCProtocol
{
public:
    explicit GenericODBCProtocol(const AttributeMap &attributes);
    ~GenericODBCProtocol() override;

    // What the open link's driver reports of its server.
    GenericODBC::DialectProperties ReadDialectProperties();

    // DRIVER (the requested one, when installed), SERVER, PORT, DATABASE, UID, PWD, then the extras.
    // A driver that is not installed is a DataSourceException naming it.
    static void Build(AttributeMap &attributes, std::vector<TString> &parts);
    static void Normalize(AttributeMap &attributes);
    static TString MatchDriver(std::set<TString> installed, TString requested);
    static RefCntPtr<IProtocol> Construct(const AttributeMap &attributes);
    // The machine's ODBC data sources (user and system) with the driver each uses, by name.
    static std::map<TString, TString> GetDSNDriverMap();

private:
    std::unique_ptr<const GenericODBCDetectedDialect> m_detectedDialect;
};
