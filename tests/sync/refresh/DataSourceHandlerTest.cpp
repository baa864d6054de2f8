#include "sync/refresh/DataSourceHandler.h"

#include "platform/cordata/HTTPException.h"
#include "platform/cordoc/AutoTempFile.h"
#include "sync/config/DataConnectionID.h"
#include "sync/config/DataSourceRefreshSettings.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/config/DataSyncPaths.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/SecureString.h"
#include "sync/definitions/DataSourceDefinition.h"
#include "sync/hosted/UserCredentials.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/ICredentialLookup.h"
#include "sync/records/ClientLoginInformation.h"
#include "sync/records/DataSource.h"
#include "sync/records/DataSourceCollection.h"
#include "sync/records/DataSourceRefreshError.h"
#include "sync/refresh/ConnectionValidators.h"
#include "sync/storage/SecureStorage.h"

#include "tests/sync/refresh/RefreshTestSupport.h"
#include "tools/hosted-standin/ServiceRoutes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

namespace {

using namespace VizoRuze;
using CorTest::RefreshEnvironment;
using CorTest::ScriptedExtractAction;
namespace Demo = CorStandin::Demo;

// Builds the pair that the save and test calls take over. Both texts go through MakeFromCopy, so
// the literals passed in need not outlive the call.
std::unique_ptr<UserCredentials> Credentials(const char16_t *user, const char16_t *password)
{
    return UserCredentials::MakeUnique(
        SecureString::MakeFromCopy(TString(user)), SecureString::MakeFromCopy(TString(password)));
}

class DataSourceHandlerTest : public ::testing::Test
{
protected:
    // Counts recorded requests whose path contains "/definition". The record keeps growing during
    // a test, so callers compare a second reading with a first one, as in first and first + 1,
    // instead of expecting an absolute number.
    size_t DefinitionDownloads()
    {
        size_t count = 0;
        for (const auto &request : environment.Standin().Requests())
            count += request.path.find("/definition") != std::string::npos;
        return count;
    }
    // Collects the URIs in the order ForEach visits them, with no sorting here, so that a test can
    // assert the handler's own ordering.
    std::vector<std::string> ListedUris()
    {
        std::vector<std::string> uris;
        environment.dataSources->GetDataSources()->ForEach(
            [&uris](VizoRuze::DataSource &dataSource) { uris.push_back(dataSource.GetUri().toUtf8()); });
        return uris;
    }

    // Googletest builds a new fixture object for each test, so published sources, stored
    // credentials and recorded requests start afresh every time.
    RefreshEnvironment environment;
};

TEST_F(DataSourceHandlerTest, TheListIsSortedByNextRefreshAndEqualTimesKeepTheServicesOrder)
{
    // "zeta" and "alpha" share the offset 600 and are published in reverse alphabetical order. A
    // tie broken by name would put "alpha" first, so the expected early, zeta, alpha shows that
    // equal times leave the service's order alone, while -600 moves the last one published to the
    // front.
    environment.Publish("zeta", CorTest::PlainDefinition(), 600);
    environment.Publish("alpha", CorTest::PlainDefinition(), 600);
    environment.Publish("early", CorTest::PlainDefinition(), -600);
    environment.dataSources->DownloadDataSources();
    EXPECT_EQ(ListedUris(), (std::vector<std::string>{"early", "zeta", "alpha"}));
}

TEST_F(DataSourceHandlerTest, ADownloadDropsTheSettingsOfADataSourceTheServiceNoLongerAssigns)
{
    environment.Publish("kept", CorTest::PlainDefinition());
    environment.dataSources->SetDataSourceFilePath(TString(u"kept"), TPath(u"/data/kept.csv"));
    // This setting belongs to a single connection of the source, not to the source itself, so the
    // clean-up must also cover sources known only through their connections.
    environment.dataSources->SetConnectionFilePath(
        TString(u"removed-on-service"), DataConnectionID(TString(u"leaf"), TString()), TPath(u"/data/gone.csv"));
    environment.dataSources->DownloadDataSources();
    // Discards the configuration object held in memory, so the checks below read what the download
    // saved. Without this step a removal that was never written out would pass as well.
    DataSyncConfiguration::ResetInstanceForTesting();
    const auto settings = DataSyncConfiguration::GetInstance()->GetDataSourceRefreshSettings();
    EXPECT_TRUE(settings->HasDataSourceSettings(TString(u"kept")));
    EXPECT_FALSE(settings->HasDataSourceSettings(TString(u"removed-on-service")));
    EXPECT_EQ(environment.dataSources->GetConfiguredFilePath(TString(u"kept")), TPath(u"/data/kept.csv"));
}

TEST_F(DataSourceHandlerTest, ACachedDefinitionIsReusedUntilItsFileIsGone)
{
    environment.Publish("orders", CorTest::PlainDefinition());
    environment.dataSources->DownloadDataSources();
    // The baseline is taken after the first download, which had to fetch the definition. A second
    // download that reuses it leaves the count at this value.
    const size_t first = DefinitionDownloads();
    const auto cached = environment.dataSources->GetDataSources()->Get(TString(u"orders"))->GetDefinition();
    environment.dataSources->DownloadDataSources();
    EXPECT_EQ(DefinitionDownloads(), first);
    // Compares the definition pointers, not their contents: an equal definition parsed a second
    // time would fail here.
    EXPECT_EQ(environment.dataSources->GetDataSources()->Get(TString(u"orders"))->GetDefinition(), cached);

    // Removes the file behind the cached definition while the object in memory lives on. The next
    // download has to notice the missing file, fetch once more (first + 1) and replace the object.
    std::filesystem::remove(cached->GetDefinitionFile()->GetPath().StdPath());
    environment.dataSources->DownloadDataSources();
    EXPECT_EQ(DefinitionDownloads(), first + 1);
    EXPECT_NE(environment.dataSources->GetDataSources()->Get(TString(u"orders"))->GetDefinition(), cached);
}

TEST_F(DataSourceHandlerTest, ARefusedDefinitionLeavesTheListWholeAndRaisesForTheLiveQueryDownload)
{
    environment.Publish("orders", CorTest::PlainDefinition());
    environment.Publish("invoices", CorTest::PlainDefinition());
    // The wildcards match either source's definition request. Whichever the list fetches first is
    // refused, which is why the test counts unreadable definitions and does not name one.
    const std::string definitionPattern =
        std::string(CorStandin::kPlatformBasePath) + "/sites/*/datasources/*/definition";
    const auto refusal = CorStandin::ScriptedReply::ServiceError(403, "403004", "Not for this agent");
    environment.Standin().Script("GET", definitionPattern, refusal);
    // The list's first download is refused; the list still holds both, the refused one with a
    // definition that reports the failure.
    environment.dataSources->DownloadDataSources();
    EXPECT_EQ(ListedUris().size(), 2u);
    // HasParseError adds 0 or 1 per source. GetDefinition is dereferenced for both, so a refused
    // source still has to carry a definition object and not a null.
    size_t unreadable = 0;
    environment.dataSources->GetDataSources()->ForEach(
        [&unreadable](VizoRuze::DataSource &dataSource) { unreadable += dataSource.GetDefinition()->HasParseError(); });
    EXPECT_EQ(unreadable, 1u);

    // The push client's download tells the refusal with its status and body.
    environment.Standin().Script("GET", definitionPattern, refusal);
    // The definition download receives a callable that yields a connection, not a connection. The
    // callable acquires one from the handler whenever it is invoked.
    const auto connection = [this] {
        ConnectionHandle handle;
        environment.handler->AcquireConnectionWithDefaultTimeout(handle);
        return handle->GetWorkgroupConnection();
    };
    try {
        // Called directly, the download raises the HTTP failure, where the list download above
        // turned the same refusal into a definition with a parse error. Callers of this method
        // must be ready for the exception.
        environment.dataSources->DownloadDataSourceDefinition(connection, TString(u"orders"), Time());
        ADD_FAILURE() << "a refused download raised nothing";
    } catch (const HTTPException &refused) {
        EXPECT_EQ(refused.GetStatus(), 403);
        EXPECT_NE(refused.GetResult().toUtf8().find("Not for this agent"), std::string::npos);
    }
    // The second refusal is used up, so the same call with the same arguments now gets a readable
    // definition. The failed attempt has left nothing behind that blocks a retry.
    EXPECT_FALSE(
        environment.dataSources->DownloadDataSourceDefinition(connection, TString(u"orders"), Time())->HasParseError());
}

// Nothing is published or downloaded here, so the handler has no entry for the URI at all. The
// questions must answer false, or an empty error, since an exception would fail the test.
TEST_F(DataSourceHandlerTest, QuestionsAboutANeverDownloadedDefinitionAnswerFalse)
{
    EXPECT_FALSE(environment.dataSources->IsFileBased(TString(u"orders")));
    EXPECT_FALSE(environment.dataSources->UsesWindowsAuthentication(TString(u"orders")));
    EXPECT_FALSE(environment.dataSources->GetRefreshError(TString(u"orders")));
}

// Fills every place that keeps something about the source, removes the source once, and then
// checks each place in turn: credentials, connection credentials, error, list and the service's
// assignment.
TEST_F(DataSourceHandlerTest, RemovingADataSourceForgetsItsCredentialsSettingsAndError)
{
    environment.Publish("fed", CorTest::FederatedDefinition({"sales", "budget"}));
    environment.dataSources->DownloadDataSources();
    // The source's own login and the logins of its two connections are separate records, so the
    // removal has three to delete.
    environment.StoreCredentials("fed", "u", "p");
    environment.StoreConnectionCredentials("fed", "sales", "s", "sp");
    environment.StoreConnectionCredentials("fed", "budget", "b", "bp");
    environment.dataSources->SetRefreshError(TString(u"fed"), std::make_shared<DataSourceRefreshError>());
    const auto configuration = GetConfigurationFilePath();
    // With the configuration file deleted beforehand, its presence after the removal proves that
    // RemoveDataSource writes the configuration out.
    std::filesystem::remove(configuration.StdPath());

    environment.dataSources->RemoveDataSource(TString(u"fed"));
    EXPECT_TRUE(std::filesystem::exists(configuration.StdPath()));
    EXPECT_FALSE(environment.storage->HasDataSourceCredentials(TString(u"fed")));
    for (const char16_t *leaf : {u"sales", u"budget"})
        EXPECT_FALSE(environment.storage->LoadDataConnectionCredentialsForConnection(
            TString(u"fed"), DataConnectionID(TString(leaf), TString()), false));
    EXPECT_FALSE(environment.dataSources->GetRefreshError(TString(u"fed")));
    EXPECT_TRUE(ListedUris().empty());
    // The removal also reaches the service: the model no longer assigns any URI to the client, so
    // a later download would not bring the source back.
    EXPECT_TRUE(environment.Standin().Model().AssignedUris(Demo::kSiteUri, "client").empty());
}

TEST_F(DataSourceHandlerTest, FindsADataSourcesIdentifierInANamedAndInTheDefaultProject)
{
    environment.Publish("in-default", CorTest::PlainDefinition());
    environment.Publish("in-sales", CorTest::PlainDefinition(), -60, "postgres", "Sales");
    const auto idOf = [this](const char *uri) {
        return std::to_string(environment.Standin().Model().FindDataSourceByUri(Demo::kSiteUri, uri)->id);
    };
    // The lookup goes by display name, which here is the URI followed by " name". An empty project
    // stands for the default one.
    EXPECT_EQ(
        environment.dataSources->GetDataSourceId(TString(u"in-default name"), TString()).toUtf8(), idOf("in-default"));
    EXPECT_EQ(environment.dataSources->GetDataSourceId(TString(u"in-sales name"), TString(u"Sales")).toUtf8(),
        idOf("in-sales"));
    struct Case
    {
        const char16_t *name;
        const char16_t *project;
        std::string message;
    };
    // The second case uses a name that does exist, but in "Sales". An empty project searches the
    // default project only, so the lookup fails, and its message ends with nothing after "project:
    // ".
    const Case failures[] = {
        {u"in-sales name", u"No such project", "Failed to retrieve project: No such project"},
        {u"in-sales name", u"", "Failed to retrieve data source by name: in-sales name and project: "},
    };
    for (const Case &c : failures) {
        try {
            environment.dataSources->GetDataSourceId(TString(c.name), TString(c.project));
            ADD_FAILURE() << "found";
        } catch (const DataSyncException &exception) {
            // A missing project and a missing source share category 0, so the message alone tells
            // them apart.
            EXPECT_EQ(exception.GetCategory(), 0u);
            EXPECT_NE(exception.GetMessage().toUtf8().find(c.message), std::string::npos)
                << exception.GetMessage().toUtf8();
        }
    }
}

TEST_F(DataSourceHandlerTest, TheWebAddressNamesTheSiteTheDataSourceAndCarriesATrustedTicket)
{
    environment.Publish("orders", CorTest::PlainDefinition());
    environment.dataSources->DownloadDataSources();
    // The address is built with the unified identifier and not with the URI, so it is taken from
    // the downloaded list to form the expected text.
    const auto unified = environment.dataSources->GetDataSources()->Get(TString(u"orders"))->GetUnifiedDatasourceId();
    const std::string url = environment.dataSources->GetWebUrl(TString(u"orders"), Duration(0, 0, 30)).toUtf8();
    EXPECT_NE(url.find("#/site/" + std::string(Demo::kSiteUri) + "/datasources/" + std::to_string(unified) +
                  "/localExtractRefreshes"),
        std::string::npos)
        << url;
    // The ticket's value differs from run to run, so the test asks only that the parameter is
    // there.
    EXPECT_NE(url.find("trustedTicket="), std::string::npos) << url;
    try {
        // A URI missing from the list gets category 7 and a message compared in full, in contrast
        // to the searches for a part of the text above.
        environment.dataSources->GetWebUrl(TString(u"not-listed"), Duration(0, 0, 30));
        FAIL() << "an address for a data source not in the list";
    } catch (const DataSyncException &exception) {
        EXPECT_EQ(exception.GetCategory(), 7u);
        EXPECT_EQ(exception.GetMessage().toUtf8(), "The data source not-listed does not exist.");
    }
}

TEST_F(DataSourceHandlerTest, SigningOutWithEverythingDeletesTheConnectionCredentialsOfAListedUriWithUnderscores)
{
    // "sales_2024" followed by "_leaf" could be another client's record unless the URI is known.
    environment.Publish("sales_2024", CorTest::PlainDefinition());
    // The list must be downloaded before the credentials are deleted, since it is what makes
    // "sales_2024" a known URI.
    environment.dataSources->DownloadDataSources();
    environment.StoreConnectionCredentials("sales_2024", "leaf", "u", "p");
    // Composes the record's name from the login key, the URI and the connection, so the test can
    // read that single record directly from the store.
    const TString target = environment.storage->DataConnectionTarget(
        environment.storage->GetLoginKey(), TString(u"sales_2024"), DataConnectionID(TString(u"leaf"), TString()));
    SecureStorage::CredentialPtr record;
    // Proves first that the composed name finds the record. With a wrong name the check after the
    // deletion would pass without showing anything.
    ASSERT_TRUE(environment.storage->ReadCredential(target, record));
    environment.storage->DeleteAllCredentials();
    EXPECT_FALSE(environment.storage->ReadCredential(target, record));
}

// A log-out that deletes every credential, then a sign-in in the same process: the list downloaded
// after the sign-in reads the definitions' credential state again, so a row no longer looks healthy
// with its database password gone.
TEST_F(DataSourceHandlerTest, AListDownloadReadsTheCredentialsOfCachedDefinitionsAgain)
{
    environment.Publish("orders", CorTest::PlainDefinition());
    environment.dataSources->DownloadDataSources();
    // Saved through the handler, so the cached definition learns of it at once, without a download
    // in between.
    environment.dataSources->SaveDataSourceCredentials(TString(u"orders"), Credentials(u"u", u"p"));
    const auto definition = environment.dataSources->GetDefinition(TString(u"orders"));
    ASSERT_TRUE(definition->RequiresCredentials());
    ASSERT_TRUE(definition->HasStoredCredentials());
    // Deletes in the store behind the handler's back. The cached definition learns of it only at
    // the next list download, which reads its credential state again.
    environment.storage->DeleteDataSourceCredentials(TString(u"orders"));
    environment.dataSources->DownloadDataSources();
    // The definition must be the same object, updated in place. A rebuilt one would leave the
    // `definition` held here with its old state.
    EXPECT_EQ(environment.dataSources->GetDefinition(TString(u"orders")), definition) << "the cache was kept";
    EXPECT_FALSE(definition->HasStoredCredentials());
    // Stored by the other engine of the user.
    environment.StoreCredentials("orders", "u", "p");
    // Covers the opposite direction: credentials that appeared in the store without the handler's
    // help are picked up by the next download too.
    environment.dataSources->DownloadDataSources();
    EXPECT_TRUE(definition->HasStoredCredentials());
}

TEST_F(DataSourceHandlerTest, StoredCredentialsAreSeenByDefinitionsThroughTheLookupWithoutTheHandlersLock)
{
    // The definitions ask for credentials through the lookup registered here, so without it the
    // checks below would have nothing to work with.
    ASSERT_TRUE(ClientAdmin::GetInstance()->GetCredentialLookup());
    environment.Publish("fed", CorTest::FederatedDefinition({"sales", "budget"}));
    environment.dataSources->DownloadDataSources();
    const auto definition = environment.dataSources->GetDefinition(TString(u"fed"));
    EXPECT_FALSE(definition->HasStoredCredentials());
    environment.dataSources->SaveConnectionCredentials(
        TString(u"fed"), DataConnectionID(TString(u"sales"), TString()), Credentials(u"s", u"sp"));
    // One stored connection out of two is enough for HasStoredCredentials to answer true. Whether
    // a particular connection lacks its login is a separate question, put to IsMissingCredentials.
    EXPECT_TRUE(definition->HasStoredCredentials());
    EXPECT_TRUE(definition->IsMissingCredentials(DataConnectionID(TString(u"budget"), TString())));

    // The path fall-back computes a connection's flags through the lookup while it holds the lock.
    environment.dataSources->ResetDefinitionFlags(TString(u"fed"));
    // Runs on a second thread so that the wait can be bounded. If the lookup needed the lock the
    // caller already holds, the call would not return and the wait would run out.
    auto path = std::async(std::launch::async, [this] {
        return environment.dataSources->GetFilePath(TString(u"fed"), DataConnectionID(TString(u"budget"), TString()));
    });
    ASSERT_EQ(path.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // No file path was set for "budget", so the correct answer is an empty path and not an error.
    EXPECT_TRUE(path.get().IsEmpty());
}

TEST_F(DataSourceHandlerTest, AConnectionTestDuringARefreshLeavesTheRefreshItsCredentials)
{
    environment.Publish("orders", CorTest::PlainDefinition());
    environment.StoreCredentials("orders", "reporter", "s3cret");
    environment.dataSources->DownloadDataSources();
    // The two promises fix the order of the threads: the refresh signals `registered` and then
    // halts until `tested`, so the connection test falls inside the running refresh every time.
    std::promise<void> registered;
    std::promise<void> tested;
    environment.extract.Script({[&](ScriptedExtractAction::Context &context) -> std::int64_t {
        // The refresh has registered its resources under task 0; its guard is not taken yet.
        registered.set_value();
        tested.get_future().wait();
        return ScriptedExtractAction::Succeed()(context);
    }});
    auto refresh = std::async(std::launch::async,
        [this] { return environment.dataSources->RefreshDataSourceForced(TString(u"orders"), 0, Duration(0, 0, 30)); });
    registered.get_future().wait();
    try {
        // These typed credentials differ from the stored ones in both parts. If the test overwrote
        // what the refresh had registered, "typed/typed-pw" would turn up in the final check.
        environment.dataSources->TestConnection(TString(u"orders"), Credentials(u"typed", u"typed-pw"));
    } catch (const DataSyncException &) {
        // The class has no connector here; what matters is what the test leaves behind.
    }
    // Must come before refresh.get(), because the scripted action waits for this signal and the
    // refresh cannot end without it.
    tested.set_value();
    // The scripted success reports 7 as its result, and the handler passes that number through.
    EXPECT_EQ(refresh.get(), 7u);
    EXPECT_EQ(environment.extract.Calls().back().credentialsSeen, std::vector<std::string>{"reporter/s3cret"});
}

} // namespace
