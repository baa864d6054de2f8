#pragma once

#include "connectors/frame/ConnectorConnection.h"
#include "platform/corcore/QualifiedName.h"

// The Sybase ASE connector's connection. It reads a stored procedure's result as a table: a proxy
// table over the procedure (its result columns, then its input parameters) is created once per
// procedure, linked server and database in the session, and the procedure's relation delegates to
// a SELECT over it with the arguments as conditions.
class SybaseASEConnection : public ConnectorConnection
{
public:
    explicit SybaseASEConnection(const AttributeMap &attributes);
    SybaseASEConnection(const SybaseASEConnection &other) = default;

    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);

    void GetAllowableProtocolCustomizations(std::set<TString> &names) const override;
    void SetAllowableCustomizations() override;
    void PrepareStoredProcRelationImpl() override;

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"SybaseASE"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
    // Capability 0 from the protocol, the SELECT INTO and temporary-table probes, the relation
    // readied.
    void RunConnectSteps(const ProtocolRef &protocol) override;

private:
    // linked server:database:procedure of the proxy table that exists now.
    TString m_storedProcKey;
    QualifiedName m_proxyTableName;
};
