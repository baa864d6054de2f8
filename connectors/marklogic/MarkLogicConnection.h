#pragma once

#include "connectors/frame/ConnectorConnection.h"
#include "connectors/frame/ConnectorProtocol.h"
#include "connectors/frame/DriverLocator.h"
#include "platform/cordata/DataConnectionDiagnostics.h"

// The MarkLogic connector: one dialect, always the server's default catalog, server variables
// read with "show", and the server's collation never asked.
class MarkLogicConnection : public ConnectorConnection
{
public:
    explicit MarkLogicConnection(const AttributeMap &attributes);
    MarkLogicConnection(const MarkLogicConnection &other) = default;

    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);
    // The native-protocol choice never reaches the keychain.
    static AttributeMap ExtractUnknownKeychainAttributes(AttributeMap &attributes);

    TString GetTestV1TablePrefix() const override { return TString(); }

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"MarkLogic"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
    // "show" with the name as one identifier.
    DataValue GetServerVariableImpl(const TString &name, DataType type) const override;
    // The caller's collation stays.
    void LoadDefaultCollation(const ProtocolRef &protocol, Collation &collation) override;
};

class MarkLogicODBCProtocol : public ConnectorProtocol
{
public:
    // The builder asks with an empty request.
    using DriverLocator = MatchingDriverLocator<MarkLogicODBCProtocol, false>;

    explicit MarkLogicODBCProtocol(const AttributeMap &attributes);

    // The UTC session, then the session's capabilities.
    void InitSession() override;
    // Columns of local types 3 and 5 are marked for a cast to it; then the rewriter.
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    using ConnectorProtocol::ReadMetadataImpl;

    // The first installed name beginning with one of the two driver names, or with the request
    // when there is one.
    static TString MatchDriver(std::set<TString> installed, TString requested);
    // DRIVER, DATABASE, SERVER, UID, PWD, PORT, SSLmode ("require" when the data source sets an SSL
    // mode, else "allow"), BOOLSASCHAR, LFCONVERSION, UseDeclareFetch, then the rest of the extras.
    static void MarkLogicDSBuilder(
        AttributeMap &attributes, std::vector<TString> &parts, const ::DriverLocator &locator);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(AttributeMap attributes);
    static void MarkCasts(std::vector<MetadataRecord> &records);
};
