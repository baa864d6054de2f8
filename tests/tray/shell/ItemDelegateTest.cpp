/*
 * Tests the delegate that draws the list through a fixed pool of row widgets, from its binding of
 * widgets to rows up to its behaviour while another thread replaces the list. Most tests fill the
 * model, call the delegate or raise a model event, and then look at the row widgets, the recorded
 * actions or the log. The two text functions at the end of the file's single-threaded part are
 * tested without the list and make their own application object.
 */
#include "tests/tray/shell/ListTestSupport.h"

#include "sync/records/DataSourceRefreshError.h"
#include "tray/shell/WebAddressOpener.h"

#include "tests/sync/core/LogCapture.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStackedWidget>
#include <QStyleOptionViewItem>
#include <QToolTip>

#include <atomic>
#include <thread>

namespace {

using namespace VizoRuze;
using ItemDelegateFixture = CorTest::ListTestBase;

// Stands for one cell of the list, 438 wide and 39 high. Callers that paint several rows pass row
// * 39 so that the cells lie below one another.
QStyleOptionViewItem CellAt(int y)
{
    QStyleOptionViewItem option;
    option.rect = QRect(0, y, 438, 39);
    return option;
}

std::string RemainingBlanksJoined(const QString &wrapped)
{
    return wrapped.toStdString();
}

} // namespace

TEST_F(ItemDelegateFixture, ItemDelegateRelaysAnEventOnlyToTheRowBoundToItsUri)
{
    Fill(Numbered(3));
    // The rows are looked up by URI just below, which needs widgets that have been bound to the
    // model's rows; showing the window paints them.
    ShowWindow();
    DataSourceListItem *first = RowOf("corvane://site/datasources/0");
    DataSourceListItem *second = RowOf("corvane://site/datasources/1");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Found by object name, so renaming this widget breaks the test. Index 0 of the stack is the
    // idle state and index 1 the progress display.
    const auto *firstStack = first->findChild<QStackedWidget *>(QStringLiteral("m_editButtonStack"));
    const auto *secondStack = second->findChild<QStackedWidget *>(QStringLiteral("m_editButtonStack"));
    Model().OnRefreshStarted(TString(u"corvane://site/datasources/1"), GetUtcNow());
    EXPECT_EQ(firstStack->currentIndex(), 0) << "another row's event leaves this row alone";
    EXPECT_EQ(secondStack->currentIndex(), 1) << "the bound row shows its progress";
    EXPECT_EQ(second->findChild<QLabel *>(QStringLiteral("m_syncTime"))->text().toStdString(), "0 sec");
    Model().OnRefreshStarted(TString(u"corvane://site/datasources/unknown"), GetUtcNow());
    EXPECT_EQ(firstStack->currentIndex(), 0) << "an unknown URI changes nothing";
}

TEST_F(ItemDelegateFixture, ItemDelegateReusesPoolWidgetRowModuloFifteenWithTwentyRows)
{
    Fill(Numbered(20));
    ShowWindow();
    DataSourceStyledItemDelegate &delegate = Delegate();
    const QList<DataSourceListItem *> pool = delegate.GetItems();
    ASSERT_EQ(pool.size(), 15);
    // With a pool of 15, row 18 uses the widget 18 % 15 = 3. Row 3 uses the same one, so painting
    // it below has to bind the widget anew, and title and index must both change over.
    delegate.paint(nullptr, CellAt(0), Model().index(18, 0));
    EXPECT_EQ(pool[3]->GetIndex().row(), 18);
    EXPECT_EQ(pool[3]->GetTitle().toStdString(), "Source 18") << "the row painted last is shown";
    delegate.paint(nullptr, CellAt(39), Model().index(3, 0));
    EXPECT_EQ(pool[3]->GetIndex().row(), 3);
    EXPECT_EQ(pool[3]->GetTitle().toStdString(), "Source 03");
    // A widget over a cell of the first column stays bound; every other one is parked and answers
    // to nothing.
    for (DataSourceListItem *row : pool) {
        // A widget is in one of two whole states: placed in the first column with a URI, or parked
        // at (10000, 10000) without one. A mixed state, such as a parked widget that still has its
        // URI, would let an event reach a row that nobody sees.
        const bool placed = row->geometry().x() == 0 && !row->GetDataSourceUri().empty();
        const bool parked = row->geometry().topLeft() == QPoint(10000, 10000) && row->GetDataSourceUri().empty();
        EXPECT_TRUE(placed || parked) << row->GetTitle().toStdString();
    }
    // An index that addresses no row must be harmless to paint. Parking then has to clear the
    // titles as well as move the widgets away.
    delegate.paint(nullptr, CellAt(0), QModelIndex());
    delegate.ParkAllItems();
    for (DataSourceListItem *row : pool) {
        EXPECT_EQ(row->geometry().topLeft(), QPoint(10000, 10000));
        EXPECT_TRUE(row->GetTitle().empty());
    }
}

TEST_F(ItemDelegateFixture, ItemDelegateRunsItsTimerExactlyWhileSomethingRuns)
{
    Fill(Numbered(3));
    DataSourceStyledItemDelegate &delegate = Delegate();
    std::vector<std::string> relayed;
    // Writes down the failures as the delegate passes them on to the row widgets, with the five
    // arguments joined by bars.
    QObject::connect(&delegate, &DataSourceStyledItemDelegate::RefreshFailed,
        [&relayed](TString uri, int errorType, TString time, uint refreshErrorType, TString message) {
            relayed.push_back(uri.toStdString() + "|" + std::to_string(errorType) + "|" + time.toStdString() + "|" +
                std::to_string(refreshErrorType) + "|" + message.toStdString());
        });
    const TString a(u"corvane://site/datasources/0");
    const TString b(u"corvane://site/datasources/1");
    struct Step
    {
        const char *name;
        std::function<void()> act;
        bool timerRunning;
        int count;
    };
    // The steps share one delegate and build on each other, so their order is part of the test.
    // The count goes 0, 1, 2, 2, 1, 0, 0. The forced failure leaves it at 2 because the live query
    // on b is still running. An end without a start, both first and last, must not take the count
    // below zero, or the next start would not bring it back to 1.
    const Step steps[] = {
        {"an end without a start", [&] { Model().OnRefreshCompleted(a); }, false, 0},
        {"a refresh starts", [&] { Model().OnRefreshStarted(a, GetUtcNow()); }, true, 1},
        {"a live query starts too", [&] { Model().OnRemoteQueryStarted(b, GetUtcNow()); }, true, 2},
        {"a forced refresh cannot start", [&] { Model().OnForceRefreshFailed(b); }, true, 2},
        {"the refresh ends", [&] { Model().OnRefreshCompleted(a); }, true, 1},
        {"the live query fails", [&] { Model().OnRemoteQueryFailed(b, 3, TString(), 0, TString()); }, false, 0},
        {"a second failure without a start", [&] { Model().OnRemoteQueryFailed(b, 3, TString(), 0, TString()); }, false,
            0},
    };
    for (const Step &step : steps) {
        step.act();
        EXPECT_EQ(delegate.IsTimerActive(), step.timerRunning) << step.name;
        EXPECT_EQ(delegate.GetRunningCount(), step.count) << step.name;
    }
    ASSERT_FALSE(relayed.empty());
    // The forced failure comes before the live query's failures, so it is the first entry. It has
    // the status -1000, no time, refresh error type 0 and no message, hence the two bars side by
    // side and the one at the end.
    EXPECT_EQ(relayed.front(), "corvane://site/datasources/1|-1000||0|") << "the forced failure as the rows get it";
}

TEST_F(ItemDelegateFixture, ItemDelegateButtonsCallTheActionsAndAnIndexThatIsGoneDoesNothing)
{
    Fill(Numbered(2));
    DataSourceStyledItemDelegate &delegate = Delegate();
    const QModelIndex index = Model().index(1, 0);
    delegate.Refresh(index);
    delegate.Remove(index);
    delegate.ShowErrorDetails(index);
    actions->dataSourceUrl = TString(u"https://online.example.test/site/datasources/1");
    // Has to exist before OpenSchedule runs, as it collects the addresses that would be opened.
    CorTest::OpenedAddresses opened;
    delegate.OpenSchedule(index);
    EXPECT_EQ(actions->calls,
        (std::vector<std::string>{"RefreshDataSource(corvane://site/datasources/1,0)",
            "RemoveDataSource(corvane://site/datasources/1)", "ShowDetailErrorDialog()",
            "GetDataSourceUrl(corvane://site/datasources/1)"}));
    EXPECT_EQ(opened.opened, (std::vector<std::string>{"https://online.example.test/site/datasources/1"}));

    // A list that shrank under the row: the stale index addresses nothing.
    Fill(Numbered(1));
    // The index was made when there were two rows and still says row 1, while the list now has row
    // 0 alone. The recorded calls are cleared so that an empty list afterwards proves that none of
    // the three actions got through.
    actions->calls.clear();
    delegate.Refresh(index);
    delegate.Remove(index);
    delegate.OpenSchedule(index);
    EXPECT_TRUE(actions->calls.empty());
    EXPECT_FALSE(delegate.GetItemData(index).isValid());
    EXPECT_FALSE(delegate.HasWarning(index));
}

TEST_F(ItemDelegateFixture, ItemDelegateOpensTheScheduleOnlyOverHttpsOrLoopbackHttp)
{
    Fill(Numbered(1));
    struct Case
    {
        const char16_t *address;
        // The scheme the refusal names, or null when the address is opened.
        const char *refusedScheme;
    };
    // The scheme is compared without regard to case, and plain http passes for the loopback names
    // and addresses alone. Text without a scheme, including the empty address, is refused with an
    // empty scheme in the message.
    const Case cases[] = {
        {u"https://online.example.test/#/site/s/datasources/1?ticket=T1", nullptr},
        {u"HTTPS://online.example.test/x", nullptr},
        {u"http://127.0.0.1:8443/x", nullptr},
        {u"http://[::1]/x", nullptr},
        {u"http://localhost/x", nullptr},
        {u"http://online.example.test/x?ticket=T2", "http"},
        {u"file:///etc/passwd", "file"},
        {u"javascript:alert(1)", "javascript"},
        {u"mailto:someone@example.test", "mailto"},
        {u"ftp://online.example.test/x", "ftp"},
        {u"", ""},
        {u"not an address", ""},
    };
    for (const Case &testCase : cases) {
        const std::string address = TString(testCase.address).toStdString();
        SCOPED_TRACE(address);
        // Made anew for each address, so the counts below belong to that address and no earlier
        // refusal is seen again.
        CorTest::LogCapture log;
        CorTest::OpenedAddresses opened;
        actions->dataSourceUrl = TString(testCase.address);
        Delegate().OpenSchedule(Model().index(0, 0));
        const bool open = testCase.refusedScheme == nullptr;
        EXPECT_EQ(opened.opened.size(), open ? 1u : 0u);
        // The predicate is checked beside the action, so the two cannot drift apart without a
        // failure here.
        EXPECT_EQ(IsOpenableWebAddress(TString(testCase.address).toQString()), open);
        const std::vector<std::string> errors = log.Lines("error");
        if (open) {
            // The message after the operator is evaluated only when the check fails, so front() is
            // not called on an empty list.
            EXPECT_TRUE(errors.empty()) << errors.front();
            continue;
        }
        // The refusal is logged by the scheme alone: the rest may carry the sign-in ticket.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors.front(),
            std::string("Not opening a web address with the scheme \"") + testCase.refusedScheme +
                "\": only https (http for this computer) is opened.");
    }
}

TEST_F(ItemDelegateFixture, ItemDelegateRowQueriesFollowTheItem)
{
    CorTest::ListSource file{"Sheet", "corvane://site/datasources/file", "cortest-file"};
    CorTest::ListSource parse{"Broken", "corvane://site/datasources/parse"};
    parse.definition = "parse";
    CorTest::ListSource missing{"Locked", "corvane://site/datasources/locked", "cortest-server"};
    missing.definition = "credentials";
    Fill({file, parse, missing});
    DataSourceStyledItemDelegate &delegate = Delegate();
    // Finds the row by its URI and not by its position in Fill, so the test does not depend on the
    // order in which the model keeps its rows. The index is looked up again after each reported
    // failure for the same reason.
    auto rowOf = [this](const char *uri) {
        for (int row = 0; row < Model().GetRowCount(); ++row) {
            DataSourceItem item;
            if (Model().CopyItemIfExists(row, item) && item.m_uri.toStdString() == uri)
                return Model().index(row, 0);
        }
        return QModelIndex();
    };
    EXPECT_TRUE(delegate.HasParseError(rowOf("corvane://site/datasources/parse")));
    EXPECT_FALSE(delegate.HasParseError(rowOf("corvane://site/datasources/file")));
    EXPECT_TRUE(delegate.CredentialsMissing(rowOf("corvane://site/datasources/locked")));
    EXPECT_TRUE(delegate.NeedsConnectionFix(rowOf("corvane://site/datasources/locked")));

    struct FileCase
    {
        uint32_t refreshErrorType;
        bool filePathError;
        bool blocking;
    };
    // The three failures have the same status 15 and differ in the refresh error type alone: 47
    // and 5043 are file path errors that also block, while 48 is neither.
    const FileCase fileCases[] = {{47, true, true}, {5043, true, true}, {48, false, false}};
    for (const FileCase &fileCase : fileCases) {
        Model().OnRefreshFailed(TString(u"corvane://site/datasources/file"), 15, TString(), fileCase.refreshErrorType,
            TString(u"missing"), nullptr);
        const QModelIndex index = rowOf("corvane://site/datasources/file");
        EXPECT_EQ(delegate.IsFilePathError(index), fileCase.filePathError) << fileCase.refreshErrorType;
        EXPECT_EQ(delegate.IsBlockingFilePathError(index), fileCase.blocking) << fileCase.refreshErrorType;
    }

    // Goes through each code from 0 to 2199, so a code added to the set by mistake is found as
    // well as one that is lost. The set is 0, 23, 41, 2001 and 2101. The first difference ends the
    // test and names its code.
    for (uint32_t code = 0; code < 2200; ++code) {
        const bool credential = code == 0 || code == 23 || code == 41 || code == 2001 || code == 2101;
        ASSERT_EQ(DataSourceStyledItemDelegate::IsCredentialErrorCode(code), credential) << code;
    }
}

TEST(ItemDelegateElideToBox, FitsTheTextIntoTheBoxWithTheWidgetsOwnMetrics)
{
    // QApplication keeps a reference to argc, so it is declared first and destroyed last. The
    // application has to exist before fonts and widgets are used.
    int argc = 0;
    QApplication application(argc, nullptr);
    QLabel label;
    label.setFont(QFont(QStringLiteral("Segoe UI"), 9));
    const QFontMetrics metrics(label.font());
    // The boxes are measured in this font's own line height and word width, so the cases hold on
    // machines where the font is replaced by another.
    const int line = metrics.lineSpacing();
    const QString word = QStringLiteral("refresh");
    const int wordWidth = metrics.horizontalAdvance(word);
    struct Case
    {
        const char *name;
        QString text;
        int width;
        int height;
        QString expected;
    };
    const QString three = word + QLatin1Char('\n') + word + QLatin1Char('\n') + word;
    const QString longWord = QString(60, QLatin1Char('x'));
    // The width wordWidth + 10 is meant to hold one "refresh" but not two. Three words in a box
    // two lines high therefore keep two lines, and the second ends with "...", giving "refresh
    // refresh...". A box of line - 1 holds no line at all and gives an empty text. The breaks come
    // back as blanks because the label does its own wrapping.
    const Case cases[] = {
        {"width 0 gives nothing", word, 0, 100, QString()},
        {"height 0 gives nothing", word, 100, 0, QString()},
        {"a text that fits is kept", word, wordWidth + 10, line, word},
        {"line feeds are kept as lines, joined by blanks", three, wordWidth + 10, 3 * line,
            word + QLatin1Char(' ') + word + QLatin1Char(' ') + word},
        {"lines that do not fit are dropped and the last kept one ends with ...", three, wordWidth + 10, 2 * line,
            word + QLatin1Char(' ') + word + QStringLiteral("...")},
        {"a line no box holds leaves nothing, not even ...", three, wordWidth + 10, line - 1, QString()},
        {"words are re-flowed into lines", word + QLatin1Char(' ') + word, wordWidth + 10, 2 * line,
            word + QLatin1Char(' ') + word},
        {"one word wider than the box is elided", longWord, 50, line, metrics.elidedText(longWord, Qt::ElideRight, 50)},
    };
    for (const Case &testCase : cases) {
        EXPECT_EQ(DataSourceStyledItemDelegate::ElideToBox(
                      TString::fromQString(testCase.text), testCase.width, testCase.height, metrics)
                      .toQString()
                      .toStdString(),
            testCase.expected.toStdString())
            << testCase.name;
    }
}

TEST(ItemDelegateWrapToolTip, BreaksIntoLinesNoWiderThanTheLimitAndLosesNoCharacter)
{
    int argc = 0;
    QApplication application(argc, nullptr);
    const QFontMetrics metrics(QToolTip::font());
    struct Case
    {
        const char *name;
        QString text;
        int maxWidth;
    };
    // Several limits cannot be met: with width 0 or a single "W" that is too wide, the text must
    // still come back whole and the loop must end. The last case takes its limit from "aaaa ", so
    // that breaks fall among several blanks, where it is easiest to drop one too many.
    const Case cases[] = {
        {"a sentence",
            QStringLiteral("The data source could not be refreshed because the database refused the login "
                           "of the user given in its connection."),
            150},
        {"one word wider than the box", QString(80, QLatin1Char('w')), 100},
        {"width 0", QStringLiteral("ab cd"), 0},
        {"a single character wider than the box", QStringLiteral("W"), 0},
        {"a fitting text", QStringLiteral("short"), 350},
        {"an empty text", QString(), 350},
        {"blanks at the break", QStringLiteral("aaaa  bbbb   cccc"),
            metrics.horizontalAdvance(QStringLiteral("aaaa "))},
    };
    for (const Case &testCase : cases) {
        const QString wrapped =
            DataSourceStyledItemDelegate::WrapToolTip(TString::fromQString(testCase.text), testCase.maxWidth)
                .toQString();
        const QStringList lines = wrapped.split(QLatin1Char('\n'));
        // Every break either dropped one blank or nothing: the characters left, in order, are the text's.
        QString rejoined;
        // Position is the place in the original text up to which the lines have been matched.
        int position = 0;
        for (const QString &line : lines) {
            // At the start of a later line, a blank found at this place in the original is the one
            // the break replaced, and it is put back. For the lines "ab" and "cd" of "ab cd",
            // position is 2 after the first line, the blank there is added, and "cd" completes the
            // text. A break inside a word finds no blank and adds nothing.
            if (!rejoined.isEmpty() && position < testCase.text.size() &&
                testCase.text.at(position) == QLatin1Char(' '))
                rejoined += QLatin1Char(' '), ++position;
            rejoined += line;
            position += line.size();
        }
        EXPECT_EQ(rejoined.toStdString(), testCase.text.toStdString())
            << testCase.name << ": " << RemainingBlanksJoined(wrapped);
        // The last line is left out of the measuring. Lines of one character are skipped too,
        // because they cannot be broken further even when they are wider than the limit.
        for (int lineIndex = 0; lineIndex + 1 < lines.size(); ++lineIndex) {
            if (lines[lineIndex].size() > 1) {
                EXPECT_LE(metrics.horizontalAdvance(lines[lineIndex]), testCase.maxWidth) << testCase.name;
            }
        }
        // A text within the limit must come back without a break, which also covers the empty
        // text.
        if (metrics.horizontalAdvance(testCase.text) <= testCase.maxWidth) {
            EXPECT_EQ(wrapped.toStdString(), testCase.text.toStdString()) << "fits unchanged: " << testCase.name;
        }
    }
}

TEST_F(ItemDelegateFixture, ItemDelegateReadsRowsSafelyWhileAWorkerSwapsTheListAThousandTimes)
{
    Fill(Numbered(20));
    ShowWindow();
    // Two versions of the list, swapped in turn by a worker as a background checkpoint would.
    std::vector<std::shared_ptr<DataSourceCollection>> versions;
    // The two versions differ in length, so a row from 3 to 19 exists in one and not in the other.
    // Both are built before the worker starts, and the worker itself does nothing but exchange
    // them.
    for (const int count : {20, 3}) {
        std::string json = "{\"datasources\":[";
        for (int position = 0; position < count; ++position) {
            json += (position ? "," : "") + std::string("{\"datasourceId\":") + std::to_string(position + 1) +
                ",\"unifiedDatasourceId\":1,\"datasourceName\":\"Swap " + std::to_string(position) +
                "\",\"datasourceUri\":\"corvane://site/datasources/" + std::to_string(position) + "\"}";
        }
        versions.push_back(DataSourceCollection::FromJson(TString::fromUtf8(json + "]}")));
    }
    std::atomic<bool> done{false};
    // The lambda uses the test's locals by reference, so the thread has to be joined before they
    // go. An ASSERT between here and the join would leave the test with the thread still running,
    // which ends the whole program.
    std::thread worker([&] {
        for (int swap = 0; swap < 1000; ++swap)
            Model().SetDataSourceCollection(versions[swap % 2]);
        done = true;
    });
    DataSourceStyledItemDelegate &delegate = Delegate();
    int reads = 0;
    // Painting and reading stay on the thread of the test, as they would on the GUI thread. The
    // list can change between making the index and any of the calls below, so each call has to
    // cope with a row that has just gone or now holds another source.
    while (!done) {
        for (int row = 0; row < 20; ++row) {
            const QModelIndex index = Model().index(row, 0);
            delegate.paint(nullptr, CellAt(row * 39), index);
            delegate.GetItemData(index);
            delegate.HasWarning(index);
            delegate.IsBlockingFilePathError(index);
            delegate.HasErrorDetails(index);
            delegate.Refresh(index);
            ++reads;
        }
    }
    // After the join the list no longer changes. The last swap is number 999, and 999 % 2 = 1
    // selects the version with three rows.
    worker.join();
    // With no reads at all, the loop would have tested nothing.
    EXPECT_GT(reads, 0);
    // The last version holds three rows: they bind, a fourth addresses nothing.
    for (int row = 0; row < 4; ++row)
        delegate.paint(nullptr, CellAt(row * 39), Model().index(row, 0));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(delegate.GetItems()[row]->GetTitle().toStdString(), "Swap " + std::to_string(row));
    EXPECT_FALSE(delegate.GetItemData(Model().index(3, 0)).isValid());
}
