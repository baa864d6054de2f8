/*
 * Checks that the component manager starts components in the order they were added and stops them
 * in reverse, also when some of them throw. Recording components append each call to a journal
 * shared with the fixture, so comparing the journal with a list verifies both which calls were
 * made and their order. A failed start undoes what had been started and passes the original
 * exception on, whereas failures while stopping are only logged. Destroying a started manager
 * stops it too.
 */
#include "sync/startup/StartableComponentManager.h"

#include "tests/sync/core/LogCapture.h"

#include "sync/core/DataSyncException.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace VizoRuze;

// A component that records its starts and stops in a shared journal and fails as told.
class RecordingComponent : public IStartable
{
public:
    // Covers the program's own exception type, a standard exception and a thrown value that is
    // neither, since a manager has to handle each differently.
    enum class Failure { None, DataSync, Standard, Other };

    // The journal is held by reference, so it must outlive the component.
    RecordingComponent(std::string name, std::vector<std::string> &journal)
        : m_name(std::move(name)), m_journal(journal)
    { }

    void Start() override
    {
        // Recorded before failing, so a start that throws still appears in the journal.
        m_journal.push_back("start " + m_name);
        Fail(startFailure);
    }
    void Stop() override
    {
        // Likewise recorded first, so a failing stop still shows that it was attempted.
        m_journal.push_back("stop " + m_name);
        Fail(stopFailure);
    }

    // Public and changeable, so a test can choose the failure after the component has been built.
    Failure startFailure = Failure::None;
    Failure stopFailure = Failure::None;

private:
    void Fail(Failure failure)
    {
        switch (failure) {
        case Failure::None:
            return;
        case Failure::DataSync:
            throw DataSyncException(7, TString(u"broken ") + TString::fromUtf8(m_name));
        case Failure::Standard:
            throw std::runtime_error("standard " + m_name);
        case Failure::Other:
            // An int derives from no exception class, so only a catch-all or a catch of int can
            // take it.
            throw 42;
        }
    }

    std::string m_name;
    std::vector<std::string> &m_journal;
};

class StartableManager : public ::testing::Test
{
protected:
    StartableManager() : first("1", journal), second("2", journal), third("3", journal) { }

    // The manager is given pointers to the fixture's components, which outlive any manager local
    // to a test.
    void AddAll(StartableComponentManager &manager)
    {
        manager.Add(&first);
        manager.Add(&second);
        manager.Add(&third);
    }

    CorTest::LogCapture log;
    // Declared before the components, which are constructed with a reference to it.
    std::vector<std::string> journal;
    RecordingComponent first;
    RecordingComponent second;
    RecordingComponent third;
};

TEST_F(StartableManager, StartsInOrderAndStopsInReverse)
{
    StartableComponentManager manager;
    AddAll(manager);
    manager.Start();
    EXPECT_TRUE(manager.IsStarted());
    manager.Stop();
    EXPECT_FALSE(manager.IsStarted());
    EXPECT_EQ(journal, (std::vector<std::string>{"start 1", "start 2", "start 3", "stop 3", "stop 2", "stop 1"}));
}

// A refused second start must not disturb the first: the manager stays started and the journal
// shows a single start.
TEST_F(StartableManager, SecondStartRaisesAndLeavesItStarted)
{
    StartableComponentManager manager(&first);
    manager.Start();
    try {
        manager.Start();
        ADD_FAILURE() << "second start accepted";
    } catch (const DataSyncException &exception) {
        EXPECT_EQ(exception.GetCategory(), 2u);
        EXPECT_EQ(exception.GetMessage(), TString(u"The Corvane Online sync client is already running."));
    }
    EXPECT_TRUE(manager.IsStarted());
    EXPECT_EQ(journal, (std::vector<std::string>{"start 1"}));
}

// The third of four components fails. The fourth is never started, and the third is not stopped
// because its start did not complete; only 2 and then 1 are undone.
TEST_F(StartableManager, FailedStartStopsTheStartedOnesInReverseAndRethrows)
{
    using Failure = RecordingComponent::Failure;
    struct Case
    {
        const char *name;
        Failure failure;
        const char *logged;
    };
    const Case cases[] = {
        {"data sync failure", Failure::DataSync, "Failed to start the component due to the following error: broken 3"},
        {"standard failure", Failure::Standard, "Failed to start the component due to the following error: standard 3"},
        {"other failure", Failure::Other, "Failed to start the component due to the following error: unknown error."},
    };
    for (const Case &row : cases) {
        // The components and the journal are shared by the rows, so what the previous row recorded
        // is removed first.
        journal.clear();
        third.startFailure = row.failure;
        RecordingComponent fourth("4", journal);
        {
            // The inner scope destroys the manager before the journal is compared, so an extra
            // stop from its destructor would show.
            StartableComponentManager manager;
            AddAll(manager);
            manager.Add(&fourth);
            bool caught = false;
            try {
                manager.Start();
            } catch (const DataSyncException &exception) {
                // Each handler accepts only the type and content that belong to its row, which
                // shows that the original exception is rethrown and not wrapped or replaced.
                caught = row.failure == Failure::DataSync && exception.GetMessage() == TString(u"broken 3");
            } catch (const std::runtime_error &exception) {
                caught = row.failure == Failure::Standard && std::string(exception.what()) == "standard 3";
            } catch (int value) {
                caught = row.failure == Failure::Other && value == 42;
            }
            EXPECT_TRUE(caught) << row.name;
            EXPECT_FALSE(manager.IsStarted()) << row.name;
        }
        // The destructor of the manager that did not start stops nothing.
        EXPECT_EQ(journal, (std::vector<std::string>{"start 1", "start 2", "start 3", "stop 2", "stop 1"})) << row.name;
        const std::vector<std::string> errors = log.Lines("error");
        // Fatal when empty, because back() on an empty list is undefined.
        ASSERT_FALSE(errors.empty()) << row.name;
        // The log collects across the rows, so only its last error belongs to this one.
        EXPECT_EQ(errors.back(), row.logged) << row.name;
    }
}

// Each component fails in a different way while stopping, yet all three are stopped, nothing
// leaves Stop and the manager counts as stopped.
TEST_F(StartableManager, StopWalksOnWhenComponentsFail)
{
    using Failure = RecordingComponent::Failure;
    first.stopFailure = Failure::Other;
    second.stopFailure = Failure::Standard;
    third.stopFailure = Failure::DataSync;
    StartableComponentManager manager;
    AddAll(manager);
    manager.Start();
    EXPECT_NO_THROW(manager.Stop());
    EXPECT_FALSE(manager.IsStarted());
    EXPECT_EQ(journal, (std::vector<std::string>{"start 1", "start 2", "start 3", "stop 3", "stop 2", "stop 1"}));
    // The warnings come in stopping order, 3, 2, 1. For the thrown int there is no text to quote,
    // so its line names no cause, unlike the start message with its "unknown error".
    EXPECT_EQ(log.Lines("warn"),
        (std::vector<std::string>{"Failed to stop the component due to the following error: broken 3",
            "Failed to stop the component due to the following error: standard 2", "Failed to stop the component."}));
}

TEST_F(StartableManager, EmptyAndNeverStartedManagers)
{
    {
        StartableComponentManager empty;
        // With nothing to start, the manager still counts as started.
        empty.Start();
        EXPECT_TRUE(empty.IsStarted());
        empty.Stop();
    }
    {
        StartableComponentManager never;
        AddAll(never);
        // Stopping before any start does nothing: the added components are not touched, and
        // neither does the destructor touch them.
        never.Stop();
    }
    EXPECT_TRUE(journal.empty());
}

TEST_F(StartableManager, DestroyingAStartedManagerStopsIt)
{
    {
        // Stop is not called here; the end of this scope triggers it.
        StartableComponentManager manager;
        AddAll(manager);
        manager.Start();
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"start 1", "start 2", "start 3", "stop 3", "stop 2", "stop 1"}));
}

} // namespace
