#pragma once

#include "connectors/frame/ConnectorConnection.h"
#include "connectors/frame/ConnectorProtocol.h"

#include <set>

// The DB2 connector: the server's platform (z/OS, or Linux, Unix and Windows) picks the dialect,
// an accelerator on z/OS adds MEDIAN, and the default collation comes from the user tables or
// the database's territory. Base of the BigSQL connector.
class DB2Connection : public ConnectorConnection
{
public:
    enum ServerOS : int32_t { Unknown = 0, ZOS = 1, LUW = 2 };

    explicit DB2Connection(const AttributeMap &attributes);
    DB2Connection(const DB2Connection &other) = default;

    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);
    // The native-protocol choice never reaches the keychain (DB2 and BigSQL).
    static AttributeMap ExtractUnknownKeychainAttributes(AttributeMap &attributes);

    void GetAllowableProtocolCustomizations(std::set<TString> &names) const override;
    DataValue GetServerTime() const override;
    void SetAllowableCustomizations() override;
    // Either way the name lies in the session schema, where declared temporary tables live.
    // Always in the session schema, whatever schema is asked for.
    QualifiedName GenerateTempTableName(
        const TString &prefix, bool registerTable, const char16_t *schema) const override;
    TString GetTestV1TablePrefix() const override { return TString(u"test"); }

    // Capability 360 customised decides; else "VALUES 1" succeeding means Linux, Unix or Windows,
    // any refusal z/OS. A lost link is no answer: it propagates and nothing is kept.
    virtual int32_t DetectOS(const ProtocolRef &protocol);
    virtual void DetectZOSMedianSupport();
    virtual bool DetectTerritoryCollation(Collation &collation);
    virtual bool DetectCollationFromSystemTable(const ProtocolRef &protocol, Collation &collation);

    int32_t GetServerOS() const { return m_serverOS; }

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"DB2"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
    TString GetLivenessProbe() const override
    {
        return TString(u"SELECT 1 AS \"CheckConnection\" FROM SYSIBM.SYSDUMMY1");
    }
    // The platform's dialect (z/OS with its accelerator check), then the SELECT INTO and
    // temporary-table probes.
    void RunConnectSteps(const ProtocolRef &protocol) override;
    void LoadDefaultCollation(const ProtocolRef &protocol, Collation &collation) override;
    // The server's CURRENT_TIMESTAMP over the from-clause; the client's clock when no time comes.
    // The index is named like a temporary table; the name asked for is not used.
    std::vector<FieldName> IndexTableImpl(const QualifiedName &table, const TString &indexName,
        const std::vector<MetadataRecord> &metadata, const std::vector<FieldName> &fields) override;

    // The probes that select-into and temporary tables share.
    void RunTempTableProbes();

private:
    // One value of sysibmadm.dbcfg ("territory" or "country"); the special value 1 when no row.
    DataValue ReadDatabaseConfigValue(const char16_t *name) const;

    int32_t m_serverOS = Unknown;
};

class DB2ODBCProtocol : public ConnectorProtocol
{
public:
    explicit DB2ODBCProtocol(const AttributeMap &attributes);

    void InitSession() override;
    // The driver's schemas; none: the creators of SYSIBM.SYSTABLES.
    void EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names) override;
    // The driver's tables, else the catalogue's; system and session schemas hidden.
    RefCntPtr<TupleSource> EnumerateTables(const AttributeMap &attributes) override;
    int GetIsolationLevelViaSQL() override;
    virtual RefCntPtr<TupleSource> EnumerateTablesViaSQL(const AttributeMap &attributes);
    // The level of the first row's text ("UR" 1, "CS" 2, "RR" 4, else 0); no row: 0, logged.
    static int IsolationLevelOf(const RefCntPtr<TupleSource> &rows);

    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
    // DRIVER (the frame's key), Database, Hostname, Port, Uid, Pwd, Protocol=TCPIP, then the extras.
    static void DB2DSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
    static TString MatchDriver(std::set<TString> installed, TString requested);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);

protected:
    // The tables of the rows whose schema is neither a system schema nor the session schema.
    static RefCntPtr<TupleSource> WithoutHiddenSchemas(const RefCntPtr<TupleSource> &rows);
    // The builder's steps with the connector's own keys and driver.
    static void BuildDB2Family(AttributeMap &attributes, std::vector<TString> &parts,
        std::vector<const char16_t *> keys, const TString &driver);
};
