#pragma once

#include "platform/cordata/DataConnectionDiagnostics.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cormixins/SQLODBCProtocol.h"

// The platform's Progress OpenEdge connection.
class ProgressOpenEdgeConnection : public SQLConnection
{
public:
    explicit ProgressOpenEdgeConnection(const AttributeMap &attributes);

    // No OpenEdge dialect is built in: null for every version.
    static const BaseDialect *GetBaseDialect(const VersionNumber &serverVersion);
    static AttributeMap ExtractKeychainAttributes(AttributeMap &attributes);

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
};

// The platform's Progress OpenEdge ODBC protocol.
class ProgressOpenEdgeODBCProtocol : public SQLODBCProtocol
{
public:
    explicit ProgressOpenEdgeODBCProtocol(const AttributeMap &attributes);
    ~ProgressOpenEdgeODBCProtocol() override;

    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
    // DRIVER, HOST, PORT, DB, UID, PWD, then the extras.
    static void OpenEdgeDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
    // The requested driver when it is installed; else the first whose name holds "OpenEdge".
    static TString MatchDriver(std::set<TString> installed, TString requested);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(AttributeMap attributes);
};
