#pragma once

#include "connectors/frame/ConnectorConnection.h"

#include <set>

class VersionNumber;

// The Oracle connector's connection over the OCI protocol: the Oracle dialect of the server's
// version, capabilities 79 and 354 by version, the server time from DUAL, and the collation of a
// comparison of implicit with national character set text. A stale link is probed with
// "SELECT 1 FROM DUAL" before the frame's connect sequence; a failure of that probe passes as it is.
class OracleConnection : public ConnectorConnection
{
public:
    explicit OracleConnection(const AttributeMap &attributes);
    OracleConnection(const OracleConnection &other) = default;

    // Oracle102Dialect from 10.2, Oracle10Dialect above 10g, else OracleDialect.
    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);

    DataValue GetServerTime() const override;
    void GetAllowableProtocolCustomizations(std::set<TString> &names) const override;
    void PopulateCustomizations() override;
    void SetAllowableCustomizations() override;
    // A text of the database character set (charset 1) compared with one of another set takes
    // the other's collation.
    bool PreferRightCollation(const Collation &left, const Collation &right, const FieldName &field) const override;

protected:
    ProtocolRef ConnectImpl(bool reconnect) override;
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"Oracle"); }
    TString FormatConnectLine() const override;
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
    // The protocol's dialect, capability 79, the probes of SELECT INTO and temporary tables, the
    // relation readied, and capability 354.
    void RunConnectSteps(const ProtocolRef &protocol) override;
};
