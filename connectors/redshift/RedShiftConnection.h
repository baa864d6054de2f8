#pragma once

#include "connectors/frame/ConnectorConnection.h"

// The RedShift connector's connection: the RedShift dialect whatever the version, a driver check
// at connect, a temporary-table probe that rolls its table back, and no indexes.
class RedShiftConnection : public ConnectorConnection
{
public:
    explicit RedShiftConnection(const AttributeMap &attributes);
    RedShiftConnection(const RedShiftConnection &other) = default;

    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);
    // The node layout the factory records never reaches the keychain.
    static AttributeMap ExtractUnknownKeychainAttributes(AttributeMap &attributes);
    // Refuses (type 2) a driver RedShiftDriverResolver does not support.
    static void VerifyDriverSupported(const TString &driverName, const VersionNumber &driverVersion);

    void GetAllowableProtocolCustomizations(std::set<TString> &names) const override;
    void CheckCreateTempTableCapability() override;
    std::vector<FieldName> IndexTable(const QualifiedName &table, const std::vector<MetadataRecord> &metadata,
        const std::vector<FieldName> &fields) override;

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"RedShift"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
    // The driver check, capability 205 with Amazon's driver, the temporary-table probe.
    void RunConnectSteps(const ProtocolRef &protocol) override;
    void LoadDefaultCollation(const ProtocolRef &protocol, Collation &collation) override;
    std::vector<FieldName> IndexTableImpl(const QualifiedName &table, const TString &indexName,
        const std::vector<MetadataRecord> &metadata, const std::vector<FieldName> &fields) override;
};
