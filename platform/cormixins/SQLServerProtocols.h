#pragma once

#include "platform/cordata/DataConnectionDiagnostics.h"
#include "platform/cormixins/JDBCProtocol.h"
#include "platform/cormixins/SQLODBCProtocol.h"

#include <utility>

// The platform's SQL Server ODBC protocol: a SQL Server ODBC driver (the requested one, else the
// newest known one installed) with DRIVER, SERVER, PORT, DATABASE, UID and PWD, then the extras.
// With DataConnectionAttrs::attrMinimumDriverVersion set, a connected driver older than it is
// refused (type 4), so that the connection never reads date columns through a driver that cannot.
class SQLServerODBCProtocol : public SQLODBCProtocol
{
public:
    explicit SQLServerODBCProtocol(const AttributeMap &attributes);
    ~SQLServerODBCProtocol() override;

    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
    static void SQLServerDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
    // The requested driver when it is installed; else the first installed of the known drivers,
    // newest first.
    static TString MatchDriver(std::set<TString> installed, TString requested);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(AttributeMap attributes);

private:
    void CheckMinimumDriverVersion();
};

// The platform's SQL Server JDBC protocol: "jdbc:sqlserver://;serverName={…};portNumber={…};
// databaseName={…};user={…};password={…}" (empty values left out), every value braced with '}'
// doubled so that none can add a property. No JDBC driver exists here, so connecting fails after
// the URL is built.
class SQLServerJDBCProtocol : public JDBCProtocol
{
public:
    explicit SQLServerJDBCProtocol(const AttributeMap &attributes);

    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
    static TString SQLServerJDBCURLBuilder(AttributeMap &attributes);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
};

// The platform's SQL Server type names, as INFORMATION_SCHEMA writes them.
class SQLServerIdentifier
{
public:
    static const SQLServerIdentifier &GetInstance();

    // The remote and local type of a type name (any case), through the ODBC type table; a name
    // it does not know is ODBC's unknown type.
    std::pair<std::int32_t, DataType> ColumnTypeToEquivalentCorvaneTypes(const TString &typeName) const;
};
