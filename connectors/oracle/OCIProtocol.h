#pragma once

#include "connectors/oracle/ORASession.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/LocaleDB.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordata/DataConnectionDiagnostics.h"
#include "platform/cordata/Protocol.h"

#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

class DataValue;
class QualifiedName;
class SQLDialect;

// The protocol of the Oracle connector: one logged-on session with an Oracle server through the
// client library (the OCIWrapper classes). Constructing it connects: it writes the row chunk
// customisations for the client layer, logs on (integrated, or with credentials, under an
// impersonation context on a server), and reads the server version, the session id, the current
// schema, the NLS parameters (forcing binary sorting) and the connection's collation. Queries run
// on a cancellable task; the catalogue is read from the dictionary views.
class OCIProtocol : public Protocol
{
public:
    explicit OCIProtocol(const AttributeMap &attributes);
    ~OCIProtocol() override;

    void InitSession() override;
    VersionNumber GetServerVersionNumber() override;
    void EnumerateDatabases(const AttributeMap &, std::vector<TString> &) override { }
    void EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names) override;
    RefCntPtr<TupleSource> EnumerateTables(const AttributeMap &attributes) override;
    std::int64_t CountTables(const AttributeMap &attributes) override;
    void ReadForeignKeys(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    Collation GetCollation() override { return m_collation; }
    void EstablishIsolationLevel() override;
    void SetAllowableCustomizations() override;
    void ReadMetadataImpl(const RawQuery &query, std::vector<MetadataRecord> &records) override;
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    RefCntPtr<TupleSource> RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &columns) override;
    void EstablishInitialSQL() override;
    void SetIsolationLevelViaSQL(int level) override;
    // The array inserter of the table's described columns (OCIDataInserter).
    RefCntPtr<TupleSink> MakeDataInserter(
        const QualifiedName &name, const std::vector<MetadataRecord> &columns, RefCntPtr<TupleSource> rows) override;
    TString GetServerVersionString() override { return m_serverVersion; }
    // RunQueryImpl logs each statement itself, before it is prepared.
    bool LogsItsOwnQueryTexts() const override { return true; }

    // The base dialect the connection set (one of the Oracle dialects); the logic exception "sql"
    // before one is set.
    virtual const SQLDialect *GetDialect();
    virtual void ReadForeignKeysImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records,
        const TString &resolvedSchema, const TString &resolvedTable);
    virtual void AddForeignKeyRecord(std::vector<MetadataRecord> &records, const QualifiedName &local,
        const QualifiedName &parent, const TString &key, const DataValue &position);
    virtual TString MakeUniqueKeyName(
        const TString &table, const TString &referenced, const TString &prefix, std::set<TString> &namesInUse);
    // The names (or, with countOnly, the number) of the tables, views and synonyms the attributes ask for.
    virtual std::uint32_t EnumerateTablesImpl(
        const AttributeMap &attributes, std::vector<QualifiedName> &names, bool countOnly);
    virtual void LoadServerVersion();

    // One value of the session's USERENV context, logged at the severity.
    void QueryUserEnvironment(const TString &name, TString &value, TLog::Severity severity);
    TString QueryUserEnvironment(const TString &name);
    void ReadNLSParameters(const TString &view);
    void ReadAllNLSParameters();
    void ForceBinarySort();

    const RefCntPtr<OCIWrapper::ORASession> &GetSession() const { return m_session; }
    const TString &GetCurrentSchema() const { return m_currentSchema; }
    const std::unordered_map<TString, TString> &GetNLSParameters() const { return m_nlsParameters; }
    const RefCntPtr<LocaleDB> &GetLocaleDB() const { return m_localeDB; }

    // The customisation names of the capabilities a data source may override.
    static std::set<TString> GetAllowableCustomizationNames();
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    // Which client library will be loaded: the 64-bit one unless only a 32-bit one is found (or
    // both are, and 32-bit drivers are preferred), beside the program, else in the support folder
    // when alternative paths are allowed.
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(AttributeMap attributes);

    // The version text of the first row of V$VERSION: "<version> - <product> (<edition>)", or the
    // banner as it stands when it does not read "<product> Release <version> - <edition>".
    static TString ParseVersionBanner(const TString &banner);

private:
    // Steps of the constructor.
    void WriteRowChunkSizes(const AttributeMap &attributes);
    void Logon(const TString &connect, const AttributeMap &attributes, const TString &oracleHome);
    void ReadSession();
    void LogUserEnvironment();

    // Runs a statement of the catalogue (logged first) as a query; its rows, or null for a command.
    RefCntPtr<OCIWrapper::ORAResults> RunCatalogQuery(const TString &sql);
    // The local synonym's target of the named object, else the object itself.
    std::pair<TString, TString> ResolveLocalSynonym(const TString &schema, const TString &table, bool &viaLink);
    TString Quote(const TString &text);

    RefCntPtr<OCIWrapper::ORASession> m_session;
    TString m_currentSchema;
    Collation m_collation;
    RefCntPtr<LocaleDB> m_localeDB;
    std::unordered_map<TString, TString> m_nlsParameters;
    TString m_serverVersion;
};
