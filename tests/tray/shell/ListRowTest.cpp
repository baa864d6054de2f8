/*
 * Checks the rows of the data source list as a user meets them, by looking into the child widgets
 * of the real row. A test fills the list through the fixture, shows the window, then drives it
 * with model events, hover or mouse events, or direct calls to the row and its delegate. Where a
 * change has to pass through the event loop the test settles first, then compares texts, hidden
 * flags and geometry. Rows are pooled and bound to a source by its uri, so a row is found by uri
 * and often looked up again after a change. The tables of sources and of failures rebuild the
 * application for each case, so no state passes from one case to the next.
 */
#include "tests/tray/shell/ListTestSupport.h"

#include "platform/corcore/LookupTStr.h"
#include "sync/records/DataSourceRefreshError.h"
#include "sync/refresh/RefreshFailureMapping.h"

#include "tests/support/Screenshots.h"

#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextDocument>

#include <boost/date_time/posix_time/posix_time.hpp>

namespace {

using namespace VizoRuze;
using ListRowFixture = CorTest::ListTestBase;

// The key that ties a test together: the list is filled with it, model events name their source by
// it, and RowOf compares it with the uri each pooled row is bound to.
const char kUri[] = "corvane://site/datasources/orders";

// Searches the row's whole widget tree by type and object name. Both must match, so renaming a
// widget in the row breaks the lookup here. The expectation only records a failure and does not
// end the test; null is still returned.
template<typename Widget>
Widget *Child(DataSourceListItem *row, const char *name)
{
    Widget *child = row->findChild<Widget *>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Delivers the event before returning, so its effect can be checked on the next line. The
// display's real pointer does not move, and sendEvent leaves ownership with the caller, which is
// why the event can live on the stack.
void Hover(QWidget *widget, bool enter)
{
    QEvent event(enter ? QEvent::HoverEnter : QEvent::HoverLeave);
    QCoreApplication::sendEvent(widget, &event);
}

// What the header shows, as the state table names it.
struct HeaderView
{
    bool stateIcon;
    bool refreshAreaShown;
    // Index of the current page of the refresh stack. The table expects page 1 together with the
    // spinner and page 0 otherwise.
    int refreshPage;
    bool refreshButton;
    bool spinner;
    // Index of the current page of the edit stack. The cases that expect page 1 are the idle
    // live-query row and the two running ones, and they expect no edit, schedule or remove button.
    int editPage;
    bool editButton;
    bool scheduleButton;
    bool removeButton;
};

// The values are given by position, so their order must stay that of the fields: two swapped flags
// would still compile. isHidden reads a widget's own flag and not its parents', so a button may
// count as shown while the stack around it is hidden; that is why the stacks are read as well.
HeaderView ReadHeader(DataSourceListItem *row)
{
    const auto *syncStack = Child<QStackedWidget>(row, "m_syncButtonStack");
    const auto *editStack = Child<QStackedWidget>(row, "m_editButtonStack");
    return {!Child<QLabel>(row, "m_stateButton")->isHidden(), !syncStack->isHidden(), syncStack->currentIndex(),
        !Child<QPushButton>(row, "m_forceSync")->isHidden(), !Child<QLabel>(row, "m_syncing")->isHidden(),
        editStack->currentIndex(), !Child<QPushButton>(row, "m_editButton")->isHidden(),
        !Child<QPushButton>(row, "m_schedButton")->isHidden(), !Child<QPushButton>(row, "m_removeButton")->isHidden()};
}

// Both the actual and the expected header are turned into text, so one failed comparison prints
// the two whole states. The hovered case reads "state 0 refreshArea 1 page 0 refresh 1 spinner 0
// editPage 0 edit 1 schedule 1 remove 1".
std::string Describe(const HeaderView &view)
{
    // The first piece has to be a std::string, since adding two character pointers would not
    // compile.
    return std::string("state ") + (view.stateIcon ? "1" : "0") + " refreshArea " +
        (view.refreshAreaShown ? "1" : "0") + " page " + std::to_string(view.refreshPage) + " refresh " +
        (view.refreshButton ? "1" : "0") + " spinner " + (view.spinner ? "1" : "0") + " editPage " +
        std::to_string(view.editPage) + " edit " + (view.editButton ? "1" : "0") + " schedule " +
        (view.scheduleButton ? "1" : "0") + " remove " + (view.removeButton ? "1" : "0");
}

// The record lookup of a row whose refresh failed with engine error type 1 on 1 March 2026.
std::shared_ptr<DataSourceRefreshError> DatedRecordOfTypeOne(const TString &)
{
    auto error = std::make_shared<DataSourceRefreshError>();
    error->SetErrorType(1);
    // The same moment is formatted again by the elision test to build the text it expects, so the
    // two must change together.
    error->SetLastRefreshErrorAt(TimeFromString(TString(u"2026-03-01 10:00:00")));
    return error;
}

} // namespace

TEST_F(ListRowFixture, ListRowShowsEveryHeaderStateOfTheTable)
{
    struct Case
    {
        const char *name;
        CorTest::ListSource source;
        bool liveQuery;
        // Runs once the window is shown, because RowOf finds a row only after the delegate has
        // bound one. Null leaves the row as it first appears.
        std::function<void(ListRowFixture &)> act;
        HeaderView expected;
    };
    const TString uri(TString::fromUtf8(kUri));
    CorTest::ListSource plain{"Orders", kUri};
    CorTest::ListSource live{"Orders", kUri};
    live.liveQuery = true;
    CorTest::ListSource parse{"Orders", kUri};
    // A definition without a file behind it. Even when hovered, the row then offers neither
    // refresh nor edit, only schedule and remove.
    parse.definition = "parse";
    CorTest::ListSource locked{"Orders", kUri, "cortest-server"};
    // The definition names a user, and the fixture's credential table has no entry for it. The row
    // keeps edit and remove when hovered but loses refresh and schedule.
    locked.definition = "credentials";
    CorTest::ListSource sheet{"Orders", kUri, "cortest-file"};
    // Looks the row up when the case runs, not when the table is built: at that point the case's
    // application does not exist yet.
    const auto hover = [](ListRowFixture &fixture) { Hover(fixture.RowOf(kUri), true); };
    const Case cases[] = {
        {"idle", plain, false, nullptr, {false, true, 0, false, false, 0, false, false, false}},
        {"hovered", plain, false, hover, {false, true, 0, true, false, 0, true, true, true}},
        {"live-query-idle", live, true, nullptr, {false, true, 0, false, false, 1, false, false, false}},
        {"refresh-running", plain, false,
            [uri](ListRowFixture &fixture) { fixture.Model().OnRefreshStarted(uri, GetUtcNow()); },
            {false, true, 1, false, true, 1, false, false, false}},
        {"live-query-running", live, true,
            [uri](ListRowFixture &fixture) { fixture.Model().OnRemoteQueryStarted(uri, GetUtcNow()); },
            {false, true, 1, false, true, 1, false, false, false}},
        {"parse-error", parse, false, hover, {true, false, 0, false, false, 0, false, true, true}},
        {"credentials-missing", locked, false, hover, {true, false, 0, false, false, 0, true, false, true}},
        {"blocking-file-path-error", sheet, false,
            [uri](ListRowFixture &fixture) {
                fixture.Model().OnRefreshFailed(uri, 15, TString(), 47, TString(u"The file is gone."), nullptr);
                // The failure has to reach the row before the hover, and the row is looked up
                // afterwards so that the hover goes to the widget now bound to the source.
                CorTest::ListTestBase::Settle();
                Hover(fixture.RowOf(kUri), true);
            },
            {true, false, 0, false, false, 0, true, false, true}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The flag goes on before the application is built, so that everything the application
        // creates already sees it.
        if (testCase.liveQuery)
            EnableLiveQuery();
        // The fixture's SetUp has made one application already; it is replaced so that a hover, a
        // running refresh or a failure of the previous case cannot show in this one.
        ASSERT_TRUE(MakeApplicationAgain());
        Fill({testCase.source});
        ShowWindow();
        if (testCase.act)
            testCase.act(*this);
        Settle();
        // Looked up only now, as the action may have led to another pooled widget being bound to
        // the source.
        DataSourceListItem *row = RowOf(kUri);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(Describe(ReadHeader(row)), Describe(testCase.expected));
        CorTest::SaveWindowScreenshot(&Window(), QStringLiteral("row-") + QLatin1String(testCase.name));
        // Puts live query back to its default for the next case. If an assertion leaves the loop
        // early, TearDown does the same reset.
        FeatureFlags::GetMutable().ResetForTesting();
    }
}

TEST_F(ListRowFixture, ListRowProgressTextFollowsTheInjectedClock)
{
    Fill({{"Orders", kUri}});
    ShowWindow();
    const Time start = TimeFromString(TString(u"2026-03-01 10:00:00"));
    Time now = start;
    // The clock reads the local variable by reference, so assigning to it is all it takes to move
    // the time.
    Delegate().SetClockForTesting([&now] { return now; });
    Model().OnRefreshStarted(TString::fromUtf8(kUri), start);
    QLabel *progress = Child<QLabel>(RowOf(kUri), "m_syncTime");
    ASSERT_NE(progress, nullptr);
    // The text is there as soon as the refresh starts, before any tick of the delegate; start and
    // clock are equal, hence zero.
    EXPECT_EQ(progress->text().toStdString(), "0 sec");
    struct Case
    {
        int seconds;
        const char *text;
    };
    // Minutes are rounded down and do not turn into hours: 119 seconds give 119 / 60 = 1, so "1
    // min", and 3600 give "60 mins". The singular is used for 0 and 1 second and for 1 minute.
    const Case cases[] = {{0, "0 sec"}, {1, "1 sec"}, {2, "2 secs"}, {59, "59 secs"}, {60, "1 min"}, {119, "1 min"},
        {120, "2 mins"}, {3600, "60 mins"}};
    for (const Case &testCase : cases) {
        now = start + boost::posix_time::seconds(testCase.seconds);
        // The tick is called by hand, so an hour of progress is checked without waiting.
        Delegate().OnTimeout();
        EXPECT_EQ(progress->text().toStdString(), testCase.text) << testCase.seconds << " s";
    }
    // A clock behind the start, or one that has no time, leaves the text alone.
    now = start - boost::posix_time::seconds(30);
    Delegate().OnTimeout();
    // This is the text left by the last entry of the table above. Reordering or extending that
    // table changes what is expected here and below.
    EXPECT_EQ(progress->text().toStdString(), "60 mins");
    now = Time(boost::date_time::not_a_date_time);
    Delegate().OnTimeout();
    EXPECT_EQ(progress->text().toStdString(), "60 mins");
}

TEST_F(ListRowFixture, ListRowShowsNamesAndLinkedTextsLiterallyAlsoInTheToolTip)
{
    const std::string markupName = "<b>x</b> & <i>co</i>";
    const std::string linked = "<a href=\"file:///etc/passwd\">open me</a>";
    CorTest::ListSource source{markupName, kUri};
    source.serverName = linked;
    // The name is 20 characters of markup, a space and 120 letters, 141 in all, which is more than
    // the title has room for. The markup stands in front so that the tool tip check can look for
    // it.
    CorTest::ListSource longName{markupName + " " + std::string(120, 'n'), "corvane://site/datasources/long"};
    Fill({source, longName});
    ShowWindow();
    DataSourceListItem *row = RowOf(kUri);
    ASSERT_NE(row, nullptr);
    QLabel *title = Child<QLabel>(row, "m_label");
    // With the plain format the label draws tags as characters. Left to detect the format itself,
    // QLabel would take this name for rich text and draw a bold x.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text().toStdString(), markupName);
    EXPECT_EQ(Child<QLabel>(row, "m_serverTitle")->textFormat(), Qt::PlainText);
    EXPECT_EQ(Child<QLabel>(row, "m_serverTitle")->text().toStdString(), linked);

    // Hovered, the title is a link: the name inside it is escaped.
    Hover(title, true);
    // The format and the escaping have to change together: a raw name in rich text would be drawn
    // as markup, and an escaped name in plain text would show its entities.
    EXPECT_EQ(title->textFormat(), Qt::RichText);
    EXPECT_NE(title->text().indexOf(QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; &lt;i&gt;co&lt;/i&gt;")), -1)
        << title->text().toStdString();
    EXPECT_EQ(title->text().indexOf(QStringLiteral("<b>")), -1);
    Hover(title, false);

    // A long name is elided and shown whole, escaped, in the tool tip.
    DataSourceListItem *longRow = RowOf("corvane://site/datasources/long");
    ASSERT_NE(longRow, nullptr);
    QLabel *longTitle = Child<QLabel>(longRow, "m_label");
    // A shortened title ends in the single ellipsis character, whereas a shortened error text ends
    // in three separate dots.
    EXPECT_TRUE(longTitle->text().endsWith(QChar(0x2026))) << longTitle->text().toStdString();
    // A tool tip has no format setting of its own; Qt guesses from the text whether it is rich, so
    // the name must be escaped before it is put there.
    EXPECT_NE(longTitle->toolTip().indexOf(QStringLiteral("&lt;b&gt;x&lt;/b&gt;")), -1)
        << longTitle->toolTip().toStdString();
    EXPECT_EQ(longTitle->toolTip().indexOf(QStringLiteral("<b>")), -1);
    CorTest::SaveWindowScreenshot(&Window(), QStringLiteral("markup-shown-literally"));
}

TEST_F(ListRowFixture, ListRowErrorBoxShowsEachFixLink)
{
    struct Case
    {
        const char *name;
        int status;
        // Zero stands for a failure without a record: the lookup below then answers null.
        uint32_t engineErrorType;
        const char16_t *message;
        // Null means that the link must be hidden.
        const char *link;
        // Where this is left null, the test asks only that the error text is not empty.
        const char *text = nullptr;
    };
    // Status and record type together decide the link. Type 4 appears twice: with status 15 and a
    // message the details are offered, with status 3 and no message there is no link.
    const Case cases[] = {
        {"sign-in-again", 7, 0, u"", "Sign in again"},
        {"update-credentials", 5, 23, u"", "Update the credentials"},
        {"show-details", 15, 4, u"ORA-12541: no listener <b>here</b>", "Show details"},
        {"no-link", 3, 4, u"", nullptr},
        // Not a database login: the service, and the transport's words behind the link.
        {"service-unreachable", 15, RefreshFailureMapping::kServiceUnreachableType,
            u"Failed to connect to 127.0.0.1 port 9: Connection refused", "Show details",
            "Corvane Online cannot be reached."},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ASSERT_TRUE(MakeApplicationAgain());
        Fill({{"Orders", kUri}});
        ShowWindow();
        // Installed before the failure is reported, so that the record can be found when the row
        // builds its error text.
        Delegate().SetRefreshErrorLookupForTesting([&testCase](const TString &) {
            auto error = std::make_shared<DataSourceRefreshError>();
            error->SetErrorType(testCase.engineErrorType);
            return testCase.engineErrorType ? error : nullptr;
        });
        const TString uri = TString::fromUtf8(kUri);
        // The case's engine error type is not passed here; it reaches the row through the lookup
        // alone.
        Model().OnRefreshFailed(uri, testCase.status, TString(), 0, TString(testCase.message), nullptr);
        Settle();
        DataSourceListItem *row = RowOf(kUri);
        ASSERT_NE(row, nullptr);
        // A click on the row opens its details with the error box.
        row->OnHidingExpandingItemDetail();
        Settle();
        EXPECT_FALSE(row->IsDetailHidden());
        EXPECT_FALSE(row->IsStatusHidden());
        QLabel *link = Child<QLabel>(row, "m_issueFixLink");
        QLabel *error = Child<QLabel>(row, "m_errorString");
        EXPECT_EQ(error->textFormat(), Qt::PlainText);
        EXPECT_FALSE(error->text().isEmpty());
        if (testCase.text) {
            // Looks for a part of the text, so a date or other words around the sentence do not
            // matter.
            EXPECT_NE(error->text().indexOf(QLatin1String(testCase.text)), -1) << error->text().toStdString();
        }
        if (testCase.link) {
            EXPECT_FALSE(link->isHidden());
            EXPECT_NE(link->text().indexOf(QLatin1String(testCase.link)), -1) << link->text().toStdString();
        } else {
            EXPECT_TRUE(link->isHidden());
        }
        CorTest::SaveWindowScreenshot(&Window(), QStringLiteral("error-box-") + QLatin1String(testCase.name));
    }
}

TEST_F(ListRowFixture, ListRowElidesAnErrorTextLongerThanItsBoxAndShowsItWholeInBothToolTips)
{
    Fill({{"Orders", kUri}});
    ShowWindow();
    DataSourceListItem *row = RowOf(kUri);
    ASSERT_NE(row, nullptr);
    // The longest refresh error text, dated by its record, in a font large enough that two lines of
    // the box hold only part of it, as a large desktop font does.
    Delegate().SetRefreshErrorLookupForTesting(DatedRecordOfTypeOne);
    QLabel *error = Child<QLabel>(row, "m_errorString");
    // The font is changed before the failure arrives, so that the error text is measured and
    // shortened in the large font.
    QFont large = error->font();
    large.setPixelSize(36);
    error->setFont(large);
    Model().OnRefreshFailed(TString::fromUtf8(kUri), 15, TString(), 1, TString(), nullptr);
    Settle();
    // The font was set on this one widget. Had the source moved to another pooled row, the text
    // would be measured in the normal font and the checks below would mean nothing.
    ASSERT_EQ(RowOf(kUri), row);
    // Built with the program's own time format and error text, so the expectation holds whatever
    // the locale or wording. Both placeholders are filled in one pass, so a percent sign in the
    // date is not taken for the second one.
    const QString whole = QStringLiteral("%1 - %2").arg(
        DataSourceListModel::FormatTime(TimeFromString(TString(u"2026-03-01 10:00:00"))).toQString(),
        DataSyncApplication::GetRefreshErrorText(1).toQString());

    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    const QString shown = error->text();
    // Ends the test on failure, because cutting three characters off below is valid only if the
    // dots are there.
    ASSERT_TRUE(shown.endsWith(QLatin1String("..."))) << shown.toStdString();
    const QString kept = shown.chopped(3);
    // Without its dots the shown text must be a true beginning of the whole: for "abcdef" shown as
    // "abc...", "abc" is a prefix and shorter. Together the two checks rule out both changed words
    // and dots added to a complete text.
    EXPECT_TRUE(whole.startsWith(kept)) << shown.toStdString();
    EXPECT_LT(kept.size(), whole.size());
    // Measures the shortened text, wrapped at the widest the label may become. The height of 10000
    // leaves room for every line, so the result is the height really needed.
    const QRect needed = QFontMetrics(large).boundingRect(
        QRect(0, 0, error->maximumWidth(), 10000), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, shown);
    EXPECT_LE(needed.height(), error->maximumHeight()) << "the elided text fits the box";

    // Both tool tips carry the whole text as converted rich text: what the tool tip shows is the
    // text itself, never markup read out of it.
    const QString toolTip = error->toolTip();
    EXPECT_EQ(Child<QLabel>(row, "m_stateButton")->toolTip().toStdString(), toolTip.toStdString());
    EXPECT_TRUE(Qt::mightBeRichText(toolTip)) << toolTip.toStdString();
    // Reads the tool tip back the way rich text is interpreted. Markup taken out of the message
    // would be missing from the plain text and make the comparison fail.
    QTextDocument document;
    document.setHtml(toolTip);
    QString readBack = document.toPlainText();
    readBack.replace(QChar::LineSeparator, QLatin1Char(' '));
    // Both sides have line breaks and runs of spaces folded into single spaces, so breaks added by
    // the conversion do not count, only the words and their order.
    EXPECT_EQ(readBack.simplified().toStdString(), whole.simplified().toStdString());
    row->OnHidingExpandingItemDetail();
    Settle();
    CorTest::SaveWindowScreenshot(&Window(), QStringLiteral("error-box-long-text"));
}

TEST_F(ListRowFixture, ListRowClickExpandsItsDetailUnlessTheConnectionNeedsFixingFirst)
{
    struct Case
    {
        const char *name;
        CorTest::ListSource source;
        bool expanded;
        bool errorBox;
        const char *errorText; // the error box's text when it shows, else null
        // The whole list of recorded actions, in order. An empty list therefore also demands that
        // the click opened no dialog.
        std::vector<std::string> calls;
    };
    CorTest::ListSource parse{"Orders", kUri};
    parse.definition = "parse";
    CorTest::ListSource locked{"Orders", kUri, "cortest-server"};
    locked.definition = "credentials";
    // Kept in a variable of its own because the table holds a bare pointer into it, which must
    // stay valid until the loop ends.
    const std::string parseText = LookupTStr(396196807).toStdString();
    const Case cases[] = {
        {"plain", {"Orders", kUri}, true, false, nullptr, {}},
        {"parse-error", parse, true, true, parseText.c_str(), {}},
        {"credentials-missing", locked, false, false, nullptr, {std::string("ShowCredentialsDialog(") + kUri + ")"}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ASSERT_TRUE(MakeApplicationAgain());
        Fill({testCase.source});
        ShowWindow();
        DataSourceListItem *row = RowOf(kUri);
        ASSERT_NE(row, nullptr);
        // Sent straight to the row, bypassing its child widgets, and without a press before it:
        // the release alone is what makes the row react.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(row, &release);
        Settle();
        row = RowOf(kUri);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(!row->IsDetailHidden(), testCase.expanded);
        EXPECT_EQ(!row->IsStatusHidden(), testCase.errorBox);
        if (testCase.errorText) {
            EXPECT_EQ(Child<QLabel>(row, "m_errorString")->text().toStdString(), testCase.errorText);
            EXPECT_TRUE(Child<QLabel>(row, "m_issueFixLink")->isHidden())
                << "a definition that cannot be read has no fix";
        }
        // The recorder is made anew with each application, so the list holds only what this case's
        // click caused.
        EXPECT_EQ(actions->calls, testCase.calls);
    }
}

TEST_F(ListRowFixture, ListRowLiveQueryRowShowsNoErrorAndKeepsItsSpinnerUntilTheNextCheck)
{
    // As in the header table, the flag must be on before the application is built again.
    EnableLiveQuery();
    ASSERT_TRUE(MakeApplicationAgain());
    CorTest::ListSource live{"Orders", kUri};
    live.liveQuery = true;
    Fill({live});
    ShowWindow();
    const TString uri = TString::fromUtf8(kUri);
    Model().OnRemoteQueryStarted(uri, GetUtcNow());
    Model().OnRemoteQueryFailed(uri, 3, TString(), 3, TString(u"the query failed"));
    Settle();
    DataSourceListItem *row = RowOf(kUri);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(Child<QLabel>(row, "m_stateButton")->isHidden()) << "a live-query row shows no state icon";
    row->OnHidingExpandingItemDetail();
    EXPECT_TRUE(row->IsStatusHidden()) << "nor an error box";
    row->OnHidingExpandingItemDetail();

    // A second query, this time ending well. The row looked up earlier is used on purpose, to see
    // that the same widget keeps its spinner.
    Model().OnRemoteQueryStarted(uri, GetUtcNow());
    Model().OnRemoteQueryCompleted(uri);
    Settle();
    EXPECT_FALSE(Child<QLabel>(row, "m_syncing")->isHidden()) << "the spinner stays up after the query ended";
    // Called directly, so the test need not wait for the check to come round; the spinner and the
    // progress text must both be gone when it returns.
    row->OnLiveQuerySpinningIconCheck();
    EXPECT_TRUE(Child<QLabel>(row, "m_syncing")->isHidden()) << "and goes at the next check";
    EXPECT_TRUE(Child<QLabel>(row, "m_syncTime")->text().isEmpty());
}

TEST_F(ListRowFixture, ListRowLeavingAForcedRefreshFailureClearsItInTheModel)
{
    Fill({{"Orders", kUri}});
    ShowWindow();
    const TString uri = TString::fromUtf8(kUri);
    Model().OnForceRefreshFailed(uri);
    Settle();
    DataSourceListItem *row = RowOf(kUri);
    ASSERT_NE(row, nullptr);
    // Entering alone is not enough; it is the leave event that clears the failure.
    Hover(row, true);
    Hover(row, false);
    DataSourceItem item;
    // The list has one source, so it is at position 0. The item is a copy and must be taken after
    // the hover to show the cleared state.
    ASSERT_TRUE(Model().CopyItemIfExists(0, item));
    EXPECT_EQ(item.m_status, 0);
    EXPECT_FALSE(item.m_hasWarning);
    EXPECT_TRUE(Child<QLabel>(row, "m_stateButton")->isHidden());
}

TEST_F(ListRowFixture, ListRowSpinnersAreTheAnimatedPicturesAtHalfSize)
{
    Fill({{"Orders", kUri}});
    ShowWindow();
    // The pool has a row to give only once the window has been shown with a source in it.
    DataSourceListItem *row = Delegate().GetItems().front();
    for (QMovie *movie : {row->GetRefreshMovie(), row->GetLiveQueryMovie()}) {
        ASSERT_NE(movie, nullptr);
        EXPECT_TRUE(movie->isValid()) << movie->fileName().toStdString();
        EXPECT_EQ(movie->frameCount(), 12);
        EXPECT_EQ(movie->scaledSize(), QSize(16, 16));
    }
    // QMovie counts speed in percent of normal, so the live-query spinner turns four times as fast
    // as the refresh one.
    EXPECT_EQ(row->GetLiveQueryMovie()->speed(), 400);
    EXPECT_EQ(row->GetRefreshMovie()->speed(), 100);
    Model().OnRefreshStarted(TString::fromUtf8(kUri), GetUtcNow());
    // Checked without settling: the movie has to start and stop within the model's own calls.
    EXPECT_EQ(RowOf(kUri)->GetRefreshMovie()->state(), QMovie::Running);
    Model().OnRefreshCompleted(TString::fromUtf8(kUri));
    EXPECT_NE(RowOf(kUri)->GetRefreshMovie()->state(), QMovie::Running);
}

// A click on the second row expands it: its widget is as tall as its expanded content and its
// details lie inside the list. A widget sized before it took its new content drew the previous
// state (a blank area, or the details under the first row).
TEST_F(ListRowFixture, ListRowExpandedByAClickIsSizedToItsNewContentAndShowsItsDetailsInTheList)
{
    // Numbered counts from 0, so the second source is the one whose uri ends in 1.
    Fill(CorTest::ListTestBase::Numbered(2));
    ShowWindow();
    const std::string second = "corvane://site/datasources/1";
    DataSourceListItem *row = RowOf(second);
    ASSERT_NE(row, nullptr);
    // On the title, which expands its row (the buttons beside it open dialogs).
    const auto *title = Child<QWidget>(row, "m_label");
    // A point 20 pixels into the title at half its height, in screen coordinates because the click
    // is made on the display and not sent to a widget.
    const QPoint click = title->mapToGlobal(QPoint(20, title->height() / 2));
    CorTest::RunXdotool({"mousemove", QString::number(click.x()), QString::number(click.y()), "click", "1"});
    // The click comes back through the display at some later time, so the row is polled for up to
    // five seconds. It is looked up on each try, since it may be rebound or missing for a moment.
    const bool expanded = QTest::qWaitFor(
        [this, &second] {
            const DataSourceListItem *bound = RowOf(second);
            return bound && !bound->IsDetailHidden();
        },
        5000);
    // Taken before the assertion, so that a failed click leaves a picture too.
    CorTest::SaveScreenScreenshot(QStringLiteral("screen-second-row-clicked"));
    ASSERT_TRUE(expanded) << "the click at " << click.x() << "," << click.y() << " did not expand the row";
    Settle();
    row = RowOf(second);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(CorTest::SaveWindowScreenshot(&Window(), QStringLiteral("list-second-row-expanded")));
    EXPECT_EQ(row->height(), row->sizeHint().height()) << "the widget keeps the height of its previous state";
    const auto *details = Child<QWidget>(row, "m_detailGroupBox");
    ASSERT_TRUE(details->isVisible());
    QWidget *viewport = row->parentWidget();
    // Brought into the viewport's coordinates, in which the list's own rectangle and the first
    // row's header can be compared with it.
    const QRect shown(details->mapTo(viewport, QPoint(0, 0)), details->size());
    EXPECT_TRUE(viewport->rect().contains(shown))
        << "details at " << shown.y() << " to " << shown.bottom() << " outside the list's " << viewport->height();
    DataSourceListItem *first = RowOf("corvane://site/datasources/0");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsDetailHidden());
    const auto *firstHeader = Child<QWidget>(first, "m_headerGroupBox");
    // The first pixel row below the header: for a header at 0 that is 40 high this gives 40, and
    // details starting at exactly 40 pass.
    const int firstHeaderBottom = firstHeader->mapTo(viewport, QPoint(0, firstHeader->height())).y();
    EXPECT_GE(shown.top(), firstHeaderBottom) << "the details lie under the first row's header";
    QCursor::setPos(QPoint(10, 10));
}

// The error band of a row lies inside the list, under its right border, and its text keeps as wide
// a margin on the right as on the left, whatever its length.
TEST_F(ListRowFixture, ListRowErrorBandStaysInsideTheListWithItsTextClearOfTheRightEdge)
{
    Fill({{"Orders", kUri}});
    ShowWindow();
    DataSourceListItem *row = RowOf(kUri);
    ASSERT_NE(row, nullptr);
    Delegate().SetRefreshErrorLookupForTesting(DatedRecordOfTypeOne);
    Model().OnRefreshFailed(TString::fromUtf8(kUri), 15, TString(), 1, TString(), nullptr);
    Settle();
    row = RowOf(kUri);
    ASSERT_NE(row, nullptr);
    row->OnHidingExpandingItemDetail();
    Settle();
    row = RowOf(kUri);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(CorTest::SaveWindowScreenshot(&Window(), QStringLiteral("error-band-margins")));

    const auto *band = Child<QWidget>(row, "m_statusFrame");
    const auto *error = Child<QLabel>(row, "m_errorString");
    ASSERT_TRUE(band->isVisible());
    QWidget *viewport = row->parentWidget();
    const QRect bandInList(band->mapTo(viewport, QPoint(0, 0)), band->size());
    // QRect counts the right edge as the last pixel inside, on both sides alike: a band at 0 that
    // is 300 wide ends at 299 and just fits a list of the same width.
    EXPECT_LE(bandInList.right(), viewport->rect().right()) << "the band runs over the list's right border";
    const int left = error->x();
    // Measured in the band's coordinates. In a band 300 wide, a label at 12 with a width of 276
    // leaves 300 - 288 = 12 on the right, which equals the left margin and passes.
    const int right = band->width() - (error->x() + error->width());
    EXPECT_GE(right, left) << "the text's box ends " << right << " pixels before the band's edge, " << left
                           << " after its start";
    // Word wrap cannot break inside a word, so the measured width exceeds the label's when a
    // single word is too long for it. That is the case this check catches.
    const QRect needed = QFontMetrics(error->font())
                             .boundingRect(QRect(0, 0, error->width(), 10000),
                                 Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, error->text());
    EXPECT_LE(needed.width(), error->width()) << error->text().toStdString();
}
