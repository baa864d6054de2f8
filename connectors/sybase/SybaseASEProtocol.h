#pragma once

#include "connectors/frame/ConnectorProtocol.h"
#include "platform/corcore/TRecursiveMutex.h"

#include <set>
#include <vector>

// The Sybase ASE connector's ODBC protocol: catalogue browsing through the server's system
// procedures (proxy tables hidden, the session's temporary tables under their short names), the
// linked server and parameter names the connection's proxy tables need, and the session's
// impersonation context. One protocol is one database session.
class SybaseASEProtocol : public ConnectorProtocol
{
public:
    explicit SybaseASEProtocol(const AttributeMap &attributes);
    ~SybaseASEProtocol() override;

    void InitSession() override;
    void EnumerateDatabases(const AttributeMap &attributes, std::vector<TString> &names) override;
    void EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names) override;
    RefCntPtr<TupleSource> EnumerateTables(const AttributeMap &attributes) override;
    // The parameters' aliases lose their '@' for '_' and their local names the '@'.
    void EnumerateStoredProcColumns(
        const AttributeMap &attributes, const QualifiedName &procedure, std::vector<MetadataRecord> &records) override;
    // At most one: a server named Loopback, else the last of class ASEnterprise, else the first;
    // none is a CorvaneException (2038343177).
    void EnumerateLinkedServers(const AttributeMap &attributes, std::vector<TString> &names) override;
    void EstablishIsolationLevel() override;
    void SetAllowableCustomizations() override;

    // Once per session, when the class must impersonate; a second time, or impersonation that is
    // demanded but cannot be had, is the impersonation error.
    virtual void EstablishImpersonationContext();
    // The raw rows of sp_tables: qualifier, owner, name.
    virtual RefCntPtr<TupleSource> RunEnumerateTablesQuery(const AttributeMap &attributes);


    static std::set<TString> ListAllowableCustomizations();
    static void SybaseASEDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    // The customisation CAP_AUTH_DB_IMPERSONATE is yes.
    static bool MustImpersonate(const AttributeMap &attributes);
    // More than 18 characters, the last 17 digits: the server's suffix of a session's table.
    static bool IsSessionTempTableName(const TString &name);

private:
    void UseDatabase(const AttributeMap &attributes);
    RefCntPtr<TupleSource> RunRawQuery(const TString &statement);

    TRecursiveMutex m_impersonationMutex{0};
    bool m_impersonationEstablished = false;
};
