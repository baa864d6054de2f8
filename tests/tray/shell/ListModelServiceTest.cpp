/*
 * Drives the data source list model against a test service instead of hand-made rows. Tests
 * publish data sources or script the next list reply, let the model load or refresh, then check
 * its rows, load state and compare results. Anything published or scripted has to be in place
 * before the load or download that should see it. Feature flags, browser handlers and the
 * ClientAdmin instance are shared state, so the tests that change them put them back afterwards.
 */
#include "tray/shell/DataSourceListModel.h"

#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "sync/core/Time.h"
#include "sync/records/DataSourceRefreshError.h"
#include "tools/hosted-standin/ServiceRoutes.h"
#include "tray/shell/DataSourceListDialog.h"

#include "tests/tray/shell/ListTrayFixture.h"

#include <QDesktopServices>
#include <QUrl>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <optional>

using namespace VizoRuze;
using CorTest::ListTrayFixture;

// The addresses handed to the browser, by scheme; nothing is launched.
class BrowserAddresses : public QObject
{
    Q_OBJECT

public:
    // Qt finds the handler by its method name, so Open has to stay a slot with exactly this
    // spelling; a rename would still compile but record nothing.
    BrowserAddresses()
    {
        for (const char *scheme : {"https", "http", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "Open");
    }
    ~BrowserAddresses() override
    {
        // Handlers are registered for the whole process, so this list has to match the
        // constructor's; a scheme left out would stay redirected after the test that used it.
        for (const char *scheme : {"https", "http", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    // One entry per open request, in call order, so the size also shows whether a click opened
    // more than one page.
    std::vector<std::string> opened;

public Q_SLOTS:
    void Open(const QUrl &url) { opened.push_back(url.toString().toStdString()); }
};

namespace {

// A negative argument gives a moment in the past: -7200 is two hours ago, as UTC text.
std::string ListServiceTime(int secondsFromNow)
{
    return TimeToString(GetUtcNow() + boost::posix_time::seconds(secondsFromNow)).toUtf8();
}

class ListModelService : public ListTrayFixture
{
protected:
    // A data source assigned to the client, published that many seconds ago (none: never), its
    // credentials stored unless told otherwise.
    void PublishAt(const std::string &uri, std::optional<int> publishedSecondsAgo,
        const std::string &definition = CorTest::PlainDefinition(), bool credentialsStored = true,
        bool liveQuery = false)
    {
        // Both publish times get the same value, and std::nullopt leaves both unset, which is how
        // a data source that was never published is made. The visible name is the URI plus "
        // name", so a test can tell which of the two it is reading.
        CorStandin::PublishedDataSource dataSource;
        dataSource.siteUri = CorStandin::Demo::kSiteUri;
        dataSource.uri = uri;
        dataSource.name = uri + " name";
        if (publishedSecondsAgo) {
            dataSource.firstPublishedAt = ListServiceTime(-*publishedSecondsAgo);
            dataSource.lastPublishedAt = ListServiceTime(-*publishedSecondsAgo);
        }
        dataSource.nextRefreshAt = ListServiceTime(600);
        dataSource.databaseClass = "postgres";
        dataSource.definition = definition;
        dataSource.assignedForLiveQuerying = liveQuery;
        service->Standin().Model().AddDataSource(dataSource);
        // Adding puts the data source on the site; assigning it is the separate step that ties it
        // to this client.
        service->Standin().Model().AssignDataSource(CorStandin::Demo::kSiteUri, "client", uri);
        if (credentialsStored)
            service->StoreCredentials(uri, "reader", "secret");
    }

    // The next reply of the client's list, as the service would send it.
    void ScriptList(const std::string &entries)
    {
        // The entries go into the JSON array as they are, so the caller supplies the commas
        // between them.
        service->Standin().Script("GET",
            std::string(CorStandin::kRemoteAgentBasePath) + "/sites/*/remoteagents/*/datasources",
            CorStandin::ScriptedReply::Json(200, "{\"datasources\": [" + entries + "]}"));
    }

    static std::string Entry(const std::string &uri, const std::string &name, const std::string &nextRefreshAt)
    {
        // Every entry carries the same datasourceId, so only the URI tells the entries of one
        // reply apart. Nothing is escaped: a quote in an argument would break the JSON.
        std::string entry = "{\"datasourceId\": 1, \"datasourceUri\": \"" + uri + "\"";
        // An empty name leaves the key out altogether, which differs from sending an empty string.
        if (!name.empty())
            entry += ", \"datasourceName\": \"" + name + "\"";
        return entry + ", \"nextRefreshType\": \"FULL\", \"nextRefreshAt\": \"" + nextRefreshAt + "\"}";
    }
};

} // namespace

TEST_F(ListModelService, ACheckpointReportsNewNamesElseThoseRecentlyPublishedOrNeverPublished)
{
    // With the model created now, 30 seconds counts as recent and 7200 does not, so "old" is the
    // one data source missing from the first report.
    PublishAt("old", 7200);
    PublishAt("recent", 30);
    PublishAt("unpublished", std::nullopt);
    model->SetCreatedAtForTesting(GetUtcNow());
    model->InitializeIfNeeded();
    EXPECT_EQ(model->GetLoadState(), 1);
    ASSERT_EQ(model->GetRowCount(), 3);

    std::vector<TString> names;
    model->CheckpointComplete(names);
    EXPECT_EQ(model->GetLoadState(), 2);
    EXPECT_EQ(names, (std::vector<TString>{TString(u"recent name"), TString(u"unpublished name")}));

    // Published two hours ago, so it is reported for its new name and not for its time. While
    // there is a new name, the recent and unpublished ones are left out.
    PublishAt("added", 7200);
    model->CheckpointComplete(names);
    EXPECT_EQ(names, (std::vector<TString>{TString(u"added name")}));

    // Nothing new since: the recently published ones again, relative to the model's creation.
    model->SetCreatedAtForTesting(GetUtcNow() - boost::posix_time::hours(3));
    // Creation now lies 10800 seconds back, so "old" and "added", published 7200 seconds ago, fall
    // after it and all four names are reported.
    model->CheckpointComplete(names);
    EXPECT_EQ(names,
        (std::vector<TString>{
            TString(u"added name"), TString(u"old name"), TString(u"recent name"), TString(u"unpublished name")}));
}

TEST_F(ListModelService, EachItemStartsWithTheStatusOfItsStoredErrorOrItsDefinition)
{
    // The service reports the live-query assignment only to a client with live query on.
    FeatureFlags::GetMutable().Enable(FeatureIds::kLiveQuery);
    const std::string plain = CorTest::PlainDefinition();
    PublishAt("failed", 7200);
    // The definition breaks off inside a tag, so it cannot be parsed as XML; the row then shows
    // -1002.
    PublishAt("broken", 7200, "<datasource version='18.1'><connection");
    // Live querying needs no stored credentials: such a data source shows no warning.
    PublishAt("live", 7200, plain, false, true);
    // The definition is good but no credentials are stored and live querying is not assigned,
    // which gives -1001.
    PublishAt("locked", 7200, plain, false);
    PublishAt("plain", 7200);
    model->InitializeIfNeeded();
    const Time failedAt = boost::posix_time::time_from_string("2024-05-06 07:08:09");
    service->dataSources->SetRefreshError(TString(u"failed"),
        std::make_shared<DataSourceRefreshError>(41, std::vector<TString>{}, TString(u"%1"), TString(u"%1"),
            TString(u"failed name"), TString(u"failed"), 0, 23, failedAt));
    // A fresh model builds its items from the engine's records at once.
    DataSourceListModel fresh;
    std::vector<std::string> rows;
    DataSourceItem item;
    // The copy fails at the first row past the end, which ends the loop without asking for a row
    // count.
    for (int row = 0; fresh.CopyItemIfExists(row, item); ++row)
        rows.push_back(
            item.m_uri.toUtf8() + " " + std::to_string(item.m_status) + (item.m_hasWarning ? " warning" : ""));
    // Only the positive status 15 counts as a failure for sorting. The negative ones stay among
    // the clean rows, so the rest follow by name: broken, live, locked, plain.
    EXPECT_EQ(rows,
        (std::vector<std::string>{
            "failed 15 warning", "broken -1002 warning", "live 0", "locked -1001 warning", "plain 0"}))
        << "the stored error sorts above every other";
    ASSERT_TRUE(fresh.CopyItemIfExists(0, item));
    EXPECT_EQ(item.m_refreshErrorType, 23u);
    EXPECT_EQ(item.m_errorTimeText.toUtf8(), "2024-05-06 07:08:09");
    EXPECT_FALSE(item.m_inProgress);
    FeatureFlags::GetMutable().ResetForTesting();
}

TEST_F(ListModelService, TheWindowsLinkOpensTheEnginesDataSourcePageInTheBrowser)
{
    PublishAt("a", 7200);
    model->InitializeIfNeeded();
    BrowserAddresses browser;
    // Calls the link's handler directly, so no window has to be shown or clicked.
    actions->GetListDialog().OnDataSourcesListLinkClicked();
    ASSERT_EQ(browser.opened.size(), 1u);
    const std::string &opened = browser.opened.front();
    // The engine's address with a sign-in ticket of its own, new at every asking.
    const std::string page = model->GetDataSourcesUrl().toStdString();
    // Searching backwards from position 0 can match only at the start, so this is a prefix check;
    // the port after the colon may vary.
    EXPECT_EQ(opened.rfind("https://127.0.0.1:", 0), 0u) << opened;
    // Both addresses are cut before the ticket, the part that differs between two askings. The
    // next check makes sure the ticket parameter is there at all.
    EXPECT_EQ(opened.substr(0, opened.find("trustedTicket=")), page.substr(0, page.find("trustedTicket=")));
    EXPECT_NE(opened.find("/datasources?trustedTicket="), std::string::npos) << opened;
}

TEST_F(ListModelService, AReloadWhereOnlyTheNextRefreshChangedUpdatesItemsAndSwapsTheList)
{
    PublishAt("a", 7200);
    PublishAt("b", 7200);
    ScriptList(Entry("a", "a", "2030-01-01T00:00:00") + "," + Entry("b", "b", "2030-01-01T00:00:00"));
    service->dataSources->DownloadDataSources();
    EXPECT_EQ(model->RefreshList(), ListChanged);
    model->SetViewUpToDate();
    // No download happened in between, so the same records compare as Unchanged and the view's
    // up-to-date mark survives.
    EXPECT_EQ(model->RefreshList(), Unchanged);
    EXPECT_TRUE(model->IsViewUpToDate());

    // Only the next refresh of "b" moves, from 2030 to 2031. That is a shown field and not part of
    // a row's identity, so the result is ItemsUpdated, yet the view still has to redraw.
    ScriptList(Entry("a", "a", "2030-01-01T00:00:00") + "," + Entry("b", "b", "2031-06-01T00:00:00"));
    service->dataSources->DownloadDataSources();
    EXPECT_EQ(model->RefreshList(), ItemsUpdated);
    EXPECT_FALSE(model->IsViewUpToDate());
}

TEST_F(ListModelService, AListRepeatingAUriOrMissingANameShowsEachUriOnceAndSkipsTheNameless)
{
    PublishAt("twice", 7200);
    // Three entries end as one row: the later "twice" replaces the earlier one, and the entry
    // without a name is dropped.
    ScriptList(Entry("twice", "first", "2030-01-01T00:00:00") + "," + Entry("nameless", "", "2030-01-01T00:00:00") +
        "," + Entry("twice", "second", "2030-01-01T00:00:00"));
    model->InitializeIfNeeded();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"twice 0"}));
    DataSourceItem item;
    ASSERT_TRUE(model->CopyItemIfExists(0, item));
    EXPECT_EQ(item.m_name.toUtf8(), "second");
}

TEST_F(ListModelService, AClientThatIsNotRegisteredGivesAnEmptyModel)
{
    PublishAt("a", 7200);
    // The records are downloaded first, so the empty model below comes from the missing
    // registration and not from a lack of data.
    service->dataSources->DownloadDataSources();
    struct Unregistered : CorTest::ListEngine
    {
        bool IsClientRegistered() override { return false; }
    };
    auto unregistered = std::make_shared<Unregistered>();
    unregistered->handler = service->dataSources;
    // The existing instance has to go before another is created, and both steps come before the
    // model is built, so that the model meets the unregistered client.
    ClientAdmin::ResetInstanceForTesting();
    const std::shared_ptr<ClientAdmin> other = ClientAdmin::CreateInstance(unregistered.get());
    DataSourceListModel fresh;
    EXPECT_EQ(fresh.GetRowCount(), 0);
    EXPECT_EQ(fresh.RefreshList(), Unchanged);
    EXPECT_NE(service->Log().Text().find("VizoRuze client is not logged in, stop initializing data source list."),
        std::string::npos);
    // The instance was created from a raw pointer to this test's local engine, so it must not stay
    // registered once the test returns.
    ClientAdmin::ResetInstanceForTesting();
}

#include "ListModelServiceTest.moc"
