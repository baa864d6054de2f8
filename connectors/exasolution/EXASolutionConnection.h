#pragma once

#include "connectors/frame/ConnectorConnection.h"
#include "connectors/frame/ConnectorProtocol.h"

// The EXASolution connector: its fixed driver (no matching for the string), the dialect chosen by
// server version, the temporary-table probe, the binary collation and the test data set of
// tables "DBO_…" without a schema.
class EXASolutionConnection : public ConnectorConnection
{
public:
    explicit EXASolutionConnection(const AttributeMap &attributes);
    EXASolutionConnection(const EXASolutionConnection &other) = default;

    // The EXASolution 5 dialect from EXASolutionConstants::sVersion5 on.
    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);

    void GetAllowableProtocolCustomizations(std::set<TString> &names) const override;
    void SetAllowableCustomizations() override;
    TString GetTestV1TablePrefix() const override { return TString(u"DBO_"); }

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"EXASolution"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
    TString GetLivenessProbe() const override { return TString(u"SELECT 1"); }
    // The SELECT INTO and temporary-table probes.
    void RunConnectSteps(const ProtocolRef &protocol) override;
    // Binary; the server is not asked.
    void LoadDefaultCollation(const ProtocolRef &protocol, Collation &collation) override;
};

// Builds and connects itself; a failure to connect is logged and passes on.
class EXASolutionProtocol : public ConnectorProtocol
{
public:
    explicit EXASolutionProtocol(const AttributeMap &attributes);

    void SetAllowableCustomizations() override;

    // The generic names of the ODBC connectors and those of the customisable capabilities.
    static std::set<TString> ListAllowableCustomizations();
    // DRIVER (the fixed driver, braced), EXAHOST, EXASCHEMA when a schema is set, EXAPORT, UID, PWD,
    // then the extras.
    static void EXASolutionDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    // The bitness of the fixed driver.
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
};
