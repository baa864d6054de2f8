// A live query whose work the file channel pushes to PostgreSQL, end to end: our layered protocol →
// web channel → loopback data-server front → data server → file channel → federation engine →
// generic ODBC leaf. The rows are psql's, the statement log holds the pushed SQL; cancel.xml and the
// query limit stop the pushed statement in the driver; a leaf connection lost in the middle of a
// result fails the query rather than ending it early.
#include "dataserver/layered/LayeredProtocol.h"
#include "dataserver/layered/SQLLayeredConnection.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/AppOptions.h"
#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/TNetworkProxy.h"
#include "platform/corcore/Tuple.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/LogicalQuery.h"
#include "tests/support/DataServerFront.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/DesktopDataSources.h"
#include "tests/support/LayeredDocuments.h"
#include "tests/support/PostgresDefinition.h"
#include "tests/support/PsqlRows.h"
#include "tests/support/TestLayeredProtocol.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace QueryCompilerEndToEnd {

using namespace LogicalQuery;

// The table's keys run from 1 to this number. The dropped-connection test needs it far above the
// driver's fetch piece of 100 rows, so that most of the result is still on the server when the
// link goes, and it checks that fewer rows than this arrived.
constexpr int kRows = 20000;
// The leaf of the dropped connection names itself to the server, so that only its backend ends.
constexpr const char *kDroppedApplication = "cor_qc_dropped";

QueryExpressionRef Column(const char16_t *name)
{
    return new IdentifierQueryExpression(FieldName::ParseUnquoted(TString(name)));
}

QueryExpressionRef Apply(const char16_t *name, std::vector<QueryExpressionRef> arguments)
{
    return new FunctionCallQueryExpression(TString(name), std::move(arguments));
}

// The served relation, as a layered query names it.
LogicalOpRef Served()
{
    return std::make_shared<RelationLogicalOp>(QualifiedName::ParseUnquoted(TString(u"sqlproxy")));
}

// Turns a plan into the text that goes to the protocol as a raw query. The leading :: is needed
// because the using directive also makes the namespace's own LogicalQuery visible, which would
// leave the bare name ambiguous.
TString Document(const LogicalOpRef &query)
{
    return CorTest::LayeredDocument(::LogicalQuery::LogicalQuery(query));
}

// Builds a data source document by editing the text of the shared PostgreSQL template: its
// relation element is swapped for the given one and the column elements go in just before the last
// closing datasource tag.
std::string Definition(const std::string &relation, const std::string &driverKeys, const std::string &columns)
{
    std::string definition = CorTest::PostgresTableDefinition("qc_e2e", driverKeys);
    const size_t start = definition.find("<relation ");
    // The first "/>" after the start is taken as the element's end, so the template's relation has
    // to be self-closing. The + 2 takes those two characters into the replaced range.
    const size_t end = definition.find("/>", start) + 2;
    definition.replace(start, end - start, relation);
    // The position is searched only now, because the replacement above may have changed the text's
    // length and moved everything behind it.
    definition.insert(definition.rfind("</datasource>"), columns);
    return definition;
}

// Whether a statement of the log read the table with no clause after its FROM: the log writes each
// further line of a statement after a tab.
bool ReadsTheWholeTable(const std::string &log)
{
    const std::string from = "FROM \"public\".\"qc_e2e\" \"t0\"";
    for (size_t at = log.find(from); at != std::string::npos; at = log.find(from, at + 1)) {
        // A newline and a tab after the FROM mean that the statement goes on, for example with its
        // WHERE. Any other text, or the end of the log, means it stopped at the table. The offset
        // is at most the log's length, so compare cannot throw here.
        if (log.compare(at + from.size(), 2, "\n\t") != 0)
            return true;
    }
    return false;
}

// Waits until the server runs the pushed statement over the slow relation (its filter tells it from
// other tests' slow statements), so that a cancel meets it running.
bool WaitForTheSlowStatement(std::chrono::seconds timeout)
{
    // The steady clock keeps the deadline right if the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // The text of this poll itself matches the LIKE pattern, so its own backend is left out by
        // pid; without that, the count would never be zero. The pattern's "> 1999990)" has to
        // agree with the filter of the slow queries below.
        const std::vector<std::string> running =
            CorTest::PsqlRows("SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND pid <> "
                              "pg_backend_pid() AND query LIKE '%pg_sleep(5)%> 1999990)%'");
        if (!running.empty() && running.front() != "0")
            return true;
    }
    return false;
}

// These have to name the columns of the table that SetUpTestSuite creates, as the queries refer to
// k, amount and region.
const char *const kColumns = "<column name='[k]' datatype='integer' role='dimension'/><column name='[amount]' "
                             "datatype='real' role='measure'/><column name='[region]' datatype='string' "
                             "role='dimension'/>";

// Two million rows after five seconds of the server's.
const char *const kSlowRelation = "<relation name='slow' type='text'>SELECT g AS k FROM generate_series(1, 2000000) g "
                                  "CROSS JOIN pg_sleep(5)</relation>";

// The table is made once and only read by the tests, while the front, its definitions and the
// protocol registration are set up anew for each test.
class QueryCompilerRealEndToEnd : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        curl_global_init(CURL_GLOBAL_ALL);
        CorTest::RegisterDesktopDataSourcesOnce();
        // The row values follow from the key. For k = 4242 the amount is (4242 % 89) * 2.5 = 59 *
        // 2.5 = 147.5 and the region is 'q2', as 4242 % 4 = 2. Keys divisible by 9 get a NULL
        // region, which gives the count test a group whose COUNT(region) is 0. A table left by an
        // earlier run is dropped first.
        CorTest::PsqlRows("DROP TABLE IF EXISTS qc_e2e; CREATE TABLE qc_e2e (k integer NOT NULL, amount double "
                          "precision, region text); INSERT INTO qc_e2e SELECT g, (g % 89) * 2.5, CASE WHEN g % 9 = 0 "
                          "THEN NULL ELSE 'q' || (g % 4) END FROM generate_series(1, " +
            std::to_string(kRows) + ") AS g");
    }

    void SetUp() override
    {
        TestLayeredProtocol::RegisterRealProtocol();
        m_front.AddDefinition("qc_e2e.cds",
            Definition("<relation name='qc_e2e' table='[public].[qc_e2e]' type='table'/>", "BoolsAsChar=0", kColumns));
        m_front.AddDefinition("qc_slow.cds",
            Definition(kSlowRelation, "BoolsAsChar=0", "<column name='[k]' datatype='integer' role='dimension'/>"));
        // The driver reads the result in pieces of 100 rows through a cursor.
        m_front.AddDefinition("qc_dropped.cds",
            Definition("<relation name='qc_e2e' table='[public].[qc_e2e]' type='table'/>",
                std::string("BoolsAsChar=0;UseDeclareFetch=1;Fetch=100;pqopt={application_name=") +
                    kDroppedApplication + "}",
                kColumns));
        // Answers a default-constructed proxy for whatever is asked, so that the machine's own
        // proxy settings have no say in how the loopback front is reached.
        TNetworkProxy::SetSystemProxySourceForTesting([](const TString &) { return TNetworkProxy(); });
    }
    void TearDown() override
    {
        // The proxy source and the application options are process-wide. Without this reset the
        // one-second query limit set by one test would still hold in the tests that run after it.
        TNetworkProxy::SetSystemProxySourceForTesting(nullptr);
        AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
    }

    // Makes a new protocol on every call, addressed to this test's front. The definition has to be
    // one of the .cds names added in SetUp, and the directory has to equal the path the front was
    // made with.
    RefCntPtr<LayeredProtocol> Open(const char *definition) const
    {
        return new LayeredProtocol(
            AttributeMap{{TString(DataConnectionAttrs::attrClass), TString(SQLLayeredConstants::valueClassAttr)},
                {TString(SQLLayeredConstants::attrChannel), TString(SQLLayeredConstants::channelHTTP)},
                {TString(DataConnectionAttrs::attrServer), TString(u"127.0.0.1")},
                {TString(DataConnectionAttrs::attrPort), TString::number(static_cast<unsigned>(m_front.Port()))},
                {TString(DataConnectionAttrs::attrDirectory), TString(u"/ds")},
                {TString(DataConnectionAttrs::attrDatabase), TString::fromUtf8(definition)},
                {TString(XMLTokens::attrSize), TString(u"4096")},
                {TString(DataConnectionAttrs::attrDatabaseVariables), TString(u"<variables/>")}});
    }

    // Runs the query and reads its result to the end as text rows that compare directly with
    // psql's. An exception from the run or from the reading passes through to the caller, which
    // the cancel and limit tests depend on.
    static std::vector<std::string> Rows(LayeredProtocol &protocol, const LogicalOpRef &query)
    {
        const RefCntPtr<TupleSource> source =
            protocol.RunQuery(RawQuery(Document(query), false, false, false, true), {});
        return CorTest::Rows(*source);
    }

    CorTest::DataServerFront m_front{CorTest::RealLayeredFrontOptions("/ds")};
};

TEST_F(QueryCompilerRealEndToEnd, ARowByKeyACountAndATopNArePushedAndGivePsqlsRows)
{
    const struct
    {
        const char *name;
        LogicalOpRef query;
        // The same question put to psql directly; its rows are the expected ones.
        const char *sql;
        std::vector<std::string> pushed;
    } cases[] = {
        {"one row by key",
            std::make_shared<SelectLogicalOp>(
                Served(), Apply(u"=", {Column(u"k"), new LiteralQueryExpression(DataValue(int64_t(4242)))})),
            "SELECT k, amount, region FROM qc_e2e WHERE k = 4242", {"WHERE (\"t0\".\"k\" = 4242)"}},
        {"a count of a column with NULLs",
            std::make_shared<AggregateLogicalOp>(Served(),
                QueryBindings{{FieldName::ParseUnquoted(TString(u"region")), Column(u"region")}},
                QueryBindings{{FieldName::ParseUnquoted(TString(u"n")), Apply(u"COUNT", {Column(u"region")})}}),
            "SELECT region, COUNT(region) FROM qc_e2e GROUP BY region", {"COUNT(\"t0\".\"region\")", "GROUP BY"}},
        {"a top 10", std::make_shared<TopNLogicalOp>(Served(), 10, QueryOrderBys{{Column(u"k"), false}}),
            "SELECT k, amount, region FROM qc_e2e ORDER BY k DESC LIMIT 10",
            {"ORDER BY \"t0\".\"k\" DESC NULLS LAST", "LIMIT 10"}},
    };
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    const RefCntPtr<LayeredProtocol> protocol = Open("qc_e2e.cds");
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The log's size is noted before the query, so that the later read starts there and leaves
        // out the statements of earlier cases.
        const std::uintmax_t start = postgres.StatementLogSize();
        std::vector<std::string> rows = Rows(*protocol, testCase.query);
        std::vector<std::string> expected = CorTest::PsqlRows(testCase.sql);
        // Only the top 10 has a defined order, so the other cases are sorted on both sides before
        // comparing. The case is recognised by its name, so a new name has to be entered here too.
        // The pushed NULLS LAST makes no difference to psql's plain DESC, because k is NOT NULL.
        if (std::string(testCase.name) != "a top 10") {
            std::sort(rows.begin(), rows.end());
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(rows, expected);
        const std::string log = postgres.ReadStatementLog(start);
        for (const std::string &part : testCase.pushed)
            EXPECT_NE(log.find(part), std::string::npos) << part << " in\n" << log;
        // The psql statement above may be in this part of the log as well, but it writes the table
        // as a bare qc_e2e, which the quoted FROM text searched for here does not match.
        EXPECT_FALSE(ReadsTheWholeTable(log)) << log;
    }
}

// The driver's column list of the table (SQLColumns) in the statement log.
std::size_t CatalogueReadsOfTheTable(const std::string &log)
{
    // The driver escapes the underscore because LIKE would take it as a wildcard. The doubled
    // backslash is C++ escaping for the single one that stands in the log.
    const std::string read = "c.relname like 'qc\\_e2e'";
    std::size_t count = 0;
    for (size_t at = log.find(read); at != std::string::npos; at = log.find(read, at + 1))
        ++count;
    return count;
}

TEST_F(QueryCompilerRealEndToEnd, TheTablesColumnsAreReadFromTheDriverOnceForASessionsQueries)
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    const std::uintmax_t start = postgres.StatementLogSize();
    const RefCntPtr<LayeredProtocol> protocol = Open("qc_e2e.cds");
    const LogicalOpRef byKey = std::make_shared<SelectLogicalOp>(
        Served(), Apply(u"=", {Column(u"k"), new LiteralQueryExpression(DataValue(int64_t(17)))}));
    EXPECT_EQ(Rows(*protocol, byKey), CorTest::PsqlRows("SELECT k, amount, region FROM qc_e2e WHERE k = 17"));
    const std::size_t first = CatalogueReadsOfTheTable(postgres.ReadStatementLog(start));
    // Only an upper bound: the first query may read the columns once or not at all.
    EXPECT_LE(first, 1u);
    // Noted after the first query, so that the part of the log read below holds the repeated runs
    // and not that first column read.
    const std::uintmax_t later = postgres.StatementLogSize();
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(Rows(*protocol, byKey).size(), 1u);
    const std::string log = postgres.ReadStatementLog(later);
    EXPECT_EQ(CatalogueReadsOfTheTable(log), 0u) << log;
    // Shows that the repeated runs did reach the server. Without it, finding no column reads would
    // also be true of a log with no statements at all.
    EXPECT_NE(log.find("WHERE (\"t0\".\"k\" = 17)"), std::string::npos) << log;
}

TEST_F(QueryCompilerRealEndToEnd, CancelXmlStopsThePushedStatementInTheDriver)
{
    const RefCntPtr<LayeredProtocol> protocol = Open("qc_slow.cds");
    // Keeps 10 of the two million rows. The number is also the mark by which
    // WaitForTheSlowStatement finds this statement on the server.
    const LogicalOpRef query = std::make_shared<SelectLogicalOp>(
        Served(), Apply(u">", {Column(u"k"), new LiteralQueryExpression(DataValue(int64_t(1999990)))}));
    RefCntPtr<TCancelEvent> cancel(new TCancelEvent());
    std::chrono::steady_clock::time_point cancelled;
    bool running = false;
    // The cancel has to come from a second thread, since this one is blocked in the query. It is
    // signalled even if the wait times out, and the check of running after the join then reports
    // that case.
    std::thread canceller([&] {
        running = WaitForTheSlowStatement(std::chrono::seconds(30));
        cancelled = std::chrono::steady_clock::now();
        cancel->Signal();
    });
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    const std::uintmax_t start = postgres.StatementLogSize();
    {
        CancelEventScope scope(cancel);
        EXPECT_THROW(Rows(*protocol, query), CorvaneCancelException);
    }
    // The thread writes running and cancelled without a lock, so they may be read only after this
    // join.
    canceller.join();
    ASSERT_TRUE(running) << "the statement never ran on the server";
    // The server's statement ended by the cancel, long before its five seconds.
    const auto waited = std::chrono::steady_clock::now() - cancelled;
    // The sleep alone takes five seconds, so a statement that was left to finish after an early
    // cancel would go past these three.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 3000);
    // The request may reach the front later than the exception reaches the test, hence the wait.
    // The count is then compared exactly, so a second cancel request would fail the test.
    ASSERT_TRUE(m_front.WaitForCount("cancel.xml", 1, std::chrono::seconds(5)));
    EXPECT_EQ(m_front.CountOf("cancel.xml"), 1u);
    const std::string log = postgres.ReadStatementLog(start);
    EXPECT_NE(log.find("WHERE (\"t0\".\"k\" > 1999990)"), std::string::npos) << log;
    EXPECT_NE(log.find("canceling statement due to user request"), std::string::npos) << log;
}

TEST_F(QueryCompilerRealEndToEnd, TheQueryLimitStopsThePushedStatement)
{
    // Starts from a copy of the current options and changes one of them, so that the others stay
    // as they were during the query.
    AppOptions::Map options = AppConfig::GetInstance().GetAppOptions();
    options.SetOptionValue(TString(corvane::appoptions::kServerWaitHandlerQueryLimitSeconds), TString(u"1"));
    AppConfig::GetInstance().SetAppOptions(options);
    const RefCntPtr<LayeredProtocol> protocol = Open("qc_slow.cds");
    const LogicalOpRef query = std::make_shared<SelectLogicalOp>(
        Served(), Apply(u">", {Column(u"k"), new LiteralQueryExpression(DataValue(int64_t(1999990)))}));
    const auto started = std::chrono::steady_clock::now();
    try {
        Rows(*protocol, query);
        ADD_FAILURE() << "the query ran to its end";
    } catch (const CorvaneException &stopped) {
        // The server's own words for its cancelled statement, as the session's answer carries them.
        EXPECT_NE(std::string(stopped.what()).find("canceling statement due to user request"), std::string::npos)
            << stopped.what();
    }
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // The limit is one second and the server's sleep five, so four seconds leave room for overhead
    // and still tell a stopped statement from a finished one.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 4000);
}

TEST_F(QueryCompilerRealEndToEnd, ALeafConnectionLostInTheMiddleOfAResultFailsTheQuery)
{
    const RefCntPtr<LayeredProtocol> protocol = Open("qc_dropped.cds");
    // The filter holds for every key from 1 to 20000, so the whole table is the result: 200
    // fetches of 100 rows.
    const LogicalOpRef query = std::make_shared<SelectLogicalOp>(
        Served(), Apply(u">", {Column(u"k"), new LiteralQueryExpression(DataValue(int64_t(0)))}));
    // Uses RunQuery and not the Rows helper, which would read to the end, because the backend has
    // to be ended between two rows.
    const RefCntPtr<TupleSource> source = protocol->RunQuery(RawQuery(Document(query), false, false, false, true), {});
    size_t read = 0;
    ASSERT_TRUE(source->HasMoreTuples());
    // One row is read first, so that the result has demonstrably begun before the connection is
    // lost.
    source->NextTuple();
    ++read;
    CorTest::PsqlRows(std::string("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '") +
        kDroppedApplication + "'");
    try {
        // Rows that were already fetched may still arrive after the backend has ended, so the loop
        // reads on until something is thrown. A normal end of the loop would mean a shortened
        // result passed off as a complete one.
        while (source->HasMoreTuples()) {
            source->NextTuple();
            ++read;
        }
        ADD_FAILURE() << "the result ended after " << read << " rows";
    } catch (const DataSourceException &lost) {
        EXPECT_LT(read, static_cast<size_t>(kRows));
        // The driver's own words for the lost link, as the session's answer carries them.
        EXPECT_EQ(lost.GetType(), DataSourceExceptionTypes::kLinkFailure) << lost.GetMessage().toUtf8();
        EXPECT_NE(lost.GetConcatenatedMessages().toUtf8().find("terminating connection"), std::string::npos)
            << lost.GetConcatenatedMessages().toUtf8();
    }
}

} // namespace QueryCompilerEndToEnd
