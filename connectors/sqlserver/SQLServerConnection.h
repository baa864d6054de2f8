#pragma once

#include "connectors/frame/ConnectorConnection.h"
#include "connectors/infrastructure/ProtocolDispatcher.h"
#include "platform/cormixins/SQLServerProtocols.h"

#include <map>
#include <unordered_map>

class TupleSource;

// The SQL Server connector's connection, also for the parallel data warehouse (PDW). Its protocol
// is the platform's SQL Server ODBC or JDBC protocol, chosen by SQLServerProtocolDispatcher; with
// "native-odbc-protocol" = no it is the OLE DB protocol, which refuses to connect here. The engine
// edition and the database collation are kept per protocol group.
class SQLServerConnection : public ConnectorConnection
{
public:
    // Column name to the collation name the server reports, for one table.
    using ColumnCollations = std::unordered_map<TString, TString>;

    explicit SQLServerConnection(const AttributeMap &attributes);
    SQLServerConnection(const SQLServerConnection &other) = default;

    // By version: 2008 and later, 2005, older; logs the choice.
    static const BaseDialect *GetSQLDialect(const VersionNumber &version);
    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);
    // The driver versions, isolation level, native-protocol choice and SSL mode never reach the
    // keychain.
    static AttributeMap ExtractUnknownKeychainAttributes(AttributeMap &attributes);
    // The process's choice of the JDBC road for the class (ShouldUseJDBC).
    static bool UseJDBC();

    int GetMagicNumber(int magicNumber) const override;
    void GetAllowableProtocolCustomizations(std::set<TString> &names) const override;
    DataValue GetServerTime() const override;
    void SetAllowableCustomizations() override;
    TString GetTestV1TablePrefix() const override { return TString(u"dbo"); }
    bool RequiresRelationSettingBeforeReading() const override { return true; }
    void InsertDataImpl(const QualifiedName &name, const std::vector<MetadataRecord> &columns,
        RefCntPtr<TupleSource> rows, const AttributeMap &attributes) override;

    // The procedures (all routines with allRoutines), one routine's parameters, or both, from one
    // INFORMATION_SCHEMA query; when it fails, from the platform's catalogue calls. The server's
    // diagram procedures are never listed.
    void EnumerateStoredProcs(
        const AttributeMap &attributes, std::vector<QualifiedName> &procedures, bool allRoutines) override;
    void EnumerateStoredProcColumns(
        const AttributeMap &attributes, const QualifiedName &procedure, std::vector<MetadataRecord> &records) override;
    // Every routine with its parameters.
    void EnumerateStoredProcsAndColumns(const AttributeMap &attributes, std::vector<QualifiedName> &procedures,
        ProcedureParameters &parameters) override;
    // The base's procedures without the hidden ones.
    void EnumerateVisibleStoredProcs(
        const AttributeMap &attributes, std::vector<QualifiedName> &procedures, bool allRoutines);

    // String columns without a collation get their table's column collations, or for a relation
    // of custom SQL the database's.
    void PostProcessMetadata(std::vector<MetadataRecord> &records) const override;
    void ReadTableColumnCollations(const QualifiedName &table, ColumnCollations &collations) const;
    RefCntPtr<TupleSource> QueryColumnCollations(const QualifiedName &table) const;
    // Asked once per protocol group; empty when none is found (and then nothing is stored).
    TString ReadDatabaseCollation(const TString &database) const;

    // Whether a column of the connection metadata is datetime2 or date (datetime2).
    virtual bool HasDateTime2OrDateColumns() const;
    virtual bool HasDateTime2Columns() const;
    // SERVERPROPERTY('EngineEdition'), asked once per protocol group; 0 when it cannot be read,
    // and then nothing is stored.
    virtual unsigned EstablishEngineEdition();
    // The INFORMATION_SCHEMA query; an empty filter means every routine.
    virtual void EnumerateStoredProcsAndColumnsImpl(const AttributeMap &attributes, const QualifiedName &filter,
        std::vector<QualifiedName> &procedures, ProcedureParameters &parameters, bool allRoutines);

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
    // Clears an expected OLE DB provider name before connecting.
    ProtocolRef ConnectImpl(bool reconnect) override;
    TString GetConnectDisplayName() const override { return TString(u"SQL Server"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override;
    // The protocol's capabilities, the minimum driver version for date columns, the edition and
    // the dialect, the probes.
    void RunConnectSteps(const ProtocolRef &protocol) override;

private:
    static bool ProtocolHasCapability(const IProtocol &protocol, int capability);
    void RaiseMinimumDriverVersion();
};

// The protocol class the SQL Server provider names: each static takes the JDBC road when the
// process chooses it or the data source requires it ("require-jdbc" = yes), else the ODBC road.
class SQLServerProtocolDispatcher
    : public Connect::ProtocolDispatcher<SQLServerProtocolDispatcher, SQLServerJDBCProtocol, SQLServerODBCProtocol>
{
public:
    static bool UseJDBC(const AttributeMap &attributes);
    static std::set<TString> ListAllowableCustomizations(const AttributeMap &attributes);
};
