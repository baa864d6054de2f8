// The BigQuery dialog: projects and billing projects asked of the connector once and kept, a typed
// project probed through the connection, the choices written under the protocols' names, and the
// ODBC driver's extras kept in step with them without a secret ever reaching a log line.
#include "connectors/infrastructure/BigQueryConnectionConfig.h"
#include "connectors/infrastructure/BigQueryProtocolDispatcher.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/ODBCConnectString.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/support/OpenLogFile.h"
#include "tests/support/ScriptedProtocol.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace bigquery_config_test {

using CorTest::ScriptedCall;
using Names = std::vector<TString>;
using ProjectMap = BigQueryProtocolDispatcher::ProjectMap;

// The connector's lists as a test scripts them.
class ScriptedProjectLists final : public BigQueryProtocolDispatcher::ProjectLists
{
public:
    // Each entry maps a project's listed name to its catalog, as in sales to sales-4711.
    ProjectMap projects;
    ProjectMap billable;
    // While set, both lists throw a copy of it and add nothing to the answer.
    std::optional<DataSourceException> failure;
    // The counts go up before a failure is thrown, so a refused request is counted like an
    // answered one.
    int projectCalls = 0;
    int billableCalls = 0;

    void EnumerateProjects(const AttributeMap &, ProjectMap &answer) override
    {
        ++projectCalls;
        if (failure)
            throw *failure;
        // The scripted map is read at the time of the call, so a test can change it between two
        // listings to tell a kept answer from a fresh one.
        answer.insert(projects.begin(), projects.end());
    }
    void EnumerateBillableProjects(const AttributeMap &, ProjectMap &answer) override
    {
        ++billableCalls;
        if (failure)
            throw *failure;
        answer.insert(billable.begin(), billable.end());
    }
};

// Treats public-data as the one shared project and names billing-42 as the owned project, whatever
// projects it is handed.
class SharedProjects final : public BigQueryProtocolHelpers::ProjectOwnership
{
public:
    bool IsSharedProject(const AttributeMap &attributes) const override
    {
        return LookupString(attributes, GAConstants::ATTR_PROJECT) == u"public-data";
    }
    TString FindOwnedProject(const BigQueryProtocolHelpers::ProjectMap &) const override { return u"billing-42"; }
};

// A complete attribute set for the ODBC protocol. The two arguments replace the token and the
// secret, so a test can make one empty or fill it with separators; to leave one out, a test erases
// it from the result.
AttributeMap OdbcAttributes(const char16_t *refreshToken = u"1//refresh", const char16_t *secret = u"client-secret")
{
    return {{DataConnectionAttrs::attrClass, BigQueryConstants::valueClassAttr},
        {DataConnectionAttrs::attrName, u"leaf"},
        {BigQueryConstants::attrConnectionProtocol, BigQueryConstants::valueProtocolODBC},
        {OAuthConstants::ATTR_REFRESH_TOKEN, refreshToken}, {OAuthConstants::ATTR_CLIENT_ID, u"client-7"},
        {OAuthConstants::ATTR_CLIENT_SECRET, secret}};
}

// No protocol and no OAuth values are given here, so the configuration must not take the ODBC path
// for these attributes.
AttributeMap WebAttributes()
{
    return {
        {DataConnectionAttrs::attrClass, BigQueryConstants::valueClassAttr}, {DataConnectionAttrs::attrName, u"leaf"}};
}

// Parses the extras back into pairs, so a test depends neither on their order nor on how a value
// is quoted. A repeated key collapses to its last value: the size of the result counts distinct
// keys, not pairs.
std::map<TString, TString> ExtrasOf(const AttributeMap &attributes)
{
    std::map<TString, TString> extras;
    for (const ConnectStringPair &pair :
        ODBCConnectString::Parse(LookupString(attributes, ODBCConstants::attrODBCConnectStringExtras)))
        extras[pair.key] = pair.value;
    return extras;
}

// The project lists and the ownership are installed statically, not per configuration. Of two
// setups alive in one test, the one built last answers for both, and destroying either one
// uninstalls the lists for the other as well.
struct BigQuerySetup
{
    // The lists and the script are shared with the code under test, so a test can change the
    // answers and read the counts after the configuration is built.
    std::shared_ptr<ScriptedProjectLists> lists = std::make_shared<ScriptedProjectLists>();
    RefCntPtr<CorTest::ProtocolScript> script{new CorTest::ProtocolScript};
    RefCntPtr<DataSource> dataSource;
    RefCntPtr<BigQueryConnectionConfig> config;

    // Connected through a scripted connection of the attributes, or a new connection of none.
    explicit BigQuerySetup(std::optional<AttributeMap> connected = WebAttributes())
    {
        BigQueryProtocolDispatcher::InstallProjectLists(lists);
        // Without attributes the data source stays null, which is what makes the configuration one
        // for a new, unconnected connection.
        if (connected)
            dataSource = new DataSource(TString(u"warehouse"), CorTest::MakeScriptedSQLConnection(script, *connected));
        config = new BigQueryConnectionConfig(dataSource, nullptr, TString(u"leaf"));
        if (connected)
            config->Connect();
    }
    ~BigQuerySetup()
    {
        // Both hooks are cleared, even when the test set no ownership, so nothing scripted here
        // carries over into the next test.
        BigQueryProtocolDispatcher::InstallProjectLists(nullptr);
        BigQueryProtocolHelpers::SetProjectOwnership(nullptr);
    }

    // Lists the projects and expects success. The expectation does not stop the test, so the names
    // are returned for comparison even when the code is wrong.
    Names Projects()
    {
        Names names;
        EXPECT_EQ(config->EnumerateDatabases(names), DSConnectionConfig::ErrorCodeDone);
        return names;
    }
};

TEST(BigQueryConfig, ProjectsAreListedIgnoringCaseOnceAndAskedAgainAfterClearingOrInit)
{
    BigQuerySetup bigquery;
    bigquery.lists->projects = {{u"beta", u"beta-1"}, {u"Alpha", u"alpha-2"}, {u"gamma", u"gamma-3"}};
    const Names sorted{TString(u"Alpha"), TString(u"beta"), TString(u"gamma")};
    EXPECT_EQ(bigquery.Projects(), sorted);
    EXPECT_EQ(bigquery.Projects(), sorted);
    // Two listings but one request: the second was answered from the kept list.
    EXPECT_EQ(bigquery.lists->projectCalls, 1);

    bigquery.config->ClearDatabaseCache();
    EXPECT_EQ(bigquery.Projects(), sorted);
    EXPECT_EQ(bigquery.lists->projectCalls, 2);

    // The entry is erased after Init and is still missing from the next listing. Init therefore
    // drops the kept list without fetching a new one itself; the request is made by the listing
    // that follows.
    bigquery.config->Init(nullptr);
    bigquery.lists->projects.erase(u"gamma");
    EXPECT_EQ(bigquery.Projects(), (Names{TString(u"Alpha"), TString(u"beta")}));
    EXPECT_EQ(bigquery.lists->projectCalls, 3);

    // The list is the connector's to refuse, not the configuration's: a new connection asks too.
    BigQuerySetup offline(std::nullopt);
    // The second setup has replaced the installed lists, so from here on requests reach this map
    // and no longer the first setup's.
    offline.lists->projects = {{u"solo", u"solo-1"}};
    EXPECT_EQ(offline.Projects(), Names{TString(u"solo")});
}

// The catalog written for a choice comes from the kept project list, so the name sales becomes the
// catalog sales-4711. The dataset belonged to the previous project and has to go.
TEST(BigQueryConfig, AChoiceWritesTheProjectsCatalogAndForgetsTheDataset)
{
    BigQuerySetup bigquery;
    bigquery.lists->projects = {{u"sales", u"sales-4711"}};
    // Listing first is what makes sales a known project; an unknown name would be probed through
    // the connection.
    bigquery.Projects();
    AttributeMap attributes{{DataConnectionAttrs::attrSchema, u"old_dataset"}};
    bigquery.config->SetDatabaseName(attributes, TString(u"sales"));
    EXPECT_EQ(LookupString(attributes, GAConstants::ATTR_PROJECT), TString(u"sales"));
    EXPECT_EQ(LookupString(attributes, GAConstants::STR_CATALOG), TString(u"sales-4711"));
    // The key itself must be gone, not merely hold an empty text.
    EXPECT_EQ(attributes.count(DataConnectionAttrs::attrSchema), 0u);
    // A listed project needs no probe.
    EXPECT_EQ(bigquery.script->Calls(ScriptedCall::CountSchemas), 0);

    // SetDatabaseName changes only the map it is given. The configuration's own getters see the
    // choice once that map is handed back to it.
    bigquery.config->SetInitialConnectionAttributes(attributes);
    EXPECT_EQ(bigquery.config->DatabaseName(), TString(u"sales"));
    EXPECT_TRUE(bigquery.config->ShouldEnumerateSchemas());
    EXPECT_FALSE(bigquery.config->ShouldEnumerateTables());
    // A project alone is enough to list schemas, but tables need a schema as well, so the same
    // choice is repeated with one added.
    AttributeMap withSchema = attributes;
    bigquery.config->SetSchemaName(withSchema, TString(u"events"));
    bigquery.config->SetInitialConnectionAttributes(withSchema);
    EXPECT_TRUE(bigquery.config->ShouldEnumerateTables());
}

// A name that is not in the list is checked with a schema count over the connection. A failed
// check must leave the name unknown, or the next choice would skip the probe and accept it.
TEST(BigQueryConfig, ATypedProjectIsProbedAndAFailedProbeForgetsItSoTheNextChoiceProbesAgain)
{
    BigQuerySetup bigquery;
    // The failure stays scripted until it is cleared, so it meets both attempts.
    bigquery.script->Fail(ScriptedCall::CountSchemas, DataSourceException(TString(u"Access Denied: typed"), 4));
    AttributeMap attributes;
    // The second pass is the one that matters: the probe count has to go from 1 to 2, which it
    // would not if the first failure had left the project listed.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        try {
            bigquery.config->SetDatabaseName(attributes, TString(u"typed"));
            // FAIL returns from the test at once, so a missing exception does not go on to the
            // count below.
            FAIL() << "no exception";
        } catch (const DataSourceException &failure) {
            // The connection's own type and message are kept, and a text naming the project is
            // appended as the last message.
            EXPECT_EQ(failure.GetType(), 4);
            EXPECT_EQ(failure.GetMessage(), TString(u"Access Denied: typed"));
            EXPECT_EQ(failure.GetMessages().back(), TString(LookupTFmtStr(1096691448).arg(TString(u"typed"))));
        }
        EXPECT_EQ(bigquery.script->Calls(ScriptedCall::CountSchemas), attempt);
    }
    // The attributes keep the choice; the project list does not.
    EXPECT_EQ(LookupString(attributes, GAConstants::STR_CATALOG), TString(u"typed"));
    // The probe has to carry the typed project, since the connection's own attributes name none.
    EXPECT_EQ(LookupString(bigquery.script->LastAttributes(ScriptedCall::CountSchemas), GAConstants::ATTR_PROJECT),
        TString(u"typed"));

    // Of the two choices that follow, the first probes successfully and records the project, and
    // the second finds it recorded. With the two failed attempts that makes 3 probes, not 4.
    bigquery.script->ClearFailure(ScriptedCall::CountSchemas);
    bigquery.config->SetDatabaseName(attributes, TString(u"typed"));
    bigquery.config->SetDatabaseName(attributes, TString(u"typed"));
    EXPECT_EQ(bigquery.script->Calls(ScriptedCall::CountSchemas), 3);
    // A typed project has the same text for its name and its catalog, so the execution catalog
    // reads back unchanged.
    AttributeMap billed{{GAConstants::STR_EXEC_CATALOG, u"typed"}};
    bigquery.config->SetInitialConnectionAttributes(billed);
    EXPECT_EQ(bigquery.config->WarehouseName(), TString(u"typed"));
}

// Unlike the project list, billing projects are refused without a connection, and an empty answer
// is not kept.
TEST(BigQueryConfig, BillingProjectsNeedAConnectionAndAreKeptOnceTheAnswerHoldsAny)
{
    BigQuerySetup offline(std::nullopt);
    // The old entry shows that the output is emptied even when the call is refused.
    Names names{TString(u"stale")};
    EXPECT_EQ(offline.config->EnumerateWarehouses(names), DSConnectionConfig::ErrorCodeNotConnected);
    EXPECT_TRUE(names.empty());
    // The refusal comes before the connector is asked.
    EXPECT_EQ(offline.lists->billableCalls, 0);

    // This setup's lists are now the installed ones, so the calls below are counted here.
    BigQuerySetup bigquery;
    EXPECT_EQ(bigquery.config->EnumerateWarehouses(names), DSConnectionConfig::ErrorCodeDone);
    EXPECT_TRUE(names.empty());
    // The empty answer above was a success but was not kept, so this new entry is seen by the next
    // call.
    bigquery.lists->billable = {{u"billing-42", u"billing-42-cat"}};
    EXPECT_EQ(bigquery.config->EnumerateWarehouses(names), DSConnectionConfig::ErrorCodeDone);
    EXPECT_EQ(names, Names{TString(u"billing-42")});
    // The script is emptied, yet the name is still returned, so the third call did not ask. The
    // requests are one for the empty answer and one for billing-42, 2 in all.
    bigquery.lists->billable.clear();
    EXPECT_EQ(bigquery.config->EnumerateWarehouses(names), DSConnectionConfig::ErrorCodeDone);
    EXPECT_EQ(names, Names{TString(u"billing-42")});
    EXPECT_EQ(bigquery.lists->billableCalls, 2);
}

// The attribute holds a catalog while the dialog shows a project name, so writing goes from ops to
// ops-1 and reading goes back from ops-1 to ops.
TEST(BigQueryConfig, TheWarehouseIsTheProjectOfTheExecutionCatalogElseTheCatalogItself)
{
    BigQuerySetup bigquery;
    bigquery.lists->projects = {{u"sales", u"sales-4711"}, {u"ops", u"ops-1"}};
    bigquery.Projects();
    AttributeMap attributes;
    // A name outside the list has no catalog to write, so the attributes stay untouched instead of
    // receiving the bare name.
    bigquery.config->SetWarehouseName(attributes, TString(u"never-listed"));
    EXPECT_EQ(attributes.count(GAConstants::STR_EXEC_CATALOG), 0u);
    bigquery.config->SetWarehouseName(attributes, TString(u"ops"));
    EXPECT_EQ(LookupString(attributes, GAConstants::STR_EXEC_CATALOG), TString(u"ops-1"));

    // One row for each way of reading: a known catalog gives its project's name, an unknown one is
    // shown as it stands, and an empty one stays empty.
    const struct
    {
        const char16_t *catalog;
        const char16_t *warehouse;
    } cases[] = {{u"ops-1", u"ops"}, {u"no-such-catalog", u"no-such-catalog"}, {u"", u""}};
    for (const auto &entry : cases) {
        bigquery.config->SetInitialConnectionAttributes({{GAConstants::STR_EXEC_CATALOG, entry.catalog}});
        // The catalog is streamed so that a failing row can be told from the others.
        EXPECT_EQ(bigquery.config->WarehouseName(), TString(entry.warehouse)) << TString(entry.catalog).toUtf8();
    }
}

// Init completes a connection that came without a server, and on the ODBC path it also copies the
// OAuth values into the driver's extras.
TEST(BigQueryConfig, InitFillsTheServerAndSignInAndTheODBCPathsExtras)
{
    BigQuerySetup bigquery(OdbcAttributes());
    bigquery.config->Init(nullptr);
    EXPECT_EQ(bigquery.config->ServerName(), TString(BigQueryConstants::valueServerAttr));
    EXPECT_EQ(bigquery.config->GetConnectionAttribute(DataConnectionAttrs::attrAuthentication),
        TString(DataConnectionAttrs::valueYesAttr));
    // No project yet: the default catalog and no billing project.
    EXPECT_EQ(
        bigquery.config->GetConnectionAttribute(GAConstants::STR_CATALOG), TString(GAConstants::STR_DEFAULT_CATALOG));
    EXPECT_EQ(bigquery.config->WarehouseName(), TString());
    const std::map<TString, TString> extras = ExtrasOf(bigquery.config->GetConnectionAttributes());
    // The client id and secret appear under the driver's spelling of the keys, next to the token
    // and a fixed description. Comparing whole maps also rejects any extra key.
    const std::map<TString, TString> expected{{OAuthConstants::ATTR_REFRESH_TOKEN, u"1//refresh"},
        {GAConstants::STR_MIXEDCASE_CLIENT_ID, u"client-7"},
        {GAConstants::STR_MIXEDCASE_CLIENT_SECRET, u"client-secret"}, {u"Description", u"Sample Simba BigQuery DSN"}};
    EXPECT_EQ(extras, expected);

    // A server of the connection's own stays.
    AttributeMap own = OdbcAttributes();
    // The default server fills a gap only; a server already given must not be overwritten.
    own[DataConnectionAttrs::attrServer] = u"bq.example.test";
    BigQuerySetup named(own);
    named.config->Init(nullptr);
    EXPECT_EQ(named.config->ServerName(), TString(u"bq.example.test"));
}

// Billing follows ownership: queries on a shared project are charged to an owned one, through the
// execution catalog.
TEST(BigQueryConfig, AKnownProjectsCatalogsFollowItOnTheODBCPathAndASharedOneIsBilledToAnOwnedProject)
{
    BigQuerySetup bigquery(OdbcAttributes());
    // Installed after the setup is built and before the first choice, which is when ownership is
    // asked; the setup's destructor removes it.
    BigQueryProtocolHelpers::SetProjectOwnership(std::make_shared<SharedProjects>());
    AttributeMap attributes = OdbcAttributes();
    // This project is not listed, so it goes through the probe, which succeeds here, and its name
    // serves as the catalog.
    bigquery.config->SetDatabaseName(attributes, TString(u"public-data"));
    EXPECT_EQ(LookupString(attributes, GAConstants::STR_CATALOG), TString(u"public-data"));
    EXPECT_EQ(LookupString(attributes, GAConstants::STR_EXEC_CATALOG), TString(u"billing-42"));
    // This project is not shared, so the billing-42 written by the previous choice must not
    // survive in the same map.
    bigquery.config->SetDatabaseName(attributes, TString(u"mine"));
    EXPECT_EQ(LookupString(attributes, GAConstants::STR_EXEC_CATALOG), TString());

    // With the web interface the extras are not touched.
    BigQuerySetup web;
    AttributeMap webAttributes = WebAttributes();
    // An entry the user may have typed: it has to come back exactly as written, with nothing
    // appended.
    webAttributes[ODBCConstants::attrODBCConnectStringExtras] = u"Timeout=30";
    web.config->SetSchemaName(webAttributes, TString(u"events"));
    EXPECT_EQ(LookupString(webAttributes, ODBCConstants::attrODBCConnectStringExtras), TString(u"Timeout=30"));
    EXPECT_EQ(LookupString(webAttributes, DataConnectionAttrs::attrSchema), TString(u"events"));
    EXPECT_EQ(webAttributes.count(OAuthConstants::ATTR_REFRESH_TOKEN), 0u);
}

// An empty secret is allowed and its key is simply left out, while a secret whose attribute is
// absent is an error.
TEST(BigQueryConfig, AnEmptyClientSecretAddsNoKeyToTheExtras)
{
    BigQuerySetup bigquery(OdbcAttributes());
    AttributeMap attributes = OdbcAttributes(u"1//refresh", u"");
    bigquery.config->SetSchemaName(attributes, TString(u"events"));
    const std::map<TString, TString> extras = ExtrasOf(attributes);
    EXPECT_EQ(extras.count(GAConstants::STR_MIXEDCASE_CLIENT_SECRET), 0u);
    EXPECT_EQ(extras.count(OAuthConstants::ATTR_REFRESH_TOKEN), 1u);
}

// The values hold the characters that structure a connect string, so they test both the quoting on
// the way in and the parsing on the way back.
TEST(BigQueryConfig, SecretsHoldingSeparatorsStayOneBracedValueAndNeverReachTheLog)
{
    CorTest::TempDir folder;
    // The log is one object for the whole process. It is closed before being pointed at the
    // temporary folder, and the debug level lets through the detailed lines that might quote an
    // attribute.
    LogImpl::Get().Close();
    LogImpl::Get().Open(TPath(folder / "log.txt"));
    LogImpl::Get().SetMinimalAcceptedSeverity(u"debug");
    // Written without braces, this would read as the token tok followed by a separate DRIVER pair.
    // The closing brace inside the text must not end the quoted value early either.
    const TString token(u"tok;DRIVER=evil}en");
    const TString secret(u"se=cr}{et;");
    {
        // The inner scope ends before the log is read, so lines written while the configuration is
        // torn down are checked too.
        BigQuerySetup bigquery(OdbcAttributes(token.c_str(), secret.c_str()));
        bigquery.config->Init(nullptr);
        AttributeMap attributes = bigquery.config->GetConnectionAttributes();
        // Init has already written extras into these attributes; this second write has to handle
        // existing extras that contain the same awkward values.
        bigquery.config->SetSchemaName(attributes, TString(u"events"));
        const TString extras = LookupString(attributes, ODBCConstants::attrODBCConnectStringExtras);
        EXPECT_EQ(extras.find(u"RefreshToken=tok;"), TString::npos) << extras.toUtf8();
        const std::map<TString, TString> read = ExtrasOf(attributes);
        // Four distinct keys are the token, the id, the secret and the description. A fifth would
        // mean that part of a value had been read as a key.
        EXPECT_EQ(read.size(), 4u);
        EXPECT_EQ(read.at(OAuthConstants::ATTR_REFRESH_TOKEN), token);
        EXPECT_EQ(read.at(GAConstants::STR_MIXEDCASE_CLIENT_SECRET), secret);
        // A failing probe runs the error path while the secrets are in the attributes, so its log
        // lines are covered as well.
        bigquery.script->Fail(ScriptedCall::CountSchemas, DataSourceException(TString(u"no access"), 4));
        EXPECT_THROW(bigquery.config->SetDatabaseName(attributes, TString(u"typed")), DataSourceException);
    }
    const std::string log = CorTest::ReadOpenLogFile(folder / "log.txt");
    // Closing the log here releases the file before the temporary folder goes away at the end of
    // the test.
    LogImpl::Get().Close();
    EXPECT_EQ(log.find("tok;"), std::string::npos);
    EXPECT_EQ(log.find("se=cr"), std::string::npos);
}

// The check for missing values has to come before any copying, so that a failure leaves the extras
// unwritten.
TEST(BigQueryConfig, AMissingOAuthAttributeIsAClearErrorNamingItAndCopiesNothing)
{
    BigQuerySetup bigquery(OdbcAttributes());
    AttributeMap attributes = OdbcAttributes();
    // Erased, not emptied: an empty secret would be accepted.
    attributes.erase(OAuthConstants::ATTR_CLIENT_SECRET);
    try {
        bigquery.config->SetSchemaName(attributes, TString(u"events"));
        FAIL() << "no exception";
    } catch (const CorvaneException &failure) {
        const TString message = failure.GetConcatenatedMessages();
        // The message names the missing attribute but must not quote the values that are present,
        // such as the token.
        EXPECT_TRUE(message.contains(OAuthConstants::ATTR_CLIENT_SECRET)) << message.toUtf8();
        EXPECT_FALSE(message.contains(u"1//refresh")) << message.toUtf8();
    }
    EXPECT_EQ(attributes.count(ODBCConstants::attrODBCConnectStringExtras), 0u);
    // Nothing half copied: a later complete set writes exactly its own three values.
    AttributeMap complete = OdbcAttributes(u"1//other", u"other-secret");
    // The same configuration is used again, so anything left over from the failed call would show
    // up here.
    bigquery.config->SetSchemaName(complete, TString(u"events"));
    EXPECT_EQ(ExtrasOf(complete).at(OAuthConstants::ATTR_REFRESH_TOKEN), TString(u"1//other"));

    // Init fails the same way and leaves the connection's attributes as they were.
    AttributeMap incomplete = OdbcAttributes();
    incomplete.erase(OAuthConstants::ATTR_REFRESH_TOKEN);
    BigQuerySetup broken(incomplete);
    // Init would normally fill in the server. Finding it still empty afterwards shows that a
    // failed Init changes nothing.
    EXPECT_THROW(broken.config->Init(nullptr), DataSourceException);
    EXPECT_EQ(broken.config->ServerName(), TString());
}

// A new list replaces the known projects only when all of it is usable, so a bad answer does not
// cost the names already learned.
TEST(BigQueryConfig, AFailingOrMalformedProjectListKeepsTheProjectsAsTheyWere)
{
    BigQuerySetup bigquery;
    bigquery.lists->projects = {{u"sales", u"sales-4711"}};
    bigquery.Projects();
    // Makes the next listing ask the connector again; otherwise the kept list would answer and
    // none of the cases below would be reached.
    bigquery.config->Init(nullptr);
    // One answer that throws, and two that arrive but hold an entry with an empty name or an empty
    // catalog.
    const struct
    {
        const char *name;
        std::optional<DataSourceException> failure;
        ProjectMap answer;
    } cases[] = {
        {"failure", DataSourceException(TString(u"quota exceeded"), 11), {}},
        {"nameless", std::nullopt, {{u"", u"x-1"}}},
        {"no catalog", std::nullopt, {{u"ops", u""}}},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        // Assigned for every row, so the exception of the first is gone when the two malformed
        // answers are tried.
        bigquery.lists->failure = entry.failure;
        bigquery.lists->projects = entry.answer;
        Names names;
        EXPECT_THROW(bigquery.config->EnumerateDatabases(names), DataSourceException);
        // The result tells the two outcomes apart: a forgotten project would read back as its
        // catalog, sales-4711, and not as sales.
        bigquery.config->SetInitialConnectionAttributes({{GAConstants::STR_EXEC_CATALOG, u"sales-4711"}});
        EXPECT_EQ(bigquery.config->WarehouseName(), TString(u"sales"));
    }
}

// The flag is stored as a dialect name in the attributes, and the configuration reads it from its
// own copy, so each change is handed back before it is asked.
TEST(BigQueryConfig, TheDialectSwitchAndTheDialogTexts)
{
    BigQuerySetup bigquery;
    AttributeMap attributes;
    bigquery.config->SetBQLDialect(attributes, false);
    EXPECT_EQ(LookupString(attributes, BigQueryConstants::attrConnectionDialect),
        TString(BigQueryConstants::valueDialectGoogleSQL));
    bigquery.config->SetInitialConnectionAttributes(attributes);
    EXPECT_FALSE(bigquery.config->IsBQLDialect());
    bigquery.config->SetBQLDialect(attributes, true);
    bigquery.config->SetInitialConnectionAttributes(attributes);
    EXPECT_TRUE(bigquery.config->IsBQLDialect());

    EXPECT_EQ(bigquery.config->GetBigQueryLabel1(), LookupTStr(234768553));
    EXPECT_EQ(bigquery.config->GetBigQueryLabel2(), LookupTStr(731547521));
    EXPECT_EQ(bigquery.config->GetBigQueryLabel3(), LookupTStr(1192562087));
    // The last id is not one of the three labels but the text added when a project's probe fails.
    for (uint32_t id : {234768553u, 731547521u, 1192562087u, 1096691448u})
        EXPECT_FALSE(LookupTStr(id).startsWith(u"[[")) << id;
}

} // namespace bigquery_config_test
