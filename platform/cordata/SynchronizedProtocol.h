/*
 * Declares a wrapper that serialises the calls of several threads to one IProtocol. It is an
 * IProtocol itself, so it can be passed wherever the wrapped object would go, and its overrides
 * lock, forward and unlock. Besides Cancel, LogsItsOwnQueryTexts and GetInnerProtocol also run
 * without the lock. The ordering holds only while all threads go through the same wrapper: two
 * wrappers around one protocol have separate locks.
 */
#pragma once

#include "platform/corcore/CorvaneCS.h"
#include "platform/cordata/IProtocol.h"

// A protocol that several threads may share: every operation of the wrapped protocol runs under
// one critical section, except Cancel, which must reach a running operation from another thread.
// Tuple sources and sinks the protocol returns are not guarded: their consumer owns them.
class SynchronizedProtocol : public IProtocol
{
public:
    explicit SynchronizedProtocol(RefCntPtr<IProtocol> inner);
    ~SynchronizedProtocol() override;

    // Calls made through this pointer bypass the lock and can run alongside those of other
    // threads. The pointer carries no reference, so it is good only while something else, such as
    // this wrapper, holds the protocol.
    IProtocol *GetInnerProtocol() const { return m_inner.get(); }

    void InitSession() override;
    const BaseDialect *GetBaseDialect() override;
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
    DataValue GetLastModifiedDateTime() override;
    bool CanCancelQueries() override;
    int GetCancelType() override;
    void EstablishIsolationLevel() override;
    void SetAllowableCustomizations() override;
    void ReadMetadataImpl(const RawQuery &query, std::vector<MetadataRecord> &records) override;
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    RefCntPtr<TupleSource> RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &columns) override;
    void EstablishInitialSQL() override;
    void ReadStatistics(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    void SetIsolationLevelViaSQL(int level) override;

    // This default applies to calls made through this type; a call through IProtocol uses whatever
    // default is declared there.
    AttributeMap GetConnectionInfo(bool includeSecrets = true) const override;
    TString GetConnectionAttribute(const TString &name) const override;
    std::uint32_t GetProtocolId() const override;
    void SetProtocolId(std::uint32_t id) override;
    bool IsConnected() const override;
    void SetDisconnected(bool disconnected) override;
    bool Cancel() override;
    std::set<int> GetAllowableCustomizations() const override;
    TString GetServerVersionString() override;
    bool LogsItsOwnQueryTexts() const override;
    void BeginTransaction() override;
    void CommitTransaction() override;
    void RollbackTransaction() override;

private:
    // Set once by the constructor and not reassigned afterwards, which is why the unlocked methods
    // may read the pointer itself without waiting.
    RefCntPtr<IProtocol> m_inner;
    // Mutable so that const methods such as IsConnected can lock it too.
    mutable CorvaneCS m_cs;
};
