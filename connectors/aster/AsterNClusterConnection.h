#pragma once

#include "connectors/frame/ConnectorConnection.h"
#include "connectors/frame/ConnectorProtocol.h"
#include "platform/cordata/DataConnectionDiagnostics.h"

#include <set>
#include <utility>

// The Aster nCluster connector: the dialect by server version, server variables through SHOW, and
// a protocol factory that retries once without the driver version the server refused.
class AsterNClusterConnection : public ConnectorConnection
{
public:
    explicit AsterNClusterConnection(const AttributeMap &attributes);
    AsterNClusterConnection(const AsterNClusterConnection &other) = default;

    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);
    static AttributeMap ExtractUnknownKeychainAttributes(AttributeMap &attributes);

    void GetAllowableProtocolCustomizations(std::set<TString> &names) const override;
    void SetAllowableCustomizations() override;

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"AsterNCluster"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
    // SHOW of the name as one quoted identifier; no row gives the special value 1 of the type.
    DataValue GetServerVariableImpl(const TString &name, DataType type) const override;
    void LoadDefaultCollation(const ProtocolRef &protocol, Collation &collation) override;
};

class AsterNClusterODBCProtocol : public ConnectorProtocol
{
public:
    explicit AsterNClusterODBCProtocol(const AttributeMap &attributes);

    // At most two attempts: a server that refuses the driver gets one more without its version;
    // a second refusal is rethrown.
    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);

    // How one of the two Aster protocols is made with the retry.
    struct Retry
    {
        RefCntPtr<IProtocol> (*create)(const AttributeMap &attributes);
        // The qualified name the two lines begin with.
        const char16_t *functionName;
        TLog::Severity retryLineSeverity;
        // A second refusal rethrown, or answered as no protocol.
        bool rethrowLastMismatch;
    };
    // At most two attempts of the creator on a copy of the attributes. A type-3 failure whose text
    // is a version mismatch is retried once without the refused driver's version (its charset
    // written when none is set); with no other family driver it is rethrown at once. Every other
    // failure passes unchanged.
    static RefCntPtr<IProtocol> NewProtocolWithRetry(const AttributeMap &attributes, const Retry &retry);
    // The driver version the attributes mark as refused; 0.0.0 (none) when absent or empty.
    static VersionNumber ReadExcludedVersion(const AttributeMap &attributes);
    // The braced name of the family's newest installed driver other than the excluded version,
    // with its bitness; an empty name and bitness 1 when none.
    static std::pair<TString, DriverBitness> LocateDriver(VersionNumber &version, const VersionNumber &excluded);
    static TString GetDriverCharset(const VersionNumber &driverVersion);
    static bool IsVersionMismatchError(const TString &message);
    static void AsterNClusterDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
    // The builder for a link: none without a family driver (an error naming the class).
    static void ConnectingDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(AttributeMap attributes);

    // The newest family driver among the names (in their order), none of the excluded version.
    static TString ScanDrivers(const std::set<TString> &names, VersionNumber &version, const VersionNumber &excluded);

protected:
    static RefCntPtr<IProtocol> Create(const AttributeMap &attributes);
    // The builder's steps with the driver already located (and its version).
    static void BuildAsterNCluster(
        AttributeMap &attributes, std::vector<TString> &parts, const TString &driver, const VersionNumber &version);
};
