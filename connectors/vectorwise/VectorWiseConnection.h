#pragma once

#include "connectors/frame/ConnectorConnection.h"

#include <cstdint>
#include <set>

// The VectorWise connector's connection: always through the client's virtual node, the dialect by
// server version, the server's folding of delimited identifiers (and the same folding of the
// identifiers it makes), server variables and the collation through DBMSINFO, the test-data-set
// rewriting and rows through the protocol's inserter when it has one.
class VectorWiseConnection : public ConnectorConnection
{
public:
    // How the server folds delimited identifiers.
    enum CaseFolding : std::uint32_t { kMixedCase = 0, kLowerCase = 1, kUpperCase = 2 };

    explicit VectorWiseConnection(const AttributeMap &attributes);
    VectorWiseConnection(const VectorWiseConnection &other) = default;

    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);
    // The native-protocol choice never reaches the keychain.
    static AttributeMap ExtractUnknownKeychainAttributes(AttributeMap &attributes);

    void GetAllowableProtocolCustomizations(std::set<TString> &names) const override;
    // The version text up to its first blank; read without a count when that gives 0.0.0.
    VersionNumber GetServerVersion() const override;
    // The base's mangling in the server's case.
    TString MangleIdentifier(const TString &identifier) const override;
    CaseFolding GetCaseFolding() const { return m_caseFolding; }
    // Reads "db_delimited_case": lower, upper or mixed in any case; any other answer or a failure
    // keeps the folding as it was.
    void DetectCaseFolding();

protected:
    // The virtual node forced, then the frame's sequence.
    ProtocolRef ConnectImpl(bool reconnect) override;
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"Actian Vector"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
    void RunConnectSteps(const ProtocolRef &protocol) override;
    // DBMSINFO through the open protocol; the typed special value 7 without one.
    DataValue GetServerVariableImpl(const TString &name, DataType type) const override;
    // "ucollation" through VectorWiseDialect whatever the server's version; "udefault" when it
    // cannot be read.
    void LoadDefaultCollation(const ProtocolRef &protocol, Collation &collation) override;

private:
    CaseFolding m_caseFolding = kLowerCase;
};
