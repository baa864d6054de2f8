#pragma once

#include "platform/corcore/DateTime.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordatamodel/RawQuery.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <typeinfo>

enum QueryCategory : int32_t;

// The readable name of a C++ type, for log lines and test-mode messages.
TString ReadableTypeName(const std::type_info &type);

// A protocol's reference to itself that does not keep it alive. The protocol's destructor clears
// it, so that objects holding it (the ODBC implementation, tuple sources) see the protocol gone.
class ProtocolWeakPointer : public RefCntObject
{
public:
    explicit ProtocolWeakPointer(IProtocol *protocol) : m_protocol(protocol) { }

    // Null once the protocol has gone; valid only while the caller uses the protocol's work.
    IProtocol *Get() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    IProtocol *m_protocol;
};

// State and defaults that every protocol shares: the attributes, the pool id, the capabilities,
// the temporary tables, the allowable customisations, the creation time and the weak self-reference.
//
// The attributes are guarded: the pool reads a protocol's connection information while another
// thread uses it. Everything else belongs to the one thread that uses the protocol at a time.
class ProtocolBase : public IProtocol
{
public:
    explicit ProtocolBase(const AttributeMap &attributes);
    ~ProtocolBase() override;

    void InitSession() override { }
    // The dialect that the connection set for its server (SetBaseDialect); null before.
    const BaseDialect *GetBaseDialect() override { return m_dialect; }
    VersionNumber GetServerVersionNumber() override;
    void EnumerateDatabases(const AttributeMap &attributes, std::vector<TString> &names) override;
    void EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names) override;
    std::int64_t CountSchemas(const AttributeMap &attributes) override;
    RefCntPtr<TupleSource> EnumerateTables(const AttributeMap &attributes) override;
    void EnumerateStoredProcColumns(
        const AttributeMap &attributes, const QualifiedName &procedure, std::vector<MetadataRecord> &records) override;
    void EnumerateLinkedServers(const AttributeMap &attributes, std::vector<TString> &names) override;
    std::int64_t CountTables(const AttributeMap &attributes) override;
    void ReadForeignKeys(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    Collation GetCollation() override;
    RefCntPtr<TupleSource> ExtendedQuery(const AttributeMap &arguments) override;
    bool CreateTable(
        const QualifiedName &name, const std::vector<MetadataRecord> &columns, const TString &definition) override;
    bool DropTable(const QualifiedName &name) override;
    RefCntPtr<TupleSink> MakeDataInserter(
        const QualifiedName &name, const std::vector<MetadataRecord> &columns, RefCntPtr<TupleSource> rows) override;
    // The creation time of the protocol.
    DataValue GetLastModifiedDateTime() override;
    bool CanCancelQueries() override { return false; }
    int GetCancelType() override { return 0; }
    void EstablishIsolationLevel() override { }
    void SetAllowableCustomizations() override { }
    void ReadMetadataImpl(const RawQuery &query, std::vector<MetadataRecord> &records) override;
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    RefCntPtr<TupleSource> RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &columns) override;
    // EstablishInitialSQLImpl with this class's tag.
    void EstablishInitialSQL() override;
    void ReadStatistics(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    void SetIsolationLevelViaSQL(int level) override;

    AttributeMap GetConnectionInfo(bool includeSecrets = true) const override;
    TString GetConnectionAttribute(const TString &name) const override;
    std::uint32_t GetProtocolId() const override { return m_protocolId; }
    void SetProtocolId(std::uint32_t id) override { m_protocolId = id; }
    bool IsConnected() const override { return !m_disconnected; }
    void SetDisconnected(bool disconnected) override { m_disconnected = disconnected; }
    bool Cancel() override { return false; }
    std::set<int> GetAllowableCustomizations() const override { return m_allowableCustomizations; }
    TString GetServerVersionString() override;
    bool LogsItsOwnQueryTexts() const override { return false; }
    // Refused (type 5): a protocol without transactions of its own.
    void BeginTransaction() override;
    void CommitTransaction() override;
    void RollbackTransaction() override;

    void SetConnectionAttribute(const TString &name, const TString &value);
    void SetConnectionInfo(const AttributeMap &attributes);

    // Capabilities by number; the last value set for a number stands.
    void SetCapability(int capability, bool on);
    // Back to never set.
    void ClearCapability(int capability) { m_capabilities.erase(capability); }
    // Empty when the capability was never set.
    std::optional<bool> GetCapability(int capability) const;
    // Set and on.
    bool HasCapability(int capability) const { return GetCapability(capability).value_or(false); }

    const std::set<TString> &GetTempTables() const { return m_tempTables; }
    void AddTempTable(const TString &name) { m_tempTables.insert(name); }
    void RemoveTempTable(const TString &name) { m_tempTables.erase(name); }
    bool HasTempTable(const TString &name) const { return m_tempTables.count(name) != 0; }

    DateTime GetCreationTime() const { return m_creationTime; }
    RefCntPtr<ProtocolWeakPointer> GetWeakPointer() const { return m_weakSelf; }

    // Values a protocol computes once per link (probe results, server facts).
    void SetCachedValue(const TString &key, const TString &value) { m_cachedValues[key] = value; }
    std::optional<TString> GetCachedValue(const TString &key) const;
    // Forgets the cached values; destructors call it before the link closes. Throws nothing, unless
    // a test told it to.
    void PurgeCachedData();
    // Only for tests of destructors: the next PurgeCachedData of this protocol runs the action
    // (which throws what the test wants) before it clears anything; later ones do not.
    void SetPurgeFailureForTesting(std::function<void()> failure) { m_purgeFailure = std::move(failure); }

    // The driver's version text, as LoadVersionDetails found it; empty before.
    const TString &GetDriverVersionString() const { return m_driverVersion; }
    void SetDriverVersionString(const TString &version) { m_driverVersion = version; }

    // One information line naming the protocol's class and its attributes with secrets masked;
    // a connection string is never written.
    void LogConnection() const;

    // The dialect a connector installs for its server; GetBaseDialect answers it.
    void SetBaseDialect(const BaseDialect *dialect) { m_dialect = dialect; }

    // Runs the attributes' initial SQL (DataConnectionAttrs::attrInitialSQL), if any, as a command.
    void EstablishInitialSQLImpl(const TString &caller);
    // Runs a statement without rows; caller names the operation in the log.
    void DoExecuteQuery(const TString &caller, const TString &statement, QueryCategory category, bool isCancellable);
    // Runs a statement of the session (a setting, a probe, a drop) as it stands; rows it returns
    // are dropped. Failures pass to the caller.
    void ExecuteSQLImmediate(const TString &statement);

    // Reports a query of the protocol to the calling thread's session observers for as long as it
    // lives: a Report when made and another, marked ended with the milliseconds taken, when it goes.
    class QueryReporter
    {
    public:
        class Report : public RefCntObject
        {
        public:
            Report(std::uint32_t protocolId, RawQuery query, bool ended, std::int64_t milliseconds)
                : m_protocolId(protocolId), m_query(std::move(query)), m_ended(ended), m_milliseconds(milliseconds)
            { }
            std::uint32_t GetProtocolId() const { return m_protocolId; }
            const RawQuery &GetQuery() const { return m_query; }
            bool IsEnded() const { return m_ended; }
            std::int64_t GetMilliseconds() const { return m_milliseconds; }

        private:
            std::uint32_t m_protocolId;
            RawQuery m_query;
            bool m_ended;
            std::int64_t m_milliseconds;
        };

        QueryReporter(const ProtocolBase &protocol, RawQuery query);
        ~QueryReporter();
        QueryReporter(const QueryReporter &) = delete;
        QueryReporter &operator=(const QueryReporter &) = delete;

    private:
        std::uint32_t m_protocolId;
        RawQuery m_query;
        std::int64_t m_startMicroseconds;
    };

    // Whether the protocol of these attributes is to be made on a platform task, so that the
    // caller's wait handler governs the connect: "connect-on-thread" set to "yes" or "no" decides;
    // otherwise true exactly when the calling thread has a wait handler.
    static bool CheckConnectOnThread(const AttributeMap &attributes);
    // The default attribute matcher: equal normalised attributes.
    static bool MatchesConnectionAttr(const AttributeMap &left, const AttributeMap &right);
    static bool Prefer32BitDrivers();
    // The default database operator of Protocol::RegisterDatabase: checks that the attributes name
    // a database.
    static void ConfigureDatabase(const AttributeMap &attributes);

    static constexpr const char16_t *attrConnectOnThread = u"connect-on-thread";

protected:
    ProtocolBase();

    // Every protocol's first query of a link runs InitSession, EstablishIsolationLevel and
    // EstablishInitialSQL first, once (called from the operations, when the object is whole, so
    // that the connector's overrides run). A failure leaves the session to be set up again.
    void EnsureSession();

    // A DataSourceException (type 5) for an operation this protocol does not offer.
    [[noreturn]] void ThrowNotSupported(const char16_t *operation) const;

private:
    mutable std::mutex m_attributesMutex;
    AttributeMap m_attributes;
    std::uint32_t m_protocolId = 0;
    bool m_disconnected = false;
    std::map<int, bool> m_capabilities;
    std::set<TString> m_tempTables;
    std::map<TString, TString> m_cachedValues;
    std::function<void()> m_purgeFailure;
    TString m_driverVersion;
    const BaseDialect *m_dialect = nullptr;
    bool m_sessionReady = false;
    const DateTime m_creationTime;
    const RefCntPtr<ProtocolWeakPointer> m_weakSelf;

protected:
    std::set<int> m_allowableCustomizations;
};
