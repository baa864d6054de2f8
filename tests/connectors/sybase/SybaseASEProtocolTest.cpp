// The Sybase ASE protocol against a scripted server: its connection string, the system-procedure
// catalogue (databases, owners, tables with proxy tables hidden and session temporary tables under
// their short names), the linked-server choice, the parameter names and the impersonation step.
#include "connectors/sybase/SybaseASEDialect.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecordAttributes.h"
#include "tests/connectors/sybase/SybaseASEScripted.h"

namespace sybase_protocol {

using namespace SybaseTest;

// These tests drive SybaseASEProtocol on its own, first through its static helpers, which build
// connection keys and classify names, and then through live calls against the scripted API m_api.
// Each scripted test loads m_api with result sets or ODBC diagnostics keyed by a fragment of the
// statement, calls one enumeration or starts a session, and checks the returned names, the
// statements sent and the log. The impersonation tests also depend on two process-wide settings,
// the registered validator and the server flag, which must be in place before the attributes are
// used or the session starts.
constexpr const char16_t *kHelpServer = u"sp_helpserver @@servername";
constexpr const char16_t *kTables = u"sp_tables @table_type";
constexpr const char16_t *kProxyTables = u"sysstat2";
constexpr const char16_t *kExecuteAs = u"f_rlac_set_app_context";

// Reads the columns by position as TableRows lays them out, 1 being the owner and 2 the name, so
// the row sales, dbo, orders, TABLE gives dbo.orders. A null source gives an empty list.
std::vector<TString> Joined(const RefCntPtr<TupleSource> &rows)
{
    std::vector<TString> names;
    while (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        names.push_back(row->GetDataValue(1).GetString() + u"." + row->GetDataValue(2).GetString());
    }
    return names;
}

// Each row must hold its cells in this column order: qualifier, owner, name, type.
Result TableRows(std::vector<std::vector<Cell>> rows)
{
    return {{TextColumn(u"table_qualifier"), TextColumn(u"table_owner"), TextColumn(u"table_name"),
                TextColumn(u"table_type")},
        std::move(rows)};
}

// Each case overlays its changes on the standard attributes and compares the whole list of parts,
// so a wrong order or an extra key fails as surely as a wrong value.
TEST(SybaseASEBuilder, WritesTheDriverCharsetAndServerKeysInOrderAndKeepsOnlyItsKeys)
{
    struct Case
    {
        const char *name;
        AttributeMap change;
        std::vector<TString> parts;
    };
    const TString driver = TString(u"DRIVER={") + SybaseASEConstants::valueDriverName + u"}";
    // A value containing a semicolon is wrapped in braces with any closing brace inside it
    // doubled, so a;b}c is written {a;b}}c}. In the last case the extra key charset matches
    // CHARSET despite its case and replaces the value in its original place, while TDS_Version,
    // which has no place of its own, goes to the end.
    const Case cases[] = {
        {"every key", {},
            {driver, u"SERVER=ase.test", u"CHARSET=utf8", u"DATABASE=sales", u"PORT=5000", u"UID=me",
                u"PWD=Ase-Secret-9"}},
        {"no database: no DATABASE, the rest always", {{DataConnectionAttrs::attrDatabase, u""}},
            {driver, u"SERVER=ase.test", u"CHARSET=utf8", u"PORT=5000", u"UID=me", u"PWD=Ase-Secret-9"}},
        {"a password with ; and } braced", {{DataConnectionAttrs::attrPassword, u"a;b}c"}},
            {driver, u"SERVER=ase.test", u"CHARSET=utf8", u"DATABASE=sales", u"PORT=5000", u"UID=me", u"PWD={a;b}}c}"}},
        {"a port that is no number passes as written", {{DataConnectionAttrs::attrPort, u"50 00;x"}},
            {driver, u"SERVER=ase.test", u"CHARSET=utf8", u"DATABASE=sales", u"PORT={50 00;x}", u"UID=me",
                u"PWD=Ase-Secret-9"}},
        {"extras replace the charset and come last",
            {{ODBCConstants::attrODBCConnectStringExtras, u"charset=iso_1;TDS_Version=5.0"}},
            {driver, u"SERVER=ase.test", u"CHARSET=iso_1", u"DATABASE=sales", u"PORT=5000", u"UID=me",
                u"PWD=Ase-Secret-9", u"TDS_Version=5.0"}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Fresh attributes for every case, because the builder edits the map it is given as well
        // as filling the parts.
        AttributeMap attributes = SybaseAttributes();
        // These two keys are added so that their removal can be checked after the build.
        attributes[DataConnectionAttrs::attrSchema] = u"dbo";
        attributes[DataConnectionAttrs::attrImpersonateUser] = u"viewer";
        for (const auto &[key, value] : testCase.change)
            attributes[key] = value;
        std::vector<TString> parts;
        SybaseASEProtocol::SybaseASEDSBuilder(attributes, parts);
        EXPECT_EQ(parts, testCase.parts);
        // Not a key of the builder: the schema and, off the server, the user to act for.
        EXPECT_EQ(attributes.count(DataConnectionAttrs::attrSchema), 0u);
        EXPECT_EQ(attributes.count(DataConnectionAttrs::attrImpersonateUser), 0u);
        EXPECT_EQ(LookupString(attributes, DataConnectionAttrs::attrServer), u"ase.test");
    }
}

// The counterpart of the off-server case above, where the user to act for is dropped: on a server
// that must impersonate, normalization copies the viewer id into that attribute and then removes
// the viewer key itself.
TEST(SybaseASEBuilder, OnAServerThatMustImpersonateKeepsTheViewerAsTheUserToActFor)
{
    // Registered under the connector's class before normalization, which needs it to find out
    // whether this connection has to impersonate.
    DataConnectionAuthentication::sMustImpersonateValidators.Register(
        SybaseASEConstants::valueClassAttr, &SybaseASEProtocol::MustImpersonate);
    // The flag belongs to the process-wide AppConfig, so it is on only around the call and is
    // cleared before the checks, leaving later tests off the server.
    AppConfig::GetInstance().SetIsServer(true);
    AttributeMap attributes = SybaseAttributes();
    attributes[DataConnectionAttrs::attrProtocolCustomizations] = u"CAP_AUTH_DB_IMPERSONATE=yes";
    attributes[DataConnectionAttrs::attrServerViewerId] = u"viewer";
    attributes[DataConnectionAttrs::attrWorkgroupAuthMode] = DataConnectionAuthentication::valueAuthModeDBImpersonate;
    SybaseASEProtocol::NormalizeConnectionInfo(attributes);
    AppConfig::GetInstance().SetIsServer(false);
    EXPECT_EQ(LookupString(attributes, DataConnectionAttrs::attrImpersonateUser), u"viewer");
    EXPECT_EQ(LookupString(attributes, DataConnectionAttrs::attrWorkgroupAuthMode),
        DataConnectionAuthentication::valueAuthModeDBImpersonate);
    // The viewer id itself is no key of the builder.
    EXPECT_EQ(attributes.count(DataConnectionAttrs::attrServerViewerId), 0u);
}

// The rule takes a leading #, at least one character of name and exactly 17 closing digits. #o
// with 17 digits passes; # with 17 digits has no name left; #orders with 16 digits is one short;
// and 16 digits followed by x does not end in digits.
TEST(SybaseASEProtocolNames, SessionTemporaryTablesEndInSeventeenDigitsAfterAName)
{
    const std::pair<const char16_t *, bool> cases[] = {
        {u"#orders00000000000000001", true},
        {u"#o00000000000000001", true},
        {u"#00000000000000001", false},
        {u"#orders0000000000000001", false},
        {u"#orders0000000000000000x", false},
        {u"", false},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(SybaseASEProtocol::IsSessionTempTableName(name), expected) << TString(name).toUtf8();
}

// The customization must be switched on explicitly: the value no and an absent attribute both mean
// that impersonation is not required.
TEST(SybaseASEProtocolNames, TheAllowedCustomizationsNameTheImpersonationCapability)
{
    const std::set<TString> names = SybaseASEProtocol::ListAllowableCustomizations();
    EXPECT_EQ(names.count(u"CAP_AUTH_DB_IMPERSONATE"), 1u);
    EXPECT_EQ(names.count(TString()), 0u);
    EXPECT_EQ(SybaseASEProtocol::MustImpersonate(
                  {{DataConnectionAttrs::attrProtocolCustomizations, u"CAP_AUTH_DB_IMPERSONATE=yes"}}),
        true);
    EXPECT_FALSE(SybaseASEProtocol::MustImpersonate(
        {{DataConnectionAttrs::attrProtocolCustomizations, u"CAP_AUTH_DB_IMPERSONATE=no"}}));
    EXPECT_FALSE(SybaseASEProtocol::MustImpersonate({}));
}

class SybaseASEProtocolScripted : public SybaseScriptedTest
{
protected:
    // The protocol comes back before its session has started, so a test can still set capabilities
    // or failures that the first statement will meet.
    RefCntPtr<SybaseASEProtocol> Open(const AttributeMap &attributes = SybaseAttributes())
    {
        return new SybaseASEProtocol(attributes);
    }
};

// The order of choice is a server named Loopback in any case, then the last one of class
// ASEnterprise, then the first row. With A local, B ASEnterprise and C asenterprise, the choice is
// C, because the class is compared without regard to case and the later match wins.
TEST_F(SybaseASEProtocolScripted, TheLinkedServerIsLoopbackElseTheLastEnterpriseServerElseTheFirst)
{
    struct Case
    {
        const char *name;
        Result result;
        // Left empty where no server can be chosen and an exception is expected instead.
        TString chosen;
    };
    const auto servers = [](std::vector<std::vector<Cell>> rows) {
        return Result{{TextColumn(u"name"), TextColumn(u"network_name"), TextColumn(u"class")}, std::move(rows)};
    };
    const Case cases[] = {
        {"Loopback wins",
            servers({{T(u"A"), T(u"a"), T(u"ASEnterprise")}, {T(u"LOOPBACK"), T(u"l"), T(u"local")},
                {T(u"B"), T(u"b"), T(u"ASEnterprise")}}),
            u"LOOPBACK"},
        {"the last of class ASEnterprise",
            servers({{T(u"A"), T(u"a"), T(u"local")}, {T(u"B"), T(u"b"), T(u"ASEnterprise")},
                {T(u"C"), T(u"c"), T(u"asenterprise")}}),
            u"C"},
        {"else the first", servers({{T(u"A"), T(u"a"), T(u"local")}, {T(u"B"), T(u"b"), T(u"local")}}), u"A"},
        {"no rows", servers({}), u""},
        {"no class column", {{TextColumn(u"name")}, {{T(u"Loopback")}}}, u""},
        {"no name column", {{TextColumn(u"class")}, {{T(u"ASEnterprise")}}}, u""},
    };
    // One protocol serves all the cases, so the server list has to be read again on each call; a
    // remembered choice would fail the next case.
    const RefCntPtr<SybaseASEProtocol> protocol = Open();
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        m_api.answers = {{kHelpServer, testCase.result}};
        std::vector<TString> names;
        if (testCase.chosen.empty()) {
            // The handler for DataSourceException comes first, so that the narrower type is
            // reported as a failure and only the plain exception passes.
            try {
                protocol->EnumerateLinkedServers({}, names);
                ADD_FAILURE() << "a server was chosen";
            } catch (const DataSourceException &) {
                ADD_FAILURE() << "not the plain failure";
            } catch (const CorvaneException &failure) {
                EXPECT_EQ(failure.GetMessage(), LookupTStr(2038343177));
            }
            EXPECT_TRUE(names.empty());
            continue;
        }
        protocol->EnumerateLinkedServers({}, names);
        // Exactly one name is returned, in the server's own spelling, hence LOOPBACK and not
        // Loopback.
        EXPECT_EQ(names, std::vector<TString>{testCase.chosen});
    }
}

// Unlike the database listing, this failure is both logged and passed on to the caller.
TEST_F(SybaseASEProtocolScripted, AFailedServerListIsLoggedAndNamesNoServer)
{
    const RefCntPtr<SybaseASEProtocol> protocol = Open();
    m_api.failures = {{kHelpServer, OdbcDiagRecord{u"42000", 2812, u"no such procedure"}}};
    std::vector<TString> names;
    EXPECT_THROW(protocol->EnumerateLinkedServers({}, names), CorvaneException);
    EXPECT_EQ(m_log.LinesWith("SybaseASEProtocol::EnumerateLinkedServers Unable to enumerate linked servers."), 1);
}

TEST_F(SybaseASEProtocolScripted, DatabasesComeFromTheSystemProcedureAndAFailureLeavesWhatWasRead)
{
    const RefCntPtr<SybaseASEProtocol> protocol = Open();
    m_api.answers = {{u"sp_databases",
        {{TextColumn(u"database_name"), IntColumn(u"database_size")},
            {{T(u"master"), SQLBIGINT(4)}, {T(u"sales"), SQLBIGINT(8)}}}}};
    std::vector<TString> names;
    protocol->EnumerateDatabases({}, names);
    EXPECT_EQ(names, (std::vector<TString>{u"master", u"sales"}));

    m_api.failures = {{u"sp_databases", OdbcDiagRecord{u"08S01", 0, u"link lost"}}};
    // Cleared so that names left from the successful call cannot be taken for results of the
    // failing one.
    names.clear();
    // Even a lost link is only logged here, whereas the table listing throws for the same
    // SQLSTATE.
    EXPECT_NO_THROW(protocol->EnumerateDatabases({}, names));
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(m_log.LinesWith("SybaseASEProtocol::EnumerateDatabase Unable to enumerate Database."), 1);
}

// Three statements combine into one listing: the proxy-table query says what to hide, sp_tables
// gives the rows, and an object_id probe says which session tables this session can see. A visible
// session table is shown without its 17 digits, which is the name the session itself uses for it.
TEST_F(SybaseASEProtocolScripted, TablesHideProxyTablesAndShowVisibleSessionTablesUnderTheirShortNames)
{
    const RefCntPtr<SybaseASEProtocol> protocol = Open();
    // The null in the proxy list must be tolerated. Of the # tables, #it's has an object id and is
    // kept, #gone has null and is dropped, and #short ends in only 16 digits, so it is never a
    // candidate and keeps its full name. The plain table has 17 digits but no leading #, so it too
    // stays as it is.
    m_api.answers = {
        {kProxyTables, {{TextColumn(u"name")}, {{T(u"proc_proxy")}, {kNull}}}},
        {kTables,
            TableRows({
                {T(u"sales"), T(u"dbo"), T(u"orders"), T(u"TABLE")},
                {T(u"sales"), T(u"dbo"), T(u"proc_proxy"), T(u"TABLE")},
                {T(u"tempdb"), T(u"guest"), T(u"#it's00000000000000001"), T(u"TABLE")},
                {T(u"tempdb"), T(u"guest"), T(u"#gone00000000000000002"), T(u"TABLE")},
                {T(u"tempdb"), T(u"guest"), T(u"#short0000000000000001"), T(u"TABLE")},
                {T(u"tempdb"), T(u"guest"), T(u"plain00000000000000001"), T(u"TABLE")},
                {T(u"sales"), T(u"audit"), T(u"log"), T(u"VIEW")},
            })},
        {u"object_id",
            {{TextColumn(u"tbl_name"), IntColumn(u"obj_id")}, {{T(u"#gone"), kNull}, {T(u"#it's"), SQLBIGINT(1234)}}}},
    };
    // Session tables are added after all the other rows, so guest.#it's comes last although
    // sp_tables listed it third.
    EXPECT_EQ(Joined(protocol->EnumerateTables(SybaseAttributes())),
        (std::vector<TString>{u"dbo.orders", u"guest.#short0000000000000001", u"guest.plain00000000000000001",
            u"audit.log", u"guest.#it's"}));
    EXPECT_EQ(m_log.LinesWith("SybaseASEProtocol::EnumerateTables suppressed Proxy table: proc_proxy"), 1);
    // The database chosen first, by a delimited name; the candidates asked in one statement, each
    // name one literal.
    EXPECT_GE(m_api.Executed(u"USE [sales]"), 1);
    // The probe uses the short names, and the quote in #it's is doubled to keep it inside its
    // literal.
    const TString probe = m_api.LastWith(u"object_id");
    EXPECT_TRUE(probe.contains(u"object_id('#it''s')")) << probe.toUtf8();
    EXPECT_TRUE(probe.contains(u"'#gone'")) << probe.toUtf8();
    EXPECT_TRUE(probe.contains(u"UNION")) << probe.toUtf8();
}

// Owners are compared with regard to case and listed in the order first seen, so dbo and DBO are
// two schemas while the second dbo row adds nothing.
TEST_F(SybaseASEProtocolScripted, TheSchemaAttributeKeepsOneOwnerAndSchemasListEachOwnerOnce)
{
    AttributeMap attributes = SybaseAttributes();
    attributes[DataConnectionAttrs::attrDatabase] = u"";
    const RefCntPtr<SybaseASEProtocol> protocol = Open(attributes);
    m_api.answers = {{kTables,
        TableRows({{T(u"sales"), T(u"dbo"), T(u"orders"), T(u"TABLE")},
            {T(u"sales"), T(u"audit"), T(u"log"), T(u"TABLE")}, {T(u"sales"), T(u"dbo"), T(u"items"), T(u"TABLE")},
            {T(u"sales"), T(u"DBO"), T(u"upper"), T(u"TABLE")}})}};
    // The entry already present must be gone afterwards: the call replaces the caller's list
    // instead of adding to it.
    std::vector<TString> schemas{u"stale"};
    protocol->EnumerateSchemas(attributes, schemas);
    EXPECT_EQ(schemas, (std::vector<TString>{u"dbo", u"audit", u"DBO"}));

    attributes[DataConnectionAttrs::attrSchema] = u"dbo";
    // The filter respects case as well, so DBO.upper is left out.
    EXPECT_EQ(Joined(protocol->EnumerateTables(attributes)), (std::vector<TString>{u"dbo.orders", u"dbo.items"}));
    // Without a database no USE statement is sent.
    EXPECT_EQ(m_api.Executed(u"USE "), 0);
}

// Goes from the mildest failure to the worst: losing the USE or the proxy query still gives a
// listing, losing sp_tables gives an empty one, and a lost link throws.
TEST_F(SybaseASEProtocolScripted, FailuresOfTheTableListingAreSoftUnlessTheLinkIsLost)
{
    const RefCntPtr<SybaseASEProtocol> protocol = Open();
    // Both helper statements fail at once, yet dbo.orders is still returned; each failure costs
    // only its own step and leaves its log lines.
    m_api.failures = {{u"USE ", OdbcDiagRecord{u"42000", 911, u"no such database"}},
        {kProxyTables, OdbcDiagRecord{u"42000", 208, u"no sysobjects"}}};
    m_api.answers = {{kTables, TableRows({{T(u"sales"), T(u"dbo"), T(u"orders"), T(u"TABLE")}})}};
    EXPECT_EQ(Joined(protocol->EnumerateTables(SybaseAttributes())), std::vector<TString>{u"dbo.orders"});
    EXPECT_EQ(m_log.LinesWith("SybaseASEProtocol::EnumerateTables Unable to set database."), 1);
    EXPECT_EQ(m_log.LinesWith("SybaseASEProtocol::RunEnumerateTablesQuery: Unable to set database."), 1);
    EXPECT_EQ(m_log.LinesWith("SybaseASEProtocol::EnumerateTables Unable to identify Proxy tables."), 1);

    // Assigning the list removes the two earlier failures, so from here only the table query is
    // refused.
    m_api.failures = {{kTables, OdbcDiagRecord{u"42000", 2812, u"refused"}}};
    EXPECT_TRUE(Joined(protocol->EnumerateTables(SybaseAttributes())).empty());
    EXPECT_EQ(m_log.LinesWith("SybaseASEProtocol::EnumerateTables Unable to get table list."), 1);

    // The same statement fails as before and only the SQLSTATE differs. 08S01, a communication
    // link failure, is what turns the empty listing into an exception.
    m_api.failures = {{kTables, OdbcDiagRecord{u"08S01", 0, u"link lost"}}};
    try {
        // The exception has to come from the call itself, since no row is read from its result.
        protocol->EnumerateTables(SybaseAttributes());
        ADD_FAILURE() << "a lost link was swallowed";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kLinkFailure);
    }
}

// A parameter keeps @qty as its remote name, while its alias becomes _qty and its local name qty.
// A result column keeps its name as alias and carries no column-type attribute, which is how the
// two kinds can be told apart.
TEST_F(SybaseASEProtocolScripted, ParametersLoseTheirAtSignInAliasAndLocalName)
{
    const RefCntPtr<SybaseASEProtocol> protocol = Open();
    m_api.procedureColumns = {{u"@qty", SQL_PARAM_INPUT, SQL_INTEGER}, {u"total", SQL_RESULT_COL, SQL_INTEGER}};
    std::vector<MetadataRecord> records;
    protocol->EnumerateStoredProcColumns(SybaseAttributes(), QualifiedName({u"dbo", u"orders_for"}), records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].GetRemoteName(), u"@qty");
    EXPECT_EQ(records[0].GetRemoteAlias(), u"_qty");
    EXPECT_EQ(records[0].GetLocalName(), QualifiedName::ParseUnquoted(u"qty"));
    EXPECT_EQ(records[0].GetAttribute(MetadataRecordAttributes::attrColumnType).GetString(),
        SQLStoredProcedureConstants::sParamTypeInput);
    EXPECT_EQ(records[1].GetRemoteAlias(), u"total");
    EXPECT_FALSE(records[1].HasAttribute(MetadataRecordAttributes::attrColumnType));
}

// Puts the process into the state in which impersonation applies: the validator registered and the
// server flag on. The tests then vary capability 0, the customization and the user.
class SybaseASEImpersonation : public SybaseASEProtocolScripted
{
protected:
    void SetUp() override
    {
        SybaseASEProtocolScripted::SetUp();
        DataConnectionAuthentication::sMustImpersonateValidators.Register(
            SybaseASEConstants::valueClassAttr, &SybaseASEProtocol::MustImpersonate);
        // Shared by the whole process, so TearDown has to clear it or later tests would run as if
        // on a server.
        AppConfig::GetInstance().SetIsServer(true);
    }
    void TearDown() override
    {
        AppConfig::GetInstance().SetIsServer(false);
        SybaseASEProtocolScripted::TearDown();
    }
    // The quote in the user name makes each statement that is sent a check of the escaping too.
    static AttributeMap Impersonating(const char16_t *customization = u"CAP_AUTH_DB_IMPERSONATE=yes")
    {
        AttributeMap attributes = SybaseAttributes();
        attributes[DataConnectionAttrs::attrProtocolCustomizations] = customization;
        attributes[DataConnectionAttrs::attrWorkgroupAuthMode] =
            DataConnectionAuthentication::valueAuthModeDBImpersonate;
        attributes[DataConnectionAttrs::attrImpersonateUser] = u"o'neil";
        return attributes;
    }
    // The session starts with its first statement, as every caller's does.
    static void StartSession(SybaseASEProtocol &protocol) { protocol.ExecuteSQLImmediate(TString(u"select 1")); }
    // With again set, InitSession is called directly on a session that is already running, to ask
    // for a second establishment; otherwise the first statement starts the session. The message is
    // the same for all these failures, so the type is what tells the causes apart.
    static void ExpectImpersonationError(SybaseASEProtocol &protocol, int type, bool again = false)
    {
        try {
            if (again)
                protocol.InitSession();
            else
                StartSession(protocol);
            ADD_FAILURE() << "the session ran without impersonation";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetMessage(), LookupTStr(1724203736));
            EXPECT_EQ(failure.GetType(), type);
        }
    }
};

TEST_F(SybaseASEImpersonation, OnceEstablishedASecondEstablishmentAsksToDropTheSession)
{
    const RefCntPtr<SybaseASEProtocol> protocol = Open(Impersonating());
    // Set before the first statement, because impersonation is established as the session starts.
    protocol->SetCapability(0, true);
    StartSession(*protocol);
    EXPECT_EQ(m_api.Executed(kExecuteAs), 1);
    EXPECT_EQ(m_api.LastWith(kExecuteAs), u"select dbo.f_rlac_set_app_context('o''neil')");
    // The second attempt reports a link failure without sending anything, as the unchanged count
    // of 1 shows.
    ExpectImpersonationError(*protocol, DataSourceExceptionTypes::kLinkFailure, true);
    EXPECT_EQ(m_api.Executed(kExecuteAs), 1);
}

TEST_F(SybaseASEImpersonation, RequiredImpersonationThatCannotBeHadFailsInsteadOfRunningAsTheAccount)
{
    // Without capability 0 the session would run with the connection account's rights.
    const RefCntPtr<SybaseASEProtocol> protocol = Open(Impersonating());
    // The error stops the session at its first statement, and the impersonation statement is never
    // tried.
    ExpectImpersonationError(*protocol, DataSourceExceptionTypes::kConnectFailure);
    EXPECT_EQ(m_api.Executed(kExecuteAs), 0);
}

// Capability 0 is on here, so the customization alone decides: with it set to no, the session
// starts normally although the attributes name a user to act for.
TEST_F(SybaseASEImpersonation, WithoutTheCustomizationNoStatementIsSent)
{
    const RefCntPtr<SybaseASEProtocol> protocol = Open(Impersonating(u"CAP_AUTH_DB_IMPERSONATE=no"));
    protocol->SetCapability(0, true);
    StartSession(*protocol);
    EXPECT_EQ(m_api.Executed(kExecuteAs), 0);
}

// Two causes with the same message but different types: a refusal with 08S01 stays a link failure,
// and a missing user asks for an identity.
TEST_F(SybaseASEImpersonation, ARefusedStatementOrAMissingUserIsTheImpersonationError)
{
    m_api.failures = {{kExecuteAs, OdbcDiagRecord{u"08S01", 0, u"link lost"}}};
    const RefCntPtr<SybaseASEProtocol> refused = Open(Impersonating());
    refused->SetCapability(0, true);
    ExpectImpersonationError(*refused, DataSourceExceptionTypes::kLinkFailure);

    AttributeMap noUser = Impersonating();
    noUser[DataConnectionAttrs::attrImpersonateUser] = u"";
    const RefCntPtr<SybaseASEProtocol> unnamed = Open(noUser);
    unnamed->SetCapability(0, true);
    ExpectImpersonationError(*unnamed, DataSourceExceptionTypes::kIdentityRequired);
    // The single statement is the refused one from the first protocol; without a user the second
    // fails before sending its own.
    EXPECT_EQ(m_api.Executed(kExecuteAs), 1);
}

} // namespace sybase_protocol
