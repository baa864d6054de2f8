/*
 * Checks how a reported server state becomes a tray picture, a tool tip and a remembered state,
 * which states count as unusable, and which text a refresh error code gets. The first test walks
 * one application through a fixed list of states, so a row starts from what the rows before it
 * left behind, and their order is part of the test. It also plays the service's end of two local
 * pipes and compares the frames the application sent. The other two tests need no such history:
 * one sets the state directly, the other compares lookups with string table entries.
 */
#include "tray/ipc/DataStreamFrames.h"
#include "tray/ipc/PrivateLocalSockets.h"
#include "tray/ipc/ServicePipeMessages.h"
#include "tray/shell/DataSyncSvcStateAndControl.h"
#include "tray/shell/TrayIconMenu.h"
#include "tray/signin/ErrorTextTable.h"

#include "platform/corcore/LookupTStr.h"

#include "tests/support/QtWait.h"
#include "tests/tray/shell/ListTrayFixture.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <algorithm>
#include <set>

using namespace VizoRuze;
using CorTest::ListTrayFixture;

namespace {

class TrayState : public ListTrayFixture
{
protected:
    // The cast from a plain number lets the table report values outside the usual range, such as
    // -4 and 40.
    void Report(int state, const char16_t *message = u"")
    {
        application->OnStateChanged(static_cast<DataSyncServerState>(state), TString(message));
    }
};

// Expected with the normal and busy pictures, and with the warning after sign-out (12), which
// brings no text of its own.
const std::string kName = "Corvane Online sync client";

} // namespace

TEST_F(TrayState, EachStateShowsItsPictureAndToolTipAndTheHoldsAfterNineAndTwelve)
{
    PublishAndLoad({"orders"});
    // The test plays the sync service at the application's pipes, so that its requests are heard.
    const std::shared_ptr<DataSyncSvcStateAndControl> service = application->GetSvcStateAndControl();
    QLocalServer requestPipe;
    ASSERT_TRUE(ListenPrivately(requestPipe, service->GetPipes().GetServerName()));
    QLocalSocket alive;
    alive.connectToServer(PrivateSocketPath(service->GetPipes().GetNotificationPipeName()));
    // Both connections must stand before the next step: nextPendingConnection returns null when
    // nothing is waiting. The socket it returns belongs to requestPipe, so the test does not
    // delete it.
    ASSERT_TRUE(CorTest::WaitUntil([&] { return service->GetPipes().IsConnected(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(CorTest::WaitUntil([&] { return requestPipe.hasPendingConnections(); }, std::chrono::seconds(10)));
    QLocalSocket *requests = requestPipe.nextPendingConnection();
    int loggedIn = 0;
    QObject::connect(hub.get(), &ClientAdmin::OnClientLoggedIn, hub.get(), [&loggedIn] { ++loggedIn; });
    struct Step
    {
        const char *label;
        int state;
        const char16_t *message;
        // Puts the item "orders" into the failed condition before the state is reported.
        bool flagOrders;
        uint32_t picture;
        std::string toolTip;
        // Differs from the reported state when a report is held back or mapped: 7 during a refresh
        // leaves 1, and 3 is remembered as 13.
        int remembered;
    };
    // Report 7 shows why the order matters: after 1 or 14 it leaves the busy picture and the
    // remembered state alone, after 2 it is remembered as 7, and after 12 it is ignored until 11
    // signs in again. State 9 holds against 4 but gives way to 10. In the three flagged rows only
    // the display is frozen at "no link"; the remembered state still moves to 1, 2 and 5.
    const std::vector<Step> steps = {
        {"refresh started", 1, u"", false, kTrayIconBusy, kName, 1},
        {"internet change while refreshing keeps busy", 7, u"", false, kTrayIconBusy, kName, 1},
        {"refresh completed", 2, u"", false, kTrayIconNormal, kName, 2},
        {"internet change after it shows normal", 7, u"", false, kTrayIconNormal, kName, 7},
        {"live query started", 14, u"", false, kTrayIconBusy, kName, 14},
        {"internet change while it runs keeps busy", 7, u"", false, kTrayIconBusy, kName, 14},
        {"live query completed", 15, u"", false, kTrayIconNormal, kName, 15},
        {"connection down", 6, u"", false, kTrayIconWarning, LookupTStr(612638596).toUtf8(), 6},
        {"connection up", 5, u"", false, kTrayIconNormal, kName, 5},
        {"signed out", 12, u"", false, kTrayIconWarning, kName, 12},
        {"connection up holds after sign-out", 5, u"", false, kTrayIconWarning, kName, 12},
        {"internet holds after sign-out", 7, u"", false, kTrayIconWarning, kName, 12},
        {"signed in", 11, u"", false, kTrayIconNormal, kName, 11},
        {"unauthorized", 9, u"", false, kTrayIconError, LookupTStr(1835325306).toUtf8(), 9},
        {"list downloaded holds after unauthorized", 4, u"", false, kTrayIconError, LookupTStr(1835325306).toUtf8(), 9},
        {"sign-in failed", 10, u"", false, kTrayIconWarning, LookupTStr(1202087298).toUtf8(), 10},
        {"refresh failed", 3, u"the refresh failed", false, kTrayIconError, "the refresh failed", 13},
        {"needs attention without a message", 13, u"", false, kTrayIconError, "", 13},
        {"live query failed", 16, u"no link", false, kTrayIconError, "no link", 13},
        {"a flagged item keeps its display on a start", 1, u"", true, kTrayIconError, "no link", 1},
        {"and on a completion", 2, u"", true, kTrayIconError, "no link", 2},
        {"and under the general rule", 5, u"", true, kTrayIconError, "no link", 5},
        {"a negative state follows the general rule", -4, u"", false, kTrayIconNormal, kName, -4},
        {"a state above 16 too", 40, u"", false, kTrayIconNormal, kName, 40},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.label);
        // The item is set anew for each row, because a failure left by a flagged row would keep
        // the error picture. The row for -4 needs this to come back to normal.
        if (step.flagOrders)
            model->OnRefreshFailed(TString(u"orders"), 3, TString(), 0, TString(), nullptr);
        else
            model->OnRefreshCompleted(TString(u"orders"));
        Report(step.state, step.message);
        EXPECT_EQ(ShownPicture(), step.picture);
        EXPECT_EQ(ToolTip(), step.toolTip);
        EXPECT_EQ(static_cast<int>(application->GetServerState()), step.remembered);
    }
    // State 11 occurs once in the table, so one login signal is due. The whole list of actions is
    // compared next, so an extra call from another row fails as well.
    EXPECT_EQ(loggedIn, 1);
    EXPECT_EQ(actions->calls, (std::vector<std::string>{"StopServiceForUnauthorizedClient"}));
    const QString getState = ServicePipe::MakeRequest(ServicePipe::kGetStateRequest).toQString();
    DataStreamFrameReader reader(ServicePipe::MaxFrameBytes());
    std::vector<QString> received;
    // Bytes can arrive in pieces or several frames at once, so each pass appends what is there and
    // takes out the complete frames. The reader and the list live outside the lambda to keep
    // partial data between passes.
    ASSERT_TRUE(CorTest::WaitUntil(
        [&] {
            reader.Append(requests->readAll());
            QString text;
            while (reader.TakeFrame(text))
                received.push_back(text);
            return std::count(received.begin(), received.end(), getState) >= 1;
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(received,
        (std::vector<QString>{ServicePipe::MakeRequest(ServicePipe::kHandshakeRequest).toQString(), getState}))
        << "the handshake, then one question for the service's state";
}

TEST_F(TrayState, TheServerStateIsUnusableExactlyForThreeSixEightNineTenTwelveAndSixteen)
{
    const std::set<int> unusable = {3, 6, 8, 9, 10, 12, 16};
    // The loop runs one past 16, so the state just above the last unusable one is checked too.
    // Comparing with the set tests both directions: a listed state must be unusable and an
    // unlisted one usable.
    for (int state = 0; state <= 17; ++state) {
        // Set directly: 3 and 16 are remembered as 13 by the display itself.
        application->SetServerStateForTesting(static_cast<DataSyncServerState>(state));
        EXPECT_EQ(application->IsServerStateUsable(), unusable.count(state) == 0) << state;
    }
}

TEST(TrayStateTexts, EveryRefreshErrorCodeHasItsTextAndAnyOtherTheGeneralOne)
{
    // Each row joins the codes that share one text with that text's id. The last row holds codes
    // that fall to the general text, among them gaps between listed codes and values too large for
    // a signed 32-bit number.
    const std::vector<std::pair<std::vector<uint32_t>, uint32_t>> table = {{{0, 41, 2001}, 1011863086},
        {{1, 3, 34}, 1908114906}, {{2}, 1000799290}, {{5, 3001, 5023}, 862601061}, {{6}, 1017428254}, {{7}, 1146319503},
        {{8}, 82362397}, {{9}, 526330741}, {{10}, 135627835}, {{11}, 2019197442}, {{12}, 1675492681},
        {{13}, 1918151575}, {{14}, 1706358221}, {{15}, 674294203}, {{16, 28, 31, 33}, 162046919}, {{17}, 519863159},
        {{18}, 259698797}, {{19}, 2131137881}, {{20}, 57185535}, {{21}, 689573755}, {{23, 2101}, 1751262116},
        {{24}, 524050366}, {{27}, 1012162073}, {{29}, 464423250}, {{30}, 101495204}, {{32}, 1559703916},
        {{35}, 196007996}, {{36}, 1272484558}, {{42}, 528571268}, {{47, 5043}, 598414448}, {{51}, 1498142777},
        {{53}, 1670066393}, {{4, 22, 25, 26, 37, 4000000000u, 0xFFFFFFFFu}, 1323273288}};
    for (const auto &[codes, stringId] : table) {
        for (const uint32_t code : codes) {
            EXPECT_EQ(DataSyncApplication::GetRefreshErrorText(code), LookupTStr(stringId)) << code;
            // The comparison above would also pass if both sides held the same unusable text, so
            // any text containing "[[" is rejected separately.
            EXPECT_EQ(LookupTStr(stringId).find(u"[["), TString::npos) << stringId;
        }
    }
    EXPECT_EQ(DataSyncApplication::GetRefreshErrorText(2001), DataSyncApplication::GetRefreshErrorText(0));
    EXPECT_EQ(DataSyncApplication::GetErrorTypeText(18), LookupTStr(ErrorTextTable::kUnknownCategoryText));
    EXPECT_EQ(DataSyncApplication::GetErrorTypeText(-1), LookupTStr(ErrorTextTable::kUnknownCategoryText));
}
