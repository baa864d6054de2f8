#pragma once

#include "connectors/frame/ConnectorConnection.h"
#include "connectors/frame/ConnectorProtocol.h"
#include "platform/cordata/DataConnectionDiagnostics.h"

#include <set>
#include <utility>

// The Composite connector: one dialect for every server, and a catalogue read from the server's
// system tables instead of the driver's catalogue calls.
class CompositeConnection : public ConnectorConnection
{
public:
    explicit CompositeConnection(const AttributeMap &attributes);
    CompositeConnection(const CompositeConnection &other) = default;

    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);
    // The first installed name either driver family's expression matches; the request is not used.
    static TString MatchDriver(std::set<TString> installed, TString requested);
    static std::pair<TString, DriverBitness> LocateDriver(const AttributeMap &attributes);
    // The keychain keeps the attributes the validating connector does not know.
    static AttributeMap ExtractUnknownKeychainAttributes(AttributeMap &attributes);

    void GetAllowableProtocolCustomizations(std::set<TString> &names) const override;
    TString GetTestV1TablePrefix() const override { return TString(u"test"); }

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"Composite"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
    void LoadDefaultCollation(const ProtocolRef &protocol, Collation &collation) override;
};

class CompositeProtocol : public ConnectorProtocol
{
public:
    explicit CompositeProtocol(const AttributeMap &attributes);

    void EnumerateDatabases(const AttributeMap &attributes, std::vector<TString> &names) override;
    void EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names) override;
    RefCntPtr<TupleSource> EnumerateTables(const AttributeMap &attributes) override;
    // The columns of "SELECT * FROM" the table, then its foreign keys.
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    using ConnectorProtocol::ReadMetadataImpl;

    // The first column of every row of the system table's query, as text.
    void RunSystemTableQuery(
        const TString &column, const TString &table, const std::vector<TString> &conditions, std::vector<TString> &out);

    // The statement over one system table; conditions joined with AND.
    static TString SystemTableStatement(
        const TString &column, const TString &table, const std::vector<TString> &conditions);
    // The data-source, catalog and schema filters the attributes ask for, in that order, as LIKE
    // conditions on literals (quotes doubled; a NUL refused).
    static std::vector<TString> CatalogueConditions(const AttributeMap &attributes, bool catalog, bool schema);

    static void CompositeDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
    // The builder for a link: none without a driver of either family (an error naming the class).
    static void ConnectingDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(AttributeMap attributes);

protected:
    // The builder's steps with the driver already located.
    static void BuildComposite(AttributeMap &attributes, std::vector<TString> &parts, const TString &driver);
};
