#pragma once

#include "platform/cordata/SQLConnection.h"
#include "platform/cormixins/SQLODBCProtocol.h"

// The generic ODBC connection class: any installed driver, named by ODBCConstants::attrODBCDriver,
// with the server, port, database and credentials of the attributes and the user's extras
// (ODBCConstants::attrODBCConnectStringExtras). Only BuildODBCConnectString makes its connection
// string, so every value is braced as needed and the extras are checked before the link opens.
class GenericODBCConnection : public SQLConnection
{
public:
    explicit GenericODBCConnection(const AttributeMap &attributes);

    // The driver's own quote (SQL_IDENTIFIER_QUOTE_CHAR) once connected.
    TString GetIdentifierQuote() const override;

    static RefCntPtr<DataConnection> Create(const AttributeMap &attributes);

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
};

class GenericODBCProtocol : public SQLODBCProtocol
{
public:
    explicit GenericODBCProtocol(const AttributeMap &attributes);

    // DRIVER (the requested one, when installed), SERVER, PORT, DATABASE, UID, PWD, then the extras.
    // A driver that is not installed is a DataSourceException naming it.
    static void Build(AttributeMap &attributes, std::vector<TString> &parts);
    static void Normalize(AttributeMap &attributes);
    static TString MatchDriver(std::set<TString> installed, TString requested);
    static RefCntPtr<IProtocol> Construct(const AttributeMap &attributes);
};
