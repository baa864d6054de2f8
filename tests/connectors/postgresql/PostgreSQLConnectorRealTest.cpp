// The PostgreSQL connector over psqlodbc against the PostgreSQL fixture, registered as start-up
// registers it: the session, the version and dialect, the probes, server variables, the
// collation, the driver keys, the connect failures and, on the TLS-only fixture, the certificate
// checks.
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "connectors/postgresql/PostgreSQLConnection.h"
#include "connectors/postgresql/PostgreSQLDialect.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/connectors/frame/RealConnectorTest.h"
#include "tests/connectors/postgresql/PostgreSQLRealAttributes.h"
#include "tests/connectors/postgresql/PostgreSQLRealSession.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/PsqlRows.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace pgconnector_real {

// Decided by the probe at connect: on for the fixture's ordinary user and off for the one without
// the right to temporary tables.
constexpr int kCreateTempTables = 14;
constexpr int kSelectIntoOnServer = 368;

TString FromUtf8(const std::string &text)
{
    return TString::fromUtf8(text);
}

using PgRealTest::PgAttributes;

// The TLS-only server with an SSL mode and, when given, the CA the attributes name.
AttributeMap TlsAttributes(const TString &sslMode, const TString &certificate = TString())
{
    // Loaded on every call, so the attributes are built when a test runs and not when the cases
    // are registered.
    const CorTest::PostgresTlsFixture tls = CorTest::PostgresTlsFixture::Load();
    AttributeMap attributes{{DataConnectionAttrs::attrClass, PostgreSQLConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, FromUtf8(tls.host)},
        {DataConnectionAttrs::attrPort, TString::number(tls.port)},
        {DataConnectionAttrs::attrDatabase, FromUtf8(tls.database)},
        {DataConnectionAttrs::attrUsername, FromUtf8(tls.user)},
        {DataConnectionAttrs::attrPassword, FromUtf8(tls.password)}, {DataConnectionAttrs::attrSSLMode, sslMode}};
    // An empty certificate leaves the key out altogether instead of storing an empty value, so the
    // case without a CA connects with no certificate attribute.
    if (!certificate.empty())
        attributes[DataConnectionAttrs::attrSSLCert] = certificate;
    return attributes;
}

using PgRealTest::FirstValue;

// The parameterized suites below derive from this one and so share its fixtures: the server in
// m_postgres and the captured log in m_log.
class PostgreSQLConnectorReal : public FrameTest::RealConnectorTest
{ };

TEST_F(PostgreSQLConnectorReal, ConnectsInUTCWithTheVersionsDialectProbesAndDriverKeys)
{
    // Taken before the connection exists, so the part of the server's log read at the end covers
    // the session set-up and the probes but nothing from earlier tests.
    const std::uintmax_t logStart = m_postgres.StatementLogSize();
    PostgreSQLConnection connection(PgAttributes());
    // Before the connect no version is known, and the plain dialect stands in. The same getter
    // answers differently further down.
    EXPECT_EQ(connection.GetBaseDialect(), PostgreSQLDialect::Singleton());
    connection.Connect(false);
    ASSERT_TRUE(connection.IsConnected());

    EXPECT_EQ(FirstValue(connection, u"SHOW TimeZone"), u"UTC");
    // Asked through psql, so the expected number doesn't come from the connector under test.
    const std::string versionNumber = CorTest::PsqlRows("SHOW server_version_num").at(0);
    // The three parts are put together as the server does it: 15, 0 and 18 give 15 * 10000 + 0 *
    // 100 + 18 = 150018.
    const VersionNumber version = connection.GetServerVersion();
    // psqlodbc answers "15.00.0018" for 150018.
    EXPECT_EQ(std::to_string(version.GetNumber(0) * 10000 + version.GetNumber(1) * 100 + version.GetNumber(2)),
        versionNumber);
    EXPECT_EQ(connection.GetDialect(), PostgreSQL90Dialect::Singleton());
    // The data server's file channel and a federation read the dialect of the version here.
    EXPECT_EQ(connection.GetBaseDialect(), PostgreSQL90Dialect::Singleton());
    EXPECT_TRUE(connection.HasCapability(kSelectIntoOnServer));
    EXPECT_TRUE(connection.HasCapability(kCreateTempTables));
    EXPECT_EQ(m_log.LinesWith("Connected to Postgres version \"" + connection.GetServerVersionString().toUtf8() +
                  "\", recognized as \"" + version.GetAsString().toUtf8() + "\""),
        1)
        << m_log.Text();
    // Compares two counts instead of fixing a number: however often the driver is detected, each
    // such line has to name the Unicode driver.
    EXPECT_EQ(m_log.LinesWith("Detected driver: PostgreSQL Unicode"), m_log.LinesWith("Detected driver: "));
    // These are the defaults the connector adds by itself. Another test replaces the fetch size
    // through the extras.
    EXPECT_EQ(m_log.LinesWith("UseDeclareFetch=0;Fetch=2048"), 1) << m_log.Text();

    const std::string statements = m_postgres.ReadStatementLog(logStart);
    EXPECT_NE(statements.find("SET TIMEZONE TO 'UTC'"), std::string::npos);
    // The capability could be on without a question to the server. The server's own log shows that
    // the probe was sent and that it really created a temporary table.
    EXPECT_NE(statements.find("CHECKTEMP"), std::string::npos) << statements;
    EXPECT_NE(statements.find("CREATE TEMPORARY TABLE"), std::string::npos) << statements;
    EXPECT_EQ(m_log.Text().find(m_postgres.password), std::string::npos);
}

// The data server's file channel asks the base dialect: it was left empty, and every live query over
// the class failed.
TEST_F(PostgreSQLConnectorReal, TheBaseDialectIsTheVersionsDialectNotNone)
{
    PostgreSQLConnection connection(PgAttributes());
    EXPECT_EQ(connection.GetBaseDialect(), PostgreSQLDialect::Singleton());
    connection.Connect(false);
    EXPECT_EQ(connection.GetBaseDialect(), PostgreSQL90Dialect::Singleton());
    // The clone isn't connected here, so the dialect it answers must have been taken over from the
    // connected original.
    const RefCntPtr<DataConnection> clone = connection.Clone();
    EXPECT_EQ(clone->GetBaseDialect(), PostgreSQL90Dialect::Singleton());
}

TEST_F(PostgreSQLConnectorReal, ServerVariablesAndTheCollationComeFromShow)
{
    PostgreSQLConnection connection(PgAttributes());
    connection.Connect(false);
    // The expected value is read through psql, so the test follows whatever collation the
    // fixture's server was created with.
    const std::string collate = CorTest::PsqlRows("SHOW lc_collate").at(0);
    EXPECT_EQ(connection.GetServerVariable(u"lc_collate", DT_STRING).GetString().toUtf8(), collate);
    EXPECT_EQ(m_log.LinesWith("server variable \"lc_collate\" = "), 1) << m_log.Text();
    // The fixture's "C" names no locale: the dialect's fallback.
    connection.EnsureDefaultCollation();
    EXPECT_EQ(
        connection.GetDefaultCollation(), PostgreSQLDialect::Singleton()->GetCollationForLocale(FromUtf8(collate)));
    EXPECT_EQ(m_log.LinesWith("Server collation \"" + collate + "\" detected."), 1) << m_log.Text();

    // A name holding a quote stays one identifier: the server names it unknown.
    const std::uintmax_t logStart = m_postgres.StatementLogSize();
    // The name is sent to the server and refused there, so the exception carries the server's
    // message. The expectation in the try block catches a call that returns normally.
    try {
        connection.GetServerVariable(u"x\"; SELECT 1; --", DT_STRING);
        ADD_FAILURE() << "an unknown variable answered";
    } catch (const CorvaneException &failure) {
        EXPECT_NE(
            failure.GetConcatenatedMessages().toUtf8().find("unrecognized configuration parameter"), std::string::npos)
            << failure.GetConcatenatedMessages().toUtf8();
    }
    // The server's log shows the statement as it arrived: the quote in the name is doubled and the
    // whole is enclosed in quotes, so x"; SELECT 1; -- is sent as "x""; SELECT 1; --". The
    // semicolons and the dashes remain part of the name.
    EXPECT_NE(m_postgres.ReadStatementLog(logStart).find("show \"x\"\"; SELECT 1; --\""), std::string::npos);
}

// A server without the variable (as from PostgreSQL 16 on): the server's own refusal of the name.
class NoCollateVariableConnection : public PostgreSQLConnection
{
public:
    using PostgreSQLConnection::PostgreSQLConnection;

protected:
    // Only the collation variable is renamed, and other names pass through unchanged. The failure
    // is therefore a real answer of the server, and it takes the same way through the driver as it
    // would on a server that lacks the variable.
    DataValue GetServerVariableImpl(const TString &name, DataType type) const override
    {
        return PostgreSQLConnection::GetServerVariableImpl(
            name == u"lc_collate" ? TString(u"cor_no_such_variable") : name, type);
    }
};

TEST_F(PostgreSQLConnectorReal, AServerWithoutTheCollationVariableWarnsAndTakesEnUS)
{
    NoCollateVariableConnection connection(PgAttributes());
    connection.Connect(false);
    // The failed read mustn't reach the caller: it ends in one warning and the en-US collation.
    // The link stays usable, which the last check confirms.
    connection.EnsureDefaultCollation();
    EXPECT_EQ(connection.GetDefaultCollation(), PostgreSQLDialect::Singleton()->GetCollationForLocale(u"en-US"));
    EXPECT_EQ(m_log.LinesWith("PostgreSQLConnection:  Unable to discover collation."), 1) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("Server collation \""), 0) << m_log.Text();
    EXPECT_TRUE(connection.IsConnected());
}

TEST_F(PostgreSQLConnectorReal, TheExtrasReplaceTheFetchSizeAndSpecialUsersLogIn)
{
    AttributeMap attributes = PgAttributes(m_postgres.specialUser, m_postgres.specialPassword);
    // The extra has the same key as the connector's own fetch size, so it must replace the 2048
    // and not stand beside it.
    attributes[ODBCConstants::attrODBCConnectStringExtras] = u"Fetch=100";
    PostgreSQLConnection connection(attributes);
    connection.Connect(false);
    // Measured after the connect, so the FETCH found below belongs to the query and not to the
    // set-up.
    const std::uintmax_t logStart = m_postgres.StatementLogSize();
    EXPECT_EQ(FirstValue(connection, u"SELECT CAST(current_user AS varchar(64))"), FromUtf8(m_postgres.specialUser));
    EXPECT_EQ(m_log.LinesWith("UseDeclareFetch=0;Fetch=100"), 1) << m_log.Text();
    // The session's own cursor reads batches of that size.
    EXPECT_NE(m_postgres.ReadStatementLog(logStart).find("FETCH FORWARD 100 FROM cor_cursor_"), std::string::npos);
    EXPECT_EQ(m_log.Text().find("DRIVER={y"), std::string::npos) << m_log.Text();

    // For this user the probe is refused. That must only switch the capability off and not fail
    // the connect.
    PostgreSQLConnection noTemp(PgAttributes(m_postgres.noTempUser, m_postgres.noTempPassword));
    noTemp.Connect(false);
    EXPECT_TRUE(noTemp.IsConnected());
    EXPECT_FALSE(noTemp.HasCapability(kCreateTempTables));
}

// A query that outlasts the stall bound while the server works on it (its session is active and
// sends nothing) is waited for, not cut: the bound ends only links that no longer carry an answer.
TEST_F(PostgreSQLConnectorReal, AQueryTheServerWorksOnLongerThanTheStallBoundIsNotCut)
{
    AttributeMap attributes = PgAttributes();
    // The bound is 1 while pg_sleep(3) keeps the server busy for three seconds, so the bound runs
    // out well before the answer arrives.
    attributes[ODBCConstants::attrStallTimeout] = u"1";
    PostgreSQLConnection connection(attributes);
    connection.Connect(false);
    // As a source in the FROM clause, pg_sleep gives a single row, so the constant comes back
    // once, after the wait.
    EXPECT_EQ(FirstValue(connection, u"SELECT CAST(7 AS varchar(4)) FROM pg_sleep(3)"), u"7");
    // The right value alone would not show that the stall check kept quiet. Neither of its log
    // lines may appear: not the doubt about the link's state, and not the ending of the link.
    EXPECT_EQ(m_log.LinesWith("could not be told apart"), 0) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("the link is ended"), 0) << m_log.Text();
}

struct PgFailureCase
{
    const char *name;
    // A function and not a ready map: the cases are registered before any test runs, while the
    // fixtures and the closed port are wanted only when the case itself runs.
    std::function<AttributeMap()> attributes;
    // Empty means the machine's real driver list is used. Otherwise only these names are listed
    // during the test.
    std::vector<TString> listedDrivers;
    // A piece of the text expected somewhere in the chained messages, since the full wording comes
    // from the driver, the server or the TLS library.
    const char *driverMessage;
};

// GoogleTest finds this overload through the type's namespace and prints the name. Without it a
// failure would show the raw bytes of the struct.
void PrintTo(const PgFailureCase &failureCase, std::ostream *out)
{
    *out << failureCase.name;
}

class PostgreSQLConnectorRealFailures : public PostgreSQLConnectorReal,
                                        public ::testing::WithParamInterface<PgFailureCase>
{ };

TEST_P(PostgreSQLConnectorRealFailures, OneConnectFailureNamesTheServerWithoutThePassword)
{
    // Evaluated once, because a second call could pick another closed port. The connection and the
    // checks have to speak of the same values.
    const AttributeMap attributes = GetParam().attributes();
    const std::string password = LookupString(attributes, DataConnectionAttrs::attrPassword).toUtf8();
    // Lives until the end of the test, so the replaced listing is in force during the whole
    // connect. It stays empty for the cases that use the real drivers.
    std::optional<FrameTest::ScopedDriverListing> listing;
    if (!GetParam().listedDrivers.empty())
        listing.emplace(FrameTest::Listing64(GetParam().listedDrivers));
    PostgreSQLConnection connection(attributes);
    try {
        connection.Connect(false);
        ADD_FAILURE() << "connected";
    } catch (const CorvaneException &failure) {
        // The outermost message is the same for every cause and names only the server. The cause
        // itself is looked for in the chained messages below it.
        EXPECT_EQ(failure.GetMessage(),
            TString(LookupTFmtStr(869862986).arg(LookupString(attributes, DataConnectionAttrs::attrServer))));
        const std::string messages = failure.GetConcatenatedMessages().toUtf8();
        EXPECT_NE(messages.find(GetParam().driverMessage), std::string::npos) << messages;
        // The password is the one that was sent, also in the case with a wrong one. It must be
        // absent both here and from the log.
        EXPECT_EQ(messages.find(password), std::string::npos) << messages;
    }
    // A failed connect has to leave the object in its unconnected state, not half open.
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_EQ(m_log.Text().find(password), std::string::npos) << m_log.Text();
}

// Each case departs from working attributes in one point, so the expected text can be tied to that
// cause. The missing driver is simulated by listing only a foreign one, and the port is one on
// which nothing listens.
INSTANTIATE_TEST_SUITE_P(PostgreSQLConnector, PostgreSQLConnectorRealFailures,
    ::testing::Values(PgFailureCase{"WrongPassword",
                          [] { return PgAttributes(CorTest::PostgresFixture::Load().user, "Wrong-Password-55"); }, {},
                          "password authentication failed"},
        PgFailureCase{"ClosedPort",
            [] {
                AttributeMap attributes = PgAttributes();
                attributes[DataConnectionAttrs::attrPort] = TString::number(FrameTest::ClosedPort());
                return attributes;
            },
            {}, "Connection refused"},
        PgFailureCase{"NoPostgreSQLDriverListed", [] { return PgAttributes(); }, {u"MariaDB Unicode"}, "not installed"},
        PgFailureCase{"RequireWithoutTLS",
            [] {
                // The ordinary fixture is reached without TLS elsewhere in these tests. Requiring
                // it here must end in a refusal and not in a silent fall back to a plain link.
                AttributeMap attributes = PgAttributes();
                attributes[DataConnectionAttrs::attrSSLMode] = DataConnectionAttrs::valueSSLRequire;
                return attributes;
            },
            {}, "SSL"},
        PgFailureCase{"VerifyFullWithAWrongCA",
            [] {
                // The same server and mode as in the successful cases below, with only the CA
                // exchanged, so the refusal must come from checking the certificate.
                return TlsAttributes(DataConnectionAttrs::valueSSLVerify,
                    FromUtf8(CorTest::PostgresTlsFixture::Load().wrongCaFile.string()));
            },
            {}, "certificate verify failed"}),
    [](const ::testing::TestParamInfo<PgFailureCase> &info) { return info.param.name; });

// verify-full hands the CA to libpq through psqlodbc's pqopt: only the right CA connects (the
// wrong one fails above), named as a file, given as its PEM text, or at a path holding the
// characters that end a quoted or braced value.
struct PgTlsCase
{
    const char *name;
    // Receives the test's temporary folder, so that a case can place a file there. The result goes
    // into the certificate attribute, either as a path or as the PEM text, and may be empty.
    std::function<TString(const CorTest::TempDir &)> certificate;
    // Used twice: as the attribute of the connection and as the text expected in the logged
    // connection string.
    const char16_t *sslMode;
};

void PrintTo(const PgTlsCase &tlsCase, std::ostream *out)
{
    *out << tlsCase.name;
}

class PostgreSQLConnectorRealTls : public PostgreSQLConnectorReal, public ::testing::WithParamInterface<PgTlsCase>
{ };

TEST_P(PostgreSQLConnectorRealTls, ConnectsOverTlsWhenTheServerIsChecked)
{
    const CorTest::PostgresTlsFixture tls = CorTest::PostgresTlsFixture::Load();
    // Declared before the connection and so destroyed after it: a CA file placed in the folder is
    // still there while the connection is in use.
    const CorTest::TempDir folder;
    PostgreSQLConnection connection(TlsAttributes(GetParam().sslMode, GetParam().certificate(folder)));
    connection.Connect(false);
    ASSERT_TRUE(connection.IsConnected());
    // Asks the server about its own end of this session. "TLSv1" is a prefix that also covers 1.2
    // and 1.3, and on a link without TLS the version would be null.
    EXPECT_TRUE(
        FirstValue(connection, u"SELECT CAST(version AS varchar(16)) FROM pg_stat_ssl WHERE pid = pg_backend_pid()")
            .startsWith(u"TLSv1"));
    // In the driver's connection string.
    EXPECT_EQ(m_log.LinesWith(std::string("Fetch=2048;sslmode=") + TString(GetParam().sslMode).toUtf8()), 1)
        << m_log.Text();
    EXPECT_EQ(m_log.Text().find(tls.password), std::string::npos) << m_log.Text();
}

// The three verifying cases use the same CA and differ only in how it is handed over. The last
// case gives an empty text, so no certificate attribute is set at all.
INSTANTIATE_TEST_SUITE_P(PostgreSQLConnector, PostgreSQLConnectorRealTls,
    ::testing::Values(
        PgTlsCase{"VerifyFullWithTheCAFile",
            [](const CorTest::TempDir &) { return FromUtf8(CorTest::PostgresTlsFixture::Load().caFile.string()); },
            DataConnectionAttrs::valueSSLVerify},
        PgTlsCase{"VerifyFullWithTheCAText",
            [](const CorTest::TempDir &) {
                // The file's contents go into the same attribute that otherwise holds a path, so
                // the connector must recognize by the value which of the two it was given.
                return FromUtf8(CorTest::ReadFile(CorTest::PostgresTlsFixture::Load().caFile));
            },
            DataConnectionAttrs::valueSSLVerify},
        PgTlsCase{"VerifyFullWithQuotesAndBracesInTheCAPath",
            [](const CorTest::TempDir &folder) {
                // The name joins the characters that matter on the way to libpq: the apostrophe
                // ends a quoted value, the closing brace a braced one, and the semicolon separates
                // the keys of a connection string.
                const std::filesystem::path inner = folder / "it's}{x;y";
                std::filesystem::create_directory(inner);
                // A copy of the right CA, so the connect succeeds only if the path arrives
                // unchanged. A path cut short would name no such file.
                CorTest::WriteFile(inner / "ca.pem", CorTest::ReadFile(CorTest::PostgresTlsFixture::Load().caFile));
                return FromUtf8((inner / "ca.pem").string());
            },
            DataConnectionAttrs::valueSSLVerify},
        PgTlsCase{"RequireWithoutACA", [](const CorTest::TempDir &) { return TString(); },
            DataConnectionAttrs::valueSSLRequire}),
    [](const ::testing::TestParamInfo<PgTlsCase> &info) { return info.param.name; });

} // namespace pgconnector_real
