#pragma once

#include "connectors/db2/DB2Connection.h"
#include "platform/cordatamodel/ConnectorConstants.h"

// The BigSQL connector: DB2's SQL and driver, its own dialect whatever the version, no platform
// detection, and queries over only the test data set rewritten by the test-data-set rewriter.
class BigSQLConnection : public DB2Connection
{
public:
    explicit BigSQLConnection(const AttributeMap &attributes);
    BigSQLConnection(const BigSQLConnection &other) = default;

    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);

    TString GetTestV1TablePrefix() const override { return TString(BigSQLConstants::sTestV1TablePrefix); }
    TString GetTestV1SchemaName() const override { return TString(BigSQLConstants::sTestV1SchemaName); }

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"BigInsights"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
    TString GetLivenessProbe() const override { return TString(u"SELECT 1 FROM SYSIBM.SYSDUMMY1"); }
    void RunConnectSteps(const ProtocolRef &protocol) override;
};

class BigSQLProtocol : public DB2ODBCProtocol
{
public:
    // DB2's protocol: DB2's builder and driver.
    explicit BigSQLProtocol(const AttributeMap &attributes);

    // The tables of the database upper-cased by the process's default locale; no catalogue
    // fallback; hidden schemas as DB2's.
    RefCntPtr<TupleSource> EnumerateTables(const AttributeMap &attributes) override;
    // The records, then the test-data-set rewriter's, for the table name upper-cased as the
    // database is.
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    using DB2ODBCProtocol::ReadMetadataImpl;

    // DB2's builder without the source charset, with BigSQL's own driver match.
    static void BigSQLDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
    static TString MatchDriver(std::set<TString> installed, TString requested);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
};
