#pragma once

#include "connectors/frame/ConnectorConnection.h"
#include "platform/corcore/ComputeTask.h"
#include "platform/cordatamodel/RawQuery.h"

#include <cstdint>
#include <mutex>
#include <set>

class DataSourceException;

// The Vertica connector's connection: the Vertica dialect for every server, the server's
// configuration parameters cached per protocol group, the collation of its session locale, no
// indexes, and the bulk load of InsertDataImpl through delimited files and COPY FROM LOCAL.
class VerticaConnection : public ConnectorConnection
{
public:
    class InsertDataTask;

    explicit VerticaConnection(const AttributeMap &attributes);
    VerticaConnection(const VerticaConnection &other) = default;

    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);
    // The expected driver version and the protocol choice never reach the keychain (the caller's
    // map loses them too).
    static AttributeMap ExtractUnknownKeychainAttributes(AttributeMap &attributes);
    // The process-wide driver option that has the OLE DB protocol log its projection queries.
    static bool GetLogProjectionQueries();
    static void SetLogProjectionQueries(bool on);

    int GetMagicNumber(int magicNumber) const override;
    void GetAllowableProtocolCustomizations(std::set<TString> &names) const override;
    void SetAllowableCustomizations() override;
    TString JoinFlagAlias(const TString &alias) const override;
    std::vector<FieldName> IndexTable(const QualifiedName &table, const std::vector<MetadataRecord> &metadata,
        const std::vector<FieldName> &fields) override;

    // The parameter's value as the type (the typed null when the server gives no row), read once per
    // protocol group: later calls answer the stored value without a query or a log line.
    DataValue GetServerConfigParameter(const TString &name, DataType type) const;

    // The rows as delimited files of at most about 100 MiB, each loaded by one COPY FROM LOCAL on
    // the task service; then the table's row count must equal the rows sent.
    void InsertDataImpl(const QualifiedName &name, const std::vector<MetadataRecord> &columns,
        RefCntPtr<TupleSource> rows, const AttributeMap &attributes) override;
    // The six-line load statement of one data file into the quoted table.
    static TString FormatCopyStatement(const TString &quotedTable, const TString &filePath);
    // The rows of one file end with the row that reaches this many bytes.
    static constexpr std::uint64_t kDefaultFileByteLimit = 104857600;
    // Only for tests of the file roll-over: the limit of the files of later loads.
    static void SetFileByteLimitForTesting(std::uint64_t bytes);

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"Vertica"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
    TString GetLivenessProbe() const override { return TString(u"SELECT 1"); }
    // The temporary-table probe, unless a data source customises capability 14.
    void RunConnectSteps(const ProtocolRef &protocol) override;
    // SHOW of the name as one quoted identifier.
    DataValue GetServerVariableImpl(const TString &name, DataType type) const override;
    // The collation of "DefaultSessionLocale"; binary when it cannot be read.
    void LoadDefaultCollation(const ProtocolRef &protocol, Collation &collation) override;
    std::vector<FieldName> IndexTableImpl(const QualifiedName &table, const TString &indexName,
        const std::vector<MetadataRecord> &metadata, const std::vector<FieldName> &fields) override;
};

// One file's load statement, run on a worker thread of the task service. While the server
// throttles uploads (type 11) it waits for the tuple mover's pending operations to drain, polling
// every 10 seconds, and tries again, with no limit on the attempts; a cancel ends the wait at once.
class VerticaConnection::InsertDataTask : public ComputeTask
{
public:
    InsertDataTask(RefCntPtr<IProtocol> protocol, RawQuery statement);

    TaskCancelResult Cancel() override;
    void CheckExceptions() override { ComputeTask::CheckExceptions(); }
    TString GetTaskName() const override { return TString(u"VerticaConnection::InsertDataTask"); }

protected:
    void ExecuteImpl() override;

private:
    // Until the tuple mover has no pending operations; a failed look rethrows the throttling.
    void WaitForTupleMover(const DataSourceException &throttling);

    RefCntPtr<IProtocol> m_protocol;
    RawQuery m_statement;
    std::mutex m_eventMutex;
    RefCntPtr<TCancelEvent> m_cancelEvent;
};
