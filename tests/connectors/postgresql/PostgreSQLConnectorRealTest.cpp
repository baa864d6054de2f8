// The PostgreSQL connector over psqlodbc against the PostgreSQL fixture, registered as start-up
// registers it: the session, the version and dialect, the probes, server variables, the
// collation, the driver keys and the connect failures.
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
#include "tests/support/DbFixtures.h"
#include "tests/support/PsqlRows.h"

#include <gtest/gtest.h>

namespace pgconnector_real {

constexpr int kCreateTempTables = 14;
constexpr int kSelectIntoOnServer = 368;

TString FromUtf8(const std::string &text)
{
    return TString::fromUtf8(text);
}

AttributeMap PgAttributes(const std::string &user, const std::string &password)
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    return AttributeMap{{DataConnectionAttrs::attrClass, PostgreSQLConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, FromUtf8(postgres.host)},
        {DataConnectionAttrs::attrPort, TString::number(postgres.port)},
        {DataConnectionAttrs::attrDatabase, FromUtf8(postgres.database)},
        {DataConnectionAttrs::attrUsername, FromUtf8(user)}, {DataConnectionAttrs::attrPassword, FromUtf8(password)}};
}

AttributeMap PgAttributes()
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    return PgAttributes(postgres.user, postgres.password);
}

TString FirstValue(SQLConnection &connection, const TString &sql)
{
    const RefCntPtr<TupleSource> rows =
        connection.GetOpenProtocol().RunQuery(RawQuery(sql, false, false, false, true), {});
    EXPECT_TRUE(rows && rows->HasMoreTuples());
    return rows->NextTuple()->GetDataValue(0).GetString();
}

class PostgreSQLConnectorReal : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterProDataServer::Install();
        RegisterDesktopDataSources().Execute();
    }
    void SetUp() override
    {
        DataConnection::ForgetProtocolGroupsForTesting();
        m_session->SetProtocolPool(m_pool);
    }
    void TearDown() override
    {
        m_pool->CloseAllProtocols();
        DataConnection::ForgetProtocolGroupsForTesting();
    }

    const CorTest::PostgresFixture m_postgres = CorTest::PostgresFixture::Load();
    FrameTest::PlatformLog m_log;
    RefCntPtr<SessionContext> m_session{new SessionContext};
    SessionContextRestorer m_restorer{m_session};
    RefCntPtr<ProtocolPool> m_pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
};

TEST_F(PostgreSQLConnectorReal, ConnectsInUTCWithTheVersionsDialectProbesAndDriverKeys)
{
    const std::uintmax_t logStart = m_postgres.StatementLogSize();
    PostgreSQLConnection connection(PgAttributes());
    EXPECT_EQ(connection.GetBaseDialect(), PostgreSQLDialect::Singleton());
    connection.Connect(false);
    ASSERT_TRUE(connection.IsConnected());

    EXPECT_EQ(FirstValue(connection, u"SHOW TimeZone"), u"UTC");
    const std::string versionNumber = CorTest::PsqlRows("SHOW server_version_num").at(0);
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
    EXPECT_EQ(m_log.LinesWith("Detected driver: PostgreSQL Unicode"), m_log.LinesWith("Detected driver: "));
    EXPECT_EQ(m_log.LinesWith("UseDeclareFetch=1;Fetch=2048"), 1) << m_log.Text();

    const std::string statements = m_postgres.ReadStatementLog(logStart);
    EXPECT_NE(statements.find("SET TIMEZONE TO 'UTC'"), std::string::npos);
    EXPECT_NE(statements.find("CHECKTEMP"), std::string::npos) << statements;
    EXPECT_NE(statements.find("CREATE TEMPORARY TABLE"), std::string::npos) << statements;
    EXPECT_EQ(m_log.Text().find(m_postgres.password), std::string::npos);
}

TEST_F(PostgreSQLConnectorReal, ServerVariablesAndTheCollationComeFromShow)
{
    PostgreSQLConnection connection(PgAttributes());
    connection.Connect(false);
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
    try {
        connection.GetServerVariable(u"x\"; SELECT 1; --", DT_STRING);
        ADD_FAILURE() << "an unknown variable answered";
    } catch (const CorvaneException &failure) {
        EXPECT_NE(
            failure.GetConcatenatedMessages().toUtf8().find("unrecognized configuration parameter"), std::string::npos)
            << failure.GetConcatenatedMessages().toUtf8();
    }
    EXPECT_NE(m_postgres.ReadStatementLog(logStart).find("show \"x\"\"; SELECT 1; --\""), std::string::npos);
}

// A server without the variable (as from PostgreSQL 16 on): the server's own refusal of the name.
class NoCollateVariableConnection : public PostgreSQLConnection
{
public:
    using PostgreSQLConnection::PostgreSQLConnection;

protected:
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
    connection.EnsureDefaultCollation();
    EXPECT_EQ(connection.GetDefaultCollation(), PostgreSQLDialect::Singleton()->GetCollationForLocale(u"en-US"));
    EXPECT_EQ(m_log.LinesWith("PostgreSQLConnection:  Unable to discover collation."), 1) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("Server collation \""), 0) << m_log.Text();
    EXPECT_TRUE(connection.IsConnected());
}

TEST_F(PostgreSQLConnectorReal, TheExtrasReplaceTheFetchSizeAndSpecialUsersLogIn)
{
    AttributeMap attributes = PgAttributes(m_postgres.specialUser, m_postgres.specialPassword);
    attributes[ODBCConstants::attrODBCConnectStringExtras] = u"Fetch=100";
    PostgreSQLConnection connection(attributes);
    connection.Connect(false);
    EXPECT_EQ(FirstValue(connection, u"SELECT CAST(current_user AS varchar(64))"), FromUtf8(m_postgres.specialUser));
    EXPECT_EQ(m_log.LinesWith("UseDeclareFetch=1;Fetch=100"), 1) << m_log.Text();
    EXPECT_EQ(m_log.Text().find("DRIVER={y"), std::string::npos) << m_log.Text();

    PostgreSQLConnection noTemp(PgAttributes(m_postgres.noTempUser, m_postgres.noTempPassword));
    noTemp.Connect(false);
    EXPECT_TRUE(noTemp.IsConnected());
    EXPECT_FALSE(noTemp.HasCapability(kCreateTempTables));
}

struct PgFailureCase
{
    const char *name;
    std::function<AttributeMap()> attributes;
    std::vector<TString> listedDrivers;
    const char *driverMessage;
};

void PrintTo(const PgFailureCase &failureCase, std::ostream *out)
{
    *out << failureCase.name;
}

class PostgreSQLConnectorRealFailures : public PostgreSQLConnectorReal,
                                        public ::testing::WithParamInterface<PgFailureCase>
{ };

TEST_P(PostgreSQLConnectorRealFailures, OneConnectFailureNamesTheServerWithoutThePassword)
{
    const AttributeMap attributes = GetParam().attributes();
    const std::string password = LookupString(attributes, DataConnectionAttrs::attrPassword).toUtf8();
    std::optional<FrameTest::ScopedDriverListing> listing;
    if (!GetParam().listedDrivers.empty())
        listing.emplace(FrameTest::Listing64(GetParam().listedDrivers));
    PostgreSQLConnection connection(attributes);
    try {
        connection.Connect(false);
        ADD_FAILURE() << "connected";
    } catch (const CorvaneException &failure) {
        EXPECT_EQ(failure.GetMessage(), TString(LookupTFmtStr(869862986).arg(FromUtf8(m_postgres.host))));
        const std::string messages = failure.GetConcatenatedMessages().toUtf8();
        EXPECT_NE(messages.find(GetParam().driverMessage), std::string::npos) << messages;
        EXPECT_EQ(messages.find(password), std::string::npos) << messages;
    }
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_EQ(m_log.Text().find(password), std::string::npos) << m_log.Text();
}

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
                AttributeMap attributes = PgAttributes();
                attributes[DataConnectionAttrs::attrSSLMode] = DataConnectionAttrs::valueSSLRequire;
                return attributes;
            },
            {}, "SSL"}),
    [](const ::testing::TestParamInfo<PgFailureCase> &info) { return info.param.name; });

} // namespace pgconnector_real
