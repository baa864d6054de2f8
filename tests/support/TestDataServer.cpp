/*
 * Answers the data server's requests inside the test process, over real connections. Dispatch
 * picks the operation by action name: create opens a session, prepare starts its read, results
 * packs the rows into a binary block, and delete ends it. Answers are XML documents, while blocks
 * are kept by result id for GetQueryResult. The server's mutex guards the maps, counter and
 * shutdown flag; each session's mutex serialises its reads. ReadResultRows does the receiving
 * side's work, decoding a block with the column types from its answer.
 */
#include "tests/support/TestDataServer.h"

#include "sync/livequery/DataServerDefaultContext.h"
#include "tests/support/DesktopDataSources.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/TUUID.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/BinaryTupleReader.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DataSourceParser.h"
#include "platform/cordata/Message.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/TFormatString.h"

#include <optional>

namespace CorTest {
namespace {

using AttributeMap = VizoRuze::IDataServer::AttributeMap;
using AttributeList = XMLFormatter::AttributeList;

const TString kSessionId(u"session-id");
const TString kDataSource(u"datasource");
const TString kResult(u"result");
const TString kColumn(u"column");

// The answers' column elements name their types as the platform's value formatter does.
TString NameOfType(DataType type)
{
    return LookupEnumName(DataValueFormatter::sDataTypeEncodings, static_cast<int8_t>(type));
}

// The reverse of NameOfType, by a linear search of the same table; a name not in the table throws.
DataType TypeOfName(const TString &name)
{
    for (const auto &[type, encoding] : DataValueFormatter::sDataTypeEncodings) {
        if (encoding == name)
            return static_cast<DataType>(type);
    }
    throw DataSourceException(TFormatString(u"The answer names an unknown column type %1.").arg(name));
}

TString ExceptionDocument(const TString &action, const TString &message)
{
    XMLStringFormatter formatter{TString(), TString()};
    formatter.OutputTag(TString(u"exception"), {{TString(u"operation"), action}, {TString(u"message"), message}});
    return formatter.GetOutput();
}

// An empty value counts as missing. The result refers into the given map, so it is valid only
// while that entry exists.
const TString &Required(const AttributeMap &attributes, const TString &name)
{
    const auto found = attributes.find(name);
    if (found == attributes.end() || found->second.isEmpty())
        throw DataSourceException(TFormatString(u"The request has no %1.").arg(name));
    return found->second;
}

// The result element with one column element per column of the source.
TString ResultDocument(const AttributeList &attributes, const TupleSource *columns)
{
    XMLStringFormatter formatter{TString(), TString()};
    formatter.OpenElement(kResult, attributes);
    // Null columns give a result element without column elements, as the create and delete answers
    // need.
    for (unsigned column = 0; columns && column < columns->GetColumnCount(); ++column) {
        formatter.OutputTag(kColumn,
            {{TString(u"name"), columns->GetColumnKey(column).GetLeafValue()},
                {TString(u"type"), NameOfType(columns->GetColumnDataType(column))}});
    }
    formatter.CloseElement();
    return formatter.GetOutput();
}

// Holds the session context the server's work runs under for the scope.
class WorkContext
{
public:
    // Without a default context the optional stays empty and the thread's current context remains
    // in force.
    WorkContext()
    {
        if (RefCntPtr<SessionContext> context = VizoRuze::DataServerDefaultContext::Get())
            m_restorer.emplace(std::move(context));
    }

private:
    std::optional<SessionContextRestorer> m_restorer;
};

} // namespace

// One client's open data source. The table and query pointers are not owned: they point at the
// relation read, which the relation member keeps alive. CreateSession lets a session into the map
// only with one of them set, and OpenRead relies on that.
struct TestDataServer::Session
{
    std::mutex mutex;
    TString definitionPath;
    RefCntPtr<DataSource> dataSource;
    RefCntPtr<SQLConnection> connection;
    RefCntPtr<SQLRelation> relation;
    const SQLTableRelation *table = nullptr;
    const SQLSubqueryRelation *query = nullptr;
    // Rows opened by Prepare and not yet used; the next Results takes them.
    RefCntPtr<TupleSource> prepared;

    RefCntPtr<TupleSource> OpenRead()
    {
        RefCntPtr<TupleSource> rows =
            table ? connection->ReadTable(table->GetTableName()) : connection->ReadQuery(query->GetSQL());
        if (!rows)
            throw DataSourceException(TString(u"The read gave no rows."));
        return rows;
    }
    // Prepared rows are released before their connection is closed. The data source is null when
    // CreateSession failed while parsing, hence the test.
    ~Session()
    {
        prepared.reset();
        if (dataSource)
            dataSource->GetMutableRootConnection()->Disconnect();
    }
};

TestDataServer::TestDataServer()
{
    RegisterDesktopDataSourcesOnce();
}

TestDataServer::~TestDataServer() = default;

std::shared_ptr<TestDataServer> TestDataServer::Install()
{
    auto server = std::make_shared<TestDataServer>();
    VizoRuze::IDataServer::Install(server);
    return server;
}

TString TestDataServer::Dispatch(const TString &action, AttributeMap &attributes)
{
    {
        // Refused requests are counted too. The lock ends before the operation starts, so a slow
        // read does not hold up other sessions.
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_dispatchCount;
        if (m_shutDown)
            return ExceptionDocument(action, TString(kShutdownMessage));
    }
    WorkContext context;
    try {
        if (action == u"create.xml")
            return CreateSession(attributes);
        if (action == u"prepare.xml")
            return Prepare(attributes);
        if (action == u"results.dat")
            return Results(attributes);
        if (action == u"delete.xml")
            return DeleteSession(attributes);
        // Unknown actions and platform exceptions both come back as exception documents, so the
        // caller must look at the answer to notice a failure.
        return ExceptionDocument(action, TFormatString(u"The test data server has no operation %1.").arg(action));
    } catch (const CorvaneException &exception) {
        return ExceptionDocument(action, exception.GetConcatenatedMessages());
    }
}

// Gives shared ownership, so the block stays valid if a later result replaces it. Blocks are not
// removed by reading them or by deleting the session; an unknown id gives null.
std::shared_ptr<const std::vector<char>> TestDataServer::GetQueryResult(
    const TString & /*sessionId*/, const TString &resultId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_results.find(resultId);
    return found == m_results.end() ? nullptr : found->second;
}

void TestDataServer::OnShutdown()
{
    std::map<TString, std::shared_ptr<Session>> sessions;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shutDown = true;
        // Taken out under the lock but destroyed after it, so disconnecting does not block the
        // server's other callers.
        sessions.swap(m_sessions);
    }
    WorkContext context;
    // Needed although the map is local: the context is declared later and so destroyed earlier,
    // and without this the sessions would disconnect outside it.
    sessions.clear();
}

std::size_t TestDataServer::OpenSessionCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sessions.size();
}

TString TestDataServer::GetDefinitionPath(const TString &sessionId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_sessions.find(sessionId);
    return found == m_sessions.end() ? TString() : found->second->definitionPath;
}

std::size_t TestDataServer::DispatchCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dispatchCount;
}

// The session enters the map only after it has connected. If a step throws, the local pointer
// drops it and its destructor cleans up.
TString TestDataServer::CreateSession(AttributeMap &attributes)
{
    auto session = std::make_shared<Session>();
    session->definitionPath = Required(attributes, kDataSource);
    session->dataSource = DataSourceParser::ParseFile(TPath(session->definitionPath));
    session->relation = session->dataSource->GetEffectiveRelation();
    if (!session->relation)
        throw DataSourceException(TString(u"The data source reads no table."));
    int reads = 0;
    // Each visit overwrites both pointers, so they describe the last relation only. With two
    // relations the count is 2 and the source is refused, even though a pointer may be set.
    ForEachReadRelation(*session->relation, [&](const SQLRelation &read) {
        ++reads;
        session->table = dynamic_cast<const SQLTableRelation *>(&read);
        session->query = dynamic_cast<const SQLSubqueryRelation *>(&read);
    });
    if (reads != 1 || (!session->table && !session->query))
        throw DataSourceException(TString(u"The test data server reads data sources of one table or query."));
    session->connection = session->dataSource->GetMutableRootConnection().DynamicCast<SQLConnection>();
    if (!session->connection)
        throw DataSourceException(TString(u"The data source has no SQL connection."));
    session->connection->Connect(false);
    const TString id = TUUID::CreateUUID().ToString(0);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sessions[id] = std::move(session);
    }
    return ResultDocument({{kSessionId, id}}, nullptr);
}

// The returned pointer shares ownership, so a delete on another thread cannot destroy the session
// while a request uses it.
std::shared_ptr<TestDataServer::Session> TestDataServer::FindSession(const AttributeMap &attributes) const
{
    const TString &id = Required(attributes, kSessionId);
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_sessions.find(id);
    if (found == m_sessions.end())
        throw DataSourceException(TFormatString(u"There is no session %1.").arg(id));
    return found->second;
}

TString TestDataServer::Prepare(AttributeMap &attributes)
{
    const std::shared_ptr<Session> session = FindSession(attributes);
    std::lock_guard<std::mutex> lock(session->mutex);
    // Preparing again replaces rows that were not fetched. The answer needs only the column
    // descriptions, so no tuple is read here.
    session->prepared = session->OpenRead();
    return ResultDocument({{kSessionId, attributes.at(kSessionId)}}, session->prepared.get());
}

TString TestDataServer::Results(AttributeMap &attributes)
{
    const std::shared_ptr<Session> session = FindSession(attributes);
    const TString &resultId = Required(attributes, TString(XMLTokens::attrId));
    std::lock_guard<std::mutex> lock(session->mutex);
    // Takes the prepared rows, so they serve one request. For prepare, results, results, the first
    // fetch uses the prepared read and the second opens a new one.
    RefCntPtr<TupleSource> rows = std::move(session->prepared);
    if (!rows)
        rows = session->OpenRead();
    std::vector<MetadataRecord> columns;
    for (unsigned column = 0; column < rows->GetColumnCount(); ++column)
        columns.push_back(rows->GetColumnMetadata(column));
    BinaryTupleWriter writer(VersionNumber(3, 0, 0), columns);
    writer.SetFlags(BinaryTupleWriter::FLAG_ROW_MARKERS);
    Message block;
    writer.WriteHeader(block);
    long long rowCount = 0;
    while (rows->HasMoreTuples()) {
        writer.WriteTuple(block, rows->NextTuple());
        ++rowCount;
    }
    auto bytes = std::make_shared<std::vector<char>>(block.bytes().begin(), block.bytes().end());
    {
        // Locked while the session's mutex is held. Keep this order: taking a session's mutex
        // under the server's could deadlock.
        std::lock_guard<std::mutex> serverLock(m_mutex);
        // A repeated result id replaces the earlier block.
        m_results[resultId] = std::move(bytes);
    }
    return ResultDocument({{TString(XMLTokens::attrId), resultId}, {kSessionId, attributes.at(kSessionId)},
                              {TString(u"row-count"), TString::number(rowCount)}},
        rows.get());
}

TString TestDataServer::DeleteSession(AttributeMap &attributes)
{
    const TString &id = Required(attributes, kSessionId);
    std::shared_ptr<Session> session;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_sessions.find(id);
        if (found == m_sessions.end())
            throw DataSourceException(TFormatString(u"There is no session %1.").arg(id));
        // Removed under the lock, so of two deletes for one id the second finds no session and
        // fails.
        session = std::move(found->second);
        m_sessions.erase(found);
    }
    // Outside the lock, since this may disconnect. If another request still holds the session, it
    // closes when that request ends.
    session.reset();
    return ResultDocument({{kSessionId, id}}, nullptr);
}

std::vector<BinaryTupleWriter::Column> TestDataServer::ColumnsOfAnswer(const TString &answerXml)
{
    DOM document;
    if (!document.SetFromXMLString(answerXml))
        throw DataSourceException(document.GetConcatenatedErrors());
    // An exception document has no result element, so a failed request ends in an exception here.
    const DOMElement *result = document.GetRoot().GetElement(kResult, 1);
    if (!result)
        throw DataSourceException(TString(u"The answer has no result element."));
    std::vector<BinaryTupleWriter::Column> columns;
    for (const DOMElement *column : result->GetChildren(kColumn)) {
        BinaryTupleWriter::Column entry;
        entry.type = TypeOfName(column->GetAttribute(TString(u"type")));
        columns.push_back(entry);
    }
    return columns;
}

// The answer and block must come from the same Results call, because the column types used to
// decode the bytes are taken from the answer.
std::vector<RefCntPtr<Tuple>> TestDataServer::ReadResultRows(const TString &answerXml, const std::vector<char> &block)
{
    const BinaryTupleReader reader(ColumnsOfAnswer(answerXml));
    std::vector<RefCntPtr<Tuple>> rows;
    reader.ReadTuples(reinterpret_cast<const unsigned char *>(block.data()), block.size(), rows);
    return rows;
}

} // namespace CorTest
