// The Snowflake connector over the scripted driver: the session statements a new protocol runs,
// a failing one reaching the caller, and a server variable read from the parameter listing.
#include "connectors/snowflake/SnowflakeConnection.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/ODBCProtocolImpl.h"
#include "platform/cormixins/SQLODBCProtocol.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/frame/FrameScriptedApi.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/connectors/sqlserver/SQLServerScriptedApi.h"
#include "tests/platform/cordata/ScriptedOdbcApi.h"

#include <gtest/gtest.h>

namespace snowflake_scripted {

// The scripted driver recording each statement; a statement holding a marker fails.
class SessionApi : public ScriptedOdbcApi
{
public:
    // Statements in the order they arrived, failed ones included.
    std::vector<TString> executed;
    // Matched anywhere in the statement text; while it is empty, no statement fails.
    TString failingMarker;

    SQLRETURN ExecDirectW(SQLHSTMT statement, SQLWCHAR *text, SQLINTEGER length) override
    {
        const TString sql = OdbcText::Out(text, length);
        // Recorded before the marker is checked, so a test can see that a refused statement was
        // sent.
        executed.push_back(sql);
        if (!failingMarker.empty() && sql.contains(failingMarker)) {
            // Stored under the statement's handle, where the driver manager's caller asks for the
            // details of an error. Without it the SQL_ERROR would carry no text, and the test
            // looks for "no such warehouse" in the exception.
            diagnostics[statement] = {{u"42S02", 2003, u"[CorTest] no such warehouse"}};
            return SQL_ERROR;
        }
        return SQL_SUCCESS;
    }
    SQLRETURN EndTran(SQLSMALLINT, SQLHANDLE, SQLSMALLINT) override { return SQL_SUCCESS; }
    // The texts a connection reads of its driver and server.
    SQLRETURN GetInfoW(
        SQLHDBC, SQLUSMALLINT infoType, SQLPOINTER value, SQLSMALLINT bufferBytes, SQLSMALLINT *lengthBytes) override
    {
        const std::map<SQLUSMALLINT, TString> texts{{SQL_DRIVER_NAME, u"libcortest-scripted.so"},
            {SQL_DRIVER_VER, u"01.02.0003"}, {SQL_DBMS_NAME, u"Scripted"}, {SQL_DBMS_VER, u"8.1.0"},
            {SQL_IDENTIFIER_QUOTE_CHAR, u"\""}};
        const auto found = texts.find(infoType);
        // An information type outside the table is answered with an error, as is a call that gives
        // no place for the length.
        if (found == texts.end() || !lengthBytes)
            return SQL_ERROR;
        // The buffer size arrives in bytes but Copy takes characters, hence the division. The
        // length goes back in bytes: with two-byte characters, "Scripted" has 8 characters and
        // reports 16. It is the length of the full text, whatever the buffer holds.
        Copy(found->second, static_cast<SQLWCHAR *>(value), static_cast<SQLSMALLINT>(bufferBytes / sizeof(SQLWCHAR)));
        *lengthBytes = static_cast<SQLSMALLINT>(found->second.size() * sizeof(SQLWCHAR));
        return SQL_SUCCESS;
    }
};

// Its text does not begin with "USE ", so UseStatements leaves it out and shows only what the
// protocol added by itself.
const RawQuery kFirstStatement(u"SELECT 1", true, false, false, true);

// An empty warehouse or database stands for an attribute that is not set and yields no USE
// statement. The extras name the scripted driver in place of the connector's fixed one.
AttributeMap SessionAttributes(const TString &warehouse, const TString &database)
{
    return {{DataConnectionAttrs::attrClass, SnowflakeConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"acct.test"}, {DataConnectionAttrs::attrUsername, u"me"},
        {DataConnectionAttrs::attrPassword, u"pw"}, {DataConnectionAttrs::attrWarehouse, warehouse},
        {DataConnectionAttrs::attrDatabase, database},
        {ODBCConstants::attrODBCConnectStringExtras, TString(u"DRIVER={") + ScriptedOdbcApi::kDriverName + u"}"}};
}

class SnowflakeConnectorScripted : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Protocol groups are static state, so they are forgotten before and after each test to
        // keep one test's groups from reaching the next.
        DataConnection::ForgetProtocolGroupsForTesting();
        ODBCProtocolImpl::SetEnvironmentForTesting(&m_environment);
        m_session->SetProtocolPool(m_pool);
    }
    void TearDown() override
    {
        // The protocols are closed while the scripted environment is still installed. After that
        // the global pointer is cleared, because m_environment dies with the fixture and the
        // pointer would dangle.
        m_pool->CloseAllProtocols();
        ODBCProtocolImpl::SetEnvironmentForTesting(nullptr);
        DataConnection::ForgetProtocolGroupsForTesting();
    }

    // Filters the recorded statements by their beginning and keeps their order, which the tests
    // compare.
    std::vector<TString> UseStatements() const
    {
        std::vector<TString> statements;
        for (const TString &sql : m_api.executed) {
            if (sql.startsWith(u"USE "))
                statements.push_back(sql);
        }
        return statements;
    }

    FrameTest::PlatformLog m_log;
    // Declared before m_environment, which is built on it, just as m_session comes before its
    // restorer. Members are destroyed in reverse order, so the environment goes before the driver
    // it uses.
    SessionApi m_api;
    OdbcEnvironment m_environment{m_api};
    RefCntPtr<SessionContext> m_session{new SessionContext};
    SessionContextRestorer m_restorer{m_session};
    RefCntPtr<ProtocolPool> m_pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
};

TEST_F(SnowflakeConnectorScripted, ASessionUsesTheWarehouseThenTheDatabase)
{
    // The first statement starts the session.
    const RefCntPtr<IProtocol> protocol = SnowflakeProtocol::NewProtocol(SessionAttributes(u"my wh;\"x", u"d\"b"));
    // Creating the protocol sends no USE statement; the first query does.
    EXPECT_TRUE(UseStatements().empty());
    protocol->RunQuery(kFirstStatement, {});
    protocol->RunQuery(kFirstStatement, {});
    // Two queries ran, yet each USE statement appears once. The names are quoted as identifiers
    // with inner quotes doubled: my wh;"x becomes "my wh;""x", and its semicolon stays part of the
    // name.
    EXPECT_EQ(UseStatements(), (std::vector<TString>{u"USE WAREHOUSE \"my wh;\"\"x\"", u"USE DATABASE \"d\"\"b\""}));
    ASSERT_EQ(m_api.connectStrings.size(), 1u);
    // The names must travel only in the USE statements, not in the connect string.
    EXPECT_EQ(m_api.connectStrings.front().find(u"my wh"), TString::npos) << m_api.connectStrings.front().toUtf8();
    EXPECT_EQ(m_api.connectStrings.front().find(u"d\"b"), TString::npos) << m_api.connectStrings.front().toUtf8();
}

TEST_F(SnowflakeConnectorScripted, WithoutTheAttributesNoStatementAndAFailingOneReachesTheCaller)
{
    const RefCntPtr<IProtocol> plain = SnowflakeProtocol::NewProtocol(SessionAttributes(TString(), TString()));
    plain->RunQuery(kFirstStatement, {});
    EXPECT_TRUE(UseStatements().empty());

    m_api.failingMarker = u"USE WAREHOUSE";
    // A new protocol is needed because plain has already started its session. Plain sent no USE
    // statement, so the list checked below holds only what this one sent.
    const RefCntPtr<IProtocol> failing = SnowflakeProtocol::NewProtocol(SessionAttributes(u"gone", u"db"));
    try {
        failing->RunQuery(kFirstStatement, {});
        ADD_FAILURE() << "the session started";
    } catch (const CorvaneException &failure) {
        EXPECT_NE(failure.GetConcatenatedMessages().toUtf8().find("no such warehouse"), std::string::npos);
    }
    // The database statement never ran.
    EXPECT_EQ(UseStatements(), std::vector<TString>{u"USE WAREHOUSE \"gone\""});

    // From here only the listing command fails. It is both logged and recorded although it ends in
    // an exception.
    m_api.failingMarker = u"SHOW WAREHOUSES";
    EXPECT_THROW(plain->ExtendedQuery(
                     {{ProtocolQueryAttributes::attrQueryType, ProtocolQueryAttributes::valueQT_EnumerateWarehouses}}),
        CorvaneException);
    EXPECT_EQ(m_api.executed.back(), u"SHOW WAREHOUSES");
    EXPECT_EQ(
        m_log.LinesWith("SnowflakeProtocol::ExtendedQuery: running command SHOW WAREHOUSES to enumerate warehouses"),
        1);
}

// Fails after the protocol opened, keeping it to look at afterwards.
class FailingAfterOpen : public SnowflakeConnection
{
public:
    using SnowflakeConnection::SnowflakeConnection;
    RefCntPtr<IProtocol> held;

protected:
    void RunConnectSteps(const ProtocolRef &protocol) override
    {
        // Keeps a reference before throwing, so the protocol outlives the failed connect and its
        // state can be checked.
        held = protocol.Get();
        throw DataSourceException(TString(u"[CorTest] failed after opening"));
    }
};

TEST_F(SnowflakeConnectorScripted, AFailedConnectMarksItsOpenProtocolDisconnectedFirst)
{
    // This connection does not replace ConnectImpl as RecordingConnection does, so the protocol's
    // functions are registered for its class before it connects.
    Protocol::RegisterProtocol(SnowflakeConstants::valueClassAttr, &SnowflakeProtocol::NewProtocol,
        &SnowflakeProtocol::NormalizeConnectionInfo, &SnowflakeProtocol::DetectDriverBitness,
        &SQLODBCProtocol::MatchesConnectionAttr);
    FailingAfterOpen connection(SessionAttributes(TString(), TString()));
    try {
        connection.Connect(false);
        ADD_FAILURE() << "connected";
    } catch (const CorvaneException &failure) {
        EXPECT_NE(failure.GetConcatenatedMessages().toUtf8().find("failed after opening"), std::string::npos)
            << failure.GetConcatenatedMessages().toUtf8();
    }
    // A null here would mean that the connect failed before the steps ran, and the checks below
    // would prove nothing.
    ASSERT_TRUE(connection.held);
    EXPECT_FALSE(connection.held->IsConnected());
    EXPECT_FALSE(connection.IsConnected());
}

// Keeps the result columns each query was handed.
class RecordingProtocol : public SnowflakeProtocol
{
public:
    using SnowflakeProtocol::SnowflakeProtocol;
    std::vector<MetadataRecord> columns;

    RefCntPtr<TupleSource> RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &given) override
    {
        // Copied before the query runs, so the columns are kept even if it throws. Each query
        // overwrites those of the one before.
        columns = given;
        return SnowflakeProtocol::RunQueryImpl(query, given);
    }
};

// Its link is a recording protocol of the scripted server.
class RecordingConnection : public SnowflakeConnection
{
public:
    using SnowflakeConnection::SnowflakeConnection;
    RefCntPtr<RecordingProtocol> protocol;

protected:
    ProtocolRef ConnectImpl(bool) override
    {
        // The field and the returned reference share one object, so the test looks at the very
        // protocol the connection uses. It is built directly, without the base class's way of
        // connecting.
        protocol = new RecordingProtocol(GetConnectionAttributes());
        return ProtocolRef(RefCntPtr<IProtocol>(protocol));
    }
};

using SQLServerTest::TextColumn;

class SnowflakeConnectorVariables : public FrameTest::ScriptedSessionTest<SQLServerTest::SQLServerScriptedApi>
{ };

TEST_F(SnowflakeConnectorVariables, TheValueColumnOfTheParametersRowWithTheBinaryCollation)
{
    // The listing's columns as the server sends them: the name, the value, the default, ...
    m_api.answers = {{u"show parameters like 'TIMEZONE'",
        {{TextColumn(u"key"), TextColumn(u"value"), TextColumn(u"default"), TextColumn(u"level")},
            {{u"TIMEZONE", u"Europe/Oslo", u"America/Los_Angeles", u"SESSION"}}}}};
    RecordingConnection connection(SessionAttributes(TString(), TString()));
    connection.Connect(false);
    ASSERT_TRUE(connection.protocol);

    const DataValue value = connection.GetServerVariable(u"TIMEZONE", DT_STRING);
    // Stops the test before the pointer is used, since it is null when the value is not text.
    ASSERT_NE(value.GetStringIfText(), nullptr);
    EXPECT_EQ(value.GetStringIfText()->toUtf8(), "Europe/Oslo");
    EXPECT_EQ(m_api.executed.back(), u"show parameters like 'TIMEZONE'");
    // The listing has four columns, but the query is handed a description of just one, a string
    // with the binary collation.
    ASSERT_EQ(connection.protocol->columns.size(), 1u);
    EXPECT_EQ(connection.protocol->columns.front().GetCollation(), GetBinaryCollation())
        << connection.protocol->columns.front().GetCollation().GetName().toUtf8();
    EXPECT_EQ(connection.protocol->columns.front().GetLocalType(), DT_STRING);
    EXPECT_EQ(m_log.LinesWith("server variable \"TIMEZONE\" = "), 1) << m_log.Text();
}

TEST_F(SnowflakeConnectorVariables, NoRowIsTheSpecialValueOfTheTypeAndLogged)
{
    // No answer is scripted, so the listing has no row. The result must then be a null that still
    // carries the requested type, for text and integer alike.
    RecordingConnection connection(SessionAttributes(TString(), TString()));
    connection.Connect(false);
    for (const DataType type : {DT_STRING, DT_INTEGER}) {
        const DataValue value = connection.GetServerVariable(u"it's gone", type);
        EXPECT_EQ(value.GetSpecial(), DataValueTypes::SPECIAL_NULL);
        EXPECT_EQ(value.GetDataType(), type);
    }
    // The quote in the name is doubled within the literal, while the log shows the name as given,
    // once for each of the two types.
    EXPECT_EQ(m_api.executed.back(), u"show parameters like 'it''s gone'");
    EXPECT_EQ(m_log.LinesWith("server variable \"it's gone\" = "), 2) << m_log.Text();
}

} // namespace snowflake_scripted
