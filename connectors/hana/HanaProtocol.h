#pragma once

#include "connectors/frame/ConnectorProtocol.h"
#include "platform/corcore/CorvaneCS.h"
#include "platform/cordata/DataConnectionDiagnostics.h"

#include <functional>
#include <set>

// The SAP HANA protocol over the HANA ODBC driver ("HDBODBC32" or "HDBODBC"): its connection
// string, its catalogue through HanaProtocolHelpers, a column read that falls back on the
// driver's column list, and a query retried once after a deprecated-feature warning (type 57).
class HanaProtocol : public ConnectorProtocol
{
public:
    explicit HanaProtocol(const AttributeMap &attributes);
    ~HanaProtocol() override;

    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(AttributeMap attributes);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static std::set<TString> ListAllowableCustomizations();
    static DriverMatch LocateDriver();
    // The first of "HDBODBC32", "HDBODBC" installed (any case), spelled as installed; the
    // requested name plays no part.
    static TString MatchDriver(std::set<TString> installed, TString requested);
    // DRIVER, SERVERNODE, the credentials, reconnect, encrypt, then the extras.
    static void HanaDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
    // A Server of host-name or address characters and a Port of digits (either may be empty), so
    // that neither reaches a driver as more than one host and port; a DataSourceException (type
    // 4) otherwise, before anything is sent.
    static void CheckServerAndPort(const TString &server, const TString &port);
    // The text of standard Base64 (strictly decoded) as UTF-8; a clear failure for text that is
    // not Base64, never a part of the secret.
    static TString DecodeBase64String(const TString &text);

    void InitSession() override;
    void EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names) override;
    std::int64_t CountSchemas(const AttributeMap &attributes) override;
    RefCntPtr<TupleSource> EnumerateTables(const AttributeMap &attributes) override;
    std::int64_t CountTables(const AttributeMap &attributes) override;
    void SetAllowableCustomizations() override;
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    using ConnectorProtocol::ReadMetadataImpl;
    RefCntPtr<TupleSource> RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &columns) override;
    RefCntPtr<TupleSource> RunQueryWithRetry(
        const RawQuery &query, const std::vector<MetadataRecord> &columns, bool retryAllowed);

    // Only for tests: runs before every attempt of RunQueryWithRetry (to raise what no scripted
    // driver raises).
    void SetQueryFailureForTesting(std::function<void()> failure) { m_queryFailure = std::move(failure); }

private:
    static void AddCredentials(
        AttributeMap &attributes, std::vector<TString> &parts, std::vector<const char16_t *> &knownKeys);
    static void AddServerCredentials(
        AttributeMap &attributes, std::vector<TString> &parts, std::vector<const char16_t *> &knownKeys);

    CorvaneCS m_lock;
    std::function<void()> m_queryFailure;
};
