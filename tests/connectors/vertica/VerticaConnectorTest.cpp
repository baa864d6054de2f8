// The Vertica connector over the scripted driver manager: connection strings, the connect
// sequence, configuration parameters and server variables, the session start and statistics.
#include "connectors/infrastructure/DriverOptionSwitches.h"
#include "connectors/vertica/VerticaDialect.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/ODBCConnectString.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/vertica/VerticaScripted.h"

#include <gtest/gtest.h>

namespace vertica_unit {

using namespace VerticaTest;

// Checks the connector in two layers. The builder tests turn attributes into connection string
// parts for ODBC and OLE DB, and compare the parts and their order. The VerticaScripted tests then
// connect through a scripted ODBC layer, where m_api supplies replies and failures by statement
// text and records what was sent. Both builders fill a list of parts and also prune the attribute
// map passed to them, so a test that feeds one map to both copies it first. Replies that differ
// from the fixture's are scripted before the call that asks for them.
std::vector<TString> OdbcParts(AttributeMap &attributes)
{
    std::vector<TString> parts;
    VerticaODBCProtocol::VerticaDSBuilder(attributes, parts);
    return parts;
}

// Changes the caller's map too: attributes the builder does not keep are gone afterwards.
std::vector<TString> OledbParts(AttributeMap &attributes)
{
    std::vector<TString> parts;
    VerticaProtocol::VerticaOLEDBDSBuilder(attributes, parts);
    return parts;
}

TEST(VerticaBuilders, PartsInOrderAndOnlyTheKeptAttributesStay)
{
    AttributeMap attributes = VerticaScriptedAttributes();
    attributes[u"unrelated"] = TString(u"dropped");
    attributes[DataConnectionAttrs::attrNativeODBCProtocol] = TString(u"yes");
    // Compared as a whole list, so both the order and the absence of further parts are checked.
    // The result buffer size appears in the ODBC list alone.
    const std::vector<TString> expected{u"DRIVER=Vertica", u"RESULTBUFFERSIZE=8388608", u"READONLY=0",
        u"DATABASE=vmart", u"SERVER=vertica.test", u"PORT=5433", u"UID=dbadmin", u"PWD=Vt-Secret-7"};
    EXPECT_EQ(OdbcParts(attributes), expected);
    EXPECT_EQ(attributes.count(u"unrelated"), 0u);
    EXPECT_EQ(LookupString(attributes, DataConnectionAttrs::attrNativeODBCProtocol), u"yes");

    AttributeMap oledb = VerticaScriptedAttributes();
    oledb[u"unrelated"] = TString(u"dropped");
    // The provider comes first and the services key last, around the parts meant for the driver.
    const std::vector<TString> expectedOledb{u"Provider=MSDASQL", u"DRIVER=Vertica", u"READONLY=0", u"DATABASE=vmart",
        u"SERVER=vertica.test", u"PORT=5433", u"UID=dbadmin", u"PWD=Vt-Secret-7", u"OLE DB Services=-2"};
    EXPECT_EQ(OledbParts(oledb), expectedOledb);
    EXPECT_EQ(oledb.count(u"unrelated"), 0u);
}

// One attribute value with the part each builder must make of it. The two notations differ: ODBC
// wraps a value in braces, OLE DB in double quotes.
struct VerticaValueCase
{
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char *name;
    // Must be the DataConnectionAttrs constant itself, as the test compares its address.
    const char16_t *attribute;
    const char16_t *value;
    const char16_t *odbcPart;
    const char16_t *oledbPart;
};

// Binds the value cases to a suite; the attributes are built anew in each test.
class VerticaBuilderValues : public testing::TestWithParam<VerticaValueCase>
{ };

TEST_P(VerticaBuilderValues, EachValueStaysOneValue)
{
    const VerticaValueCase &c = GetParam();
    AttributeMap odbc = VerticaScriptedAttributes();
    odbc[c.attribute] = TString(c.value);
    // Copied before the first builder runs, since that one prunes its map.
    AttributeMap oledb = odbc;
    const std::vector<TString> odbcParts = OdbcParts(odbc);
    EXPECT_NE(std::find(odbcParts.begin(), odbcParts.end(), TString(c.odbcPart)), odbcParts.end())
        << testing::PrintToString(odbcParts);
    const std::vector<TString> oledbParts = OledbParts(oledb);
    EXPECT_NE(std::find(oledbParts.begin(), oledbParts.end(), TString(c.oledbPart)), oledbParts.end())
        << testing::PrintToString(oledbParts);
    // Read back through the ODBC provider, the value is the attribute's as it was.
    TString joined;
    // A semicolon goes between parts and not before the first.
    for (const TString &part : oledbParts)
        joined += (joined.empty() ? u"" : u";") + part;
    // Sends the OLE DB parts through the conversion to ODBC and parses the result, so two kinds of
    // quoting must cancel out. A part that merely looks right but splits at a semicolon would fail
    // here.
    const ConnectStringPairs pairs = ODBCConnectString::Parse(SQLOLEDBProtocol::ToODBCConnectString(joined, oledb));
    // Compares pointers, not text. A case that spelled the attribute's name as its own literal
    // could be taken for the database.
    const TString key(c.attribute == DataConnectionAttrs::attrPassword ? u"PWD" : u"DATABASE");
    const auto found = std::find_if(pairs.begin(), pairs.end(), [&](const auto &pair) { return pair.key == key; });
    ASSERT_NE(found, pairs.end());
    EXPECT_EQ(found->value, TString(c.value));
}

// For ODBC a closing brace is doubled inside the braces: {x}y} becomes {x}}y}} and, once wrapped,
// {{x}}y}}}. OLE DB leaves that value bare, but quotes a single quote that ODBC leaves bare.
// Blanks at the edges need quoting in both, and an empty password still gives a PWD part.
INSTANTIATE_TEST_SUITE_P(Vertica, VerticaBuilderValues,
    testing::Values(
        VerticaValueCase{"PasswordSemicolon", DataConnectionAttrs::attrPassword, u"a;b", u"PWD={a;b}", u"PWD=\"a;b\""},
        VerticaValueCase{"PasswordQuote", DataConnectionAttrs::attrPassword, u"a\"b", u"PWD={a\"b}", u"PWD=\"a\"\"b\""},
        VerticaValueCase{"PasswordBraces", DataConnectionAttrs::attrPassword, u"{x}y}", u"PWD={{x}}y}}}", u"PWD={x}y}"},
        VerticaValueCase{
            "PasswordEdgeBlanks", DataConnectionAttrs::attrPassword, u" pw ", u"PWD={ pw }", u"PWD=\" pw \""},
        VerticaValueCase{"PasswordEmpty", DataConnectionAttrs::attrPassword, u"", u"PWD=", u"PWD="},
        // '@' is special for every part but the password.
        VerticaValueCase{"PasswordAt", DataConnectionAttrs::attrPassword, u"p@ss", u"PWD=p@ss", u"PWD=p@ss"},
        VerticaValueCase{
            "DatabaseAt", DataConnectionAttrs::attrDatabase, u"db@1", u"DATABASE={db@1}", u"DATABASE=db@1"},
        VerticaValueCase{
            "DatabaseQuote", DataConnectionAttrs::attrDatabase, u"x'y", u"DATABASE=x'y", u"DATABASE=\"x'y\""}),
    [](const testing::TestParamInfo<VerticaValueCase> &info) { return info.param.name; });

TEST(VerticaBuilders, ExtrasComeLastAndMayReplaceTheDriver)
{
    AttributeMap odbc = VerticaScriptedAttributes();
    // One key that the builder also sets and one it does not, both in braces. The driver name
    // needs none once read, so they fall away; the locale holds a semicolon and must be quoted
    // again.
    odbc[ODBCConstants::attrODBCConnectStringExtras] = TString(u"DRIVER={Vertica 9};Locale={en;US}");
    AttributeMap oledb = odbc;
    const std::vector<TString> odbcParts = OdbcParts(odbc);
    // The new driver takes the old one's place in the list and is not added as a second DRIVER at
    // the end.
    EXPECT_EQ(odbcParts.front(), u"DRIVER=Vertica 9");
    EXPECT_EQ(odbcParts.back(), u"Locale={en;US}");
    const std::vector<TString> oledbParts = OledbParts(oledb);
    // Index 1, because the provider stands before the driver.
    EXPECT_EQ(oledbParts[1], u"DRIVER=Vertica 9");
    EXPECT_EQ(oledbParts.back(), u"Locale=\"en;US\"");
}

TEST(VerticaBuilders, ANulIsRefused)
{
    for (const bool oledb : {false, true}) {
        AttributeMap attributes = VerticaScriptedAttributes();
        // The NUL is appended as a character of its own, since a literal passed as a pointer would
        // end there. A NUL inside a connection string could cut it short wherever it is read as a
        // terminated string.
        attributes[DataConnectionAttrs::attrPassword] = TString(u"pw") + u'\0' + u"x";
        try {
            oledb ? OledbParts(attributes) : OdbcParts(attributes);
            ADD_FAILURE() << "built";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), 4);
        }
    }
}

TEST(VerticaOLEDBString, TheProviderAndServicesKeysNeverReachTheDriverAndOtherProvidersAreRefused)
{
    const AttributeMap attributes{{DataConnectionAttrs::attrClass, VerticaConstants::valueClassAttr}};
    // The version suffix ".1" is accepted, and the password changes its notation from OLE DB
    // quotes to ODBC braces.
    EXPECT_EQ(SQLOLEDBProtocol::ToODBCConnectString(
                  u"Provider=MSDASQL.1;DRIVER=Vertica;OLE DB Services=-2;PWD=\"a;b\"", attributes),
        u"DRIVER=Vertica;PWD={a;b}");
    // A string without a provider passes unchanged.
    EXPECT_EQ(SQLOLEDBProtocol::ToODBCConnectString(u"DRIVER=Vertica;UID=me", attributes), u"DRIVER=Vertica;UID=me");
    // The second name begins with the accepted one, so a plain prefix comparison would wrongly let
    // it through.
    for (const char16_t *text : {u"Provider=SQLOLEDB;DRIVER=Vertica", u"Provider=MSDASQLX;DRIVER=Vertica"}) {
        try {
            SQLOLEDBProtocol::ToODBCConnectString(text, attributes);
            ADD_FAILURE() << TString(text).toUtf8();
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), 7);
        }
    }
}

TEST(VerticaConnectionStatics, KeychainMagicNumberAndIndexes)
{
    // Both attributes are removed in place from the map that is passed in.
    AttributeMap attributes = VerticaScriptedAttributes();
    attributes[DataConnectionAttrs::attrExpectedDriverVersion] = TString(u"7.1");
    attributes[DataConnectionAttrs::attrNativeODBCProtocol] = TString(u"no");
    VerticaConnection::ExtractUnknownKeychainAttributes(attributes);
    EXPECT_EQ(attributes.count(DataConnectionAttrs::attrExpectedDriverVersion), 0u);
    EXPECT_EQ(attributes.count(DataConnectionAttrs::attrNativeODBCProtocol), 0u);

    VerticaConnection connection(VerticaScriptedAttributes());
    EXPECT_EQ(connection.GetMagicNumber(5), 50000);
    // The qualified call skips the override, which shows that numbers other than the special one
    // fall through to the base class; 5 above has its own value.
    EXPECT_EQ(connection.GetMagicNumber(4), connection.ConnectorConnection::GetMagicNumber(4));
    EXPECT_TRUE(connection.IndexTable(QualifiedName(std::vector<TString>{u"t"}), {}, {}).empty());
    EXPECT_FALSE(connection.HasCapability(14));
    EXPECT_TRUE(connection.HasCapability(367));
    EXPECT_FALSE(connection.HasCapability(368));
    EXPECT_EQ(connection.JoinFlagAlias(u"Flag_É"), VerticaDialect::Singleton()->MangleIdentifier(u"Flag_É"));
    // A subset check: each customisation of the ODBC protocol must be allowed, while the
    // connection may allow more.
    std::set<TString> names;
    connection.GetAllowableProtocolCustomizations(names);
    for (const TString &name : SQLODBCProtocol::ListAllowableCustomizations())
        EXPECT_EQ(names.count(name), 1u) << name.toUtf8();
}

// Sets through one interface and reads through the other, in both directions, so a second copy of
// the flag would be noticed. It ends with the flag off, which later tests can rely on.
TEST(VerticaConnectionStatics, TheDriverOptionIsTheConnectionsFlag)
{
    SetVerticaLogProjectionQueriesOption(true);
    EXPECT_TRUE(VerticaConnection::GetLogProjectionQueries());
    VerticaConnection::SetLogProjectionQueries(false);
    EXPECT_FALSE(GetVerticaLogProjectionQueriesOption());
}

// Adds nothing to its base, but gives these tests a suite name of their own.
class VerticaScripted : public VerticaScriptedTest
{ };

TEST_F(VerticaScripted, ConnectsOverODBCWithTheSessionIdAsPrefix)
{
    const RefCntPtr<VerticaConnection> connection = Connected();
    auto *protocol = dynamic_cast<VerticaODBCProtocol *>(connection->GetProtocol().GetPtr());
    ASSERT_NE(protocol, nullptr);
    // The session starts with the first statement.
    EXPECT_EQ(m_api.Executed(kSessionQuery), 1);
    EXPECT_EQ(protocol->GetSessionID(), u"v-node-0001-42");
    // The prefix is the session id with an underscore behind it.
    EXPECT_EQ(protocol->GetGUIDPrefix(), u"v-node-0001-42_");
    EXPECT_EQ(m_api.Executed(u"SELECT 1"), 0) << "a new connection has no stale link to probe";
    EXPECT_EQ(m_log.LinesWith("Connected to Vertica version \"7.1.2\", recognized as \"7.1.2\""), 1);
    EXPECT_EQ(m_log.LinesWith("sessionid: v-node-0001-42"), 1);
    // Driver 7.1: 236 is off after the session started; the others are on.
    for (const int capability : {147, 259, 246, 76, 238, 206, 151})
        EXPECT_TRUE(protocol->HasCapability(capability)) << capability;
    EXPECT_FALSE(protocol->HasCapability(236));
    // Connecting opens one link to the driver, and on this path its string holds no OLE DB key.
    ASSERT_EQ(m_api.connectStrings.size(), 1u);
    EXPECT_EQ(m_api.connectStrings[0].find(u"Provider"), TString::npos);
}

TEST_F(VerticaScripted, AnOlderDriverKeepsCapability236AndTwoColumnsSetNoSession)
{
    // A version below 7 written with leading zeros, so it has to be compared by number.
    m_api.driverVersion = u"06.01.0003";
    // Replaces the fixture's answers. The reply has two columns, so its value is not taken as a
    // session id although the first column looks like one.
    m_api.answers = {{kSessionQuery, {{TextColumn(u"SESSION_ID"), TextColumn(u"NODE")}, {{T(u"s1"), T(u"n1")}}}}};
    const RefCntPtr<VerticaConnection> connection = Connected();
    auto *protocol = dynamic_cast<VerticaODBCProtocol *>(connection->GetProtocol().GetPtr());
    ASSERT_NE(protocol, nullptr);
    EXPECT_TRUE(protocol->HasCapability(236));
    EXPECT_TRUE(protocol->GetSessionID().empty());
    // Without an id the prefix stays empty too and is not a lone underscore.
    EXPECT_TRUE(protocol->GetGUIDPrefix().empty());
}

TEST_F(VerticaScripted, TheOLEDBChoiceConnectsThroughTheODBCProvider)
{
    AttributeMap attributes = VerticaScriptedAttributes();
    // Turning native ODBC off selects the OLE DB classes; the scripted layer still receives an
    // ODBC string.
    attributes[DataConnectionAttrs::attrProtocolCustomizations] = TString(u"CAP_ODBC_USE_NATIVE_PROTOCOL=no");
    const RefCntPtr<VerticaConnection> connection = Connected(attributes);
    auto *protocol = dynamic_cast<VerticaProtocol *>(connection->GetProtocol().GetPtr());
    ASSERT_NE(protocol, nullptr);
    EXPECT_EQ(protocol->GetGUIDPrefix(), u"v-node-0001-42_");
    ASSERT_EQ(m_api.connectStrings.size(), 1u);
    const TString sent = m_api.connectStrings[0];
    // Both keys are among the parts the builder makes, so their absence shows that they were
    // removed before the driver was called.
    EXPECT_EQ(sent.find(u"Provider"), TString::npos) << sent.toUtf8();
    EXPECT_EQ(sent.find(u"OLE DB Services"), TString::npos) << sent.toUtf8();
    EXPECT_NE(sent.find(u"DRIVER=Vertica"), TString::npos) << sent.toUtf8();
    EXPECT_EQ(m_log.Text().find(kVerticaPassword), std::string::npos);
}

TEST_F(VerticaScripted, AConfigurationParameterIsAskedOncePerProtocolGroup)
{
    // A column without rows: the query succeeds but has no value to give.
    m_api.answers.push_back({kConfigQuery, {{TextColumn(u"ParamAlias")}, {}}});
    // Two connections with equal attributes, to show that the answer is shared between them and
    // not held by one.
    const RefCntPtr<VerticaConnection> first = Connected();
    const RefCntPtr<VerticaConnection> second = Connected();
    const DataValue value = first->GetServerConfigParameter(u"DefaultSessionLocale", DT_STRING);
    // The missing value becomes a null of the type asked for.
    EXPECT_TRUE(value.IsNull());
    EXPECT_EQ(value.GetDataType(), DT_STRING);
    const DataValue again = second->GetServerConfigParameter(u"DefaultSessionLocale", DT_STRING);
    EXPECT_TRUE(again.IsNull());
    // The null is remembered as well; otherwise the second connection would have asked again.
    EXPECT_EQ(m_api.Executed(kConfigQuery), 1);
    EXPECT_EQ(m_api.LastWith(kConfigQuery), u"SELECT GET_CONFIG_PARAMETER('DefaultSessionLocale') AS 'ParamAlias'");
    EXPECT_EQ(m_log.LinesWith("VerticaConnection: server configuration parameter \"DefaultSessionLocale\" = "), 1);
}

TEST_F(VerticaScripted, AFailedLocaleQueryLeavesTheBinaryCollationWithOneWarning)
{
    // The query for the locale fails, but the caller of EnsureDefaultCollation sees no exception.
    m_api.failures = {{kConfigQuery, {u"42601", 0, u"[CorTest] syntax error"}}};
    const RefCntPtr<VerticaConnection> connection = Connected();
    connection->EnsureDefaultCollation();
    // The fallback is a definite collation, so later code has one to work with.
    EXPECT_EQ(connection->GetDefaultCollation(), GetBinaryCollation());
    EXPECT_EQ(m_log.LinesWith("VerticaConnection:  Unable to discover collation."), 1);
}

TEST_F(VerticaScripted, ALocaleAnswerGivesItsCollation)
{
    m_api.answers.push_back({kConfigQuery, {{TextColumn(u"ParamAlias")}, {{T(u"en_US@collation=binary")}}}});
    const RefCntPtr<VerticaConnection> connection = Connected();
    connection->EnsureDefaultCollation();
    // The expected value comes from the dialect, so this tests that the server's answer reaches
    // it, not how a locale is mapped.
    EXPECT_EQ(connection->GetDefaultCollation(),
        VerticaDialect::Singleton()->GetCollationForLocale(u"en_US@collation=binary"));
    EXPECT_EQ(m_log.LinesWith("Server collation \"en_US@collation=binary\" detected."), 1);
}

TEST_F(VerticaScripted, AVariableNameWithAQuoteStaysOneIdentifier)
{
    // The piece of text ends in a quote, so one answer serves both variables below.
    m_api.answers.push_back({u"show \"", {{TextColumn(u"v")}, {{T(u"UTC")}}}});
    const RefCntPtr<VerticaConnection> connection = Connected();
    EXPECT_EQ(connection->GetServerVariable(u"timezone", DT_STRING).GetString(), u"UTC");
    EXPECT_EQ(m_api.LastWith(u"show "), u"show \"timezone\"");
    // The quote inside the name is doubled. The server therefore reads the semicolon and the words
    // after it as part of one identifier, not as a second statement.
    connection->GetServerVariable(u"a\"; drop table t; --", DT_STRING);
    EXPECT_EQ(m_api.LastWith(u"show "), u"show \"a\"\"; drop table t; --\"");
    EXPECT_EQ(m_log.LinesWith("server variable \"timezone\" = UTC"), 1);
}

TEST_F(VerticaScripted, AnUnsupportedServerFailurePassesAndOthersBecomeTheConnectFailure)
{
    m_api.connectResult = SQL_ERROR;
    // IM001 is the ODBC state for a function the driver does not support. This failure keeps its
    // own type and message.
    m_api.connectDiagnostics = {{u"IM001", 0, u"[CorTest] driver does not support this function"}};
    VerticaConnection unsupported(VerticaScriptedAttributes());
    try {
        unsupported.Connect(false);
        ADD_FAILURE() << "connected";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 2);
        EXPECT_NE(failure.GetMessage(), TString(LookupTFmtStr(869862986).arg(unsupported.GetServerName())));
    }
    // 08001 means that the client could not connect, and here the message is replaced by the
    // general one with the server's name.
    m_api.connectDiagnostics = {{u"08001", 0, u"[CorTest] could not connect to server"}};
    // A new connection, so nothing from the first attempt affects the second.
    VerticaConnection refused(VerticaScriptedAttributes());
    try {
        refused.Connect(false);
        ADD_FAILURE() << "connected";
    } catch (const CorvaneException &failure) {
        EXPECT_EQ(failure.GetMessage(), TString(LookupTFmtStr(869862986).arg(refused.GetServerName())));
    }
    // Neither failed link may be pooled, or a later caller would be handed a dead one.
    EXPECT_EQ(m_pool->GetPooledCount(), 0u);
}

TEST_F(VerticaScripted, ACustomisedTempTableCapabilitySkipsTheProbe)
{
    RefCntPtr<VerticaConnection> customised(new VerticaConnection(VerticaScriptedAttributes()));
    // The order matters: the allowed customisations are set up before one is chosen, and both come
    // before Connect, where the probe would otherwise run.
    customised->SetAllowableCustomizations();
    customised->SetCapabilityCustomization(14, true);
    customised->Connect(false);
    // The probe creates a table, so a run without CREATE shows that the given value was taken
    // without asking the server.
    EXPECT_EQ(m_api.Executed(u"CREATE"), 0);
    EXPECT_TRUE(customised->HasCapability(14));
    // The counterpart: an ordinary connection does run the probe, which proves that the zero above
    // is due to the customisation.
    const RefCntPtr<VerticaConnection> probed = Connected();
    EXPECT_GE(m_api.Executed(u"CREATE"), 1);
}

TEST_F(VerticaScripted, StatisticsAreTheKeyColumnsAndAFailedQueryGivesNone)
{
    // Two constraints of one column each, with the column name first, then the constraint name and
    // the position.
    m_api.answers.push_back({u"constraint_columns",
        {{TextColumn(u"column_name"), TextColumn(u"constraint_name"), IntColumn(u"ordinal")},
            {{T(u"id"), T(u"pk_orders"), SQLBIGINT(1)}, {T(u"code"), T(u"uq_code"), SQLBIGINT(1)}}}});
    const RefCntPtr<VerticaConnection> connection = Connected();
    auto &protocol = dynamic_cast<VerticaODBCProtocol &>(*connection->GetProtocol());
    AttributeMap table = VerticaScriptedAttributes();
    table[DataConnectionAttrs::attrSchema] = TString(u"sales");
    // The quote in the table name must be doubled in the query text but unchanged in the records.
    table[DataConnectionAttrs::attrTablename] = TString(u"o'rders");
    std::vector<MetadataRecord> records;
    protocol.ReadStatistics(table, records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].GetClass(), MetadataRecordClass::Statistics);
    // The remote name holds the constraint and the local name the column, with the table as
    // parent.
    EXPECT_EQ(records[0].GetRemoteName(), u"pk_orders");
    EXPECT_EQ(records[0].GetLocalName().GetLeafValue(), u"id");
    EXPECT_EQ(records[0].GetParentName().GetFullValue(),
        QualifiedName(std::vector<TString>{u"sales", u"o'rders"}).GetFullValue());
    EXPECT_EQ(records[0].GetOrdinal(), 1);
    const TString sent = m_api.LastWith(u"constraint_columns");
    EXPECT_NE(sent.find(u"table_name = 'o''rders' and table_schema = 'sales'"), TString::npos) << sent.toUtf8();
    EXPECT_NE(sent.find(u"constraint_type in ('u', 'p')"), TString::npos) << sent.toUtf8();

    // The answer scripted above is still in place, so the failure takes precedence over it.
    m_api.failures = {{u"constraint_columns", {u"42P01", 0, u"[CorTest] no such table"}}};
    // Emptied first, so that an empty list afterwards shows that the failed call added nothing.
    records.clear();
    protocol.ReadStatistics(table, records);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(m_log.LinesWith("VerticaODBCProtocol::ReadStatistics: problem running constraints query."), 1);
}

TEST_F(VerticaScripted, TheDestructorLogsAFailedPurgeAndGoesOn)
{
    RefCntPtr<IProtocol> made = VerticaODBCProtocol::NewProtocol(VerticaScriptedAttributes());
    auto *protocol = dynamic_cast<VerticaODBCProtocol *>(made.get());
    ASSERT_NE(protocol, nullptr);
    // Taken while the protocol is alive, to observe its end without keeping it alive.
    const RefCntPtr<ProtocolWeakPointer> weak = protocol->GetWeakPointer();
    // Makes the purge in the destructor throw. An exception leaving a destructor would end the
    // program, so it has to be caught and logged there.
    protocol->SetPurgeFailureForTesting([] { throw CorvaneException(TString(u"purge refused")); });
    // Gives up the reference, so the destructor runs here and the raw protocol pointer must not be
    // used afterwards.
    made = nullptr;
    // The weak pointer is cleared although the purge failed, so the rest of the destruction went
    // ahead.
    EXPECT_EQ(weak->Get(), nullptr);
    EXPECT_EQ(m_log.LinesWith("VerticaODBCProtocol::~VerticaODBCProtocol : CorvaneException - purge refused"), 1);
}

} // namespace vertica_unit
