/*
 * Follows two workflows, one that completes after a few polls and one that in practice never does,
 * and checks that the monitor reports each exactly once, as complete and as timed out. A clock
 * passed to the monitor lets the test skip the hour's limit instead of waiting for it. The main
 * thread pumps Qt events to receive the reports while the monitor does its checks.
 */
#include "sync/monitors/WorkflowMonitor.h"

#include "sync/hub/ClientAdmin.h"
#include "sync/hub/WorkflowStatus.h"
#include "sync/remote/RemoteAgentProxy.h"

#include "tests/sync/signin/SignInTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <map>

using namespace std::chrono_literals;

TEST(Monitors, WorkflowMonitorReportsACompletedWorkflowAndOneThatStaysStartedTooLongOnce)
{
    CorTest::HandlerEnvironment environment;
    const auto saml = environment.SignInAndFillPool(u"agent-1");
    auto proxy = std::make_shared<VizoRuze::RemoteAgentProxy>(environment.handler, nullptr);
    proxy->RegisterAgent(saml->GetConnection()->GetClientLoginInformation(), TString(u"UTC"));
    CorStandin::WorkflowState quick;
    quick.id = "wf-quick";
    quick.pollRateMs = 10;
    quick.pollsUntilComplete = 2;
    environment.Standin().Model().SetWorkflow(quick);
    CorStandin::WorkflowState endless = quick;
    endless.id = "wf-endless";
    // Even at one poll every 10 ms, a million polls take 10,000 s, far beyond the 30 s this test
    // waits.
    endless.pollsUntilComplete = 1000000;
    environment.Standin().Model().SetWorkflow(endless);

    // Keeps a list for each id, so a repeated report would show as a second element.
    std::map<std::string, std::vector<int>> reports;
    const auto hub = VizoRuze::ClientAdmin::GetInstance();
    QObject::connect(hub.get(), &VizoRuze::ClientAdmin::OnWorkflowUpdate,
        [&](TString id, VizoRuze::WorkflowStatus status) { reports[id.toUtf8()].push_back(static_cast<int>(status)); });

    // The clock jumps two hours once the quick one has completed, past the hour the other may take.
    std::atomic<int> hoursAhead{0};
    VizoRuze::WorkflowMonitor monitor(VizoRuze::DataSyncMonitor::Interval(20), boost::posix_time::hours(1), proxy,
        nullptr, [&] { return VizoRuze::GetUtcNow() + boost::posix_time::hours(hoursAhead.load()); });
    monitor.AddWorkflow(TString(u"wf-quick"));
    monitor.AddWorkflow(TString(u"wf-endless"));
    monitor.Start();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (reports.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        // Moving the clock earlier would put the quick workflow past its hour as well, and it
        // could be reported as timed out.
        if (reports.count("wf-quick"))
            hoursAhead = 2;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // A few more checks: nothing is reported twice.
    const auto settle = std::chrono::steady_clock::now() + 200ms;
    // 200 ms leaves room for about ten more checks at the 20 ms interval.
    while (std::chrono::steady_clock::now() < settle)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    monitor.Stop();
    EXPECT_EQ(reports["wf-quick"], std::vector<int>{static_cast<int>(VizoRuze::WorkflowStatus::Complete)});
    EXPECT_EQ(reports["wf-endless"], std::vector<int>{static_cast<int>(VizoRuze::WorkflowStatus::Timeout)});
}
