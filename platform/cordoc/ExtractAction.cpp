#include "platform/cordoc/ExtractAction.h"

#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DataSourceParser.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cordoc/AutoTempFile.h"
#include "platform/cordoc/ExtractWriter.h"
#include "platform/cordoc/WorkbookEditor.h"
#include "platform/corsys/TFormatString.h"
#include "platform/corworkgroup/WorkgroupConnection.h"

#include <memory>

namespace {

std::atomic<IExtractAction *> s_installedAction{nullptr};

// One table or query of the relation, with the connection it reads from.
struct RelationToRead
{
    TString tableName;
    RefCntPtr<SQLConnection> connection;
    const SQLTableRelation *table = nullptr;
    const SQLSubqueryRelation *query = nullptr;
};

// The tables and queries of the data source's relation, each with the connection it reads from.
std::vector<RelationToRead> CollectRelations(const DataSource &dataSource, const SQLRelation &relation)
{
    std::vector<RelationToRead> relations;
    ForEachReadRelation(relation, [&](const SQLRelation &read) {
        RefCntPtr<DataConnection> connection = dataSource.IsFederated()
            ? dataSource.FindLeafConnection(read.GetConnectionName())
            : RefCntPtr<DataConnection>(const_cast<DataConnection *>(dataSource.GetRootConnection().get()));
        RelationToRead entry;
        entry.tableName = read.GetName();
        entry.connection = connection.DynamicCast<SQLConnection>();
        entry.table = dynamic_cast<const SQLTableRelation *>(&read);
        entry.query = dynamic_cast<const SQLSubqueryRelation *>(&read);
        if (!entry.connection) {
            throw DataSourceException(
                TFormatString(u"The relation %1 has no SQL connection to read it from.").arg(read.GetName()));
        }
        if (entry.tableName.isEmpty() && entry.table)
            entry.tableName = entry.table->GetTableName().GetLeafValue();
        relations.push_back(std::move(entry));
    });
    return relations;
}

void CancelRunningStatement(const SQLConnection &connection)
{
    if (IProtocol *protocol = connection.GetProtocolIfAvailable())
        protocol->Cancel();
}

// Hands the connections back to their pool however the refresh ends. A failing disconnect is
// logged: the refresh's own outcome (or the exception already unwinding) is what the caller gets.
class DisconnectOnExit
{
public:
    explicit DisconnectOnExit(RefCntPtr<DataSource> &dataSource) : m_dataSource(dataSource) { }
    ~DisconnectOnExit()
    {
        if (!m_dataSource)
            return;
        try {
            m_dataSource->GetMutableRootConnection()->Disconnect();
        } catch (const std::exception &failure) {
            LogMessage(
                TLog::Warning, TString(u"Disconnect after the refresh failed: ") + TString::fromUtf8(failure.what()));
        } catch (...) {
            LogMessage(TLog::Warning, TString(u"Disconnect after the refresh failed."));
        }
    }

private:
    RefCntPtr<DataSource> &m_dataSource;
};

} // namespace

std::int64_t ExtractAction::RefreshRemoteExtract(const UploadConnectionFactory &uploadConnectionFactory,
    const ValidatorGuardFactory &validatorGuardFactory, WorkbookEditor &editor,
    ValidatingConnector::Authenticator &authenticator, const TPath &definitionFile, const TString &dataSourceUri,
    RefreshType refreshType)
{
    RefCntPtr<DataSource> dataSource = DataSourceParser::ParseFile(definitionFile);
    // Held until the refresh returns, however it returns: the caller's validators stay installed
    // for the validation and the connects below, and not a moment longer.
    std::shared_ptr<void> validatorGuard = validatorGuardFactory ? validatorGuardFactory() : nullptr;
    editor.AddDataSource(dataSource);
    editor.Commit();
    DisconnectOnExit disconnect(dataSource);
    dataSource = ValidatingConnector::ValidateConnection(
        editor.GetMutableNamespace(), dataSource, dataSource->GetMutableRootConnection(), authenticator);
    dataSource->GetMutableRootConnection()->Connect(false);

    RefCntPtr<SQLRelation> relation = dataSource->GetEffectiveRelation();
    if (!relation)
        throw DataSourceException(TFormatString(u"The data source %1 reads no table.").arg(dataSource->GetName()));
    const std::vector<RelationToRead> relations = CollectRelations(*dataSource, *relation);

    TempFileProperties properties;
    properties.extension = TString(u".sqlite");
    AutoTempFile extractFile(properties);
    std::int64_t rowCount = 0;
    m_lastFigures = ExtractWriter::WriteFigures();
    {
        ExtractWriter writer(extractFile.GetPath());
        for (const RelationToRead &entry : relations) {
            // A statement waiting in the database (on a lock, on a long query) reads no token
            // until it returns: a stop or cancel reaches it through its link instead. A signal from
            // before the watch is not replayed, so the token is read once the watch is in place.
            const CancelWatch statementCancel(
                CancelMgr::GetCancelEvent(), [&entry] { CancelRunningStatement(*entry.connection); });
            CancelMgr::ThrowIfCancelled();
            RefCntPtr<TupleSource> rows = entry.table ? entry.connection->ReadTable(entry.table->GetTableName())
                                                      : entry.connection->ReadQuery(entry.query->GetSQL());
            if (!rows)
                throw DataSourceException(TFormatString(u"The relation %1 gave no rows.").arg(entry.tableName));
            writer.BeginTable(entry.tableName, *rows);
            rowCount += writer.WriteAll(*rows, m_blockRowCount, kDefaultQueuedBlocks);
            m_lastFigures += writer.GetLastFigures();
        }
        writer.Close();
    }
    dataSource->GetMutableRootConnection()->Disconnect();

    LogMessage(TLog::Information,
        TFormatString(u"The extract of %1 holds %2 rows; publishing it.")
            .arg(dataSourceUri)
            .arg(TString::number(static_cast<long long>(rowCount))));
    RefCntPtr<WorkgroupConnection> connection = uploadConnectionFactory();
    if (!connection)
        throw CorvaneException(TString(u"No server connection was given to publish the extract over."));
    RefCntPtr<WorkgroupObject> published = connection->GetPublishedDataSourceByUri(dataSourceUri);
    if (!published)
        throw CorvaneException(TFormatString(u"The data source %1 is not published on the site.").arg(dataSourceUri));
    connection->PublishExtract(published->GetID(), extractFile.GetPath(), refreshType == RefreshIncremental);
    return rowCount;
}

IExtractAction &ExtractAction::GetInstance()
{
    static ExtractAction platformAction;
    IExtractAction *installed = s_installedAction.load();
    return installed ? *installed : platformAction;
}

void ExtractAction::SetInstance(IExtractAction *action)
{
    s_installedAction.store(action);
}
