/*
 * Checks the list behind the tray window without a service: how rows are sorted and compared, how
 * times become text, and how the model reacts to engine events, bad input and other threads. Most
 * tests turn short entries into JSON, parse that into a collection, hand it to the model and read
 * the rows back as copies. The last tests attach a proxy in place of a real view, to check that a
 * replaced list resets it, and on the model's own thread.
 */
#include "tray/shell/DataSourceItemList.h"
#include "tray/shell/DataSourceListModel.h"

#include "platform/corcore/LanguageCode.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/SessionContext.h"
#include "sync/records/DataSourceCollection.h"

#include "tests/support/QtWait.h"
#include "tests/sync/hub/CoreApplication.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSortFilterProxyModel>
#include <QThread>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

using namespace VizoRuze;

namespace {

// The fixed default refresh time keeps two lists equal unless a test changes a field on purpose.
struct ListEntry
{
    std::string uri;
    std::string name;
    std::string nextRefreshAt = "2030-01-02T03:04:05";
};

// Goes through the JSON parser instead of filling records by hand, so repeated URIs and missing
// names are handled as in a real reply. An empty vector gives an empty array, and thus a list
// without rows.
std::shared_ptr<DataSourceCollection> CollectionOf(const std::vector<ListEntry> &entries)
{
    std::string text = "{\"datasources\": [";
    for (size_t index = 0; index < entries.size(); ++index) {
        const ListEntry &entry = entries[index];
        text += index ? "," : "";
        // Ids follow the position, starting at 1, so a repeated URI arrives under two different
        // ids.
        text += "{\"datasourceId\": " + std::to_string(index + 1) + ", \"datasourceUri\": \"" + entry.uri + "\"";
        // Leaving the name empty omits the key, which is how the tests make a nameless entry.
        if (!entry.name.empty())
            text += ", \"datasourceName\": \"" + entry.name + "\"";
        text += ", \"nextRefreshType\": \"FULL\", \"nextRefreshAt\": \"" + entry.nextRefreshAt + "\"}";
    }
    return DataSourceCollection::FromJson(TString::fromUtf8(text + "]}"));
}

// Reads the rows in display order and stops at the first one that does not exist, so an empty
// model gives an empty vector.
std::vector<std::string> RowNames(const DataSourceListModel &model)
{
    std::vector<std::string> names;
    DataSourceItem item;
    for (int row = 0; model.CopyItemIfExists(row, item); ++row)
        names.push_back(item.m_name.toUtf8());
    return names;
}

// URI and name are the same text, so a case that sorts by name needs just one string.
DataSourceItem Item(const char16_t *name, int32_t status)
{
    DataSourceItem item;
    item.m_uri = TString(name);
    item.m_name = TString(name);
    item.m_status = status;
    return item;
}

// The model's events as "Signal uri" texts.
class ModelEvents
{
public:
    // The lambdas capture this, so m_receiver is passed as the context object: Qt cuts the
    // connections when it is destroyed, and a model that outlives the recorder cannot call into
    // it.
    explicit ModelEvents(DataSourceListModel &model)
    {
        QObject::connect(&model, &DataSourceListModel::RefreshStarted, &m_receiver,
            [this](TString uri) { seen.push_back("RefreshStarted " + uri.toUtf8()); });
        QObject::connect(&model, &DataSourceListModel::RefreshCompleted, &m_receiver,
            [this](TString uri) { seen.push_back("RefreshCompleted " + uri.toUtf8()); });
        QObject::connect(&model, &DataSourceListModel::RefreshFailed, &m_receiver,
            [this](TString uri, int, TString, uint, TString) { seen.push_back("RefreshFailed " + uri.toUtf8()); });
        QObject::connect(&model, &DataSourceListModel::ForceRefreshFailed, &m_receiver,
            [this](TString uri) { seen.push_back("ForceRefreshFailed " + uri.toUtf8()); });
        // The compare result is stored as its number, so a changed list reads "Updated 2".
        QObject::connect(&model, &DataSourceListModel::CurrentDataSourcesUpdated, &m_receiver,
            [this](DataSourceListCompareResult result) { seen.push_back("Updated " + std::to_string(result)); });
    }
    std::vector<std::string> seen;

private:
    // Declared after seen and therefore destroyed before it, so the connections are gone before
    // the vector they write to.
    QObject m_receiver;
};

// Times are shown in local time, so the zone is pinned to UTC; otherwise the expected texts would
// depend on the machine. tzset makes the C library take up the new value.
class ListModelUtc : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

} // namespace

TEST(ListModelOrder, FailuresComeFirstThenNamesWithoutRegardToCase)
{
    struct Case
    {
        const char *label;
        DataSourceItem left;
        DataSourceItem right;
        bool leftFirst;
    };
    // Only a status above zero counts as a failure. -1001 therefore ties with 0 and the name
    // decides, putting "Alpha" before "gamma". Between two failures the size of the code plays no
    // part: 7 comes before 2 because "A" sorts before "b".
    const Case cases[] = {
        {"a failure before a clean item", Item(u"zeta", 15), Item(u"alpha", 0), true},
        {"a clean item after a failure", Item(u"alpha", 0), Item(u"zeta", 3), false},
        {"names without regard to case", Item(u"Alpha", 0), Item(u"beta", 0), true},
        {"lower case first letter later", Item(u"beta", 0), Item(u"Alpha", 0), false},
        {"a negative status sorts with the clean ones", Item(u"gamma", -1001), Item(u"Alpha", 0), false},
        {"two failures by name", Item(u"b", 2), Item(u"A", 7), false},
    };
    for (const Case &row : cases)
        EXPECT_EQ(DataSourceItemList::LessThan(&row.left, &row.right), row.leftFirst) << row.label;
}

TEST(ListModelOrder, TheModelShowsAlphaBeforeBetaAndAFailedRefreshMovesItsRowToTheTop)
{
    DataSourceListModel model;
    // The entries are given out of order, so the expected rows show that the model sorts them
    // itself. A byte-wise sort would pass here too; the lower-case pairs are covered in the test
    // above.
    model.SetDataSourceCollection(CollectionOf({{"u-beta", "beta"}, {"u-alpha", "Alpha"}, {"u-zed", "zed"}}));
    EXPECT_EQ(RowNames(model), (std::vector<std::string>{"Alpha", "beta", "zed"}));
    // Status 3 turns "zed" into a failure, so it jumps from the last row to the first while the
    // other two keep their order.
    model.OnRefreshFailed(TString(u"u-zed"), 3, TString(u"then"), 0, TString(), nullptr);
    EXPECT_EQ(RowNames(model), (std::vector<std::string>{"zed", "Alpha", "beta"}));
    // Starts at 99, so the 0 checked below must have been written by the call; it is the error
    // type passed to OnRefreshFailed.
    uint32_t flaggedType = 99;
    EXPECT_TRUE(model.FindFlaggedItemStatus(flaggedType));
    EXPECT_EQ(flaggedType, 0u);
}

TEST(ListModelCompare, IdentityFieldsChangeTheListShownFieldsUpdateItsItemsTheRestIsIgnored)
{
    struct Case
    {
        const char *field;
        void (*change)(DataSourceItem &);
        // 0 means no difference that matters, 1 a shown value to update in place, 2 a different
        // list.
        int expected;
    };
    // A field added to the item needs a row here. The zeros matter as much as the rest: a new
    // error message, running flag, warning flag or start time alone does not count as a change.
    const Case cases[] = {
        {"uri", [](DataSourceItem &item) { item.m_uri = TString(u"other"); }, 2},
        {"database class", [](DataSourceItem &item) { item.m_databaseClass = TString(u"x"); }, 2},
        {"database name", [](DataSourceItem &item) { item.m_databaseName = TString(u"x"); }, 2},
        {"table name", [](DataSourceItem &item) { item.m_databaseTableName = TString(u"x"); }, 2},
        {"server name", [](DataSourceItem &item) { item.m_databaseServerName = TString(u"x"); }, 2},
        {"name", [](DataSourceItem &item) { item.m_name = TString(u"x"); }, 2},
        {"updated text", [](DataSourceItem &item) { item.m_updatedText = TString(u"x"); }, 1},
        {"next refresh text", [](DataSourceItem &item) { item.m_nextRefreshText = TString(u"x"); }, 1},
        {"status", [](DataSourceItem &item) { item.m_status = 4; }, 1},
        {"refresh error type", [](DataSourceItem &item) { item.m_refreshErrorType = 4; }, 1},
        {"error time text", [](DataSourceItem &item) { item.m_errorTimeText = TString(u"x"); }, 1},
        {"next refresh type", [](DataSourceItem &item) { item.m_nextRefreshType = 1; }, 1},
        {"error message", [](DataSourceItem &item) { item.m_errorMessage = TString(u"x"); }, 0},
        {"running flag", [](DataSourceItem &item) { item.m_inProgress = true; }, 0},
        {"warning flag", [](DataSourceItem &item) { item.m_hasWarning = true; }, 0},
        {"start time", [](DataSourceItem &item) { item.m_operationStartTime = GetUtcNow(); }, 0},
    };
    const DataSourceItem base = Item(u"base", 0);
    for (const Case &row : cases) {
        // Each case starts from a new copy of base, so exactly one field differs in each
        // comparison.
        DataSourceItem changed = base;
        row.change(changed);
        EXPECT_EQ(DataSourceItemList::CompareItems(base, changed), row.expected) << row.field;
    }
}

TEST(ListModelCompare, ListsCompareByRowCountThenRowByRow)
{
    // Builds a sorted list straight from a collection, without a model around it.
    const auto list = [](const std::vector<ListEntry> &entries) {
        return std::make_unique<DataSourceItemList>(CollectionOf(entries), nullptr, nullptr);
    };
    const auto shown = list({{"a", "a"}, {"b", "b"}});
    struct Case
    {
        const char *label;
        std::vector<ListEntry> newer;
        DataSourceListCompareResult expected;
    };
    // The first case gives the same entries in reverse and still expects Unchanged, because both
    // lists are sorted before rows are paired. Renaming "b" to "bb" keeps the row count but
    // changes an identity field, while a new refresh time touches only a shown one.
    const Case cases[] = {
        {"the same list", {{"b", "b"}, {"a", "a"}}, Unchanged},
        {"a row more", {{"a", "a"}, {"b", "b"}, {"c", "c"}}, ListChanged},
        {"a row less", {{"a", "a"}}, ListChanged},
        {"a renamed data source", {{"a", "a"}, {"b", "bb"}}, ListChanged},
        {"only a next refresh time", {{"a", "a"}, {"b", "b", "2031-05-06T07:08:09"}}, ItemsUpdated},
    };
    // The temporary list lives until the end of the whole expression, so dereferencing it inside
    // the call is fine.
    for (const Case &row : cases)
        EXPECT_EQ(shown->Compare(*list(row.newer)), row.expected) << row.label;
}

TEST_F(ListModelUtc, FormatTimeShowsLocalTimeAndNothingForSpecialOrEarlyTimes)
{
    using boost::posix_time::time_from_string;
    struct Case
    {
        const char *label;
        Time time;
        std::string expected;
    };
    // The fraction is cut off, so 07.250 shows as 07. The limit is the start of 1970: that second
    // is shown, the one before it gives empty text, and so do the special values, which have no
    // calendar date.
    const Case cases[] = {
        {"a normal time", time_from_string("2024-02-29 13:45:07.250"), "2024-02-29 13:45:07"},
        {"the first second of 1970", time_from_string("1970-01-01 00:00:00"), "1970-01-01 00:00:00"},
        {"not a date-time", Time(boost::posix_time::not_a_date_time), ""},
        {"1969", time_from_string("1969-12-31 23:59:59"), ""},
        {"infinity", Time(boost::posix_time::pos_infin), ""},
        {"minus infinity", Time(boost::posix_time::neg_infin), ""},
    };
    for (const Case &row : cases)
        EXPECT_EQ(DataSourceListModel::FormatTime(row.time).toUtf8(), row.expected) << row.label;

    // With a usable time the label is joined by " - " and the text id in the last argument is not
    // used.
    EXPECT_EQ(DataSourceListModel::FormatTimeWithLabel(
                  time_from_string("2024-02-29 13:45:07"), TString(u"full refresh"), 661074396)
                  .toUtf8(),
        "2024-02-29 13:45:07 - full refresh");
    // A default Time is not a date-time, so the label is dropped and the text of the given id is
    // returned instead of an empty string.
    EXPECT_EQ(
        DataSourceListModel::FormatTimeWithLabel(Time(), TString(u"full refresh"), 767099414), LookupTStr(767099414));
}

TEST_F(ListModelUtc, AnUnsetNextRefreshShowsTheFallbackTextAndASetOneItsLabel)
{
    DataSourceListModel model;
    // "not-a-time" cannot be read as a time, yet the entry stays in the collection. "due" sorts
    // before "never", so row 0 is the one with a valid refresh time.
    model.SetDataSourceCollection(CollectionOf({{"due", "due"}, {"never", "never", "not-a-time"}}));
    DataSourceItem item;
    ASSERT_TRUE(model.CopyItemIfExists(0, item));
    EXPECT_EQ(item.m_nextRefreshText.toUtf8(), "2030-01-02 03:04:05 - " + LookupTStr(643636974).toUtf8());
    // The entries carry no publish time, so the updated text is the fallback for an unset time.
    EXPECT_EQ(item.m_updatedText, LookupTStr(661074396));
    EXPECT_TRUE(item.m_errorTimeText.empty());
}

TEST(ListModelAddresses, TheHelpPageNamesTheSessionsWebLanguageTwice)
{
    DataSourceListModel model;
    // Both separators are accepted, underscore and hyphen, and the address always gets the
    // lower-case hyphen form: de_DE becomes de-de.
    for (const auto &[iso, web] : std::vector<std::pair<const char16_t *, std::string>>{
             {u"de_DE", "de-de"}, {u"fr-FR", "fr-fr"}, {u"en_US", "en-us"}}) {
        RefCntPtr<SessionContext> session(new SessionContext());
        LanguageCode language;
        language.SetLanguageCode(TString(iso), true);
        session->SetLanguage(language);
        // The model was built before the loop, so it has to read the language from the current
        // session at each call. The restorer makes this session current for one pass only.
        SessionContextRestorer restorer(session);
        EXPECT_EQ(model.GetHelpUrl().toStdString(),
            "https://help.corvane.example/" + web + "/app/sync-client1?edition=online&lang=" + web + "&version=0.0");
    }
}

TEST(ListModelBadInput, ARepeatedUriKeepsItsLastRecordInOneRowAndANamelessEntryIsSkipped)
{
    DataSourceListModel model;
    // "twice" comes first in the reply, but its row takes the later record's name, and "second"
    // sorts after "other".
    model.SetDataSourceCollection(
        CollectionOf({{"twice", "first"}, {"other", "other"}, {"twice", "second"}, {"nameless", ""}}));
    EXPECT_EQ(RowNames(model), (std::vector<std::string>{"other", "second"}));
    EXPECT_EQ(model.GetRowCount(), 2);
    EXPECT_FALSE(model.Contains(TString(u"nameless")));
}

TEST(ListModelBadInput, NotificationsForAnUnknownUriChangeNothingAndClearingItsErrorNoLongerThrows)
{
    DataSourceListModel model;
    model.SetDataSourceCollection(CollectionOf({{"known", "known"}}));
    ModelEvents events(model);
    const TString unknown(u"unknown");
    // Each notification names a URI that no row has, so it must neither change the known row nor
    // be passed on as a signal.
    model.OnRefreshStarted(unknown, GetUtcNow());
    model.OnRefreshCompleted(unknown);
    model.OnRefreshFailed(unknown, 3, TString(), 0, TString(), nullptr);
    model.OnRemoteQueryStarted(unknown, GetUtcNow());
    model.OnRemoteQueryCompleted(unknown);
    model.OnRemoteQueryFailed(unknown, 3, TString(), 3, TString());
    model.OnForceRefreshFailed(unknown);
    EXPECT_NO_THROW(model.ClearItemError(unknown));
    // ClearWarning takes a row number. With a single row, 7 lies past the end and -1 before the
    // start, and both must be ignored.
    model.ClearWarning(7);
    model.ClearWarning(-1);
    EXPECT_TRUE(events.seen.empty());
    DataSourceItem item;
    ASSERT_TRUE(model.CopyItemIfExists(0, item));
    EXPECT_EQ(item.m_status, 0);
    EXPECT_FALSE(item.m_hasWarning);
}

TEST(ListModelSlots, EachEngineEventChangesItsItemAndIsReemitted)
{
    DataSourceListModel model;
    model.SetDataSourceCollection(CollectionOf({{"u", "u"}}));
    ModelEvents events(model);
    const TString uri(u"u");
    DataSourceItem item;
    // Refreshes the shared item as well as returning it, so a bare call to current() is enough
    // before checking several fields. Without that call the checks would read the copy from the
    // step before.
    const auto current = [&model, &item] {
        EXPECT_TRUE(model.CopyItemIfExists(0, item));
        return item;
    };

    const Time started = boost::posix_time::time_from_string("2024-01-01 10:00:00");
    model.OnRefreshStarted(uri, started);
    EXPECT_TRUE(current().m_inProgress);
    EXPECT_EQ(item.m_operationStartTime, started);

    // Marked as up to date so that the check after the failure proves the failure itself cleared
    // the mark.
    model.SetViewUpToDate();
    model.OnRefreshFailed(uri, 3, TString(u"at ten"), 41, TString(u"table gone"), nullptr);
    current();
    EXPECT_FALSE(item.m_inProgress);
    EXPECT_TRUE(item.m_hasWarning);
    EXPECT_EQ(item.m_status, 3);
    EXPECT_EQ(item.m_errorTimeText.toUtf8(), "at ten");
    EXPECT_EQ(item.m_refreshErrorType, 41u);
    EXPECT_EQ(item.m_errorMessage.toUtf8(), "table gone");
    EXPECT_FALSE(model.IsViewUpToDate());

    // Completion wipes the earlier failure: status 3 goes back to 0 and the warning with it.
    model.OnRefreshCompleted(uri);
    current();
    EXPECT_EQ(item.m_status, 0);
    EXPECT_FALSE(item.m_hasWarning);

    model.OnForceRefreshFailed(uri);
    EXPECT_EQ(current().m_status, DataSourceItem::ForceRefreshFailedStatus);
    EXPECT_TRUE(item.m_hasWarning);

    // Fails once more so that ClearItemError has a status, message, time and warning to remove.
    model.OnRefreshFailed(uri, 3, TString(u"at ten"), 41, TString(u"table gone"), nullptr);
    model.ClearItemError(uri);
    current();
    EXPECT_EQ(item.m_status, 0);
    EXPECT_TRUE(item.m_errorMessage.empty());
    EXPECT_TRUE(item.m_errorTimeText.empty());
    EXPECT_FALSE(item.m_hasWarning);

    // "Updated 2" follows each RefreshFailed and nothing else. Starting, completing and a failed
    // forced refresh pass on only their own signal, and clearing the error adds no entry.
    EXPECT_EQ(events.seen,
        (std::vector<std::string>{"RefreshStarted u", "RefreshFailed u", "Updated 2", "RefreshCompleted u",
            "ForceRefreshFailed u", "RefreshFailed u", "Updated 2"}));
}

TEST(ListModelThreads, AThousandSwapsWhileTheGuiThreadReadsRowsNeverReadAFreedOrMissingRow)
{
    DataSourceListModel model;
    // The versions have 0, 1, 5 and 2 rows, so the list keeps growing and shrinking under the
    // reader. URI and name are equal in every entry, which lets the reader spot a row mixed from
    // two versions.
    const std::vector<std::shared_ptr<DataSourceCollection>> versions = {
        CollectionOf({}),
        CollectionOf({{"a", "a"}}),
        CollectionOf({{"a", "a"}, {"b", "b"}, {"c", "c"}, {"d", "d"}, {"e", "e"}}),
        CollectionOf({{"b", "b"}, {"c", "c"}}),
    };
    // Atomic because the worker sets it while this thread polls it; a plain bool would be a data
    // race.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int swap = 0; swap < 1000; ++swap)
            model.SetDataSourceCollection(versions[static_cast<size_t>(swap) % versions.size()]);
        done = true;
    });
    size_t mismatches = 0;
    while (!done) {
        // Six rows are tried although the longest version has five, so row 5 is missing in every
        // version and shorter versions miss more.
        for (int row = 0; row < 6; ++row) {
            DataSourceItem item;
            if (model.CopyItemIfExists(model.index(row, 0), item))
                mismatches += item.m_uri != item.m_name || item.m_uri.empty();
            // The list may be swapped between making the index and reading it, so an invalid
            // QVariant is an accepted answer; only a valid one with an empty item counts as wrong.
            const QVariant shown = model.data(model.index(row, 0));
            if (shown.isValid())
                mismatches += shown.value<DataSourceItem>().m_uri.empty();
        }
        (void)model.rowCount();
    }
    // The worker uses this test's locals by reference, so it has to finish before they are
    // destroyed.
    worker.join();
    EXPECT_EQ(mismatches, 0u);
    // The last swap put version 999 mod 4 in place.
    EXPECT_EQ(RowNames(model), (std::vector<std::string>{"b", "c"}));
}

// A proxy keeps its own map of the rows, as a view does, and drops it only when the model says so.
TEST(ListModelViews, AReplacedListResetsTheAttachedViewInsteadOfLeavingItsStaleRows)
{
    DataSourceListModel model;
    QSortFilterProxyModel view;
    view.setSourceModel(&model);
    model.SetDataSourceCollection(CollectionOf({{"a", "a"}, {"b", "b"}, {"c", "c"}}));
    // This read makes the proxy build its map of three rows, so there is something stale to drop
    // when the list is replaced.
    EXPECT_EQ(view.rowCount(), 3);

    model.SetViewUpToDate();
    model.SetDataSourceCollection(CollectionOf({{"z", "z"}}));
    // Stops the test on a wrong count, because the next check reads row 0. No events are processed
    // in between: on the model's own thread the reset takes effect at once.
    ASSERT_EQ(view.rowCount(), 1);
    EXPECT_EQ(view.data(view.index(0, 0)).value<DataSourceItem>().m_name.toUtf8(), "z");
    EXPECT_FALSE(model.IsViewUpToDate()) << "the list window redraws its items on the next update";
}

TEST(ListModelViews, AListReplacedOnAnotherThreadResetsTheViewOnTheModelsOwnThread)
{
    // The reset has to travel from the background thread to this one as a queued event, which
    // needs an application object.
    CorTest::CoreApplication();
    DataSourceListModel model;
    QSortFilterProxyModel view;
    view.setSourceModel(&model);
    // Makes the proxy map the empty list before the swap. Without this read it would build its map
    // at the first later read and show two rows even if no reset had arrived.
    EXPECT_EQ(view.rowCount(), 0);
    std::vector<QThread *> resetThreads;
    // A direct connection runs the lambda on whichever thread emits the signal, so the recorded
    // thread is the one that did the reset. A queued connection would move the call to the view's
    // thread and hide a wrong one.
    QObject::connect(
        &model, &QAbstractItemModel::modelAboutToBeReset, &view,
        [&resetThreads] { resetThreads.push_back(QThread::currentThread()); }, Qt::DirectConnection);

    std::thread background([&model] { model.SetDataSourceCollection(CollectionOf({{"a", "a"}, {"b", "b"}})); });
    background.join();
    // The background thread has already ended here, so the rows can appear only once this thread
    // handles the pending reset; the wait gives it up to ten seconds.
    EXPECT_TRUE(CorTest::WaitUntil([&view] { return view.rowCount() == 2; }, std::chrono::seconds(10)));
    // Without a recorded reset the loop below would check nothing and pass.
    ASSERT_FALSE(resetThreads.empty());
    for (QThread *thread : resetThreads)
        EXPECT_EQ(thread, model.thread()) << "a view is only ever told on the thread it lives on";
}
