#pragma once

#include "connectors/frame/ConnectorConnection.h"
#include "connectors/frame/ConnectorProtocol.h"

// The Informatica Data Services connector: the newest installed driver, the service key and the
// fixed authentication mode, the binary collation and the test data set of one schema.
class InformaticaConnection : public ConnectorConnection
{
public:
    explicit InformaticaConnection(const AttributeMap &attributes);
    InformaticaConnection(const InformaticaConnection &other) = default;

    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);

    TString GetTestV1SchemaName() const override;
    TString GetTestV1TablePrefix() const override;

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"Informatica"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
    // Binary; the server is not asked.
    void LoadDefaultCollation(const ProtocolRef &protocol, Collation &collation) override;
};

// Builds and connects itself.
class InformaticaProtocol : public ConnectorProtocol
{
public:
    explicit InformaticaProtocol(const AttributeMap &attributes);

    // The installed driver of the highest version, braced; the requested name is not used.
    static TString MatchDriver(std::set<TString> installed, TString requested);
    // DRIVER, DIS (the service), AUTHMODE, DATABASE, SERVER, PORT, UID, PWD, then the extras.
    static void InformaticaDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
};
