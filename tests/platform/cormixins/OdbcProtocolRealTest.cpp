// End to end through the framework: a protocol class registered by name, made by the protocol
// pool (through ConstructProtocol), connected to the fixtures' real servers over their ODBC
// drivers, queried, handed back and reused.
#include "platform/corcore/LogImpl.h"
#include "platform/cordata/ConstructProtocol.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/QueryCancelledException.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/ODBCDSBuilder.h"
#include "platform/cormixins/SQLODBCProtocol.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/platform/cormixins/TestOdbcProtocol.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace OdbcProtocolTesting;

// Gives each test a fresh pool and the test protocol registered under kClass. The pool makes its
// protocols through that registration, so Construct runs only when no pooled one fits.
class OdbcProtocolEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counter is static and outlives a test, so it has to start at zero for the pooling
        // checks.
        s_constructed = 0;
        // MatchesConnectionAttr is registered along with the constructor; it compares two
        // attribute maps, leaving empty values and the case of the server name out of account.
        Protocol::RegisterProtocol(kClass, &TestOdbcProtocol::Construct, &TestOdbcProtocol::Normalize, nullptr,
            &SQLODBCProtocol::MatchesConnectionAttr);
        m_pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
    }

    // The value is read before the second HasMoreTuples, which then shows that the result was
    // exactly one row.
    static std::int64_t QueryOneInteger(IProtocol &protocol, const TString &query)
    {
        RefCntPtr<TupleSource> rows = protocol.RunQuery(RawQuery(query, false, false, false, true), {});
        EXPECT_TRUE(rows && rows->HasMoreTuples());
        const std::int64_t value = rows->NextTuple()->GetDataValue(0).GetInt();
        EXPECT_FALSE(rows->HasMoreTuples());
        return value;
    }

    // Made through the pool, queried, handed back, then handed out again for equal attributes.
    void ExpectPooledRoundTrip(const AttributeMap &attributes)
    {
        std::uint32_t id = 0;
        ProtocolRef first = m_pool->GetProtocol(attributes, id);
        ASSERT_TRUE(first);
        EXPECT_EQ(QueryOneInteger(*first, TString(u"SELECT 40 + 2")), 42);
        EXPECT_FALSE(first->GetServerVersionString().empty());
        // Kept only to compare identities once the reference is gone; it is not dereferenced.
        IProtocol *protocol = first.GetPtr();
        // Dropping the last reference held here hands the protocol back to the pool, without which
        // the next request would need a second connection.
        first.reset();

        std::uint32_t againId = 0;
        ProtocolRef again = m_pool->GetProtocol(attributes, againId);
        EXPECT_EQ(again.GetPtr(), protocol);
        EXPECT_EQ(againId, id);
        EXPECT_EQ(QueryOneInteger(*again, TString(u"SELECT 7")), 7);
        // One construction for two requests: the second was served from the pool.
        EXPECT_EQ(s_constructed, 1);
    }

    RefCntPtr<ProtocolPool> m_pool;
};

TEST_F(OdbcProtocolEndToEnd, PostgresProtocolIsPooledAndReused)
{
    ExpectPooledRoundTrip(PostgresAttributes());
}

TEST_F(OdbcProtocolEndToEnd, MariaDbProtocolIsPooledAndReused)
{
    ExpectPooledRoundTrip(MariaDbAttributes());
}

TEST_F(OdbcProtocolEndToEnd, SqliteProtocolIsPooledAndReused)
{
    CorTest::TempDir folder;
    ExpectPooledRoundTrip(SqliteAttributes(folder / "pool.sqlite"));
}

TEST_F(OdbcProtocolEndToEnd, CatalogueCallsSeeATableTheProtocolMade)
{
    ProtocolRef protocol = m_pool->GetProtocol(PostgresAttributes());
    // Clears away a table left by a run that stopped before its final DROP; without this the
    // CREATE would fail.
    protocol->RunQuery(RawQuery(TString(u"DROP TABLE IF EXISTS cortest_pool_catalogue"), true, false, false, true), {});
    protocol->RunQuery(
        RawQuery(TString(u"CREATE TABLE cortest_pool_catalogue (id integer, name text)"), true, false, false, true),
        {});
    // The table is looked up by its name alone, with no schema given.
    AttributeMap table{{DataConnectionAttrs::attrTablename, u"cortest_pool_catalogue"}};
    std::vector<MetadataRecord> columns;
    protocol->ReadMetadata(table, columns);
    ASSERT_EQ(columns.size(), 2u);
    // The columns come back in the order of the CREATE statement, and PostgreSQL's text type maps
    // to the local string type.
    EXPECT_EQ(columns[0].GetRemoteName(), TString(u"id"));
    EXPECT_EQ(columns[1].GetLocalType(), DT_STRING);
    protocol->RunQuery(RawQuery(TString(u"DROP TABLE cortest_pool_catalogue"), true, false, false, true), {});
}

struct FailureCase
{
    const char *name;
    // A function and not a map, so the fixtures' settings are loaded when the test runs and not
    // while the parameter table is being built.
    std::function<AttributeMap()> attributes;
    int type;
    // False when the string is refused before any driver runs.
    bool driverDiagnostics;
};

void PrintTo(const FailureCase &failureCase, std::ostream *out)
{
    *out << failureCase.name;
}

// Adds only the parameter interface, because the base fixture already derives from testing::Test
// and TestWithParam would bring in a second copy of it.
class OdbcProtocolEndToEndFailures : public OdbcProtocolEndToEnd, public ::testing::WithParamInterface<FailureCase>
{ };

// Each failure reaches the pool's caller typed, with the driver's diagnostics and without the
// password, in the exception and in the log.
TEST_P(OdbcProtocolEndToEndFailures, ConnectFailureIsTypedAndKeepsThePasswordOut)
{
    CorTest::TempDir folder;
    const TPath logFile = folder.Path() / TPath(u"connect.log");
    LogImpl::Get().Open(logFile);
    AttributeMap attributes = GetParam().attributes();
    // Replaces the fixture's password in each case with a text that appears nowhere else, so
    // finding it in a message or in the log can only mean that the password leaked.
    attributes[DataConnectionAttrs::attrPassword] = u"Wrong-Pw-8472";
    try {
        m_pool->GetProtocol(attributes);
        ADD_FAILURE() << "the connection was made";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), GetParam().type) << failure.GetConcatenatedMessages().toUtf8();
        // One message is the framework's own; further ones are the driver's records. An unknown
        // driver name is refused before any driver is called, so that case has none to show.
        if (GetParam().driverDiagnostics) {
            EXPECT_GT(failure.GetMessages().size(), 1u) << "no diagnostic record was stacked";
        }
        EXPECT_EQ(failure.GetConcatenatedMessages().find(u"Wrong-Pw-8472"), TString::npos);
    }
    // The log has to be closed before it is read, so that the search covers everything written to
    // it.
    LogImpl::Get().Close();
    EXPECT_EQ(CorTest::ReadFile(logFile.StdPath()).find("Wrong-Pw-8472"), std::string::npos);
    // A protocol that failed to connect must not stay behind for the next caller.
    EXPECT_EQ(m_pool->GetPooledCount(), 0u);
}

int FreeLoopbackPort()
{
    // The fixture's port plus a large offset is closed on a test machine that runs only the fixtures.
    return CorTest::PostgresFixture::Load().port + 20011;
}

// The third field is the type expected of the exception: 0 for a refused login, 3 for a server
// that cannot be reached, 7 for a driver that cannot be loaded or is not known.
INSTANTIATE_TEST_SUITE_P(OdbcProtocol, OdbcProtocolEndToEndFailures,
    ::testing::Values(FailureCase{"WrongPassword", [] { return PostgresAttributes(); }, 0, true},
        FailureCase{"ClosedPort",
            [] {
                const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
                // Keeps the fixture's user and changes only the port, so nothing but the missing
                // listener makes the connection fail.
                return PostgresAttributes(postgres.user, postgres.password, FreeLoopbackPort());
            },
            3, true},
        FailureCase{"MissingDriverLibrary",
            [] {
                AttributeMap attributes = PostgresAttributes();
                attributes[ODBCConstants::attrODBCDriver] = Utf8(CorTest::OdbcFixture::Load().missingLibraryDriver);
                return attributes;
            },
            7, true},
        FailureCase{"UnknownDriverName",
            [] {
                AttributeMap attributes = PostgresAttributes();
                attributes[ODBCConstants::attrODBCDriver] = u"No Such ODBC Driver";
                return attributes;
            },
            7, false}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return info.param.name; });

TEST_F(OdbcProtocolEndToEnd, CancelFromAnotherThreadStopsALongQuery)
{
    ProtocolRef protocol = m_pool->GetProtocol(PostgresAttributes());
    // A second connection is needed because the first is busy with the long query. The pool cannot
    // hand out the same one, as the first is still held.
    ProtocolRef observer = m_pool->GetProtocol(PostgresAttributes());
    IProtocol *running = protocol.GetPtr();
    std::atomic<bool> cancelled{false};
    std::thread canceller([&] {
        // Waits (with the server's own sleep between looks) until the query runs on the server.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The sleeping query is recognised by its column alias in the server's activity view. The
        // looking query contains that alias too, so it leaves itself out through the name of the
        // view. Cancelling before the query is active could have no effect, hence the wait; after
        // the deadline Cancel is called all the same, so the thread ends.
        while (std::chrono::steady_clock::now() < deadline &&
            QueryOneInteger(*observer,
                TString(u"SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND query LIKE "
                        u"'%cortest_pooled_sleep%' AND query NOT LIKE '%pg_stat_activity%'")) == 0)
            observer->RunQuery(RawQuery(TString(u"SELECT pg_sleep(0.05)"), true, false, false, true), {});
        cancelled = running->Cancel();
    });
    const auto started = std::chrono::steady_clock::now();
    // The cancellation may surface when the query is run or only when its rows are fetched, so
    // both steps are inside the expectation.
    EXPECT_THROW(
        {
            RefCntPtr<TupleSource> rows = protocol->RunQuery(
                RawQuery(TString(u"SELECT pg_sleep(60) AS cortest_pooled_sleep"), false, false, false, true), {});
            while (rows && rows->HasMoreTuples())
                rows->NextTuple();
        },
        QueryCancelledException);
    // The thread uses both protocols and writes the flag, so it has to end before the flag is read
    // and before the references go.
    canceller.join();
    EXPECT_TRUE(cancelled);
    // The query would sleep for 60 seconds, so finishing in less than 30 shows that it was cut
    // short.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

} // namespace
