#pragma once

#include "connectors/frame/ConnectorProtocol.h"
#include "platform/corcore/QualifiedName.h"

#include <functional>
#include <set>
#include <vector>

class HiveServerDriverResolver;
class TPath;

// The ODBC protocol base of the Hive family (HortonWorks, MapR, Presto, Spark and the vendors'
// Hive and Impala connectors). A subclass's constructor builds and connects itself (ConnectHive)
// with its wrapper around one of the two builders below; Connect checks the extras and holds a
// Kerberos impersonation context around the link's opening. Schemas and tables come from Hive's
// SHOW statements, through a cache that a count fills and the next enumeration hands out once.
class HiveProtocol : public ConnectorProtocol
{
public:
    ~HiveProtocol() override;

    // The version capabilities, the base's session steps, then the configuration dump (not for
    // Impala).
    void InitSession() override;
    void EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names) override;
    std::int64_t CountSchemas(const AttributeMap &attributes) override;
    RefCntPtr<TupleSource> EnumerateTables(const AttributeMap &attributes) override;
    std::int64_t CountTables(const AttributeMap &attributes) override;
    bool CanCancelQueries() override;
    int GetCancelType() override { return CanCancelQueries() ? 0 : 1; }
    void SetAllowableCustomizations() override;
    // The base's records, once more with 244 and 243 off and 245 on when it found none; then the
    // test data set's rewriting for a table of the set.
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    using ConnectorProtocol::ReadMetadataImpl;
    void EstablishInitialSQL() override;
    // Refuses extras naming DelegationUID (type 5) before anything is attempted; a Kerberos
    // sign-in on behalf of the viewer opens the link inside an impersonation context.
    void Connect(const TString &connectString, const AttributeMap &attributes) override;

    virtual void InitVersionCapabilities();
    virtual void InitDatabaseScope();
    // Logs the server's "set -v" lines; a secret's value is never written.
    virtual void LogRemoteConfiguration();
    virtual TString GetWildcardPattern() const { return TString(u"*"); }
    bool IsImpala() const;

    // The connection strings of the vendors' drivers, keys named by the resolver; with
    // certificate (may be null) an SSL certificate file is made for the driver.
    static void HiveServer2DSBuilder(AttributeMap &attributes, std::vector<TString> &parts,
        const HiveServerDriverResolver *resolver, TPath *certificate);
    static void HiveThriftDSBuilder(AttributeMap &attributes, std::vector<TString> &parts,
        const HiveServerDriverResolver *resolver, TPath *certificate);
    static std::set<TString> ListAllowableCustomizations();
    static void SetHiveServerSideProperty(ProtocolBase &protocol, const TString &name, bool value);

    // One "key=value" part of a builder, braced where the value needs it.
    static void AppendPair(std::vector<TString> &parts, const TString &key, const TString &value);

    // Only for tests: whether a "set -v" line's value may be logged.
    static bool MayLogConfigurationValue(const TString &key);

protected:
    HiveProtocol();

    // Form (b) with the Hive steps: the caches emptied, the subclass's capabilities, its builder,
    // Connect, the attributes as the builder left them, the version details, the log line.
    void ConnectHive(
        const AttributeMap &attributes, const Builder &builder, std::initializer_list<CapabilitySetting> capabilities);

    // Column 0 of each row whose value there is text.
    std::vector<TString> ReadTextColumn(const TString &statement, QueryCategory category);
    // The same values, those the filter (when any) accepts, appended to the caller's as they are
    // read: the ones read before a failure stay.
    void ReadTextColumn(const TString &statement, QueryCategory category, std::vector<TString> &values,
        const std::function<bool(const TString &)> &accept = nullptr);

    std::vector<TString> &SchemaCache() { return m_schemaCache; }

private:
    std::vector<TString> m_schemaCache;
    std::vector<QualifiedName> m_tableCache;
};
