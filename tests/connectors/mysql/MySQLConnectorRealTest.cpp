// The MySQL family against the MariaDB fixture through the MariaDB driver registered under MySQL
// names, registered as start-up registers it: the driver's version check, the session, the probes,
// the clean-up, foreign keys, databases, server variables and collations.
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "connectors/mysql/MySQLBaseDialect.h"
#include "connectors/mysql/MySQLConnectors.h"
#include "connectors/mysql/MySQLLeafDialects.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/TSystem.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/DelegatedTupleSource.h"
#include "platform/cordata/MemoryTupleSource.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/OdbcConnection.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/connectors/mysql/TlsStrippingRelay.h"
#include "tests/support/DbFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <optional>

namespace mysqlconnector_real {

// Runs the MySQL and MariaDB connectors against a live server and judges them by the values
// returned, by the client's log and by the server's own general log. The fixture registers the
// data sources once and gives each test a new pool, a new log and a pretended driver version,
// which must be in place before the first connect. Small derived protocols replace chosen answers,
// built directly or put in through the constructor hook. Connections of equal attributes share a
// protocol group's data, so that is forgotten before and after each test.
TString FromUtf8(const std::string &text)
{
    return TString::fromUtf8(text);
}

// The caller names the user, which lets tests sign in as the restricted reader or as the TLS user
// while host, port and database stay the fixture's.
AttributeMap MariaAttributes(const char16_t *classValue, const std::string &user, const std::string &password)
{
    const CorTest::MariaDbFixture maria = CorTest::MariaDbFixture::Load();
    return AttributeMap{{DataConnectionAttrs::attrClass, classValue},
        {DataConnectionAttrs::attrServer, FromUtf8(maria.host)},
        {DataConnectionAttrs::attrPort, TString::number(maria.port)},
        {DataConnectionAttrs::attrDatabase, FromUtf8(maria.database)},
        {DataConnectionAttrs::attrUsername, FromUtf8(user)}, {DataConnectionAttrs::attrPassword, FromUtf8(password)}};
}

// The usual case: the fixture's main user, under the MySQL class unless another is given. Tests
// change single keys of the returned map.
AttributeMap MariaAttributes(const char16_t *classValue = MySQLConstants::valueClassAttr)
{
    const CorTest::MariaDbFixture maria = CorTest::MariaDbFixture::Load();
    return MariaAttributes(classValue, maria.user, maria.password);
}

// The name the driver answers as SQL_DRIVER_NAME: its library file.
TString DriverLibraryName()
{
    // Only the file name is kept, because the version override is stored under that name and not
    // under the full path.
    return FromUtf8(std::filesystem::path(CorTest::OdbcFixture::Load().LibraryPath("mariadb")).filename().string());
}

// Reads the whole result into memory and releases the source on return, so that the same protocol
// can go on to its next statement.
std::vector<std::vector<TString>> Rows(IProtocol &protocol, const TString &sql)
{
    std::vector<std::vector<TString>> rows;
    const RefCntPtr<TupleSource> source = protocol.RunQuery(RawQuery(sql, false, false, false, true), {});
    // A null source counts as a result without rows.
    while (source && source->HasMoreTuples()) {
        const RefCntPtr<Tuple> tuple = source->NextTuple();
        std::vector<TString> row;
        for (size_t column = 0; column < tuple->GetValueCount(); ++column)
            row.push_back(tuple->GetDataValue(column).GetString());
        rows.push_back(row);
    }
    return rows;
}

TString FirstValue(IProtocol &protocol, const TString &sql)
{
    const auto rows = Rows(protocol, sql);
    return rows.empty() || rows[0].empty() ? TString(u"<none>") : rows[0][0];
}

void Execute(IProtocol &protocol, const TString &sql)
{
    protocol.RunQuery(RawQuery(sql, true, false, false, true), {});
}

// The information schema's foreign keys fail after their first row, so that the catalogue's answer
// takes over.
class FailingAfterFirstRow : public DelegatedTupleSource
{
public:
    using DelegatedTupleSource::DelegatedTupleSource;
    RefCntPtr<Tuple> NextTuple() override
    {
        // Counts the calls, not the rows: the first call passes through and the second throws,
        // whether or not a second row exists.
        if (m_handed++ > 0)
            throw DataSourceException(TString(u"Lost connection to server during query"));
        return DelegatedTupleSource::NextTuple();
    }

private:
    int m_handed = 0;
};

class FallbackProtocol : public MariaDBProtocol
{
public:
    using MariaDBProtocol::MariaDBProtocol;
    // The real query runs first and only its reading is made to fail. Statements that do not
    // mention KEY_COLUMN_USAGE pass through untouched.
    RefCntPtr<TupleSource> RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &columns) override
    {
        RefCntPtr<TupleSource> rows = MariaDBProtocol::RunQueryImpl(query, columns);
        if (!query.GetQueryString().contains(u"KEY_COLUMN_USAGE"))
            return rows;
        return new FailingAfterFirstRow(rows);
    }
};

// The server answers no row to CONNECTION_ID().
class NoConnectionIdProtocol : public MariaDBProtocol
{
public:
    using MariaDBProtocol::MariaDBProtocol;
    // The comparison is for the exact text, so any other statement goes to the server as it is.
    RefCntPtr<TupleSource> RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &columns) override
    {
        if (query.GetQueryString() != u"SELECT CONNECTION_ID()")
            return MariaDBProtocol::RunQueryImpl(query, columns);
        // The replacement selects the same column with a condition that is never true. The caller
        // therefore sees a successful query without rows, not an error.
        return MariaDBProtocol::RunQueryImpl(
            RawQuery(TString(u"SELECT CONNECTION_ID() FROM DUAL WHERE 1 = 0"), false, false, false, true), columns);
    }
};

// Canned rows for the statements holding a key; the server answers the others.
using CannedAnswers = std::map<TString, std::vector<std::vector<DataValue>>>;

class CannedProtocol : public MySQLODBCProtocol
{
public:
    // The answers are held by reference: the map must outlive the protocol, and a change to it
    // takes effect at the next query.
    CannedProtocol(const AttributeMap &attributes, const CannedAnswers &answers)
        : MySQLODBCProtocol(attributes), m_answers(answers)
    { }
    RefCntPtr<TupleSource> RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &columns) override
    {
        // Keys are tried in the map's sorted order and the first one contained in the statement
        // decides, so keys that overlap would hide one another.
        for (const auto &[key, rows] : m_answers) {
            if (!query.GetQueryString().contains(key))
                continue;
            MemoryTupleSource::Rows tuples;
            for (const std::vector<DataValue> &row : rows)
                tuples.push_back(RefCntPtr<Tuple>(new Tuple(row)));
            // The rows are paired with the caller's columns, so each canned row needs its values
            // in that order. The server never sees the statement.
            return new MemoryTupleSource(columns, std::move(tuples));
        }
        return MySQLODBCProtocol::RunQueryImpl(query, columns);
    }

private:
    const CannedAnswers &m_answers;
};

// Notes, when the base's destructor purges the cached data, whether the failed connect had already
// let its ODBC implementation go.
class ImplementationWatch : public MySQLBaseODBCProtocol
{
public:
    // A constructor that throws leaves no object to ask, so the finding goes into the caller's
    // optional. The builder callback is the way in, as the base calls it in the course of
    // connecting.
    ImplementationWatch(const AttributeMap &attributes, std::optional<bool> &releasedAtPurge)
        : MySQLBaseODBCProtocol(attributes,
              [this, &releasedAtPurge](AttributeMap &working, std::vector<TString> &parts, TPath *certificate) {
                  // The inner lambda keeps a pointer to the ODBCProtocol part, since it runs in
                  // that part's destructor, when the derived parts are already gone.
                  ODBCProtocol *self = this;
                  self->SetPurgeFailureForTesting(
                      [self, &releasedAtPurge] { releasedAtPurge = self->GetImplPtr().get() == nullptr; });
                  // The normal builder must still run, otherwise the connect would fail for want
                  // of a connection string and not at the server.
                  MySQLDSBuilder(working, parts, certificate, &MySQLFamily::LocateAnyDriver);
              })
    { }
};

class MySQLConnectorReal : public ::testing::Test
{
protected:
    // Runs once for the suite; nothing in TearDown undoes these registrations.
    static void SetUpTestSuite()
    {
        // MariaDB's class is registered only with its feature on.
        FeatureFlags::GetMutable().Enable(FeatureIds::kMariaDBProvider);
        RegisterProDataServer::Install();
        RegisterDesktopDataSources().Execute();
    }
    void SetUp() override
    {
        // Probe answers are kept per protocol group. One left by an earlier test would keep a
        // probe from running, and the tests that count its log lines would fail.
        DataConnection::ForgetProtocolGroupsForTesting();
        m_session->SetProtocolPool(m_pool);
        // The Debian driver reports 03.01.0015; the family needs a MySQL driver's numbers.
        OdbcConnection::SetDriverVersionForTesting(DriverLibraryName(), u"08.00.0033");
    }
    void TearDown() override
    {
        // The pool's protocols are closed before the group data they worked with is dropped.
        m_pool->CloseAllProtocols();
        DataConnection::ForgetProtocolGroupsForTesting();
        // An empty text lifts the override, after which the driver's own number counts again.
        OdbcConnection::SetDriverVersionForTesting(DriverLibraryName(), TString());
        // The hook may hold a reference to a test's local answers, so it must not last into the
        // next test.
        MySQLODBCProtocol::SetConstructorForTesting(nullptr);
        // Reset here as well, for a test that ends early or never takes its sleep hook out.
        TSystem::SetSleepForTesting(nullptr);
    }

    // The MySQL class's protocols answer the statements holding a key of answers with its rows.
    static void AnswerWith(const CannedAnswers &answers)
    {
        // The map is captured by reference. A test may install the hook first and fill the map
        // later, but must keep the map alive while protocols use it.
        MySQLODBCProtocol::SetConstructorForTesting([&answers](const AttributeMap &attributes) {
            return RefCntPtr<IProtocol>(new CannedProtocol(attributes, answers));
        });
    }

    // The general log's statements of one connection id since the test began.
    std::vector<std::string> LoggedStatements(IProtocol &protocol, const TString &connectionId)
    {
        std::vector<std::string> statements;
        // The id goes in unquoted because it is a number. Equal neighbours are kept once, so the
        // list cannot tell a statement run twice in a row from one run once; the counts in the
        // tests rest on that.
        for (const auto &row : Rows(protocol,
                 TString(u"SELECT CAST(argument AS CHAR) FROM ") + FromUtf8(m_maria.generalLogTable) +
                     u" WHERE thread_id = " + connectionId + u" ORDER BY event_time")) {
            // The driver logs a prepared statement twice.
            if (statements.empty() || statements.back() != row.at(0).toUtf8())
                statements.push_back(row.at(0).toUtf8());
        }
        return statements;
    }
    // Counts the statements that contain the text, not its occurrences, and distinguishes upper
    // and lower case.
    static int CountWith(const std::vector<std::string> &statements, const std::string &text)
    {
        int count = 0;
        for (const std::string &statement : statements)
            count += statement.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    // The members are built in this order: the log before anything that connects, and the session
    // before the restorer that is made from it. Each test has its own set, so log counts start at
    // zero.
    const CorTest::MariaDbFixture m_maria = CorTest::MariaDbFixture::Load();
    FrameTest::PlatformLog m_log;
    RefCntPtr<SessionContext> m_session{new SessionContext};
    SessionContextRestorer m_restorer{m_session};
    RefCntPtr<ProtocolPool> m_pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
};

TEST_F(MySQLConnectorReal, ConnectsThroughTheNewestMySQLNameWithTheSessionAndTheProbes)
{
    MySQLConnection connection(MariaAttributes());
    connection.Connect(false);
    ASSERT_TRUE(connection.IsConnected());
    // The cast to a reference throws for another type, so no null check is needed.
    auto &protocol = dynamic_cast<MySQLBaseODBCProtocol &>(connection.GetOpenProtocol());

    // The Unicode dialect follows from the version 08.00.0033 that SetUp pretends; with 05.00.0012
    // a later test gets MySQL41Dialect.
    EXPECT_EQ(connection.GetDialect(), MySQL41UnicodeDriverDialect::Singleton());
    EXPECT_TRUE(protocol.CanCancelQueries());
    // A count of zero is wanted here: the driver's part of the connection string must not turn up
    // in the log.
    EXPECT_EQ(m_log.LinesWith("DRIVER={MySQL ODBC 8.0 Unicode Driver}"), 0) << "a connection string was logged";
    EXPECT_EQ(m_log.LinesWith("Connected to MySQL version \"" + connection.GetServerVersionString().toUtf8() + "\""), 1)
        << m_log.Text();

    // The session is the server's connection.
    const TString id = FirstValue(protocol, u"SELECT CONNECTION_ID()");
    // The id was read by the connector when the session began. Comparing it with the server's
    // answer now shows that both speak of the same connection.
    EXPECT_EQ(protocol.GetConnectionId(), id);
    EXPECT_EQ(protocol.GetSessionID(), id);
    // The number is padded to eight hexadecimal digits: id 42 gives sid_0000002A_. The leading "0"
    // keeps stoull from throwing on an empty id. The longest result has 21 characters, which fits
    // the buffer.
    char hex[32];
    std::snprintf(hex, sizeof hex, "sid_%08llX_", std::stoull("0" + id.toUtf8()));
    EXPECT_EQ(protocol.GetGUIDPrefix(), FromUtf8(hex));
    // The pattern asks for exactly eight hexadecimal digits, which is why the prefix needs its
    // zero padding.
    EXPECT_EQ(protocol.GetGuidPattern(), TString(u"[0-9]?_sid_[0-9A-Fa-f]{8}_"));

    // The user may drop tables: both temporary-table probes ran.
    EXPECT_EQ(m_log.LinesWith("Can drop tables: Yes"), 1) << m_log.Text();
    EXPECT_TRUE(connection.HasCapability(26));
    EXPECT_TRUE(connection.HasCapability(14));
    // Filtered by connection id, so statements of other sessions on the same server do not disturb
    // the counts.
    const std::vector<std::string> statements = LoggedStatements(protocol, id);
    // The session's, the stall watch's (which then tells the link's socket by a probe's bytes) and
    // the test's.
    EXPECT_EQ(CountWith(statements, "SELECT CONNECTION_ID()"), 3) << ::testing::PrintToString(statements);
    EXPECT_EQ(CountWith(statements, "SELECT REPEAT('x', 32768)"), 1) << ::testing::PrintToString(statements);
    EXPECT_EQ(CountWith(statements, "DROP TABLE `Connect_"), 1) << ::testing::PrintToString(statements);
    EXPECT_EQ(CountWith(statements, "CHECKTEMP"), 1) << ::testing::PrintToString(statements);
    EXPECT_EQ(CountWith(statements, "SET NAMES"), 0);
    // Searches the whole log text, not single lines, for the password.
    EXPECT_EQ(m_log.Text().find(m_maria.password), std::string::npos);

    // A second connection of the same attributes reuses the probes' answers.
    MySQLConnection second(MariaAttributes());
    // The log still holds one privilege check after this connect, so the capability below can only
    // come from the shared group.
    second.Connect(false);
    EXPECT_EQ(m_log.LinesWith("Checking for DROP TABLE privilege"), 1) << m_log.Text();
    EXPECT_TRUE(second.HasCapability(26));
}

TEST_F(MySQLConnectorReal, AReaderThatCannotDropTablesGetsNoTemporaryTables)
{
    // Also the MariaDB class's turn: it has a dialect of its own, where the MySQL class above gets
    // the Unicode driver's.
    MariaDBConnection connection(
        MariaAttributes(MariaDBConstants::valueClassAttr, m_maria.readerUser, m_maria.readerPassword));
    connection.Connect(false);
    EXPECT_EQ(connection.GetDialect(), MariaDBDialect::Singleton());
    EXPECT_EQ(m_log.LinesWith("Can drop tables: No"), 1) << m_log.Text();
    // One refused DROP probe must switch off all three capabilities.
    for (int capability : {26, 14, 22})
        EXPECT_FALSE(connection.HasCapability(capability)) << capability;
}

TEST_F(MySQLConnectorReal, AnUnknownTableInAnotherLanguageIsNoPermissionToDrop)
{
    // The server answers the probe in German; only MySQL's English phrase grants temporary tables.
    AttributeMap attributes = MariaAttributes();
    // The driver runs INITSTMT while it connects, so the language is set before the connector's
    // first probe. The braces keep the statement together as one value.
    attributes[ODBCConstants::attrODBCConnectStringExtras] = u"INITSTMT={SET lc_messages=de_DE}";
    MySQLConnection connection(attributes);
    connection.Connect(false);
    auto &protocol = dynamic_cast<MySQLBaseODBCProtocol &>(connection.GetOpenProtocol());
    // Makes sure that the initial statement took effect; otherwise the "No" below could have
    // another cause.
    EXPECT_EQ(FirstValue(protocol, u"SELECT @@lc_messages"), TString(u"de_DE"));
    EXPECT_EQ(m_log.LinesWith("Can drop tables: No"), 1) << m_log.Text();
    for (int capability : {26, 14, 22})
        EXPECT_FALSE(connection.HasCapability(capability)) << capability;
}

TEST_F(MySQLConnectorReal, WithoutAMySQLDriverVersionTheDriverIsRefusedAndNoConnectionStays)
{
    // Lifts the override made in SetUp, so the connector sees the number that the driver itself
    // reports.
    OdbcConnection::SetDriverVersionForTesting(DriverLibraryName(), TString());
    for (const char16_t *classValue : {MySQLConstants::valueClassAttr, MariaDBConstants::valueClassAttr}) {
        // Goes through the factory, which picks the connection type by the class attribute, so
        // both classes run the same steps.
        const RefCntPtr<DataConnection> connection = DataConnectionFactory(MariaAttributes(classValue));
        try {
            connection->Connect(false);
            ADD_FAILURE() << "connected";
        } catch (const DataSourceException &failure) {
            // The message is built from the resource text with the driver's number put in, so a
            // failure for another reason does not pass.
            EXPECT_NE(failure.GetConcatenatedMessages().toUtf8().find(
                          LookupTFmtStr(57641585).arg(u"03.01.0015").str().toUtf8()),
                std::string::npos)
                << failure.GetConcatenatedMessages().toUtf8();
        }
        // The object outlives its failed connect and must not look connected afterwards.
        EXPECT_FALSE(connection->IsConnected());
    }
    // Refusing the version is not a failure to reach the server, so the line for a failed ODBC
    // connect must not appear.
    EXPECT_EQ(m_log.LinesWith("MySQLBaseODBCProtocol::MySQLBaseODBCProtocol: Unable to connect"), 0);
}

TEST_F(MySQLConnectorReal, ADriverBefore51CannotCancelAndSetsNamesFirst)
{
    // One number decides all that follows: the older dialect, no cancelling and the four
    // capabilities.
    OdbcConnection::SetDriverVersionForTesting(DriverLibraryName(), u"05.00.0012");
    MySQLConnection connection(MariaAttributes());
    connection.Connect(false);
    auto &protocol = dynamic_cast<MySQLBaseODBCProtocol &>(connection.GetOpenProtocol());
    EXPECT_EQ(connection.GetDialect(), MySQL41Dialect::Singleton());
    EXPECT_FALSE(protocol.CanCancelQueries());
    // The comparison with a filled optional also fails when the protocol gives no answer of its
    // own.
    for (int capability : {214, 236, 237, 234})
        EXPECT_EQ(protocol.GetCapability(capability), std::optional<bool>(true)) << capability;
    // This driver refuses SET NAMES itself and keeps its own character set.
    EXPECT_EQ(m_log.LinesWith("MySQLBaseODBCProtocol::InitSession: SET NAMES refused: "), 1) << m_log.Text();
}

TEST_F(MySQLConnectorReal, TheCleanUpDropsOnlyThisSessionsLeftovers)
{
    MySQLConnection connection(MariaAttributes());
    connection.Connect(false);
    auto &protocol = dynamic_cast<MySQLBaseODBCProtocol &>(connection.GetOpenProtocol());
    // The names differ only after the id. With id 7 the session's own table ends in 7_x and the
    // other in 75_y, which belongs to session 75. Both start with the same characters, so the
    // clean-up has to respect the underscore behind the id. In LIKE an unescaped underscore
    // matches any single character and would take in the 5 as well.
    const TString id = protocol.GetConnectionId();
    const TString prefix = protocol.GetBaseDialect()->MangleIdentifier(TString(u"#Corvane_") + id);
    const TString mine = prefix + u"_x";
    const TString other = prefix + u"5_y";
    for (const TString &table : {mine, other})
        Execute(protocol, TString(u"CREATE TABLE `") + table + u"` (a INT)");

    protocol.CleanupTempTables();
    // The pattern ends right after the id, so it finds both names if they still exist.
    const auto left = Rows(protocol,
        TString(u"SELECT table_name FROM information_schema.tables WHERE table_schema = "
                u"DATABASE() AND table_name LIKE ") +
            connection.GetDialect()->QuoteStringLiteral(prefix + u"%"));
    // Dropped before the assertions, so a failing one leaves no table behind. IF EXISTS covers the
    // case that the clean-up wrongly took it.
    Execute(protocol, TString(u"DROP TABLE IF EXISTS `") + other + u"`");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0][0], other);
    EXPECT_EQ(
        m_log.LinesWith("MySQLBaseODBCProtocol::CleanupTempTables:  Removing temp table '" + mine.toUtf8() + "'"), 1)
        << m_log.Text();
}

TEST_F(MySQLConnectorReal, WithoutAConnectionIdTheSessionIsUnnamedAndNothingIsCleanedUp)
{
    MySQLConnection connection(MariaAttributes());
    connection.Connect(false);
    IProtocol &admin = connection.GetOpenProtocol();
    // Named like a leftover of session 7. With an empty id the clean-up's prefix would shrink to
    // the part that all sessions share, and this table would fall under it.
    const TString leftover = admin.GetBaseDialect()->MangleIdentifier(TString(u"#Corvane_")) + u"7_x";
    Execute(admin, TString(u"CREATE TABLE `") + leftover + u"` (a INT)");

    // Built directly because the answer without a row comes from this derived class. The admin
    // connection stays open beside it to look at the tables.
    NoConnectionIdProtocol protocol(MariaAttributes(MariaDBConstants::valueClassAttr));
    // A session without an id must still serve queries.
    EXPECT_EQ(FirstValue(protocol, u"SELECT 1"), TString(u"1"));
    EXPECT_TRUE(protocol.GetConnectionId().empty());
    // Some prefix is still needed for unique names, but it must not pretend to hold a session id.
    EXPECT_FALSE(protocol.GetGUIDPrefix().startsWith(u"sid_")) << protocol.GetGUIDPrefix().toUtf8();
    EXPECT_EQ(m_log.LinesWith("MySQLBaseODBCProtocol::InitSession: Unable to determine the session ID."), 1)
        << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("Removing temp table"), 0) << m_log.Text();
    const auto left = Rows(admin,
        TString(u"SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = DATABASE() AND table_name = ") +
            connection.GetDialect()->QuoteStringLiteral(leftover));
    // Dropped before the assertions for the same reason as in the clean-up test; here the table
    // must still exist, so there is no IF EXISTS.
    Execute(admin, TString(u"DROP TABLE `") + leftover + u"`");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0][0], TString(u"1")) << "another session's table was dropped";
}

TEST_F(MySQLConnectorReal, ACollationWithoutACharacterSetHasTheEmptyText)
{
    MySQLConnection connection(MariaAttributes());
    connection.Connect(false);
    // MariaDB's collations of every character set (uca1400_…) list no character set of their own.
    const auto unbound = Rows(connection.GetOpenProtocol(),
        TString(u"SELECT collation_name FROM information_schema.collations WHERE character_set_name IS NULL"));
    ASSERT_FALSE(unbound.empty()) << "the server lists no collation without a character set";
    // Each entry pairs a collation with its character set. A collation whose set is NULL has to
    // stay in the list, with an empty text as its second half.
    const MySQLBaseConnection::Collations &collations = connection.GetCollations();
    for (const auto &row : unbound) {
        const auto found = std::find_if(collations.begin(), collations.end(),
            [&row](const std::pair<TString, TString> &entry) { return entry.first == row.at(0); });
        // The assertion stops the test before the end iterator is dereferenced.
        ASSERT_NE(found, collations.end()) << row.at(0).toUtf8();
        EXPECT_TRUE(found->second.empty()) << row.at(0).toUtf8() << " " << found->second.toUtf8();
    }
}

TEST_F(MySQLConnectorReal, AVerifiedTLSConnectionTakesOnlyTheServersCA)
{
    // Only the CA file changes between the two calls, so a different outcome can come from nothing
    // else.
    const auto connect = [this](const std::string &ca) {
        AttributeMap attributes = MariaAttributes(MySQLConstants::valueClassAttr, m_maria.tlsUser, m_maria.tlsPassword);
        attributes[DataConnectionAttrs::attrSSLMode] = DataConnectionAttrs::valueSSLVerify;
        attributes[DataConnectionAttrs::attrSSLCert] = FromUtf8(ca);
        return MySQLODBCProtocol::NewProtocol(attributes);
    };
    const RefCntPtr<IProtocol> verified = connect(m_maria.caFile);
    ASSERT_TRUE(verified);
    // The server leaves Ssl_cipher empty for an unencrypted session. The row holds the name and
    // the value, so the value is at index 1.
    const auto cipher = Rows(*verified, u"SHOW SESSION STATUS LIKE 'Ssl_cipher'");
    ASSERT_EQ(cipher.size(), 1u);
    EXPECT_FALSE(cipher[0].at(1).empty()) << "the session is not encrypted";

    try {
        connect(m_maria.wrongCaFile);
        ADD_FAILURE() << "a CA that did not sign the server's certificate was accepted";
    } catch (const DataSourceException &failure) {
        // The failure must speak of the certificate: a wrong password or port would throw the same
        // type.
        EXPECT_NE(failure.GetConcatenatedMessages().toUtf8().find("certificate"), std::string::npos)
            << failure.GetConcatenatedMessages().toUtf8();
    }
}

TEST_F(MySQLConnectorReal, ForeignKeysComeOnceEachFromTheInformationSchema)
{
    MySQLConnection connection(MariaAttributes());
    connection.Connect(false);
    IProtocol &protocol = connection.GetOpenProtocol();
    // The child is named first because the server does not drop a table that a foreign key still
    // refers to.
    Execute(protocol, u"DROP TABLE IF EXISTS cor_fk_child, cor_fk_parent");
    // The key over (id, code) is needed for the reference below: the server wants an index on the
    // referenced columns in that order.
    Execute(protocol, u"CREATE TABLE cor_fk_parent (id INT PRIMARY KEY, code INT, UNIQUE KEY (id, code))");
    Execute(protocol,
        u"CREATE TABLE cor_fk_child (pid INT, pcode INT, CONSTRAINT cor_fk_two FOREIGN KEY (pid, pcode) "
        u"REFERENCES cor_fk_parent (id, code))");
    AttributeMap attributes = MariaAttributes();
    attributes[DataConnectionAttrs::attrTablename] = u"cor_fk_child";
    std::vector<MetadataRecord> records;
    protocol.ReadForeignKeys(attributes, records);

    // One constraint over two columns gives two records, one for each column pair.
    ASSERT_EQ(records.size(), 2u);
    // A failure after the first row: the catalogue's records alone, none kept twice.
    std::vector<MetadataRecord> fallback;
    // The first row has already been read when the failure comes. Its record must be thrown away
    // before the catalogue's are added, or one column would appear twice.
    FallbackProtocol(MariaAttributes(MariaDBConstants::valueClassAttr)).ReadForeignKeys(attributes, fallback);
    Execute(protocol, u"DROP TABLE cor_fk_child, cor_fk_parent");
    ASSERT_FALSE(fallback.empty());
    // A record counts as repeated when both its local name and its ordinal have been seen; emplace
    // then reports false.
    std::set<std::pair<QualifiedName, int>> seen;
    for (const MetadataRecord &record : fallback) {
        EXPECT_TRUE(seen.emplace(record.GetLocalName(), record.GetOrdinal()).second)
            << record.GetLocalName().GetFullValue().toUtf8() << " twice";
        // The catalogue path must hand out bare names, without the backticks of quoted
        // identifiers.
        EXPECT_FALSE(record.GetParentName().GetLeafValue().contains(u'`'));
    }
    for (size_t index = 0; index < records.size(); ++index) {
        EXPECT_EQ(records[index].GetClass(), MetadataRecordClass::ForeignKey);
        EXPECT_EQ(records[index].GetRemoteName(), TString(u"cor_fk_two"));
        // Ordinals start at 1 while the vector starts at 0.
        EXPECT_EQ(records[index].GetOrdinal(), static_cast<int>(index + 1));
    }
    // Local names are child table and column, parent names the table and column referred to. The
    // second record's pcode points to code, which shows that the pairs are not crossed.
    EXPECT_EQ(records[0].GetLocalName(), QualifiedName({TString(u"cor_fk_child"), TString(u"pid")}));
    EXPECT_EQ(records[1].GetParentName(), QualifiedName({TString(u"cor_fk_parent"), TString(u"code")}));
    // One element per read, the failed one's too.
    EXPECT_EQ(m_log.LinesWith("<foreignkeys"), 2) << m_log.Text();
    EXPECT_EQ(m_log.Text().find(m_maria.password), std::string::npos);
}

TEST_F(MySQLConnectorReal, ADatabaseNamedWithABacktickAndAQuoteIsCreatedAndDropped)
{
    std::vector<std::uint32_t> waits;
    // The hook notes the wait without sleeping, which keeps the test quick and lets it check the
    // length.
    TSystem::SetSleepForTesting([&waits](std::uint32_t milliseconds) { waits.push_back(milliseconds); });
    AttributeMap attributes = MariaAttributes();
    // The name needs both kinds of quoting: a backtick is doubled inside an identifier and a
    // single quote inside a string literal.
    attributes[DataConnectionAttrs::attrDatabase] = u"cor_`q'db";
    MySQLBaseODBCProtocol::CreateDatabase(attributes);
    // Taken out at once because it writes to a local vector.
    TSystem::SetSleepForTesting(nullptr);
    EXPECT_EQ(waits, std::vector<std::uint32_t>{1000});

    // The observing connection uses the fixture's own database, so dropping the other one does not
    // pull its session's database away.
    MySQLConnection connection(MariaAttributes());
    connection.Connect(false);
    const TString listed = u"SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = 'cor_`q''db'";
    EXPECT_EQ(FirstValue(connection.GetOpenProtocol(), listed), TString(u"1"));
    MySQLBaseODBCProtocol::DropDatabase(attributes);
    EXPECT_EQ(FirstValue(connection.GetOpenProtocol(), listed), TString(u"0"));

    // Dropping without a named database must be refused; falling back to some other database would
    // destroy data.
    AttributeMap none = MariaAttributes();
    none.erase(DataConnectionAttrs::attrDatabase);
    EXPECT_THROW(MySQLBaseODBCProtocol::DropDatabase(none), DataSourceException);
}

TEST_F(MySQLConnectorReal, ServerVariablesAreOneLiteral)
{
    MySQLConnection connection(MariaAttributes());
    connection.Connect(false);
    // The connector's answer is checked against a second way of asking the server for the same
    // value.
    EXPECT_EQ(connection.GetServerVariable(u"version", DT_STRING).GetString(),
        FirstValue(connection.GetOpenProtocol(), u"SELECT VERSION()"));
    // The name holds a quote, a condition that is true for each row, and a closing backslash that
    // could swallow the literal's end. Taken as one literal it matches no variable.
    const DataValue missing = connection.GetServerVariable(u"x' OR '1'='1\\", DT_STRING);
    EXPECT_TRUE(missing.IsSpecial(1));
    // Only the variable that was found is logged.
    EXPECT_EQ(m_log.LinesWith("MySQLBase variable: version = "), 1) << m_log.Text();

    connection.EnsureDefaultCollation();
    EXPECT_EQ(m_log.LinesWith("Server collation \"utf8mb4_unicode_ci\" detected."), 1) << m_log.Text();
}

// A filter's literal finds its own row whether or not the session began with NO_BACKSLASH_ESCAPES
// (here from the driver's initial statement); the rest of the session's mode stays.
TEST_F(MySQLConnectorReal, LiteralsKeepTheirMeaningUnderNoBackslashEscapes)
{
    // Each value is hard for one way of quoting: a backslash in the middle, at the end or before a
    // quote, control characters, and the LIKE wildcards. The one with a NUL is given its length of
    // 10, as a plain C string would end after three characters.
    const std::vector<std::string> values{
        "back\\slash", "it's", "tail\\", "\\'", "line\nbreak\ttab", std::string("nul\0inside", 10), "\\\\", "%_"};
    // modeAfter is null where the mode is not checked; an empty text means that the mode must be
    // empty.
    struct ModeCase
    {
        const char *name;
        const char16_t *extras;
        const char *modeAfter;
    };
    // The second case starts with two modes and must keep STRICT_ALL_TABLES, so only the backslash
    // mode may be removed. The third has nothing else to keep and ends with none.
    const ModeCase modes[] = {
        {"the server's mode", u"", nullptr},
        {"NO_BACKSLASH_ESCAPES", u"INITSTMT={SET SESSION sql_mode='NO_BACKSLASH_ESCAPES,STRICT_ALL_TABLES'}",
            "STRICT_ALL_TABLES"},
        {"NO_BACKSLASH_ESCAPES alone", u"INITSTMT={SET SESSION sql_mode='NO_BACKSLASH_ESCAPES'}", ""},
    };
    for (const ModeCase &mode : modes) {
        SCOPED_TRACE(mode.name);
        AttributeMap attributes = MariaAttributes();
        attributes[ODBCConstants::attrODBCConnectStringExtras] = mode.extras;
        MySQLConnection connection(attributes);
        connection.Connect(false);
        IProtocol &protocol = connection.GetOpenProtocol();
        if (mode.modeAfter) {
            EXPECT_EQ(FirstValue(protocol, u"SELECT @@SESSION.sql_mode"), FromUtf8(mode.modeAfter));
        }
        Execute(protocol, u"DROP TABLE IF EXISTS cor_escapes");
        Execute(protocol, u"CREATE TABLE cor_escapes (id INT, v VARCHAR(40) CHARACTER SET utf8mb4)");
        // Stored as hexadecimal literals, which read the same in every mode.
        for (size_t index = 0; index < values.size(); ++index) {
            std::string hex;
            // unsigned char matters: a negative char would be widened to an int with leading ones
            // and print more than two digits. The text it's becomes 69742773.
            for (unsigned char c : values[index]) {
                char digits[3];
                std::snprintf(digits, sizeof digits, "%02X", c);
                hex += digits;
            }
            Execute(
                protocol, FromUtf8("INSERT INTO cor_escapes VALUES (" + std::to_string(index) + ", X'" + hex + "')"));
        }
        for (size_t index = 0; index < values.size(); ++index) {
            SCOPED_TRACE(index);
            const TString literal = connection.GetDialect()->QuoteStringLiteral(FromUtf8(values[index]));
            // Exactly one row with the value's own index is wanted. No row means that the literal
            // lost its meaning, another index that it turned into a different value.
            EXPECT_EQ(Rows(protocol, u"SELECT id FROM cor_escapes WHERE v = " + literal),
                (std::vector<std::vector<TString>>{{TString::number(static_cast<int>(index))}}))
                << literal.toUtf8();
        }
        Execute(protocol, u"DROP TABLE cor_escapes");
    }
}

TEST_F(MySQLConnectorReal, AWideStringColumnKeepsAFourByteCharacter)
{
    MySQLConnection connection(MariaAttributes());
    connection.Connect(false);
    // MariaDB lists utf8mb3 and utf8mb4: the four-byte set, with the collation the scoring chose.
    const std::pair<TString, TString> chosen = connection.ChooseMySQLCollation(130, GetUnknownCollation());
    EXPECT_EQ(chosen.second, TString(u"utf8mb4"));
    // An empty collation is a valid answer: the column then takes the character set's default.
    EXPECT_TRUE(chosen.first.empty() || chosen.first.startsWith(u"utf8mb4_")) << chosen.first.toUtf8();

    IProtocol &protocol = connection.GetOpenProtocol();
    Execute(protocol, u"DROP TABLE IF EXISTS cor_wide");
    // The COLLATE clause is left out when no collation was chosen, since the keyword needs a name
    // behind it.
    Execute(protocol,
        TString(u"CREATE TABLE cor_wide (w VARCHAR(20) CHARACTER SET ") + chosen.second +
            (chosen.first.empty() ? TString() : u" COLLATE " + chosen.first) + u")");
    // The character in the middle takes four bytes in UTF-8 and two units in UTF-16. A three-byte
    // character set cannot store it.
    const TString text = TString::fromUtf8("a\xF0\x9F\x98\x80z");
    Execute(
        protocol, TString(u"INSERT INTO cor_wide VALUES (") + connection.GetDialect()->QuoteStringLiteral(text) + u")");
    EXPECT_EQ(FirstValue(protocol, u"SELECT w FROM cor_wide"), text);
    Execute(protocol, u"DROP TABLE cor_wide");
    // MariaDB's driver ends UTF-16 text at a NUL: the value is read whole all the same.
    EXPECT_EQ(FirstValue(protocol, u"SELECT CONCAT('nul', CHAR(0 USING utf8mb4), 'inside\u00fc')"),
        TString(u"nul\0inside\u00fc", 11));
}

TEST_F(MySQLConnectorReal, TextOfNoKnownCollationReadsBackAsItsCharactersBehindAnOldDriver)
{
    // The pretended version must be set before the connect, since the dialect is chosen then.
    OdbcConnection::SetDriverVersionForTesting(DriverLibraryName(), u"05.00.0012");
    MySQLConnection connection(MariaAttributes());
    connection.Connect(false);
    ASSERT_EQ(connection.GetDialect(), MySQL41Dialect::Singleton());
    // The first text has a two-byte character, the second a four-byte one and a tab, which needs
    // care in a literal.
    for (const TString &text : {TString::fromUtf8("caf\xC3\xA9"), TString::fromUtf8("a\xF0\x9F\x98\x80\tz")}) {
        const TString literal = connection.GetDialect()->FormatDataValue(DataValue(GetUnknownCollation(), text));
        EXPECT_EQ(FirstValue(connection.GetOpenProtocol(), TString(u"SELECT ") + literal), text) << literal.toUtf8();
        // Equal text alone would not be enough: a binary literal can read back with the same
        // bytes, yet it compares and sorts as bytes. The server is therefore asked for the
        // literal's character set too.
        EXPECT_EQ(FirstValue(connection.GetOpenProtocol(), TString(u"SELECT CHARSET(") + literal + u") <> 'binary'"),
            TString(u"1"))
            << literal.toUtf8();
    }
}

TEST_F(MySQLConnectorReal, EnumColumnsAreCastAndUnsignedBigIntegersReadAsReals)
{
    MySQLConnection connection(MariaAttributes());
    connection.Connect(false);
    IProtocol &protocol = connection.GetOpenProtocol();
    Execute(protocol, u"DROP TABLE IF EXISTS cor_meta");
    // Each special column has a plain neighbour, s beside the enum and sbig beside the unsigned
    // column, to show that the others are left alone.
    Execute(protocol, u"CREATE TABLE cor_meta (e ENUM('a','b'), s VARCHAR(10), big BIGINT UNSIGNED, sbig BIGINT)");
    // The reader gets the table as its relation before reading, and the records are keyed by
    // remote name so that their order does not matter.
    const auto read = [](MySQLConnection &reader) {
        reader.SetRelation(new SQLTableRelation(
            TString(u"mysql"), TString(u"cor_meta"), QualifiedName({TString(u"cor_meta")}), {}, {}));
        std::vector<MetadataRecord> records;
        reader.ReadMetadata(records);
        std::map<TString, MetadataRecord> byName;
        for (const MetadataRecord &record : records)
            byName[record.GetRemoteName()] = record;
        return byName;
    };
    std::map<TString, MetadataRecord> columns = read(connection);
    // Checked before the lookups below, because operator[] would silently add an empty record for
    // a missing name.
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_TRUE(columns[u"e"].GetCastToLocalType());
    EXPECT_FALSE(columns[u"s"].GetCastToLocalType());
    // BIGINT UNSIGNED reaches 2^64 - 1, twice what a signed 64-bit integer can hold, so it is
    // bound as a real.
    EXPECT_EQ(columns[u"big"].GetLocalType(), DT_REAL);
    EXPECT_EQ(columns[u"sbig"].GetLocalType(), DT_INTEGER);
    EXPECT_EQ(m_log.LinesWith(" enum columns in schema"), 1) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("INFO: column [e] ([cor_meta].[e]) is an enum"), 1) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("[Schema] Integer column bound as float (exceeds 64b precision): big"), 1);

    // Another connection of the same attributes asks no more.
    MySQLConnection second(MariaAttributes());
    second.Connect(false);
    columns = read(second);
    EXPECT_TRUE(columns[u"e"].GetCastToLocalType());
    // Still one line although a second connection has read the same table: the list of enum
    // columns came from the shared group.
    EXPECT_EQ(m_log.LinesWith(" enum columns in schema"), 1) << m_log.Text();
    Execute(protocol, u"DROP TABLE cor_meta");
}

TEST_F(MySQLConnectorReal, CustomSQLIsReadAsASubqueryAndOneThatCannotBeSwitchesItsOptimizationOff)
{
    MySQLConnection connection(MariaAttributes());
    connection.Connect(false);
    IProtocol &protocol = connection.GetOpenProtocol();
    // The id picks this session's statements out of the server's log further down.
    const TString id = FirstValue(protocol, u"SELECT CONNECTION_ID()");
    Execute(protocol, u"DROP TABLE IF EXISTS cor_custom");
    Execute(protocol, u"CREATE TABLE cor_custom (id INT, e ENUM('a','b'))");
    // Each call replaces the relation with a new subquery named q. The names come back in column
    // order, so the expected lists check the order as well.
    const auto read = [&connection](const char16_t *sql) {
        connection.SetRelation(new SQLSubqueryRelation(
            TString(u"mysql"), TString(sql), AttributeMap{{DataConnectionAttrs::attrName, u"q"}}, {}));
        std::vector<MetadataRecord> records;
        connection.ReadMetadata(records);
        std::vector<std::string> names;
        for (const MetadataRecord &record : records) {
            EXPECT_EQ(record.GetParentName(), QualifiedName({TString(u"q")}));
            EXPECT_FALSE(record.GetCastToLocalType()) << "custom SQL marks no enum";
            names.push_back(record.GetLocalName().GetFullValue().toUtf8());
        }
        return names;
    };

    // The test needs this capability on at the start, as it is about when it goes off.
    ASSERT_TRUE(connection.HasCapability(68));
    EXPECT_EQ(read(u"SELECT id, e FROM cor_custom"), (std::vector<std::string>{"[id]", "[e]"}));
    // The server's log shows how the query was sent: wrapped as a derived table with the
    // relation's name as its alias.
    EXPECT_EQ(CountWith(LoggedStatements(protocol, id), "FROM (SELECT id, e FROM cor_custom) `q`"), 1)
        << ::testing::PrintToString(LoggedStatements(protocol, id));
    EXPECT_TRUE(connection.HasCapability(68));
    EXPECT_EQ(m_log.LinesWith("Disabling custom SQL optimization for MySQLBase."), 0) << m_log.Text();

    // A derived table may not have two columns of one name: the query is read as it stands.
    EXPECT_EQ(read(u"SELECT id, id FROM cor_custom"), (std::vector<std::string>{"[id]", "[id (q)]"}));
    // The capability belongs to the connection and changes while it is open, so callers must not
    // keep an earlier answer.
    EXPECT_FALSE(connection.HasCapability(68));
    EXPECT_EQ(m_log.LinesWith("Disabling custom SQL optimization for MySQLBase."), 1) << m_log.Text();

    // The next connect optimises custom SQL again.
    connection.Disconnect();
    // The connection object is the same, so it must have reset the switch itself and not just been
    // built anew.
    connection.Connect(false);
    EXPECT_TRUE(connection.HasCapability(68));
    // The protocol is fetched again, as the reference taken at the top belongs to the session
    // before Disconnect.
    Execute(connection.GetOpenProtocol(), u"DROP TABLE cor_custom");
}

TEST_F(MySQLConnectorReal, ADriverNamedByAttributeMustBeAnInstalledName)
{
    // A driver manager can accept a library path where a driver name is expected. The path of a
    // driver that works is therefore tried too: it must be refused for not being a listed name.
    const std::string library = CorTest::OdbcFixture::Load().LibraryPath("mariadb");
    for (const std::string &named : {library, std::string("MySQL ODBC 9.9 Unicode Driver")}) {
        AttributeMap attributes = MariaAttributes();
        attributes[DataConnectionAttrs::attrExpectedDriverVersion] = FromUtf8(named);
        try {
            MySQLODBCProtocol::NewProtocol(attributes);
            ADD_FAILURE() << named << " connected";
        } catch (const DataSourceException &failure) {
            const std::string messages = failure.GetConcatenatedMessages().toUtf8();
            // Either message will do, since a path and an unknown name may be turned down for
            // different reasons.
            EXPECT_TRUE(messages.find("is not installed") != std::string::npos ||
                messages.find("library file") != std::string::npos)
                << messages;
        }
    }
    // The installed name connects.
    AttributeMap attributes = MariaAttributes();
    // An older name is accepted as long as it is installed. The version that counts is still the
    // one set in SetUp, not the number in the name.
    attributes[DataConnectionAttrs::attrExpectedDriverVersion] = u"MySQL ODBC 3.51 Driver";
    EXPECT_TRUE(MySQLODBCProtocol::NewProtocol(attributes));
}

TEST_F(MySQLConnectorReal, AnIndexOnTextIsAPrefixAndAVarcharLearnsItsWidth)
{
    MySQLConnection connection(MariaAttributes());
    connection.Connect(false);
    auto &protocol = dynamic_cast<MySQLBaseODBCProtocol &>(connection.GetOpenProtocol());
    Execute(protocol, u"DROP TABLE IF EXISTS cor_idx");
    Execute(protocol, u"CREATE TABLE cor_idx (t TEXT, v VARCHAR(40), n INT)");
    std::vector<MetadataRecord> records;
    // The records carry only names and types, no width and no sign that t is a TEXT, so the
    // connector has to ask the server.
    for (const auto &[name, type] :
        {std::pair{u"t", DT_STRING}, std::pair{u"v", DT_STRING}, std::pair{u"n", DT_INTEGER}})
        records.emplace_back(MetadataRecordClass::Column, TString(name), 0, type);
    const QualifiedName table({TString(u"cor_idx")});
    // Without the prefix the server refuses an index on a TEXT column.
    EXPECT_EQ(connection.IndexTable(table, records, {FieldName::ParseUnquoted(u"t")}).size(), 1u);
    // One statement per call is returned. The VARCHAR index is written with the column's full
    // declared width of 40, as the check of the server's log shows.
    EXPECT_EQ(connection.IndexTable(table, records, {FieldName::ParseUnquoted(u"v")}).size(), 1u);
    // Every column the server lists is looked at for each index over text.
    EXPECT_EQ(m_log.LinesWith("`t` text"), 2) << m_log.Text();
    // Taken before the integer index, to compare the number of column queries before and after it.
    const std::vector<std::string> before = LoggedStatements(protocol, protocol.GetConnectionId());
    EXPECT_EQ(CountWith(before, "(`v`(40))"), 1) << ::testing::PrintToString(before);
    EXPECT_EQ(connection.IndexTable(table, records, {FieldName::ParseUnquoted(u"n")}).size(), 1u);
    const std::vector<std::string> after = LoggedStatements(protocol, protocol.GetConnectionId());
    // An index on integers alone asks nothing of the columns.
    EXPECT_EQ(CountWith(after, "show full columns"), CountWith(before, "show full columns"));
    // The statistics list one row for each column of an index, so DISTINCT makes this a count of
    // indexes: one from each call.
    EXPECT_EQ(FirstValue(protocol,
                  u"SELECT COUNT(DISTINCT index_name) FROM information_schema.statistics WHERE "
                  u"table_schema = DATABASE() AND table_name = 'cor_idx'"),
        TString(u"3"));
    Execute(protocol, u"DROP TABLE cor_idx");
}

} // namespace mysqlconnector_real

namespace mysqlconnector_real {

TEST_F(MySQLConnectorReal, TablesAndColumnsLearnTheirCollationsOncePerProtocolGroup)
{
    MySQLConnection connection(MariaAttributes());
    connection.Connect(false);
    auto &protocol = dynamic_cast<MySQLBaseODBCProtocol &>(connection.GetOpenProtocol());
    Execute(protocol, u"DROP TABLE IF EXISTS cor_coll");
    // The three columns cover the possible sources: g has its own collation, b takes the table's
    // and n, an integer, has none.
    Execute(protocol,
        u"CREATE TABLE cor_coll (g VARCHAR(8) COLLATE latin1_german1_ci, b VARCHAR(8), n INT) "
        u"CHARACTER SET utf8mb4 COLLATE utf8mb4_bin");
    EXPECT_EQ(connection.GetTableCollationName(u"cor_coll"), TString(u"utf8mb4_bin"));
    // A table the schema does not list has the server's collation, and is asked about again.
    const TString server = connection.GetServerCollationName();
    EXPECT_FALSE(server.empty());
    // The quote in the name also shows that it is sent as a literal; unquoted it would break the
    // statement.
    EXPECT_EQ(connection.GetTableCollationName(u"cor_no_such'table"), server);

    std::map<TString, TString> columns;
    connection.GetColumnCollations(QualifiedName({TString(u"cor_coll")}), columns);
    // The integer column is kept in the map with an empty text, so a caller can tell "no
    // collation" from "column not listed".
    EXPECT_EQ(
        columns, (std::map<TString, TString>{{u"g", u"latin1_german1_ci"}, {u"b", u"utf8mb4_bin"}, {u"n", TString()}}));

    // A second connection of the same attributes reads both from the protocol group.
    MySQLConnection second(MariaAttributes());
    second.Connect(false);
    auto &secondProtocol = dynamic_cast<MySQLBaseODBCProtocol &>(second.GetOpenProtocol());
    EXPECT_EQ(second.GetTableCollationName(u"cor_coll"), TString(u"utf8mb4_bin"));
    EXPECT_EQ(second.GetTableCollationName(u"cor_no_such'table"), server);
    std::map<TString, TString> again;
    second.GetColumnCollations(QualifiedName({TString(u"cor_coll")}), again);
    EXPECT_EQ(again, columns);
    // The second connection's own id is used, because the claim is about what this session did not
    // ask.
    const std::vector<std::string> statements = LoggedStatements(secondProtocol, secondProtocol.GetConnectionId());
    EXPECT_EQ(CountWith(statements, "show full columns"), 0) << ::testing::PrintToString(statements);
    EXPECT_EQ(CountWith(statements, "'cor_coll'"), 0) << ::testing::PrintToString(statements);
    // A quote may be escaped by doubling or by a backslash, so both spellings are counted and the
    // sum must be 1. Unlike the known table, the unknown one was asked about again.
    EXPECT_EQ(CountWith(statements, "'cor_no_such''table'") + CountWith(statements, "'cor_no_such\\'table'"), 1)
        << ::testing::PrintToString(statements);
    // Read as the relation's table, each string column has its own collation.
    connection.SetRelation(
        new SQLTableRelation(TString(u"mysql"), TString(u"Sales"), QualifiedName({TString(u"cor_coll")}), {}, {}));
    std::vector<MetadataRecord> records;
    connection.ReadMetadata(records);
    std::map<TString, MetadataRecord> byName;
    for (const MetadataRecord &record : records)
        byName[record.GetRemoteName()] = record;
    // Used only to translate the server's names, so the records are compared with the connector's
    // own form of a collation.
    const auto *dialect = MySQLBase41UnicodeDriverDialect::Singleton(TString(MySQLConstants::valueClassAttr));
    ASSERT_TRUE(byName[u"g"].HasCollation());
    EXPECT_EQ(byName[u"g"].GetCollation(), dialect->TranslateCollationName(u"latin1_german1_ci"));
    ASSERT_TRUE(byName[u"b"].HasCollation());
    EXPECT_EQ(byName[u"b"].GetCollation(), dialect->TranslateCollationName(u"utf8mb4_bin"));
    // Had the table's collation been given to all its columns, these two would be equal.
    EXPECT_NE(byName[u"g"].GetCollation(), byName[u"b"].GetCollation());
    EXPECT_EQ(m_log.LinesWith("Collation: `g` latin1_german1_ci"), 1) << m_log.Text();

    const QualifiedName oddTable({TString(u"cor_odd")});
    // Puts a stored text straight into the group to test how it is read. Entries are separated by
    // __,__ and a name from its collation by __:__. The text thus holds a with x, an entry without
    // a separator, and c with nothing behind it.
    DataConnection::SetProtocolGroupCapability(connection.GetConnectionInfo(),
        oddTable.GetFullValue() + u" column collations",
        DataValue(GetUnknownCollation(), TString(u"a__:__x__,__broken__,__c__:__")));
    std::map<TString, TString> odd;
    connection.GetColumnCollations(oddTable, odd);
    // The entry without a separator is left out and the reading goes on behind it; c stays with an
    // empty collation.
    EXPECT_EQ(odd, (std::map<TString, TString>{{u"a", u"x"}, {u"c", TString()}}));
    Execute(protocol, u"DROP TABLE cor_coll");
}

TEST_F(MySQLConnectorReal, InsertedRowsReachTheNamedTableWhateverItsNameHolds)
{
    MySQLConnection connection(MariaAttributes());
    connection.Connect(false);
    IProtocol &protocol = connection.GetOpenProtocol();
    // A name of two parts, database and table, with a backtick in the second: both parts must be
    // quoted separately.
    const QualifiedName table({FromUtf8(m_maria.database), TString(u"cor_ins`t")});
    // Quoted by hand, so that the check does not rest on the connector's own quoting.
    const TString quoted = TString(u"`") + FromUtf8(m_maria.database) + u"`.`cor_ins``t`";
    Execute(protocol, u"DROP TABLE IF EXISTS " + quoted);
    Execute(protocol, u"CREATE TABLE " + quoted + u" (id BIGINT, label VARCHAR(20) CHARACTER SET utf8mb4)");
    std::vector<MetadataRecord> columns;
    // The columns are taken from the server's answer to a query, so their types are what the
    // connector itself would see.
    protocol.ReadMetadata(RawQuery(u"SELECT id, label FROM " + quoted, false, false, false, true), columns);
    ASSERT_EQ(columns.size(), 2u);
    MemoryTupleSource::Rows tuples;
    // The rows hold the edge values: the smallest 64-bit integer, an empty text beside a null one,
    // and a character of four bytes.
    for (const std::vector<DataValue> &row : std::vector<std::vector<DataValue>>{
             {DataValue(std::numeric_limits<std::int64_t>::min()), DataValue(GetUnknownCollation(), TString())},
             {DataValue(std::int64_t{1}), DataValue::MakeNull(DT_STRING)},
             {DataValue(std::int64_t{2}), DataValue(GetUnknownCollation(), TString::fromUtf8("a\xF0\x9F\x98\x80"))}})
        tuples.push_back(RefCntPtr<Tuple>(new Tuple(row)));

    connection.InsertDataImpl(table, columns, new MemoryTupleSource(columns, std::move(tuples)), {});
    // COALESCE makes NULL visible as a text, so it cannot be taken for the empty label of the
    // first row. The order by id fixes the sequence, with the negative number first.
    const auto stored = Rows(protocol, u"SELECT id, COALESCE(label, '<null>') FROM " + quoted + u" ORDER BY id");
    Execute(protocol, u"DROP TABLE " + quoted);
    EXPECT_EQ(stored,
        (std::vector<std::vector<TString>>{
            {u"-9223372036854775808", TString()}, {u"1", u"<null>"}, {u"2", TString::fromUtf8("a\xF0\x9F\x98\x80")}}));
}

// An SSL mode without a CA: the driver must require TLS (only the CA's check is left out), or
// refuse; a plain-text session is never the answer.
TEST_F(MySQLConnectorReal, AnSSLModeWithoutACertificateEndsInTLSOrARefusal)
{
    for (const char16_t *classValue : {MySQLConstants::valueClassAttr, MariaDBConstants::valueClassAttr}) {
        for (const char16_t *mode : {DataConnectionAttrs::valueSSLRequire, DataConnectionAttrs::valueSSLVerify}) {
            SCOPED_TRACE(TString(classValue).toUtf8() + " " + TString(mode).toUtf8());
            // This user may log in without TLS: only the driver's choice makes the session encrypted.
            AttributeMap attributes = MariaAttributes(classValue);
            // No certificate attribute is added in this test; the mode alone has to bring about
            // the encryption.
            attributes[DataConnectionAttrs::attrSSLMode] = mode;
            RefCntPtr<IProtocol> protocol;
            try {
                protocol = Protocol::NewProtocol(attributes);
            } catch (const DataSourceException &refused) {
                // A refusal counts only if it names SSL or TLS; a wrong port or password must not
                // pass for one.
                const std::string message = refused.GetConcatenatedMessages().toUtf8();
                EXPECT_TRUE(message.find("SSL") != std::string::npos || message.find("TLS") != std::string::npos)
                    << message;
                // A refusal is a full answer for this combination, and there is no session left to
                // look at.
                continue;
            }
            ASSERT_TRUE(protocol);
            const auto cipher = Rows(*protocol, u"SHOW SESSION STATUS LIKE 'Ssl_cipher'");
            ASSERT_EQ(cipher.size(), 1u);
            EXPECT_FALSE(cipher[0].at(1).empty()) << "a plain-text session";
        }
    }
}

TEST_F(MySQLConnectorReal, AnSSLModeRefusesASessionLeftUnencryptedWhenTheTLSOfferIsStruckOut)
{
    const CorTest::MariaDbFixture maria = CorTest::MariaDbFixture::Load();
    // The relay stands between the driver and the server and strikes the TLS offer out of the
    // server's greeting, so the client sees a server without TLS.
    CorTest::TlsStrippingRelay relay(static_cast<unsigned short>(maria.port));
    for (const char16_t *classValue : {MySQLConstants::valueClassAttr, MariaDBConstants::valueClassAttr}) {
        SCOPED_TRACE(TString(classValue).toUtf8());
        AttributeMap attributes = MariaAttributes(classValue);
        attributes[DataConnectionAttrs::attrServer] = u"127.0.0.1";
        attributes[DataConnectionAttrs::attrPort] = TString::number(relay.Port());
        {
            // Without an SSL mode the relay's plain session serves: the relay itself works.
            const RefCntPtr<IProtocol> plain = Protocol::NewProtocol(attributes);
            // An empty cipher shows that the session is unencrypted. The inner block lets it go
            // before the next connect.
            const auto cipher = Rows(*plain, u"SHOW SESSION STATUS LIKE 'Ssl_cipher'");
            ASSERT_EQ(cipher.size(), 1u);
            EXPECT_TRUE(cipher[0].at(1).empty());
        }
        attributes[DataConnectionAttrs::attrSSLMode] = DataConnectionAttrs::valueSSLRequire;
        const std::string sessionLine = "MySQLBaseODBCProtocol::InitSession: CONNECTION_ID";
        // The plain session above may have logged this line already, so the count is taken here
        // and compared after the refusal.
        const int sessions = m_log.LinesWith(sessionLine);
        try {
            Protocol::NewProtocol(attributes);
            ADD_FAILURE() << "a plain-text session was used though the SSL mode requires TLS";
        } catch (const DataSourceException &refused) {
            EXPECT_NE(refused.GetConcatenatedMessages().toUtf8().find("it offers no TLS"), std::string::npos)
                << refused.GetConcatenatedMessages().toUtf8();
        }
        // The refusal must come before the session's set-up, so no new line may have appeared.
        EXPECT_EQ(m_log.LinesWith(sessionLine), sessions) << "the session was set up before the refusal";
    }
    // Two classes with two connects each, one plain and one under the SSL mode, give at least four
    // greetings.
    EXPECT_GE(relay.StrippedGreetings(), 4);
}

// Under verify-full the driver itself refuses a server that offers no TLS, before it signs in:
// the session check after the sign-in never runs.
TEST_F(MySQLConnectorReal, UnderVerifyFullTheDriverRefusesAServerOfferingNoTLSBeforeSigningIn)
{
    CorTest::TlsStrippingRelay relay(static_cast<unsigned short>(m_maria.port));
    // The TLS user and the right CA are given, so the missing offer is the only thing that can
    // stop this connect.
    AttributeMap attributes = MariaAttributes(MySQLConstants::valueClassAttr, m_maria.tlsUser, m_maria.tlsPassword);
    attributes[DataConnectionAttrs::attrServer] = u"127.0.0.1";
    attributes[DataConnectionAttrs::attrPort] = TString::number(relay.Port());
    attributes[DataConnectionAttrs::attrSSLMode] = DataConnectionAttrs::valueSSLVerify;
    attributes[DataConnectionAttrs::attrSSLCert] = FromUtf8(m_maria.caFile);
    try {
        Protocol::NewProtocol(attributes);
        ADD_FAILURE() << "connected to a server that offered no TLS";
    } catch (const DataSourceException &refused) {
        const std::string message = refused.GetConcatenatedMessages().toUtf8();
        // Neither the greeting's check (which the verify mode leaves to the driver) nor the session's.
        EXPECT_EQ(message.find("is not encrypted"), std::string::npos) << message;
        EXPECT_EQ(message.find("it offers no TLS"), std::string::npos) << message;
        // The message still has to be about SSL, which leaves the driver as the one that refused.
        EXPECT_NE(message.find("SSL"), std::string::npos) << message;
    }
    // Shows that the driver did reach the relay; a connect that never got there would prove
    // nothing.
    EXPECT_GE(relay.StrippedGreetings(), 1);
}

// A server that offers no TLS and asks for the clear-text sign-in: under either SSL mode the
// password never leaves; without one the driver gives it, which only an SSL mode prevents.
TEST_F(MySQLConnectorReal, UnderAnSSLModeNoPasswordGoesToAServerThatOffersNoTLS)
{
    for (const char16_t *classValue : {MySQLConstants::valueClassAttr, MariaDBConstants::valueClassAttr}) {
        for (const char16_t *mode : {DataConnectionAttrs::valueSSLRequire, DataConnectionAttrs::valueSSLVerify}) {
            SCOPED_TRACE(TString(classValue).toUtf8() + " " + TString(mode).toUtf8());
            // A new relay for each combination, so that the recorded bytes belong to this attempt
            // alone. The second argument makes it ask for the clear-text sign-in.
            CorTest::TlsStrippingRelay relay(static_cast<unsigned short>(m_maria.port), true);
            AttributeMap attributes = MariaAttributes(classValue);
            attributes[DataConnectionAttrs::attrServer] = u"127.0.0.1";
            attributes[DataConnectionAttrs::attrPort] = TString::number(relay.Port());
            attributes[DataConnectionAttrs::attrSSLMode] = mode;
            attributes[DataConnectionAttrs::attrSSLCert] = FromUtf8(m_maria.caFile);
            EXPECT_THROW(Protocol::NewProtocol(attributes), DataSourceException);
            // Without a greeting passed on, the missing password below would mean only that nobody
            // connected.
            EXPECT_GE(relay.StrippedGreetings(), 1);
            EXPECT_EQ(relay.FromClients().find(m_maria.password), std::string::npos) << "the password was sent";
        }
    }
    // The counter-check: without an SSL mode the same relay does receive the password. This shows
    // that it asks for it and records it, so its absence above has a meaning.
    CorTest::TlsStrippingRelay relay(static_cast<unsigned short>(m_maria.port), true);
    AttributeMap attributes = MariaAttributes();
    attributes[DataConnectionAttrs::attrServer] = u"127.0.0.1";
    attributes[DataConnectionAttrs::attrPort] = TString::number(relay.Port());
    // The sign-in fails in this case too; only what was sent before that matters.
    EXPECT_THROW(Protocol::NewProtocol(attributes), DataSourceException);
    EXPECT_NE(relay.FromClients().find(m_maria.password), std::string::npos) << "the relay never asked for it";
}

TEST_F(MySQLConnectorReal, AFailedConnectIsLoggedOnceLetsItsImplementationGoAndPassesOn)
{
    AttributeMap attributes = MariaAttributes(MariaDBConstants::valueClassAttr);
    attributes[DataConnectionAttrs::attrPort] = TString::number(FrameTest::ClosedPort());
    const std::string line =
        "MySQLBaseODBCProtocol::MySQLBaseODBCProtocol: Unable to connect to the datasource via ODBC.";
    // Empty until the hook runs, so the check below tells "not released" from "the hook never
    // ran".
    std::optional<bool> releasedAtPurge;
    try {
        // The constructor throws, so the name is never usable. Only the base parts already built
        // are destroyed, and the hook reports from there.
        ImplementationWatch protocol(attributes, releasedAtPurge);
        ADD_FAILURE() << "connected to a closed port";
    } catch (const DataSourceException &failure) {
        EXPECT_NE(failure.GetConcatenatedMessages().toUtf8().find("Can't connect"), std::string::npos)
            << failure.GetConcatenatedMessages().toUtf8();
    }
    // Both must hold: the purge took place, and the implementation was gone by then.
    EXPECT_EQ(releasedAtPurge, std::optional<bool>(true));
    EXPECT_EQ(m_log.LinesWith(line), 1) << m_log.Text();

    // Through the class's constructor: the same failure, logged once, not tried again.
    attributes[DataConnectionAttrs::attrClass] = MySQLConstants::valueClassAttr;
    // The count rises from 1 to 2: one more failure, one more line. A second attempt would have
    // added another.
    EXPECT_THROW(Protocol::NewProtocol(attributes), DataSourceException);
    EXPECT_EQ(m_log.LinesWith(line), 2) << m_log.Text();
}

TEST_F(MySQLConnectorReal, TheDatabaseFunctionsRefuseWithoutADatabaseAndOnlyCreatingWaits)
{
    MySQLConnection admin(MariaAttributes());
    admin.Connect(false);
    // Clears what an interrupted run may have left, as the cases expect the database to be missing
    // at first.
    Execute(admin.GetOpenProtocol(), u"DROP DATABASE IF EXISTS cor_lines_db");
    const TString listed = u"SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = 'cor_lines_db'";
    std::vector<std::pair<std::uint32_t, TString>> waits;
    // Each wait is noted with the number of matching databases at that moment, which shows on
    // which side of the statement the wait falls.
    TSystem::SetSleepForTesting([&](std::uint32_t milliseconds) {
        waits.emplace_back(milliseconds, FirstValue(admin.GetOpenProtocol(), listed));
    });
    // A refusal of 0 means that the call should succeed; otherwise it is the id of the expected
    // message. listedAfter is the number of such databases once the case is over.
    struct Case
    {
        const char *name;
        void (*function)(const AttributeMap &);
        bool namesTheDatabase;
        std::uint32_t refusal;
        std::vector<std::pair<std::uint32_t, TString>> waits;
        const char16_t *listedAfter;
    };
    // The order matters: the two refusals run while the database is missing, and the last case
    // drops what the one before it created.
    const Case cases[] = {
        {"create without a database", &MySQLBaseODBCProtocol::CreateDatabase, false, 1654610567, {}, u"0"},
        {"drop without a database", &MySQLBaseODBCProtocol::DropDatabase, false, 1898246665, {}, u"0"},
        // The wait follows the statement: the database is there while it runs.
        {"create", &MySQLBaseODBCProtocol::CreateDatabase, true, 0, {{1000u, TString(u"1")}}, u"1"},
        {"drop", &MySQLBaseODBCProtocol::DropDatabase, true, 0, {}, u"0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The hook stays in place for all cases, so the notes of the previous one must go.
        waits.clear();
        AttributeMap attributes = MariaAttributes();
        if (c.namesTheDatabase)
            attributes[DataConnectionAttrs::attrDatabase] = u"cor_lines_db";
        else
            attributes.erase(DataConnectionAttrs::attrDatabase);
        try {
            c.function(attributes);
            // Reached only when the call did not throw, so it fails exactly for the cases that
            // expected a refusal.
            EXPECT_EQ(c.refusal, 0u) << "not refused";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetMessage(), LookupTStr(c.refusal));
            EXPECT_EQ(failure.GetType(), 4);
        }
        EXPECT_EQ(waits, c.waits);
        // Checked after a refusal as well, to show that a refused call changed nothing.
        EXPECT_EQ(FirstValue(admin.GetOpenProtocol(), listed), TString(c.listedAfter));
    }
}

// One server's list of collations and the choice it should lead to. In listed, each collation
// stands before its character set, and a null pointer there becomes an SQL NULL. The last two
// fields are the expected pair, with an empty collation for "none chosen".
struct CollationCase
{
    const char *name;
    std::vector<std::pair<const char16_t *, const char16_t *>> listed;
    const char16_t *collation;
    const char16_t *charset;
};

TEST_F(MySQLConnectorReal, AWideStringColumnTakesTheFourByteSetOnlyWhereTheServerListsIt)
{
    CannedAnswers answers;
    // The hook is installed while the map is still empty; it sees what each round of the loop puts
    // in.
    AnswerWith(answers);
    // In the fourth case utf8mb3_bin is listed together with utf8mb4_bin, its twin in the larger
    // set, and the twin is chosen. In the second the twin is missing, so the three-byte collation
    // stays.
    const CollationCase cases[] = {
        // Nothing scores and no four-byte set: the three-byte set by its old name.
        {"NothingScoresNoFourByteSet", {{u"latin1_bin", u"latin1"}, {u"latin1_swedish_ci", u"latin1"}}, u"", u"utf8"},
        {"ThreeByteScoresNoFourByteSet", {{u"latin1_bin", u"latin1"}, {u"utf8mb3_bin", u"utf8mb3"}}, u"utf8mb3_bin",
            u"utf8mb3"},
        {"NothingScoresFourByteSetListed", {{u"latin1_bin", u"latin1"}, {u"utf8mb4_general_ci", u"utf8mb4"}}, u"",
            u"utf8mb4"},
        {"ThreeByteScoresFourByteTwinListed", {{u"utf8mb3_bin", u"utf8mb3"}, {u"utf8mb4_bin", u"utf8mb4"}},
            u"utf8mb4_bin", u"utf8mb4"},
        {"ACollationWithoutACharacterSet", {{u"uca1400_ai_ci", nullptr}}, u"", u"utf8"},
    };
    for (const CollationCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<DataValue>> rows;
        for (const auto &[collation, charset] : c.listed)
            rows.push_back({DataValue(GetUnknownCollation(), TString(collation)),
                charset ? DataValue(GetUnknownCollation(), TString(charset)) : DataValue::MakeNull(DT_STRING)});
        // Replaced before the connection is made, so that each round reads its own list.
        answers[u"SHOW COLLATION"] = rows;
        MySQLConnection connection(MariaAttributes());
        connection.Connect(false);
        // Makes sure that the canned list arrived and not the server's own, which would make the
        // choice below meaningless.
        ASSERT_EQ(connection.GetCollations().size(), c.listed.size());
        EXPECT_EQ(connection.ChooseMySQLCollation(130, GetUnknownCollation()),
            std::make_pair(TString(c.collation), TString(c.charset)));
    }
}

TEST_F(MySQLConnectorReal, EnumRowsWithoutANameAreSkipped)
{
    CannedAnswers answers;
    AnswerWith(answers);
    const auto text = [](const char16_t *value) { return DataValue(GetUnknownCollation(), TString(value)); };
    const DataValue null = DataValue::MakeNull(DT_STRING);
    // The key is a piece of the text of the connector's enum query. Three rows lack the table, the
    // column or both; only the last is complete.
    answers[u"`data_type`='enum'"] = {
        {null, text(u"e")}, {text(u"cor_canned"), null}, {null, null}, {text(u"cor_canned"), text(u"e")}};
    MySQLConnection connection(MariaAttributes());
    connection.Connect(false);
    IProtocol &protocol = connection.GetOpenProtocol();
    Execute(protocol, u"DROP TABLE IF EXISTS cor_canned");
    // Both columns are VARCHAR on the server, so any cast must come from the canned rows.
    Execute(protocol, u"CREATE TABLE cor_canned (e VARCHAR(5), s VARCHAR(5))");
    connection.SetRelation(new SQLTableRelation(
        TString(u"mysql"), TString(u"cor_canned"), QualifiedName({TString(u"cor_canned")}), {}, {}));
    std::vector<MetadataRecord> records;
    connection.ReadMetadata(records);
    Execute(protocol, u"DROP TABLE cor_canned");
    // Keyed by name, so the comparison covers both columns at once and an extra or missing one
    // shows.
    std::map<TString, bool> cast;
    for (const MetadataRecord &record : records)
        cast[record.GetRemoteName()] = record.GetCastToLocalType();
    // The canned list names only e: it is cast, although the server's column is a VARCHAR.
    EXPECT_EQ(cast, (std::map<TString, bool>{{u"e", true}, {u"s", false}}));
    // The count in the log is taken after the skipping: 1, not 4.
    EXPECT_EQ(m_log.LinesWith("INFO: 1 enum columns in schema"), 1) << m_log.Text();
}

TEST_F(MySQLConnectorReal, TheForeignKeyScopeLogMasksASecretOfTheExtras)
{
    // The connection uses clean attributes; the extras below go only into the call, so it is the
    // call's own log line that is tested.
    const RefCntPtr<IProtocol> protocol = MySQLODBCProtocol::NewProtocol(MariaAttributes());
    AttributeMap attributes = MariaAttributes();
    // No such table exists, so the read ends without records and only its log matters.
    attributes[DataConnectionAttrs::attrTablename] = u"cor_no_fk";
    attributes[ODBCConstants::attrODBCConnectStringExtras] = u"PWD=fk-extra-secret-7781;NO_SCHEMA=1";
    std::vector<MetadataRecord> records;
    protocol->ReadForeignKeys(attributes, records);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(m_log.LinesWith("<foreignkeys"), 1) << m_log.Text();
    // The value of PWD is replaced by asterisks, while the harmless NO_SCHEMA part stays readable
    // for whoever reads the log.
    EXPECT_EQ(m_log.LinesWith("PWD=********;NO_SCHEMA=1"), 1) << m_log.Text();
    EXPECT_EQ(m_log.Text().find("fk-extra-secret-7781"), std::string::npos) << m_log.Text();
    // The ordinary password is among the attributes of the call as well and must be missing from
    // the log too.
    EXPECT_EQ(m_log.Text().find(m_maria.password), std::string::npos);
}

} // namespace mysqlconnector_real
