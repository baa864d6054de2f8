/*
 * Answers for the layered connection class in tests by splitting the work between a PostgreSQL
 * database and temporary tables kept in memory. Registration hands over a factory, and each
 * instance it makes is steered by its connection attributes, read partly while it is built and
 * partly on each call. Queries and table metadata go to an optional backend, while creating,
 * dropping and filling tables goes to state looked up by the calling thread's session id.
 * Process-wide counters and the last user seen outlive the instances, so tests can read them at
 * any time.
 */
#include "tests/support/TestLayeredProtocol.h"

#include "dataserver/layered/DataServerLQTempTableState.h"
#include "dataserver/layered/DataServerQFTempTableState.h"
#include "dataserver/layered/LayeredProtocol.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/Identity.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/DialectFormatter.h"
#include "platform/cordata/DialectPropertiesFormatter.h"
#include "platform/cordata/GenericODBCDialect.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSink.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/ODBCDSBuilder.h"
#include "platform/cormixins/SQLODBCProtocol.h"
#include "platform/corquery/LogicalQuery.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/QueryFunction.h"
#include "tests/support/DbFixtures.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace TestLayeredProtocol {
namespace {

// Atomic because protocols may be made and used on several threads. Only s_live ever goes down;
// the other two grow for the life of the process, so a test compares values taken before and
// after.
std::atomic<std::size_t> s_live{0};
std::atomic<std::size_t> s_dialectRequests{0};
std::atomic<std::size_t> s_metadataReads{0};
// Guards s_lastUser, a string, which cannot be atomic as the counters are.
std::mutex s_mutex;
TString s_lastUser;

// DataSourceRecord sets each of these to true.
const char16_t *const kCapabilities[] = {u"CAP_CREATE_TEMP_TABLES", u"CAP_QUERY_BLENDING_REMOTE_MAPPING_TABLES",
    u"CAP_QUERY_BLENDING_PREFER_LOCAL_MAPPING_TABLES", u"CAP_QUERY_BLENDING_ALWAYS_USE_LOCAL_MAPPING_TABLES",
    u"CAP_QUERY_EXTRACT_RANGES", u"CAP_QUERY_SUPPORTS_LODJOINS", u"CAP_SUPPORTS_SPLIT_FROM_LEFT",
    u"CAP_SUPPORTS_SPLIT_FROM_RIGHT", u"CAP_QUERY_USE_QUERY_FUSION"};

// Always gives a non-empty mark when no user can be named, and keeps the two cases apart: no
// resolver on the thread, or a resolver that raises because the request has no identity.
TString CurrentUser()
{
    const RefCntPtr<SessionContext> context = SessionContext::GetCurrent();
    const RefCntPtr<Identity::Resolver> resolver = context ? context->GetIdentityResolver() : nullptr;
    if (!resolver)
        return TString(u"<none>");
    try {
        return resolver->GetCurrentUser().GetName();
    } catch (const DataSourceException &) {
        // A session whose request names neither user nor groups.
        return TString(u"<no identity>");
    }
}

TString Utf8(const std::string &text)
{
    return TString::fromUtf8(text);
}

// The PostgreSQL fixture through the generic SQL-over-ODBC protocol.
class PostgresBackend final : public SQLODBCProtocol
{
public:
    explicit PostgresBackend(const AttributeMap &attributes) : SQLODBCProtocol(attributes, &Build) { }

    // User and password are taken as a pair: without a user both come from the fixture, and a
    // password given alone is ignored. Extras go after the fixed setting, so "Fetch=100" becomes
    // "BoolsAsChar=0;Fetch=100".
    static AttributeMap Attributes(const TString &user, const TString &password, const TString &extras)
    {
        const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
        return AttributeMap{{ODBCConstants::attrODBCDriver, Utf8(CorTest::OdbcFixture::Load().postgresDriver)},
            {DataConnectionAttrs::attrServer, Utf8(postgres.host)},
            {DataConnectionAttrs::attrPort, TString::number(postgres.port)},
            {DataConnectionAttrs::attrDatabase, Utf8(postgres.database)},
            {DataConnectionAttrs::attrUsername, user.empty() ? Utf8(postgres.user) : user},
            {DataConnectionAttrs::attrPassword, user.empty() ? Utf8(postgres.password) : password},
            {ODBCConstants::attrODBCConnectStringExtras,
                extras.empty() ? TString(u"BoolsAsChar=0") : u"BoolsAsChar=0;" + extras}};
    }

private:
    // Called back by SQLODBCProtocol to make the connect string. Each key pairs the driver's
    // keyword with the attribute holding its value; the driver itself is passed separately.
    static void Build(AttributeMap &attributes, std::vector<TString> &parts)
    {
        static const std::vector<ODBCDSKey> keys{{u"SERVER", DataConnectionAttrs::attrServer},
            {u"PORT", DataConnectionAttrs::attrPort}, {u"DATABASE", DataConnectionAttrs::attrDatabase},
            {u"UID", DataConnectionAttrs::attrUsername}, {u"PWD", DataConnectionAttrs::attrPassword}};
        BuildODBCConnectString(
            attributes, parts, attributes[ODBCConstants::attrODBCDriver], keys, {ODBCConstants::attrODBCDriver});
    }
};

// Asked for on each call and not kept in the protocol, so an instance that serves several sessions
// works on the tables of the one now calling.
TString CurrentSessionId()
{
    return SessionContext::Get().GetSessionId();
}

// The sessions' temporary tables in the state of the mode the flag selects on each call, as the
// file channel keeps them: the rows, and the empty top-0 query over the layered source.
struct TempTable
{
    // Columns and rows are copies taken from the stored definition; a change reaches the session
    // only through StoreTempTable.
    QueryColumns columns;
    QueryRows rows;
};

// The two modes keep separate states, so a table stored under one setting of the flag is not found
// under the other.
bool LogicalMode()
{
    return FeatureFlags::Get().IsOn(FeatureIds::kLogicalQueryTempTables);
}

// Gives nullopt when the session has no such table in the current mode's state; a table without
// rows is still found.
std::optional<TempTable> FindTempTable(const TString &sessionId, const QualifiedName &table)
{
    if (LogicalMode()) {
        const auto definition = DataServerLQTempTableState::GetInstance()->GetTempTable(sessionId, table);
        if (!definition)
            return std::nullopt;
        return TempTable{*definition->GetColumns(), *definition->GetRows()};
    }
    const RefCntPtr<TuplesQueryFunction> definition =
        DataServerQFTempTableState::GetInstance()->GetTempTable(sessionId, table);
    if (!definition)
        return std::nullopt;
    return TempTable{definition->GetColumns(), definition->GetTuples()};
}

// Serves both a new table and one that has grown: TempTableSink::Finish stores under a name that
// already exists and relies on the new definition taking the old one's place.
void StoreTempTable(const TString &sessionId, const QualifiedName &table, TempTable contents)
{
    const QualifiedName source = QualifiedName::ParseUnquoted(TString(SQLLayeredConstants::valueClassAttr));
    if (LogicalMode()) {
        // The definition and its parts are shared as const, so adding rows means building a new
        // definition rather than changing the stored one.
        DataServerLQTempTableState::GetInstance()->AddTempTable(
            std::make_shared<const LogicalQuery::TuplesLogicalOp>(
                std::make_shared<const QueryColumns>(std::move(contents.columns)),
                std::make_shared<const QueryRows>(std::move(contents.rows)),
                std::make_shared<const LogicalQuery::TopNLogicalOp>(
                    std::make_shared<const LogicalQuery::RelationLogicalOp>(source), 0),
                table.GetLeafValue()),
            sessionId, table);
        return;
    }
    DataServerQFTempTableState::GetInstance()->AddTempTable(
        new TuplesQueryFunction(std::move(contents.columns), std::move(contents.rows),
            new TopNQueryFunction(new TableQueryFunction(source), 0)),
        sessionId, table);
}

// Appends the committed rows to the temporary table when the input is whole.
class TempTableSink final : public TupleSink
{
public:
    // A negative failsAfter means that no row is refused.
    TempTableSink(TString sessionId, QualifiedName table, long long failsAfter)
        : m_sessionId(std::move(sessionId)), m_table(std::move(table)), m_failsAfter(failsAfter)
    { }

    void AddTuple(RefCntPtr<Tuple> tuple) override
    {
        // With failsAfter 2 the first two rows are kept and the third finds the size at 2 and is
        // refused; with 0 the first row already fails. The size does not change on a refusal, so
        // later rows fail as well.
        if (m_failsAfter >= 0 && static_cast<long long>(m_rows.size()) == m_failsAfter)
            throw DataSourceException(TString(u"The test inserter refuses the row."));
        // Rows wait here until Finish, so an input that breaks off leaves the table as it was.
        m_rows.push_back(std::move(tuple));
    }

    void Finish() override
    {
        // Looked up only now, so rows that others committed since this sink was made are kept: a
        // table holding 2 rows and a sink holding 3 give 5.
        std::optional<TempTable> table = FindTempTable(m_sessionId, m_table);
        if (!table)
            throw DataSourceException(TString(u"The temporary table was dropped before the commit."));
        table->rows.insert(table->rows.end(), m_rows.begin(), m_rows.end());
        StoreTempTable(m_sessionId, m_table, std::move(*table));
    }

private:
    // Fixed when the sink is made, so the commit goes to that session whichever thread calls
    // Finish.
    TString m_sessionId;
    QualifiedName m_table;
    long long m_failsAfter;
    QueryRows m_rows;
};

class Layered final : public Protocol
{
public:
    explicit Layered(const AttributeMap &attributes) : Protocol(attributes)
    {
        {
            // Recorded before anything can fail, so LastUserSeen also reflects an attempt that
            // ends in an exception. The inner block releases the lock before the backend is made.
            std::lock_guard<std::mutex> lock(s_mutex);
            s_lastUser = CurrentUser();
        }
        if (LookupString(attributes, attrFail) == failConstruct)
            throw DataSourceException(TString(u"The test data source cannot be opened."), 3);
        if (LookupString(attributes, attrBackend) == backendPostgres)
            m_backend = new PostgresBackend(PostgresBackend::Attributes(
                LookupString(attributes, DataConnectionAttrs::attrUsername),
                LookupString(attributes, DataConnectionAttrs::attrPassword), LookupString(attributes, attrOdbcExtras)));
        // Must stay last: a constructor that throws gets no destructor call, so counting earlier
        // would leave s_live too high after a failure.
        ++s_live;
    }
    ~Layered() override { --s_live; }

    const BaseDialect *GetBaseDialect() override
    {
        // Counted before the failure check, so refused requests count too.
        ++s_dialectRequests;
        if (GetConnectionAttribute(attrFail) == failDialect)
            throw DataSourceException(TString(u"The test channel cannot connect."), 1);
        // This is the layered dialect, not the backend's, and the pointer is valid only while the
        // protocol lives.
        return &m_dialect;
    }

    RefCntPtr<TupleSource> RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &columns) override
    {
        // Checked before Backend(), so the missing tuple source can be tested without a database.
        if (!GetConnectionAttribute(attrNoTupleSource).empty())
            return nullptr;
        return Backend().RunQuery(query, columns);
    }

    RefCntPtr<TupleSource> ExtendedQuery(const AttributeMap &arguments) override
    {
        if (!GetConnectionAttribute(attrNoTupleSource).empty())
            return nullptr;
        const TString sql = LookupString(arguments, argSql);
        if (sql.empty())
            throw DataSourceException(TString(u"The test protocol compiles only SQL extended queries."),
                DataSourceExceptionTypes::kQueryCompile);
        // The empty list means that no column metadata accompanies the query.
        return Backend().RunQuery(RawQuery(sql, false, false, false, true), {});
    }

    // Tries three sources in order: the data source itself for an empty name or the class's own
    // name, then the session's temporary tables, then the database. A temporary table therefore
    // hides a database table of the same name.
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override
    {
        ++s_metadataReads;
        const TString table = LookupString(attributes, DataConnectionAttrs::attrTablename);
        if (table.empty() || table == SQLLayeredConstants::valueClassAttr) {
            // Read into a list of their own before anything is added, so a failing read leaves
            // records untouched and the data source record precedes its columns.
            std::vector<MetadataRecord> columns;
            const TString columnsOf = GetConnectionAttribute(attrTable);
            // Without a table name the backend is not needed, and the answer is the data source
            // record alone.
            if (!columnsOf.empty())
                Backend().ReadMetadata(AttributeMap{{DataConnectionAttrs::attrTablename, columnsOf}}, columns);
            records.push_back(DataSourceRecord());
            records.insert(records.end(), columns.begin(), columns.end());
            return;
        }
        // The session's definition answers for its temporary tables, as the file channel does.
        if (const std::optional<TempTable> temp =
                FindTempTable(CurrentSessionId(), QualifiedName::ParseUnquoted(table))) {
            records.insert(records.end(), temp->columns.begin(), temp->columns.end());
            return;
        }
        Backend().ReadMetadata(AttributeMap{{DataConnectionAttrs::attrTablename, table}}, records);
    }

    bool CreateTable(const QualifiedName &name, const std::vector<MetadataRecord> &columns, const TString &) override
    {
        if (FindTempTable(CurrentSessionId(), name))
            return false;
        // Starts with no rows; they arrive later through the sink from MakeDataInserter.
        StoreTempTable(CurrentSessionId(), name, TempTable{columns, {}});
        return true;
    }

    bool DropTable(const QualifiedName &name) override
    {
        // The logical-query state keeps its tables until the session goes.
        if (!FindTempTable(CurrentSessionId(), name) || LogicalMode())
            return false;
        DataServerQFTempTableState::GetInstance()->RemoveTempTable(CurrentSessionId(), name);
        return true;
    }

    // Does not check that the table exists; a missing one is reported when the sink finishes. The
    // tuple source is ignored, since the rows come through AddTuple.
    RefCntPtr<TupleSink> MakeDataInserter(
        const QualifiedName &name, const std::vector<MetadataRecord> &, RefCntPtr<TupleSource>) override
    {
        if (!GetConnectionAttribute(attrNoSink).empty())
            return nullptr;
        const TString failsAfter = GetConnectionAttribute(attrSinkFailsAfter);
        // An absent attribute becomes -1, the value for a sink that never refuses.
        return new TempTableSink(CurrentSessionId(), name, failsAfter.empty() ? -1 : failsAfter.toLongLong());
    }

    DataValue GetLastModifiedDateTime() override { return DataValue(kLastModified); }

    static RefCntPtr<IProtocol> Construct(const AttributeMap &attributes) { return new Layered(attributes); }

private:
    // A protocol may be made without a backend and still answer its dialect, its data source
    // record and temporary table calls; the exception comes only when a call needs the database.
    IProtocol &Backend()
    {
        if (!m_backend)
            throw DataSourceException(TString(u"The test data source has no database behind it."));
        return *m_backend;
    }

    MetadataRecord DataSourceRecord() const
    {
        MetadataRecord record(MetadataRecordClass::DataSource, TString(SQLLayeredConstants::valueClassAttr),
            OLEDBType::DBTYPE_EMPTY, DT_UNKNOWN);
        TString definition = GetConnectionAttribute(attrDataSourceXml);
        if (definition.empty())
            definition = TString(u"<datasource name='Sales'><connection class='postgres' database='") +
                kDefaultDatabasePath +
                u"' server='db.example'><relation name='orders' table='[public].[orders]' "
                u"type='table'/></connection></datasource>";
        record.SetAttribute(XMLTokens::attrDatasource, DataValue(GetBinaryCollation(), definition));
        for (const char16_t *capability : kCapabilities)
            record.SetAttribute(capability, DataValue(true));
        const TString variables = GetConnectionAttribute(attrDatabaseVariables);
        if (!variables.empty())
            record.SetAttribute(DataConnectionAttrs::attrDatabaseVariables, DataValue(GetBinaryCollation(), variables));
        // Without a backend the record carries no database dialect at all.
        if (m_backend)
            WriteBackendDialect(record, m_backendDialect);
        return record;
    }

    // The database's dialect in both forms a data server gives it: the definition (clients from
    // 1.3.0 on) and the class, version and detected properties (older clients).
    static void WriteBackendDialect(MetadataRecord &record, const GenericODBCDetectedDialect &backendDialect)
    {
        // The same object is used in two ways: the definition, class and version are read through
        // the base type, the detected properties through the derived one.
        const BaseDialect *dialect = &backendDialect;
        XMLStringFormatter definition{TString(), TString()};
        DialectFormatter(definition).Format(*dialect);
        record.SetAttribute(
            DialectFormatter::tagDialectDefinition, DataValue(GetBinaryCollation(), definition.GetOutput()));
        record.SetAttribute(DataConnectionAttrs::attrClass, DataValue(GetBinaryCollation(), dialect->GetClass()));
        record.SetAttribute(
            XMLTokens::attrVersion, DataValue(GetBinaryCollation(), dialect->GetVersion().GetAsString()));
        // A second formatter keeps the properties out of the definition's text, as each goes into
        // its own attribute.
        XMLStringFormatter properties{TString(), TString()};
        DialectPropertiesFormatter::OutputProperties(properties, backendDialect.GetDialectProperties());
        record.SetAttribute(
            DialectPropertiesFormatter::tagDialect, DataValue(GetBinaryCollation(), properties.GetOutput()));
    }

    SQLDialect m_dialect{TString(SQLLayeredConstants::valueClassAttr), VersionNumber(1, 0, 0)};
    // Null unless attrBackend asked for PostgreSQL; reach it through Backend(), which checks.
    RefCntPtr<IProtocol> m_backend;
    // How the database behind is described to clients: the generic ODBC class with the detected
    // properties of a PostgreSQL driver.
    GenericODBCDetectedDialect m_backendDialect{TString(GenericODBCConstants::valueClassAttr), VersionNumber(15, 0, 0),
        TString(), GenericODBC::DialectProperties()};
};

} // namespace

// Supplies only the factory and leaves the other callbacks null, while RegisterRealProtocol also
// passes attribute normalization and matching.
void Register()
{
    Protocol::RegisterProtocol(SQLLayeredConstants::valueClassAttr, &Layered::Construct, nullptr, nullptr, nullptr);
}

void RegisterRealProtocol()
{
    // The lambda is there because a constructor has no address that could be passed as the
    // factory.
    Protocol::RegisterProtocol(
        TString(SQLLayeredConstants::valueClassAttr),
        [](const AttributeMap &attributes) -> RefCntPtr<IProtocol> { return new LayeredProtocol(attributes); },
        &LayeredProtocol::NormalizeConnectionAttributes, nullptr, &ProtocolBase::MatchesConnectionAttr);
}

std::size_t LiveCount()
{
    return s_live;
}

TString LastUserSeen()
{
    // The lock covers the copy made for the return value, so a protocol being made on another
    // thread cannot change the string meanwhile.
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_lastUser;
}

std::size_t DialectRequests()
{
    return s_dialectRequests;
}

// One read of the data source counts once even when it also reads columns from the backend, whose
// own reads are not counted.
std::size_t MetadataReads()
{
    return s_metadataReads;
}

} // namespace TestLayeredProtocol
