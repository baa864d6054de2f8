#pragma once

#include "connectors/frame/ConnectorConnection.h"
#include "platform/corcore/LogImpl.h"

#include <cstdint>
#include <optional>

// The connection base of the Hive family: the Hive capabilities, the server-type check before
// any connect, the dialect by server version, the version-dependent capabilities, the server
// time, the customisation lists and a metadata reader that strips a query's name from its
// columns' names. The relation setters are the frame's, with the Hive table test.
class HiveConnection : public ConnectorConnection
{
public:
    explicit HiveConnection(const AttributeMap &attributes);
    HiveConnection(const HiveConnection &other) = default;

    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);

    TString GetTestV1SchemaName() const override;
    TString GetTestV1TablePrefix() const override;
    void ReadMetadata(std::vector<MetadataRecord> &records) const override;
    void GetAllowableProtocolCustomizations(std::set<TString> &names) const override;
    DataValue GetServerTime() const override;
    DataValue ComputeServerTime(const char16_t *sql) const override;
    void PopulateCustomizations() override;
    void SetAllowableCustomizations() override;

    virtual bool DriverSupportsHiveServer2() const { return false; }
    // Refuses (type 4) a HiveServer2 request that the driver cannot serve.
    virtual void ValidateServerType(TString type) const;
    virtual bool IsServerVersionSupported(const VersionNumber &version) const;
    // Whether a connection type names an Impala server.
    static bool IsImpalaType(const TString &connectionType);

protected:
    // Only the base with the dialect: the subclass sets its class and capabilities.
    HiveConnection(const AttributeMap &attributes, const SQLDialect *dialect);

    // The server-type check (unless 304 is on), then the frame's connect.
    ProtocolRef ConnectImpl(bool reconnect) override;
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"Hive"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
    // 62 from the protocol, 58, 135, 137, the protocol's 306 and 366 by version.
    void RunConnectSteps(const ProtocolRef &protocol) override;
    void LoadDefaultCollation(const ProtocolRef &protocol, Collation &collation) override;

    // A server's time as a date-time: the value itself, or its text in the server's format; the
    // unknown value (special 1) otherwise.
    static DataValue ParsedServerTime(const DataValue &value);
    // The first row's time from the statement's one column (as ParsedServerTime reads it); the
    // special value without a protocol or a row.
    DataValue ReadServerTime(const TString &statement, const TString &column) const;
    // Whether this connection's type names an Impala server.
    bool IsImpalaConnection() const;
    // The family's customisations and the ORDER BY limit, for the vendors' Impala connections.
    void SetCustomizationsWithOrderByLimit();
    // A driver gate's refusal (type 4): the text names the driver version needed, what to do and,
    // when given, the version installed; logged at the severity given, else not.
    [[noreturn]] static void ThrowServerTypeRefused(const VersionNumber &needed, std::optional<TLog::Severity> log,
        uint32_t textId = kDriverTooOldText, const std::optional<VersionNumber> &installed = std::nullopt);
    // The shared text of a Hive driver too old for the request.
    static constexpr uint32_t kDriverTooOldText = 1741047487;
    // The vendors' check: with the newer builder on, a HiveServer2 request needs a driver of the
    // new Thrift transport (logged, type 4).
    static void RefuseOldTransportDriver(const TString &type, bool newTransport, const VersionNumber &needed);
    // The dialect for the version, installed again after a vendor's connect steps.
    void InstallVersionDialect(const VersionNumber &version);
    // The family's table test for the relation setters.
    void UseHiveTestSet();
};
