#pragma once

#include "connectors/frame/ConnectorConnection.h"
#include "connectors/frame/ConnectorProtocol.h"
#include "connectors/frame/DriverLocator.h"
#include "platform/cormixins/JDBCProtocol.h"

// The PostgreSQL connector: one connection class over either road, the ODBC protocol over
// psqlodbc and the JDBC protocol (which this client cannot open). The road is the process's
// choice (ShouldUseJDBC), asked anew by every dispatcher call.
class PostgreSQLConnection : public ConnectorConnection
{
public:
    explicit PostgreSQLConnection(const AttributeMap &attributes);
    PostgreSQLConnection(const PostgreSQLConnection &other) = default;

    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);
    // The SSL mode and the native-protocol choice never reach the keychain.
    static AttributeMap ExtractUnknownKeychainAttributes(AttributeMap &attributes);
    static bool UseJDBC();

    TString GetTestV1TablePrefix() const override { return TString(u"public"); }

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"Postgres"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
    // 368 from 9.0 on, then the SELECT INTO and temporary-table probes.
    void RunConnectSteps(const ProtocolRef &protocol) override;
    // "show" of the name as one quoted identifier; no row gives the NULL of the type.
    DataValue GetServerVariableImpl(const TString &name, DataType type) const override;
    // From "lc_collate"; en-US with a warning when it cannot be read.
    void LoadDefaultCollation(const ProtocolRef &protocol, Collation &collation) override;
};

class PostgreSQLODBCProtocol : public ConnectorProtocol
{
public:
    using DriverLocator = MatchingDriverLocator<PostgreSQLODBCProtocol, false>;

    explicit PostgreSQLODBCProtocol(const AttributeMap &attributes);

    // UTC session time zone; block reads through the server cursor.
    void InitSession() override;

    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
    // The default driver (ANSI or Unicode by the process option) when none is requested; the
    // first installed name that begins with the request.
    static TString MatchDriver(std::set<TString> installed, TString requested);
    // DRIVER, DATABASE, SERVER, UID, PWD, PORT, the four driver keys (the extras may replace any),
    // the SSL mode, the rest of the extras. caFile is the CA a verify-full connection checks the
    // server against (libpq's sslrootcert); empty for none.
    static void PostgreSQLDSBuilder(AttributeMap &attributes, std::vector<TString> &parts,
        const ::DriverLocator &locator, const TPath &caFile = TPath());
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    // libpq's conninfo quoting, for a value inside the driver's pqopt key: quoted, with a
    // backslash before each quote and backslash. The CA file's path comes through TPath, which holds no backslash,
    // but a value the builder writes must not end its quotes whatever it holds.
    static TString LibpqQuoted(const TString &value);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(AttributeMap attributes);
};

class PostgreSQLJDBCProtocol : public JDBCProtocol
{
public:
    explicit PostgreSQLJDBCProtocol(const AttributeMap &attributes);

    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
    // "jdbc:postgresql://host[:port]/database?properties", host, database and values
    // percent-encoded so that none of them can add a property or change the address.
    static TString PostgreSQLJDBCURLBuilder(AttributeMap &attributes);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
};
