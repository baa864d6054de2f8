// The test connectors over the PostgreSQL fixture through psqlodbc: both forms connect, are
// pooled and handed out again; the fixture's users with awkward passwords and the one without
// temporary tables; the connect failures; and rows moved by each way of inserting.
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/MemoryTupleSource.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/SQLMetadataRewriterPool.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSink.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/support/DbFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace FrameTest;
using InsertVariant = ConnectorConnection::InsertVariant;

constexpr int kCreateTempTables = 14;

TString Utf8(const std::string &text)
{
    return TString::fromUtf8(text);
}

// The class name selects the form of test connector, while server, port and database come from the
// fixture. User and password are parameters so that tests can log in as the fixture's other users
// or with a wrong password.
AttributeMap PostgresAttributes(const char16_t *className, const std::string &user, const std::string &password)
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    return AttributeMap{{DataConnectionAttrs::attrClass, className},
        {DataConnectionAttrs::attrServer, Utf8(postgres.host)},
        {DataConnectionAttrs::attrPort, TString::number(postgres.port)},
        {DataConnectionAttrs::attrDatabase, Utf8(postgres.database)}, {DataConnectionAttrs::attrUsername, Utf8(user)},
        {DataConnectionAttrs::attrPassword, Utf8(password)}};
}

AttributeMap PostgresAttributes(const char16_t *className)
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    return PostgresAttributes(className, postgres.user, postgres.password);
}

// Runs a statement whose rows the caller reads. It differs from Command only in the first flag,
// which is true there and false here.
RefCntPtr<TupleSource> Query(SQLConnection &connection, const TString &sql)
{
    return connection.GetOpenProtocol().RunQuery(RawQuery(sql, false, false, false, true), {});
}

void Command(SQLConnection &connection, const TString &sql)
{
    connection.GetOpenProtocol().RunQuery(RawQuery(sql, true, false, false, true), {});
}

// Returns the first column of the first row as text and ignores what follows, so it suits queries
// that yield a single value.
TString QueryText(SQLConnection &connection, const TString &sql)
{
    const RefCntPtr<TupleSource> rows = Query(connection, sql);
    EXPECT_TRUE(rows && rows->HasMoreTuples());
    return rows->NextTuple()->GetDataValue(0).GetString();
}

// Gives each test its own session and protocol pool. What DataConnection remembers about protocol
// groups is static, so it is forgotten both before and after a test; otherwise a capability probed
// in one test would answer for the next.
class ConnectorFrameReal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterFrameTestConnectors();
        DataConnection::ForgetProtocolGroupsForTesting();
        // The pool hangs on the session that the restorer was built with, which is how connections
        // made in a test come to use this pool and how its counts can be checked.
        m_session->SetProtocolPool(m_pool);
    }
    void TearDown() override
    {
        m_pool->CloseAllProtocols();
        DataConnection::ForgetProtocolGroupsForTesting();
    }

    const CorTest::PostgresFixture m_postgres = CorTest::PostgresFixture::Load();
    PlatformLog m_log;
    RefCntPtr<SessionContext> m_session{new SessionContext};
    // Built from m_session and therefore declared after it. Members are destroyed in reverse
    // order, so the pool goes first, then the restorer, then the session.
    SessionContextRestorer m_restorer{m_session};
    RefCntPtr<ProtocolPool> m_pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
};

// One form of test connector together with what its log lines must show. The function member lets
// the test create either form without knowing its class.
struct FormCase
{
    const char *name;
    const char16_t *className;
    std::function<RefCntPtr<DataConnection>(const AttributeMap &)> create;
    const char *displayName;
    // The DRIVER value the protocol's string begins with.
    const char *driver;
};

// GoogleTest finds this overload through the argument's type and prints the case by name; without
// it, a failure would show the struct as raw bytes.
void PrintTo(const FormCase &formCase, std::ostream *out)
{
    *out << formCase.name;
}

class ConnectorFrameRealForms : public ConnectorFrameReal, public ::testing::WithParamInterface<FormCase>
{ };

// Follows one link through its life: connect, log line, dialect, query, return to the pool, and
// reuse by a second connection with the same attributes.
TEST_P(ConnectorFrameRealForms, ConnectsLogsInstallsTheDialectAndComesBackFromThePool)
{
    const FormCase &form = GetParam();
    const AttributeMap attributes = PostgresAttributes(form.className);
    RefCntPtr<DataConnection> first = form.create(attributes);
    // The cast to a reference throws if the form does not create an SQL connection, so no null
    // check is needed.
    auto &connection = dynamic_cast<SQLConnection &>(*first);
    connection.Connect(false);
    ASSERT_TRUE(connection.IsConnected());
    // The expected line is put together from the connection's own version values, so it holds for
    // any minor release of the server; the major version is pinned separately to 15.
    const std::string line = std::string("Connected to ") + form.displayName + " version \"" +
        connection.GetServerVersionString().toUtf8() + "\", recognized as \"" +
        connection.GetServerVersion().GetAsString().toUtf8() + "\"";
    EXPECT_EQ(m_log.LinesWith(line), 1) << m_log.Text();
    EXPECT_EQ(connection.GetServerVersion().GetNumber(0), 15u);
    EXPECT_EQ(connection.GetDialect(), FrameTestDialect::Singleton());
    // PostgreSQL returns current_user in its own type "name"; the cast turns it into an ordinary
    // character column.
    EXPECT_EQ(QueryText(connection, u"SELECT CAST(current_user AS varchar(64))"), Utf8(m_postgres.user));
    EXPECT_EQ(m_log.LinesWith(std::string("connecting with \"DRIVER=") + form.driver + ";"), 1) << m_log.Text();
    // Kept only to compare identity later. The pool still holds the protocol after Disconnect, as
    // the idle count of one shows, so the address cannot belong to a new object.
    IProtocol *protocol = connection.GetProtocolIfAvailable();

    connection.Disconnect();
    EXPECT_EQ(m_pool->GetIdleCount(), 1u);
    RefCntPtr<DataConnection> second = form.create(attributes);
    second->Connect(false);
    EXPECT_EQ(second->GetProtocolIfAvailable(), protocol);
    // Still one protocol in the pool: the second connection took over the idle link and opened
    // none of its own.
    EXPECT_EQ(m_pool->GetPooledCount(), 1u);
    // The line is written for each connect, including one served from the pool, hence two.
    EXPECT_EQ(m_log.LinesWith(line), 2) << m_log.Text();
}

// The name of each case becomes part of the test's name, so GoogleTest needs it to be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(ConnectorFrame, ConnectorFrameRealForms,
    ::testing::Values(
        FormCase{"BaseBuilt", kTableClass, &TableFormConnection::Create, "CorTest Table", "PostgreSQL Unicode"},
        FormCase{"SelfBuilt", kNewestClass, &NewestFormConnection::Create, "CorTest Newest",
            "CorTest Frame ODBC Driver 2.0"}),
    [](const ::testing::TestParamInfo<FormCase> &info) { return info.param.name; });

TEST_F(ConnectorFrameReal, TheTemporaryTableProbeAnswersPerUser)
{
    TableFormConnection allowed(PostgresAttributes(kTableClass));
    allowed.Connect(false);
    EXPECT_TRUE(allowed.HasCapability(kCreateTempTables));

    // The log's size is noted after the first user has connected. Reading from there on leaves out
    // that user's own CREATE TEMPORARY TABLE, so a match can only come from later statements.
    const std::uintmax_t logStart = m_postgres.StatementLogSize();
    TableFormConnection refused(PostgresAttributes(kTableClass, m_postgres.noTempUser, m_postgres.noTempPassword));
    refused.Connect(false);
    // A refused probe must not fail the connect; it only settles the capability as absent.
    EXPECT_TRUE(refused.IsConnected());
    EXPECT_FALSE(refused.HasCapability(kCreateTempTables));
    EXPECT_NE(m_postgres.ReadStatementLog(logStart).find("CREATE TEMPORARY TABLE"), std::string::npos);
    // Defined and false are checked separately, because a capability nobody has probed would not
    // be there either. Together they show that the refusal was recorded for the group.
    EXPECT_TRUE(DataConnection::IsProtocolGroupCapabilityDefined(*refused.GetProtocol(), kCreateTempTables));
    EXPECT_FALSE(DataConnection::HasProtocolGroupCapability(*refused.GetProtocol(), kCreateTempTables));
    // The other user's answer is its own group's.
    EXPECT_TRUE(DataConnection::HasProtocolGroupCapability(*allowed.GetProtocol(), kCreateTempTables));
}

// Each awkward password goes through both forms, the one whose string the base class builds and
// the one that builds its own. The server's answer to current_user proves that the login worked as
// the intended user.
TEST_F(ConnectorFrameReal, UsersWithBracedPasswordsLogInThroughTheBuilder)
{
    for (const auto &[user, password] : {std::pair{m_postgres.braceUser, m_postgres.bracePassword},
             std::pair{m_postgres.specialUser, m_postgres.specialPassword}}) {
        SCOPED_TRACE(user);
        for (const char16_t *className : {kTableClass, kNewestClass}) {
            // This compares addresses, not text, which works because the loop takes its values
            // from the same two constants.
            RefCntPtr<DataConnection> connection = className == kTableClass
                ? TableFormConnection::Create(PostgresAttributes(className, user, password))
                : NewestFormConnection::Create(PostgresAttributes(className, user, password));
            connection->Connect(false);
            EXPECT_EQ(
                QueryText(dynamic_cast<SQLConnection &>(*connection), u"SELECT CAST(current_user AS varchar(64))"),
                Utf8(user));
        }
    }
    // The password's "DRIVER={y" stayed inside its value.
    EXPECT_EQ(m_log.Text().find("DRIVER={y"), std::string::npos) << m_log.Text();
    // The password must not be readable in the log either, although the connect string is logged.
    EXPECT_EQ(m_log.Text().find(m_postgres.specialPassword), std::string::npos) << m_log.Text();
}

// Renames the columns it is given and records the table.
class RenamingRewriter : public SQLMetadataRewriter
{
public:
    // Relations and names pass through unchanged, so that whatever a test sees changed comes from
    // RewriteMetadata alone.
    RefCntPtr<SQLRelation> RewriteSQLRelation(const RefCntPtr<SQLRelation> &relation) override { return relation; }
    void RewriteSQLRelationNames(const RelationNames &names, RelationNames &rewritten) override { rewritten = names; }
    // Changes the records in place: a column named label comes back as rw_label. The table name is
    // recorded first, so a test can tell which tables were offered.
    void RewriteMetadata(const TString &table, std::vector<MetadataRecord> &records) override
    {
        tables.push_back(table);
        for (MetadataRecord &record : records)
            record.SetRemoteName(TString(u"rw_") + record.GetRemoteName());
    }
    std::vector<TString> tables;
};

// Reads the same table twice, first without a rewriter and then with one. The first read must
// still deliver the plain columns and leave one log line about the missing rewriter.
TEST_F(ConnectorFrameReal, TableMetadataGoesThroughTheRewriter)
{
    TableFormConnection connection(PostgresAttributes(kTableClass));
    connection.Connect(false);
    // A table of the catalogue (a temporary one is in no schema the catalogue calls list).
    Command(connection, u"DROP TABLE IF EXISTS cortest_frame_meta");
    Command(connection, u"CREATE TABLE cortest_frame_meta (id integer, label text)");
    const AttributeMap table{{DataConnectionAttrs::attrTablename, u"cortest_frame_meta"}};

    std::vector<MetadataRecord> plain;
    connection.GetOpenProtocol().ReadMetadata(table, plain);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].GetRemoteName(), TString(u"id"));
    EXPECT_EQ(m_log.LinesWith("TableFormProtocol::ReadMetadataImpl: SQLMetadataRewriter not found."), 1)
        << m_log.Text();

    const RefCntPtr<RenamingRewriter> rewriter(new RenamingRewriter);
    // Registered under the class the connection was built with, since that is the key by which its
    // rewriter is looked up.
    SQLMetadataRewriterPool::Register(kTableClass, rewriter);
    std::vector<MetadataRecord> rewritten;
    connection.GetOpenProtocol().ReadMetadata(table, rewritten);
    // The rewriter and the table are cleared away before the checks that follow, because a failing
    // ASSERT returns from the test at once and would leave both behind.
    SQLMetadataRewriterPool::Register(kTableClass, nullptr);
    Command(connection, u"DROP TABLE cortest_frame_meta");
    ASSERT_EQ(rewritten.size(), 2u);
    EXPECT_EQ(rewritten[1].GetRemoteName(), TString(u"rw_label"));
    EXPECT_EQ(rewriter->tables, std::vector<TString>{TString(u"cortest_frame_meta")});
    // Still the one line from the first read: the second found a rewriter and added none.
    EXPECT_EQ(m_log.LinesWith("SQLMetadataRewriter not found."), 1) << m_log.Text();
}

// The attributes come from a function because the cases are listed before any test runs, while the
// fixture's data is wanted only when the case is tried.
struct ConnectFailureCase
{
    const char *name;
    std::function<AttributeMap(const CorTest::PostgresFixture &)> attributes;
    // A text of the driver's (or driver manager's) own messages.
    const char *driverMessage;
};

void PrintTo(const ConnectFailureCase &failureCase, std::ostream *out)
{
    *out << failureCase.name;
}

class ConnectorFrameRealFailures : public ConnectorFrameReal, public ::testing::WithParamInterface<ConnectFailureCase>
{ };

// Each failure must carry two layers: the connector's own message naming the server, and beneath
// it the text of the driver or driver manager. Neither the messages nor the log may contain the
// password.
TEST_P(ConnectorFrameRealFailures, AFailedConnectNamesTheServerAndKeepsNoProtocol)
{
    const AttributeMap attributes = GetParam().attributes(m_postgres);
    const std::string password = LookupString(attributes, DataConnectionAttrs::attrPassword).toUtf8();
    TableFormConnection connection(attributes);
    try {
        connection.Connect(false);
        ADD_FAILURE() << "connected";
    } catch (const CorvaneException &failure) {
        // The expected text comes from the same message table the product uses, with the host
        // filled in, so the check does not depend on the wording.
        EXPECT_EQ(failure.GetMessage(), TString(LookupTFmtStr(869862986).arg(Utf8(m_postgres.host))));
        const std::string messages = failure.GetConcatenatedMessages().toUtf8();
        EXPECT_NE(messages.find(GetParam().driverMessage), std::string::npos) << messages;
        EXPECT_EQ(messages.find(password), std::string::npos) << messages;
    }
    EXPECT_FALSE(connection.IsConnected());
    // A link that never came up must not stay in the pool, where a later connect with the same
    // attributes could be handed it.
    EXPECT_EQ(m_pool->GetPooledCount(), 0u);
    EXPECT_EQ(m_log.Text().find(password), std::string::npos) << m_log.Text();
}

INSTANTIATE_TEST_SUITE_P(ConnectorFrame, ConnectorFrameRealFailures,
    ::testing::Values(ConnectFailureCase{"ClosedPort",
                          [](const CorTest::PostgresFixture &) {
                              AttributeMap attributes = PostgresAttributes(kTableClass);
                              // Nothing listens on this port, so the attempt is refused before any
                              // login takes place.
                              attributes[DataConnectionAttrs::attrPort] = TString::number(ClosedPort());
                              return attributes;
                          },
                          "Connection refused"},
        ConnectFailureCase{"WrongPassword",
            [](const CorTest::PostgresFixture &postgres) {
                // The server is reached and does the refusing here. The password is distinctive
                // enough for the search through messages and log to mean something.
                return PostgresAttributes(kTableClass, postgres.user, "Wrong-Password-77");
            },
            "password authentication failed"},
        ConnectFailureCase{"DriverLibraryMissing",
            [](const CorTest::PostgresFixture &) {
                AttributeMap attributes = PostgresAttributes(kTableClass);
                // In this case the attribute carries the name of a driver whose library is not
                // there. The driver manager fails while loading it, so no server is contacted.
                attributes[DataConnectionAttrs::attrExpectedDriverVersion] =
                    Utf8(CorTest::OdbcFixture::Load().missingLibraryDriver);
                return attributes;
            },
            "libcortest-missing.so"}),
    [](const ::testing::TestParamInfo<ConnectFailureCase> &info) { return info.param.name; });

// A connector with its own way of inserting (a family's bulk load): every row in one transaction,
// through the protocol's inserter.
class OwnInsertConnection : public TableFormConnection
{
public:
    using TableFormConnection::TableFormConnection;

    // Takes over the whole insertion: one transaction around a single pull of all rows, committed
    // only if the pull returns. The options are ignored, so settings for the length of
    // transactions have no effect here.
    void InsertDataImpl(const QualifiedName &name, const std::vector<MetadataRecord> &columns,
        RefCntPtr<TupleSource> rows, const AttributeMap &) override
    {
        IProtocol &protocol = GetOpenProtocol();
        protocol.BeginTransaction();
        try {
            // Made inside the try block, so that a failure to prepare the insertion rolls back as
            // well. It needs the rows before the next line moves them away.
            const RefCntPtr<TupleSink> sink = protocol.MakeDataInserter(name, columns, rows);
            sink->Pull(std::move(rows));
            protocol.CommitTransaction();
        } catch (...) {
            protocol.RollbackTransaction();
            // Rethrows the original exception after the rollback, so the caller still sees which
            // row was refused and why.
            throw;
        }
    }
};

// Chooses the way of inserting. An empty variant makes the fixture build an OwnInsertConnection; a
// value makes it a TableFormConnection switched to that variant.
struct InsertCase
{
    const char *name;
    // Without a value: the connector's own InsertDataImpl.
    std::optional<InsertVariant> variant;
};

void PrintTo(const InsertCase &insertCase, std::ostream *out)
{
    *out << insertCase.name;
}

const TString kInsertTable = u"cortest_frame_insert";

// The column's collation plays no part in these tests, so the text is given the unknown one.
DataValue Text(const TString &text)
{
    return DataValue(GetUnknownCollation(), text);
}

class ConnectorFrameRealInsert : public ConnectorFrameReal, public ::testing::WithParamInterface<InsertCase>
{
protected:
    void SetUp() override
    {
        // The base comes first: it registers the test connectors and attaches the pool that the
        // connect below relies on.
        ConnectorFrameReal::SetUp();
        if (GetParam().variant)
            m_connection.reset(new TableFormConnection(PostgresAttributes(kTableClass)));
        else
            m_connection.reset(new OwnInsertConnection(PostgresAttributes(kTableClass)));
        if (GetParam().variant)
            m_connection->UseInsertVariant(*GetParam().variant);
        m_connection->Connect(false);
        // A temporary table belongs to its session, so it vanishes with the link and repeated runs
        // do not collide. The CHECK on n gives the tests a value of the right type, 13, that only
        // the server can refuse.
        Command(*m_connection,
            u"CREATE TEMPORARY TABLE " + kInsertTable +
                u" (id bigint, n bigint CHECK (n <> 13), r double precision, t text)");
        // The columns are read from a query on the new table instead of being written by hand, so
        // the inserter works with the types the server reports.
        m_connection->GetOpenProtocol().ReadMetadata(
            RawQuery(u"SELECT id, n, r, t FROM " + kInsertTable, false, false, false, true), m_columns);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, which counts on
        // these four columns.
        ASSERT_EQ(m_columns.size(), 4u);
    }

    // Wraps the rows in a memory source and calls the connection's InsertDataImpl directly. What
    // it throws passes through to the test, which is how the refusals are examined.
    void Insert(const std::vector<std::vector<DataValue>> &rows, const AttributeMap &options = {})
    {
        MemoryTupleSource::Rows tuples;
        for (const std::vector<DataValue> &row : rows)
            tuples.push_back(RefCntPtr<Tuple>(new Tuple(row)));
        m_connection->InsertDataImpl(QualifiedName({kInsertTable}), m_columns,
            RefCntPtr<TupleSource>(new MemoryTupleSource(m_columns, std::move(tuples))), options);
    }

    // Reads the table back over the same connection, which is needed because no other session sees
    // the temporary table. SQL promises no order by itself, so sorting by id is what lets the
    // caller match rows by index.
    std::vector<RefCntPtr<Tuple>> Stored()
    {
        std::vector<RefCntPtr<Tuple>> stored;
        const RefCntPtr<TupleSource> rows =
            Query(*m_connection, u"SELECT id, n, r, t FROM " + kInsertTable + u" ORDER BY id");
        while (rows->HasMoreTuples())
            stored.push_back(rows->NextTuple());
        return stored;
    }

    // The values stand in the order id, n, r, t, the same as in m_columns; the inserter gets them
    // by position.
    static std::vector<DataValue> Row(std::int64_t id, DataValue n, DataValue r, DataValue t)
    {
        return {DataValue(id), std::move(n), std::move(r), std::move(t)};
    }

    // Three rows, the middle one's n a text that is no number.
    static std::vector<std::vector<DataValue>> RowsWithARefusedThird()
    {
        // Text that is no number cannot become the bigint that n needs, so the third row fails on
        // the client's side. The rows around it are valid, which leaves no doubt about the one
        // that is to be named.
        return {Row(1, DataValue(std::int64_t{1}), DataValue(1.0), Text(u"a")),
            Row(2, DataValue(std::int64_t{2}), DataValue(2.0), Text(u"b")),
            Row(3, Text(u"not a number"), DataValue(3.0), Text(u"c")),
            Row(4, DataValue(std::int64_t{4}), DataValue(4.0), Text(u"d"))};
    }

    // Four rows, the server refusing the third (its n is 13).
    static std::vector<std::vector<DataValue>> RowsWithAThirdTheServerRefuses()
    {
        std::vector<std::vector<DataValue>> rows = RowsWithARefusedThird();
        // Index 2 is the third row and index 1 its column n. The value 13 has the right type and
        // gets past the client, but breaks the table's CHECK (n <> 13).
        rows[2][1] = DataValue(std::int64_t{13});
        return rows;
    }

    // Belongs to the derived fixture, so it is destroyed before the pool and the session of the
    // base, though after TearDown has closed the pool's protocols.
    std::unique_ptr<TableFormConnection> m_connection;
    std::vector<MetadataRecord> m_columns;
};

TEST_P(ConnectorFrameRealInsert, EveryRowReadsBackEqual)
{
    const TString megabyte(1024 * 1024, u'x');
    // The values sit at the edges of each type: nulls, the largest and smallest 64-bit integers,
    // NaN, both infinities, and 1/3, which comes back equal only if every digit survives. The
    // texts cover the empty string, a megabyte, quotes and braces, and a character that takes four
    // bytes in UTF-8 and two units in UTF-16.
    const std::vector<std::vector<DataValue>> rows{
        Row(1, DataValue::MakeNull(DT_INTEGER), DataValue::MakeNull(DT_REAL), DataValue::MakeNull(DT_STRING)),
        Row(2, DataValue(std::numeric_limits<std::int64_t>::max()), DataValue(std::nan("")), Text(u"")),
        Row(3, DataValue(std::numeric_limits<std::int64_t>::min()), DataValue(std::numeric_limits<double>::infinity()),
            Text(megabyte)),
        Row(4, DataValue(std::int64_t{0}), DataValue(-std::numeric_limits<double>::infinity()),
            Text(TString::fromUtf8("gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80"))),
        Row(5, DataValue(std::int64_t{-1}), DataValue(1.0 / 3), Text(u"it's \"quoted\"; {braced}"))};
    Insert(rows);

    const std::vector<RefCntPtr<Tuple>> stored = Stored();
    // Ends the test on a mismatch, because the loops below index the stored rows by the positions
    // of the expected ones.
    ASSERT_EQ(stored.size(), rows.size());
    for (std::size_t rowIndex = 0; rowIndex < rows.size(); ++rowIndex) {
        for (std::size_t columnIndex = 0; columnIndex < rows[rowIndex].size(); ++columnIndex) {
            SCOPED_TRACE("row " + std::to_string(rowIndex + 1) + " column " + std::to_string(columnIndex));
            const DataValue &expected = rows[rowIndex][columnIndex];
            const DataValue &actual = stored[rowIndex]->GetDataValue(columnIndex);
            // Nulls are settled first, so that the branches below only read an expected value that
            // exists.
            if (expected.IsNull()) {
                EXPECT_TRUE(actual.IsNull());
            } else if (expected.GetDataType() == DT_REAL && std::isnan(expected.GetReal())) {
                // NaN is unequal even to itself, so an ordinary comparison could not confirm it.
                EXPECT_TRUE(std::isnan(actual.GetReal()));
            } else {
                // Only the first 80 characters are printed, or a mismatch in the megabyte text
                // would flood the output.
                EXPECT_EQ(actual.Compare(expected), 0)
                    << actual.GetString().left(80).toUtf8() << " vs " << expected.GetString().left(80).toUtf8();
            }
        }
    }
}

TEST_P(ConnectorFrameRealInsert, ARefusedRowIsNamed)
{
    try {
        Insert(RowsWithARefusedThird());
        ADD_FAILURE() << "inserted";
    } catch (const DataSourceException &failure) {
        // Rows are counted from one in the message, so index 2 of the list is reported as row 3.
        EXPECT_NE(failure.GetConcatenatedMessages().find(u"row 3"), TString::npos)
            << failure.GetConcatenatedMessages().toUtf8();
    }
    // One batch: the refused row stops it before the server sees any.
    const std::vector<RefCntPtr<Tuple>> stored = Stored();
    EXPECT_TRUE(stored.empty()) << stored.size();
}

INSTANTIATE_TEST_SUITE_P(ConnectorFrame, ConnectorFrameRealInsert,
    ::testing::Values(InsertCase{"Plain", InsertVariant::Plain},
        InsertCase{"ThroughTheProtocolsInserter", InsertVariant::ThroughProtocolInserter},
        InsertCase{"InATransaction", InsertVariant::InTransaction}, InsertCase{"TheConnectorsOwn", std::nullopt}),
    [](const ::testing::TestParamInfo<InsertCase> &info) { return info.param.name; });

// A suite of its own, so that these tests get their own list of cases: they set the transaction
// options or the variant themselves and need only one starting point.
class ConnectorFrameRealTransactions : public ConnectorFrameRealInsert
{ };

TEST_P(ConnectorFrameRealTransactions, CommittedTransactionsStayWhenALaterRowIsRefused)
{
    // Every row its own transaction: the two before the refused one stay, and the failure says
    // where its rows count from.
    try {
        // With a limit of 0 ms each row closes its transaction. Rows 1 and 2 are committed, row 3
        // opens a new transaction and fails there, and row 4 is never stored.
        Insert(RowsWithAThirdTheServerRefuses(),
            {{Protocol::attrTransaction, DataConnectionAttrs::valueYesAttr}, {Protocol::attrTxnMaxMsec, u"0"}});
        ADD_FAILURE() << "inserted";
    } catch (const DataSourceException &failure) {
        const TString messages = failure.GetConcatenatedMessages();
        EXPECT_NE(messages.find(u"check constraint"), TString::npos) << messages.toUtf8();
        // The third transaction begins with row 3, so the failure has to say where its own row
        // count starts within the whole insertion.
        EXPECT_NE(messages.find(u"Rows count from row 3 of the insertion"), TString::npos) << messages.toUtf8();
    }
    EXPECT_EQ(Stored().size(), 2u);
    // The link is usable, with auto-commit back on.
    Insert({Row(9, DataValue(std::int64_t{9}), DataValue(9.0), Text(u"z"))});
    // This insertion passes no options. Its row joining the two earlier ones shows that the failed
    // transaction was closed and the link works as before.
    EXPECT_EQ(Stored().size(), 3u);
}

TEST_P(ConnectorFrameRealTransactions, OneLongTransactionIsRolledBackWhole)
{
    // The frame's variant: transactions of up to 10000 ms, here one; the rows the server took
    // before the refused one go too.
    m_connection->UseInsertVariant(InsertVariant::InTransaction);
    // The same rows as in the test above, but now rows 1 to 3 share one transaction, so the
    // refusal of the third also undoes the first two and the table ends up empty.
    EXPECT_THROW(Insert(RowsWithAThirdTheServerRefuses()), DataSourceException);
    EXPECT_TRUE(Stored().empty());
}

INSTANTIATE_TEST_SUITE_P(ConnectorFrame, ConnectorFrameRealTransactions,
    ::testing::Values(InsertCase{"Plain", InsertVariant::Plain}),
    [](const ::testing::TestParamInfo<InsertCase> &info) { return info.param.name; });

} // namespace
