// The SQL Server connection's connect sequence against a scripted server: the engine edition kept
// per protocol group (and not kept when it cannot be read), the parallel data warehouse, the dialect
// by version and date columns, and the minimum driver version that date columns ask for.
#include "connectors/sqlserver/SQLServerDialect.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/sqlserver/SQLServerScriptedApi.h"

#include <tuple>

namespace sqlserver_scripted {

using namespace SQLServerTest;

using SQLServerConnectionScripted = ScriptedServerTest;

// Runs the full connect against scripted answers and checks which statements were executed, what
// was logged and which dialect was chosen. Tests set the version, answers and failures in m_api
// before calling Connected, and often compare its counters from before and after. A stored engine
// edition belongs to the protocol group and outlives a connection, so cases that must ask again
// forget the groups first. Pooled protocols outlive a connection too; cases that change the
// version or the attributes close them, so that a new link is opened.
TEST_F(SQLServerConnectionScripted, TheEditionIsAskedOncePerProtocolGroup)
{
    const RefCntPtr<SQLServerConnection> first = Connected();
    EXPECT_EQ(m_api.Executed(kEditionQuery), 1);
    EXPECT_EQ(m_api.LastWith(kEditionQuery), u"SELECT CAST(SERVERPROPERTY('EngineEdition') AS int) AS [EngineEdition]");
    EXPECT_EQ(m_log.LinesWith("Connected to SQL Server version \"15.00.2000\", recognized as \"15.0.2000\""), 1);
    EXPECT_EQ(first->GetDialect(), SQLServer10Dialect::Singleton());
    for (int capability : {354, 367, 368, 26})
        EXPECT_TRUE(first->HasCapability(capability)) << capability;
    EXPECT_EQ(m_api.Executed(u"CHECKTEMP"), 1);

    // Another password is the same group: its connection reads the stored edition.
    AttributeMap otherPassword = TdsAttributes();
    otherPassword[DataConnectionAttrs::attrPassword] = u"another";
    Connected(otherPassword);
    EXPECT_EQ(m_api.Executed(kEditionQuery), 1);

    AttributeMap otherServer = TdsAttributes();
    // A different server makes a different group, so the stored edition does not apply and the
    // count goes from 1 to 2.
    otherServer[DataConnectionAttrs::attrServer] = u"tds2.test";
    Connected(otherServer);
    EXPECT_EQ(m_api.Executed(kEditionQuery), 2);
    EXPECT_EQ(m_log.Text().find(kTdsPassword), std::string::npos);
}

TEST_F(SQLServerConnectionScripted, AFailedEditionQueryStoresNothingAndTheNextConnectionAsksAgain)
{
    // The failure is tied to the edition query alone; the rest of the connect gets its normal
    // answers and succeeds.
    m_api.failures = {{kEditionQuery, {u"42000", 4121, u"[CorTest] SERVERPROPERTY refused"}}};
    const RefCntPtr<SQLServerConnection> connection = Connected();
    // Zero stands for an edition that could not be read. The connect above met the same failure
    // and went on, choosing the dialect by version.
    EXPECT_EQ(connection->EstablishEngineEdition(), 0u);
    EXPECT_FALSE(EditionStored(*connection));
    // A lower bound, because the connect and the direct call above can each log the failure.
    EXPECT_GE(m_log.LinesWith("SQLServerConnection::EstablishEngineEdition: Unable to establish the SQL Server "
                              "engine edition. Error:"),
        1);
    EXPECT_EQ(connection->GetDialect(), SQLServer10Dialect::Singleton());

    m_api.failures.clear();
    // Taken after the failed attempts, so only the next connect counts. It asks again because a
    // failure leaves nothing stored for the group.
    const int asked = m_api.Executed(kEditionQuery);
    Connected();
    EXPECT_EQ(m_api.Executed(kEditionQuery), asked + 1);
}

TEST_F(SQLServerConnectionScripted, AnEditionThatIsNoIntegerIsZeroAndNotStored)
{
    // Three answers that arrive without an error and still give no integer: a null, a digit in a
    // text column, which is not converted, and a result with a column but no row.
    const std::vector<std::pair<const char *, Result>> cases{
        {"NULL", Edition(std::monostate{})},
        {"a text", {{TextColumn(u"EngineEdition")}, {{std::u16string(u"6")}}}},
        {"no row", {{IntColumn(u"EngineEdition")}, {}}},
    };
    for (const auto &[name, answer] : cases) {
        SCOPED_TRACE(name);
        // The cases share one group, so it is forgotten each time; otherwise a value stored by one
        // case could answer for the next.
        DataConnection::ForgetProtocolGroupsForTesting();
        m_api.answers = {{kEditionQuery, answer}};
        const RefCntPtr<SQLServerConnection> connection = Connected();
        EXPECT_FALSE(EditionStored(*connection));
        EXPECT_EQ(connection->GetDialect(), SQLServer10Dialect::Singleton());
        const int asked = m_api.Executed(kEditionQuery);
        EXPECT_EQ(connection->EstablishEngineEdition(), 0u);
        // One more query shows that the zero was not stored. A stored zero would have been
        // returned without asking.
        EXPECT_EQ(m_api.Executed(kEditionQuery), asked + 1);
    }
}

TEST_F(SQLServerConnectionScripted, AParallelDataWarehouseGetsItsDialectWithAndWithoutDatetime2)
{
    // The scripted server reports the same version as in the other tests, so the edition alone is
    // what leads away from the dialect for that version.
    m_api.answers = {{kEditionQuery, Edition(SQLBIGINT(SQLServerConstants::engineEditionPDW))}};
    // A date column on its own does not change the dialect; only a datetime2 column selects the
    // second one. Dialects are singletons, so comparing pointers is enough.
    const std::vector<std::tuple<const char *, std::shared_ptr<const DataConnection::MetadataList>, const SQLDialect *>>
        cases{
            {"no metadata", nullptr, SQLServerPDWDialect::Singleton()},
            {"date only", DateColumns(true, false), SQLServerPDWDialect::Singleton()},
            {"datetime2", DateColumns(true, true), SQLServerPDWDialect_Datetime2::Singleton()},
        };
    for (const auto &[name, metadata, dialect] : cases) {
        SCOPED_TRACE(name);
        // Read before the connect and compared after it: on this engine the connect sends no
        // CHECKTEMP statement, whereas the ordinary server gets one.
        const int probes = m_api.Executed(u"CHECKTEMP");
        const RefCntPtr<SQLServerConnection> connection = Connected(TdsAttributes(), metadata);
        EXPECT_EQ(connection->GetDialect(), dialect);
        for (int capability : {0, 26, 354, 367, 368})
            EXPECT_FALSE(connection->HasCapability(capability)) << capability;
        EXPECT_EQ(m_api.Executed(u"CHECKTEMP"), probes);
        // Two checks, because a capability that was never recorded would also come back as false.
        // Here the answer no has been recorded for the group.
        EXPECT_TRUE(DataConnection::IsProtocolGroupCapabilityDefined(*connection->GetProtocol(), 22));
        EXPECT_FALSE(DataConnection::HasProtocolGroupCapability(*connection->GetProtocol(), 22));
    }
    EXPECT_GE(m_log.LinesWith("SQLServerConnection::ConnectImpl: Engine detected as SQL Server PDW"), 3);
}

TEST_F(SQLServerConnectionScripted, TheServerVersionAndDatetime2PickTheDialect)
{
    struct Case
    {
        const char *name;
        TString version;
        bool dateTime2;
        const SQLDialect *dialect;
        bool from2008;
    };
    // Dialect and capabilities do not follow the same rule. In the last case the datetime2 column
    // brings in a dialect of the 10 family, while capabilities 354, 367 and 368 stay off because
    // the server is still version 9.
    const std::vector<Case> cases{
        {"2000", u"08.00.2039", false, SQLServerDialect::Singleton(), false},
        {"2005", u"09.00.5000", false, SQLServer9Dialect::Singleton(), false},
        {"2008", u"10.00.1600", false, SQLServer10Dialect::Singleton(), true},
        {"2005 with datetime2", u"09.00.5000", true, SQLServer10Dialect_Datetime2::Singleton(), false},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        // A pooled link would still carry the version of the case before, so the pool is emptied
        // to make the next connect read the new one.
        m_pool->CloseAllProtocols();
        m_api.dbmsVersion = each.version;
        const RefCntPtr<SQLServerConnection> connection =
            Connected(TdsAttributes(), each.dateTime2 ? DateColumns(true, true) : nullptr);
        EXPECT_EQ(connection->GetDialect(), each.dialect);
        for (int capability : {354, 367, 368})
            EXPECT_EQ(connection->HasCapability(capability), each.from2008) << capability;
    }
}

TEST_F(SQLServerConnectionScripted, DateColumnsRaiseTheMinimumDriverVersionAndReopenOnce)
{
    const RefCntPtr<SQLServerConnection> plain = Connected();
    // Without column metadata no minimum is set, and nothing about it is logged. This connection
    // is the baseline for the dated one below.
    EXPECT_TRUE(plain->GetConnectionAttribute(DataConnectionAttrs::attrMinimumDriverVersion).empty());
    EXPECT_EQ(m_log.LinesWith("minimum driver version"), 0);
    const std::size_t links = m_api.connectStrings.size();

    // A date column is enough to ask for the minimum; datetime2 is not needed, although it is what
    // decides the dialect.
    const RefCntPtr<SQLServerConnection> dated = Connected(TdsAttributes(), DateColumns(true, false));
    EXPECT_EQ(dated->GetConnectionAttribute(DataConnectionAttrs::attrMinimumDriverVersion),
        SQLServerConstants::sMinimumDriverDateTime2orDate);
    // The protocol has to carry the minimum as well as the connection, since it is the protocol
    // that checks the driver when it opens.
    EXPECT_EQ(dated->GetProtocol()->GetConnectionAttribute(DataConnectionAttrs::attrMinimumDriverVersion),
        SQLServerConstants::sMinimumDriverDateTime2orDate);
    EXPECT_EQ(m_log.LinesWith("SQLServerConnection::ConnectImpl: Setting the minimum driver version to 1.0"), 1);
    // Its own link first, which had not checked its driver against the minimum; then one that did.
    EXPECT_EQ(m_api.connectStrings.size(), links + 2);

    // Native ODBC never takes the provider's minimum for set: the steps run on each connect, and
    // the protocol that already honours the minimum serves.
    dated->Connect(true);
    // The log covers the whole test, so the two lines are one from the first dated connect and one
    // from the reconnect.
    EXPECT_EQ(m_log.LinesWith("Setting the minimum driver version to 1.0"), 2);
    EXPECT_EQ(m_log.LinesWith("Minimum driver version is already set"), 0);
}

TEST_F(SQLServerConnectionScripted, ADriverOlderThanTheMinimumIsTheConnectFailure)
{
    // Version 0.91 is below the minimum of 1.0 that the date columns set further down.
    m_api.driverVersion = u"00.91.0000";
    // Made by hand rather than through Connected, because this connect has to throw and the
    // connection is still needed for the checks afterwards.
    RefCntPtr<SQLServerConnection> connection(new SQLServerConnection(TdsAttributes()));
    connection->SetConnectionMetadata(DateColumns(true, true), true);
    try {
        connection->Connect(false);
        FAIL() << "connected";
    } catch (const CorvaneException &failure) {
        EXPECT_EQ(failure.GetMessage(), TString(LookupTFmtStr(869862986).arg(TString(u"tds.test"))));
        // The reason is in the nested messages; the outer one only names the server, as with other
        // connect failures.
        EXPECT_NE(failure.GetConcatenatedMessages().toUtf8().find("needs version 1.0 or later"), std::string::npos)
            << failure.GetConcatenatedMessages().toUtf8();
    }
    EXPECT_FALSE(connection->IsConnected());
    EXPECT_EQ(m_pool->GetPooledCount(), 0u);
}

TEST_F(SQLServerConnectionScripted, AnExpectedProviderIsClearedAndSetsTheProviderMinimum)
{
    m_api.listedDriver = u"ODBC Driver 17 for SQL Server";
    // Each case gives the changed attributes, then the expected driver and the minimum that should
    // remain after the connect. A provider name is cleared and fills in the provider's minimum,
    // but a minimum that is already set, here 2.5, is kept. A driver name is left alone and sets
    // no minimum.
    const std::vector<std::tuple<const char *, AttributeMap, TString, TString>> cases{
        {"provider 11", {{DataConnectionAttrs::attrExpectedDriverVersion, SQLServerConstants::sProvider11}}, u"",
            SQLServerConstants::sMinimumProviderDateTime2orDate},
        {"provider 10 with a minimum",
            {{DataConnectionAttrs::attrExpectedDriverVersion, SQLServerConstants::sProvider10},
                {DataConnectionAttrs::attrMinimumDriverVersion, u"2.5"}},
            u"", u"2.5"},
        {"a driver name", {{DataConnectionAttrs::attrExpectedDriverVersion, u"ODBC Driver 17 for SQL Server"}},
            u"ODBC Driver 17 for SQL Server", u""},
    };
    for (const auto &[name, changes, expected, minimum] : cases) {
        SCOPED_TRACE(name);
        m_pool->CloseAllProtocols();
        AttributeMap attributes = TdsAttributes();
        for (const auto &[key, value] : changes)
            attributes[key] = value;
        const RefCntPtr<SQLServerConnection> connection = Connected(attributes);
        EXPECT_EQ(connection->GetConnectionAttribute(DataConnectionAttrs::attrExpectedDriverVersion), expected);
        EXPECT_EQ(connection->GetConnectionAttribute(DataConnectionAttrs::attrMinimumDriverVersion), minimum);
        // The same start is expected in all three cases: once the provider name is cleared, the
        // driver is picked from the listing, which holds just this one.
        EXPECT_TRUE(m_api.connectStrings.back().startsWith(u"DRIVER={ODBC Driver 17 for SQL Server};SERVER=tds.test;"))
            << m_api.connectStrings.back().toUtf8();
    }
}

// GetServerTime names its from-clause to the platform's query: it once asked GetServerTime back,
// without end.
TEST_F(SQLServerConnectionScripted, TheServerTimeIsOneQueryAndTheClockWhenItGivesNoTime)
{
    const RefCntPtr<SQLServerConnection> connection = Connected();
    const DataValue time = connection->GetServerTime();
    // A count of exactly 1 is the guard against the endless call described above.
    EXPECT_EQ(m_api.Executed(u"CURRENT_TIMESTAMP"), 1);
    EXPECT_EQ(
        m_api.LastWith(u"CURRENT_TIMESTAMP"), u"SELECT CURRENT_TIMESTAMP AS COL FROM (SELECT 1 AS COL) AS SERVERTIME");
    EXPECT_EQ(time.GetDataType(), DT_DATETIME);
    EXPECT_FALSE(time.IsSpecial());

    // An error from the server reaches the caller as an exception; no time is put in its place.
    m_api.failures = {{u"CURRENT_TIMESTAMP", {u"42000", 102, u"[CorTest] syntax"}}};
    EXPECT_THROW(connection->GetServerTime(), DataSourceException);
}

} // namespace sqlserver_scripted
