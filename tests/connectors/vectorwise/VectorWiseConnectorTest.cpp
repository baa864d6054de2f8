// The VectorWise connector over the scripted driver manager: both connection strings, the driver
// table and its matchers, the version re-read, the case folding and its failures, the collation's
// fall-back and the test-data-set rewriting.
#include "connectors/infrastructure/VectorWiseProvider.h"
#include "connectors/vectorwise/VectorWiseDialect.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/Observable.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/frame/ConnectorTestCases.h"
#include "tests/connectors/frame/FrameScriptedApi.h"
#include "tests/connectors/sqlserver/SQLServerScriptedApi.h"

#include <gtest/gtest.h>

namespace vectorwise_unit {

using namespace FrameTest;
using SQLServerTest::T;
using SQLServerTest::TextColumn;

// Answers with the same driver whatever is requested, so the expected strings do not depend on the
// drivers installed on the machine.
class FixedIngresLocator : public DriverLocator
{
public:
    TString LocateDriver(const TString &) const override { return TString(u"Ingres VT"); }
};

// The base that the cases below change key by key. It carries a port and an unknown key on
// purpose: neither shows up in the expected strings, so a builder that copied attributes blindly
// would fail.
AttributeMap VWAttributes()
{
    return {{DataConnectionAttrs::attrClass, VectorWiseConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, kScriptedServer}, {DataConnectionAttrs::attrDatabase, u"vwdemo"},
        {DataConnectionAttrs::attrUsername, u"actian"},
        {DataConnectionAttrs::attrPassword, TString::fromUtf8(kScriptedPassword)},
        {DataConnectionAttrs::attrPort, u"27832"}, {u"unknown-key", u"x"}};
}

// Binds the locator so that the builder has the two-argument shape the shared case runner takes.
// OledbBuild does the same for the other protocol.
void OdbcBuild(AttributeMap &attributes, std::vector<TString> &parts)
{
    VectorWiseODBCProtocol::VectorWiseDSBuilder(attributes, parts, FixedIngresLocator());
}

void OledbBuild(AttributeMap &attributes, std::vector<TString> &parts)
{
    VectorWiseProtocol::VectorWiseOLEDBDSBuilder(attributes, parts, FixedIngresLocator());
}

TEST(VectorWiseConnectorBuilder, TheODBCStringSelectsLoopsOffAndTheVirtualNodeSignsInInAnyCase)
{
    const std::string head = "DRIVER={Ingres VT};DATABASE=vwdemo;SERVER=scripted.test;SERVERTYPE=INGRES;";
    const std::string login = std::string("UID=actian;PWD=") + kScriptedPassword + ";";
    // The tail has no closing semicolon. That is why the extras case appends ";TRACE=1" with its
    // own separator, and why the string ends cleanly when there are no extras.
    const std::string tail = "BLANKDATE=NULL;DATE1582=NULL;SELECTLOOPS=N";
    const TString user(DataConnectionAttrs::attrUsername);
    const TString password(DataConnectionAttrs::attrPassword);
    // The last of these cases shows ODBC quoting: the password "}x;" holds a separator, so it is
    // wrapped in braces, and its own closing brace is doubled. The result is "{", then "}}x;",
    // then "}".
    std::vector<BuilderCase> cases{
        {"database sign-in", {{DataConnectionAttrs::attrAuthentication, VectorWiseConstants::valueClassAttr}},
            head + login + tail, {u"unknown-key", DataConnectionAttrs::attrPort}, {user, password}},
        {"extras last", {{ODBCConstants::attrODBCConnectStringExtras, u"TRACE=1"}}, head + login + tail + ";TRACE=1"},
        {"a password with ; and }", {{DataConnectionAttrs::attrPassword, u"}x;"}},
            head + "UID=actian;PWD={}}x;};" + tail},
    };
    // Three spellings of the mode must give one string. The head is followed directly by the tail:
    // UID and PWD are left out although the attributes hold both.
    for (const char16_t *mode : {u"vnode", u"VNODE", u"VNode"})
        cases.push_back({"the virtual node signs in", {{DataConnectionAttrs::attrAuthentication, mode}}, head + tail,
            {user, password}, {DataConnectionAttrs::attrAuthentication}});
    ExpectBuilderCases(&OdbcBuild, VWAttributes(), cases);
    ExpectDriverExtrasByKeyAndNulRefused(&OdbcBuild, VWAttributes());
}

TEST(VectorWiseConnectorBuilder, TheOLEDBStringHasNoLoopsNorExtrasButTheServicesAndTheProvider)
{
    const std::string head = "DRIVER={Ingres VT};DATABASE=vwdemo;SERVER=scripted.test;SERVERTYPE=INGRES;";
    // Compared with the ODBC tail, SELECTLOOPS is gone, and the provider entry, which routes the
    // string through OLE DB to an ODBC driver, comes last.
    const std::string tail = "BLANKDATE=NULL;DATE1582=NULL;OLE DB Services=-2;Provider=MSDASQL";
    const TString user(DataConnectionAttrs::attrUsername);
    const TString password(DataConnectionAttrs::attrPassword);
    const TString extras(ODBCConstants::attrODBCConnectStringExtras);
    // OLE DB quotes differently from ODBC: the value is wrapped in double quotes and an inner
    // quote is doubled, so the password a;"b becomes "a;""b". Braces would not be understood here.
    ExpectBuilderCases(&OledbBuild, VWAttributes(),
        {
            {"database sign-in, the extras dropped", {{extras, u"TRACE=1"}},
                head + "UID=actian;PWD=" + kScriptedPassword + ";" + tail, {u"unknown-key", extras}, {user, password}},
            {"a password with ; and \"", {{password, u"a;\"b"}}, head + "UID=actian;PWD=\"a;\"\"b\";" + tail},
            {"the virtual node signs in", {{DataConnectionAttrs::attrAuthentication, u"VNode"}}, head + tail,
                {user, password}},
        });
    AttributeMap withNul = VWAttributes();
    // The NUL is added as a string of length one, because a literal holding it would be cut there
    // when its length is found by scanning. The database name becomes three characters: a, NUL, b.
    withNul[DataConnectionAttrs::attrDatabase] = TString(u"a") + TString(1, u'\0') + u"b";
    std::vector<TString> parts;
    try {
        OledbBuild(withNul, parts);
        // Reached only if the builder returns normally. The refusal must come as an exception, so
        // a string that was silently cut at the NUL would be caught here.
        ADD_FAILURE() << "a NUL reached the string";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 4);
    }
}

TEST(VectorWiseConnectorMatcher, TheRequestedDriverWhenInstalledElseTheTablesFirstElseNone)
{
    using namespace VectorWiseConstants;
    // Created before the matchers run so that their messages land in it; the counts below cover
    // both passes of the loop.
    const PlatformLog log;
    const std::set<TString> vtAndPlain{TString(valueIngresDriver), TString(valueIngresVTDriver), u"Ingres CorTest"};
    // Both protocols expose a matcher of the same signature, so one list of expectations covers
    // the two and they cannot drift apart unnoticed.
    for (const auto matcher : {&VectorWiseODBCProtocol::MatchDriver, &VectorWiseProtocol::MatchDriver}) {
        // A requested driver outside the table is taken when installed, else the table decides.
        EXPECT_EQ(matcher(vtAndPlain, u"Ingres CorTest"), u"Ingres CorTest");
        // The requested driver is not installed, so the table decides. It places the VT driver
        // before the plain one, although both are installed.
        EXPECT_EQ(matcher(vtAndPlain, u"Ingres Elsewhere"), TString(valueIngresVTDriver));
        EXPECT_EQ(matcher(vtAndPlain, TString()), TString(valueIngresVTDriver));
        // Between the two read-only names the table's order decides as well, and the II name
        // stands first.
        EXPECT_EQ(matcher({TString(valueIngresReadOnlyDriver), TString(valueIngresIIReadOnlyDriver)}, TString()),
            TString(valueIngresIIReadOnlyDriver));
        // Neither the requested name nor anything from the table is installed, so the result is
        // empty. This is the only call of the five that logs a failure, hence one line per matcher
        // below.
        EXPECT_EQ(matcher({u"PostgreSQL Unicode"}, u"ingres vt"), TString());
    }
    EXPECT_EQ(log.LinesWith("VectorWiseODBCProtocol::MatchDriver: Unable to locate any of the expected Ingres "
                            "VectorWise drivers."),
        1)
        << log.Text();
    EXPECT_EQ(log.LinesWith("VectorWiseProtocol: Unable to locate any of the expected Ingres VectorWise drivers."), 1)
        << log.Text();

    const auto drivers = VectorWiseODBCProtocol::EnumerateSupportedDrivers({});
    // Checked with an assertion first, as the loop below would pass without a single comparison on
    // an empty list.
    ASSERT_EQ(drivers.size(), 8u);
    for (const auto &driver : drivers) {
        EXPECT_EQ(driver.kind, 2);
        // The minimum differs only in its last part and depends on the name: drivers starting with
        // "Ingres VU" need 3.5.1010, the others 3.5.1000.
        EXPECT_EQ(driver.minimumVersion,
            driver.driverName.startsWith(u"Ingres VU") ? VersionNumber(3, 5, 1010) : VersionNumber(3, 5, 1000));
    }
}

// Keeps counted references to the messages it receives, so they can still be examined after the
// session and the driver listing are out of force.
class MatchMessages : public IObserver
{
public:
    void OnNotify(const RefCntPtr<RefCntObject> &message) override
    {
        // Messages of another type give null from the cast and are passed over, so the final count
        // covers matcher messages alone.
        if (auto *match = dynamic_cast<ODBCProtocol::MatchDriverMsg *>(message.get()))
            messages.push_back(RefCntPtr<ODBCProtocol::MatchDriverMsg>(match));
    }
    std::vector<RefCntPtr<ODBCProtocol::MatchDriverMsg>> messages;
};

// In test mode, with drivers of the other bitness allowed, each locator names its own class and
// matcher to the session's observers.
TEST(VectorWiseConnectorMatcher, EachProtocolPostsItsMatcherAndClassInTestMode)
{
    // Test mode is a setting of the whole process. The old value is remembered and put back before
    // the assertions, since a failed ASSERT leaves the function at once.
    const bool wasTestMode = AppConfig::GetInstance().IsTestMode();
    AppConfig::GetInstance().SetTestMode(true);
    const RefCntPtr<SessionContext> session(new SessionContext);
    const auto recorder = std::make_shared<MatchMessages>();
    session->GetObservable().AddObserver(recorder);
    {
        // Makes the session with the observer the current one for this block. It and the driver
        // listing are undone at the closing brace.
        const SessionContextRestorer restorer(session);
        OdbcDrivers::ListingForTesting listing = Listing64({VectorWiseConstants::valueIngresDriver});
        listing.otherBitnessRuns = true;
        const ScopedDriverListing scoped(listing);
        // The listing holds only the plain Ingres driver, so the requested "Ingres CorTest" is not
        // found and the table's choice is returned.
        EXPECT_EQ(VectorWiseODBCProtocol::DriverLocator().LocateDriver(u"Ingres CorTest"),
            TString(VectorWiseConstants::valueIngresDriver));
        EXPECT_EQ(VectorWiseProtocol::DriverLocator().LocateDriver(TString()),
            TString(VectorWiseConstants::valueIngresDriver));
    }
    AppConfig::GetInstance().SetTestMode(wasTestMode);
    ASSERT_EQ(recorder->messages.size(), 2u);
    EXPECT_EQ(recorder->messages[0]->GetMatcher(), &VectorWiseODBCProtocol::MatchDriver);
    EXPECT_NE(recorder->messages[0]->GetClassName().find(u"VectorWiseODBCProtocol"), TString::npos);
    // The message carries the name that was asked for, not the one that was located, so an
    // observer can repeat the match for itself.
    EXPECT_EQ(recorder->messages[0]->GetRequested(), u"Ingres CorTest");
    EXPECT_EQ(recorder->messages[1]->GetMatcher(), &VectorWiseProtocol::MatchDriver);
    EXPECT_NE(recorder->messages[1]->GetClassName().find(u"VectorWiseProtocol"), TString::npos);
    // The text "VectorWiseProtocol" does not occur inside "VectorWiseODBCProtocol", but the
    // absence of "ODBC" is checked too, so that the two class names are told apart in both
    // directions.
    EXPECT_EQ(recorder->messages[1]->GetClassName().find(u"ODBC"), TString::npos);
}

TEST(VectorWiseConnectorAnswers, DialectByVersionKeychainAndCustomizations)
{
    // The border is 2.0 itself: 1.6.9 still takes the older dialect and 2.0 the newer one. An
    // unset version counts as older, so a server whose version cannot be read gets the older
    // dialect.
    EXPECT_EQ(VectorWiseConnection::GetDialectForVersion(VersionNumber(1, 6, 9)), VectorWiseDialect::Singleton());
    EXPECT_EQ(VectorWiseConnection::GetDialectForVersion(VersionNumber()), VectorWiseDialect::Singleton());
    EXPECT_EQ(VectorWiseConnection::GetDialectForVersion(VersionNumber(2, 0)), VectorWise20Dialect::Singleton());
    EXPECT_EQ(VectorWiseConnection::GetDialectForVersion(VersionNumber(11, 2)), VectorWise20Dialect::Singleton());

    AttributeMap keychain = VWAttributes();
    keychain[DataConnectionAttrs::attrNativeODBCProtocol] = DataConnectionAttrs::valueNoAttr;
    // The call changes its argument as well as returning a value: the native protocol key is gone
    // from both maps afterwards, while the password stays in the returned one.
    const AttributeMap secrets = VectorWiseConnection::ExtractUnknownKeychainAttributes(keychain);
    EXPECT_EQ(secrets.count(DataConnectionAttrs::attrNativeODBCProtocol), 0u);
    EXPECT_EQ(keychain.count(DataConnectionAttrs::attrNativeODBCProtocol), 0u);
    EXPECT_EQ(secrets.count(DataConnectionAttrs::attrPassword), 1u);

    VectorWiseConnection connection(VWAttributes());
    // The "stale" entry must be gone afterwards, which shows that the call replaces the set and
    // does not add to it.
    std::set<TString> names{u"stale"};
    connection.GetAllowableProtocolCustomizations(names);
    EXPECT_EQ(names, SQLODBCProtocol::ListAllowableCustomizations());
    // Lower case until the server says otherwise.
    EXPECT_EQ(connection.GetCaseFolding(), VectorWiseConnection::kLowerCase);
    EXPECT_EQ(connection.MangleIdentifier(u"Sales Total"), u"sales total");
}

TEST(VectorWiseConnectorTestSet, CustomSqlIsNeverRewrittenAndEveryTableIs)
{
    const PlatformLog log;
    VectorWiseConnection connection(VWAttributes());
    connection.SetRelation(CustomSqlRelation());
    // Custom SQL turns back before the rewriter is even looked up, so not even the "not found"
    // message appears.
    EXPECT_EQ(log.LinesWith("SQLMetadataRewriter not found."), 0) << log.Text();
    connection.SetRelation(TableRelation({u"vw", u"any_table"}));
    // The names follow the relation set just before. With a table relation in place the rewriter
    // is looked up for them too, and each method logs its own miss.
    connection.SetRelationNames({});
    EXPECT_EQ(log.LinesWith("VectorWiseConnection::SetRelation SQLMetadataRewriter not found."), 1) << log.Text();
    EXPECT_EQ(log.LinesWith("VectorWiseConnection::SetRelationNames SQLMetadataRewriter not found."), 1) << log.Text();

    const RefCntPtr<RecordingRewriter> rewriter(new RecordingRewriter);
    SQLMetadataRewriterPool::Register(VectorWiseConstants::valueClassAttr, rewriter);
    connection.SetRelation(CustomSqlRelation());
    // SetRelationNames goes by the relation the connection currently holds. After custom SQL it
    // leaves the rewriter alone, so nameSets stays at 0 although one is registered.
    connection.SetRelationNames({});
    EXPECT_EQ(rewriter->relations, 0);
    EXPECT_EQ(rewriter->nameSets, 0);
    // The same two calls after a table relation reach the rewriter once each, so the zeros above
    // come from the relation's kind and not from a failed registration.
    connection.SetRelation(TableRelation({u"vw", u"any_table"}));
    connection.SetRelationNames({});
    SQLMetadataRewriterPool::Register(VectorWiseConstants::valueClassAttr, nullptr);
    EXPECT_EQ(rewriter->relations, 1);
    EXPECT_EQ(rewriter->nameSets, 1);
}

// An Ingres server: DBMSINFO answers by name, or fails when the test says so.
class VectorWiseScriptedApi : public SQLServerTest::SQLServerScriptedApi
{
public:
    // Describes a link that works as it stands: an installed VT driver and a version text that is
    // read as 10.2.0. Tests change these fields before they connect.
    VectorWiseScriptedApi()
    {
        listedDriver = VectorWiseConstants::valueIngresVTDriver;
        driverFile = u"libcortest-ingres.so";
        dbmsName = u"Ingres";
        dbmsVersion = u"II 10.2.0 (a64.lnx/100)";
    }
    // No columns: the metadata read ends at the rewriter.
    SQLRETURN ColumnsW(SQLHSTMT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *,
        SQLSMALLINT) override
    {
        // Columns and fetch are shared by the scripted statements. Both are reset so that the rows
        // of an earlier answer cannot be read as the result of this call.
        columns.clear();
        fetch = nullptr;
        return SQL_SUCCESS;
    }
    void Answer(const char16_t *name, const char16_t *value)
    {
        // The key is the DBMSINFO call with its quoted argument, so that different names get
        // different answers. The reply is one row with a single text column.
        answers.push_back({TString(u"DBMSINFO('") + name + u"')", {{TextColumn(name)}, {{T(value)}}}});
    }
};

class VectorWiseScripted : public ScriptedSessionTest<VectorWiseScriptedApi>
{
protected:
    // Opens a new connection with the base attributes. What the scripted server should answer must
    // be set up before this call, since connecting already reads the version and the case mode.
    RefCntPtr<VectorWiseConnection> Connected()
    {
        RefCntPtr<VectorWiseConnection> connection(new VectorWiseConnection(VWAttributes()));
        connection->Connect(false);
        return connection;
    }
};

TEST_F(VectorWiseScripted, TheVersionIsReadAgainWithoutACountOnlyWhenTheFirstReadGivesNothing)
{
    struct Case
    {
        const char16_t *text;
        const char *recognized;
        const BaseDialect *dialect;
    };
    // The number is found wherever it stands in the text: after "II" or "VW", alone, or before a
    // trailing word. An empty text gives 0.0.0, which is below 2.0 and selects the older dialect.
    const Case cases[] = {{u"II 10.2.0 (a64.lnx/100)", "10.2.0", VectorWise20Dialect::Singleton()},
        {u"VW 1.6.1", "1.6.1", VectorWiseDialect::Singleton()}, {u"2.5.0", "2.5.0", VectorWise20Dialect::Singleton()},
        {u"1.5.0 build", "1.5.0", VectorWiseDialect::Singleton()}, {u"", "0.0.0", VectorWiseDialect::Singleton()}};
    for (const Case &entry : cases) {
        SCOPED_TRACE(TString(entry.text).toUtf8());
        m_api.dbmsVersion = entry.text;
        // Without this a pooled link from the case before could be reused, together with the
        // version it had read then.
        m_pool->CloseAllProtocols();
        const RefCntPtr<VectorWiseConnection> connection = Connected();
        EXPECT_EQ(connection->GetServerVersion().GetAsString().toUtf8(), entry.recognized);
        EXPECT_EQ(connection->GetDialect(), entry.dialect);
        // The log gathers lines from all the cases, but their texts differ, so each must be found
        // exactly once.
        EXPECT_EQ(m_log.LinesWith("Connected to Actian Vector version \"" + TString(entry.text).toUtf8() +
                      "\", recognized as \"" + entry.recognized + "\""),
            1)
            << m_log.Text();
    }
}

TEST_F(VectorWiseScripted, TheVirtualNodeIsForcedAndAFailedCaseOrCollationReadKeepsTheDefaults)
{
    // The key is the part common to all DBMSINFO calls, so the case mode and the collation both
    // fail with this one entry.
    m_api.failures.push_back({TString(u"DBMSINFO("), {u"42000", 0, u"[CorTest] DBMSINFO is not known"}});
    const RefCntPtr<VectorWiseConnection> connection = Connected();
    EXPECT_EQ(connection->GetConnectionAttribute(VectorWiseConstants::attrConnectionType),
        TString(VectorWiseConstants::valueVNode));
    EXPECT_EQ(connection->GetCaseFolding(), VectorWiseConnection::kLowerCase);
    // The error is turned into a warning and the connection stays open in lower case. A server
    // that does not know DBMSINFO can therefore still be used.
    EXPECT_EQ(m_log.LinesWith("VectorWiseConnection::DetectCaseFolding: Warning: Unable to detect the case folding "
                              "behavior for delimited identifiers."),
        1)
        << m_log.Text();
    // The failure applies here as well, and the binary collation takes the place of the one that
    // could not be read.
    connection->EnsureDefaultCollation();
    EXPECT_EQ(connection->GetDefaultCollation(), GetBinaryCollation());
    EXPECT_EQ(m_log.LinesWith("VectorWiseConnection::LoadMetadata: Unable to discover collation."), 1) << m_log.Text();
    // Executed exactly once: a failed read of the mode is not tried again, not even when the
    // collation is read later.
    EXPECT_EQ(m_api.Executed(u"SELECT DBMSINFO('db_delimited_case')"), 1);
}

TEST_F(VectorWiseScripted, AnUnknownModeIsLoggedWithItsTextAndTheModeKept)
{
    m_api.Answer(u"db_delimited_case", u"UPPER");
    const RefCntPtr<VectorWiseConnection> connection = Connected();
    EXPECT_EQ(connection->GetCaseFolding(), VectorWiseConnection::kUpperCase);
    // Answer appends to the list, so the "UPPER" entry under the same name has to be removed
    // before the new one is added.
    m_api.answers.clear();
    m_api.Answer(u"db_delimited_case", u"Other");
    // Called again on the open link. The mode now in force is upper case, not the initial one, so
    // the next check tells "kept" apart from "reset to the default".
    connection->DetectCaseFolding();
    EXPECT_EQ(connection->GetCaseFolding(), VectorWiseConnection::kUpperCase);
    EXPECT_EQ(m_log.LinesWith("VectorWiseConnection::DetectCaseFolding: Unknown case folding mode 'Other'"), 1)
        << m_log.Text();
    // A clone carries the folding over.
    const RefCntPtr<DataConnection> clone = connection->Clone();
    const auto *copy = dynamic_cast<const VectorWiseConnection *>(clone.get());
    ASSERT_NE(copy, nullptr);
    // The clone has not connected, so its upper-case result can only come from the original and
    // not from a server.
    EXPECT_EQ(copy->MangleIdentifier(u"Sales"), u"SALES");
}

TEST_F(VectorWiseScripted, TheODBCProtocolRewritesMetadataAndNoInstalledDriverRefusesTheLink)
{
    const RefCntPtr<VectorWiseConnection> connection = Connected();
    const auto *protocol = dynamic_cast<const VectorWiseODBCProtocol *>(connection->GetProtocol().GetPtr());
    ASSERT_NE(protocol, nullptr);
    EXPECT_EQ(protocol->GetCapability(149), std::optional<bool>(true));
    std::vector<MetadataRecord> records;
    // ColumnsW returns no columns, so nothing is expected in the records. The interest lies in the
    // message, and later in the table name that the rewriter receives.
    connection->GetOpenProtocol().ReadMetadata({{DataConnectionAttrs::attrTablename, u"t"}}, records);
    EXPECT_EQ(m_log.LinesWith("VectorWiseODBCProtocol::ReadMetadataImpl: SQLMetadataRewriter not found."), 1)
        << m_log.Text();
    const RefCntPtr<RecordingRewriter> rewriter(new RecordingRewriter);
    SQLMetadataRewriterPool::Register(VectorWiseConstants::valueClassAttr, rewriter);
    connection->GetOpenProtocol().ReadMetadata({{DataConnectionAttrs::attrTablename, u"t2"}}, records);
    SQLMetadataRewriterPool::Register(VectorWiseConstants::valueClassAttr, nullptr);
    EXPECT_EQ(rewriter->tables, std::vector<TString>{u"t2"});

    // From here on the listing has no driver that the table knows, so the matchers of both
    // protocols return an empty name.
    m_api.listedDriver = u"PostgreSQL Unicode";
    EXPECT_EQ(
        VectorWiseODBCProtocol::DetectDriverBitness(VWAttributes()), VectorWiseODBCProtocol::DetectDriverBitness({}));
    // The count is taken before the attempts and must not change: the refusal has to come before
    // the driver manager is asked to connect at all.
    const std::size_t connects = m_api.connectStrings.size();
    // Both creators have the same signature and must refuse with the same message, although it
    // speaks of an ODBC driver in both cases.
    for (const auto create : {&VectorWiseODBCProtocol::NewProtocol, &VectorWiseProtocol::NewProtocol}) {
        try {
            create(VWAttributes());
            ADD_FAILURE() << "connected without a driver";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetMessage(), u"No Ingres ODBC driver is installed for the vectorwise connection.");
        }
    }
    EXPECT_EQ(m_api.connectStrings.size(), connects);
}

} // namespace vectorwise_unit
