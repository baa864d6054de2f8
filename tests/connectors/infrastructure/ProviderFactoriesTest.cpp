// The provider factories: the connect-on-thread rules before ConstructProtocol, SQL Server's
// attribute copy and PowerPivot's choice of protocol, with creators that record what they got.
#include "connectors/infrastructure/ProviderFactories.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/platform/cordata/ProtocolTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace provider_factories_test {

// What the recording creator saw of its last call.
struct CreatorRecord
{
    // The creator may run on a platform task, so its writes are made under this lock. The tests
    // read the fields without it, but only after the construct call has returned and the creator
    // is done.
    std::mutex mutex;
    int calls = 0;
    bool onOtherThread = false;
    AttributeMap attributes;
    // The thread that last called ResetRecord, against which the creator compares its own.
    std::thread::id caller;
};

// Creators are passed as template arguments, as plain functions that carry no state, so what they
// saw has to go to one place that everyone can reach.
CreatorRecord &Record()
{
    static CreatorRecord record;
    return record;
}

// Must be called on the thread that makes the construct call, right before it, because that thread
// is noted as the caller. From another thread, onOtherThread would come out true even without a
// task.
void ResetRecord()
{
    CreatorRecord &record = Record();
    std::lock_guard<std::mutex> lock(record.mutex);
    record.calls = 0;
    record.onOtherThread = false;
    record.attributes.clear();
    record.caller = std::this_thread::get_id();
}

// ConstructProtocol runs the creator on a platform task exactly when it is given true.
RefCntPtr<IProtocol> RecordingCreator(const AttributeMap &attributes)
{
    CreatorRecord &record = Record();
    {
        // The lock covers only the record and is released before the protocol is constructed, so a
        // constructor that throws or takes long does not hold it.
        std::lock_guard<std::mutex> lock(record.mutex);
        ++record.calls;
        record.onOtherThread = std::this_thread::get_id() != record.caller;
        record.attributes = attributes;
    }
    return new CountingProtocol(attributes);
}

// The SAP BW kind of check: true, or a DataSourceException when the installed provider is old.
struct PrerequisitesProtocol
{
    static bool CheckPrerequisites(const AttributeMap &attributes)
    {
        // Only the value "old" fails; a map without a version passes, which the row for the
        // passing check relies on.
        if (LookupString(attributes, TString(u"provider-version")) == u"old")
            throw DataSourceException(TString(u"The installed provider is too old."), 4);
        return true;
    }
};

// Passed as a type, so the answer is static and does not depend on the attributes. A test sets
// useJDBC before the construct call it is meant for.
struct ToggledJDBCConnection
{
    static std::atomic<bool> useJDBC;
    static bool UseJDBC() { return useJDBC; }
};
std::atomic<bool> ToggledJDBCConnection::useJDBC{false};

const TString kConnectOnThread(ProtocolBase::attrConnectOnThread);

TEST(ProviderFactoriesConnectOnThread, EachRuleDecidesTheFlagBeforeTheCreatorRuns)
{
    struct Row
    {
        const char *name;
        ProtocolConstructor construct;
        AttributeMap attributes;
        bool expectedOnThread;
    };
    using namespace Connect::factories;
    // The rule is a template argument, so each row points to a different instance of the same
    // function. The prerequisite and the unconditional rule are given "no" and still expect a
    // task, which shows that they do not follow the attribute. The OLAP rule uses a task unless
    // told otherwise, and "No" with a capital is enough to tell it.
    const Row rows[] = {
        {"platform rule asked for a task", &ConstructProtocolWith<&RecordingCreator>, {{kConnectOnThread, u"yes"}},
            true},
        {"platform rule told not to", &ConstructProtocolWith<&RecordingCreator>, {{kConnectOnThread, u"no"}}, false},
        {"platform rule without a wait handler", &ConstructProtocolWith<&RecordingCreator, PlatformConnectOnThread>, {},
            false},
        {"OLE DB for OLAP rule by default", &ConstructProtocolWith<&RecordingCreator, OLAPConnectOnThread>, {}, true},
        {"OLE DB for OLAP rule told not to", &ConstructProtocolWith<&RecordingCreator, OLAPConnectOnThread>,
            {{kConnectOnThread, u"No"}}, false},
        {"prerequisite check passing",
            &ConstructProtocolWith<&RecordingCreator, PrerequisitesConnectOnThread<PrerequisitesProtocol>>,
            {{kConnectOnThread, u"no"}}, true},
        {"true without looking", &ConstructProtocolWith<&RecordingCreator, AlwaysConnectOnThread>,
            {{kConnectOnThread, u"no"}}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ResetRecord();
        RefCntPtr<IProtocol> protocol = row.construct(row.attributes);
        ASSERT_TRUE(protocol);
        EXPECT_EQ(Record().calls, 1);
        EXPECT_EQ(Record().onOtherThread, row.expectedOnThread);
        // The rule may read the map but must hand it on as it was, without adding its decision to
        // it.
        EXPECT_EQ(Record().attributes, row.attributes);
    }
}

TEST(ProviderFactoriesConnectOnThread, AFailedPrerequisiteCheckThrowsBeforeAnyCreatorCall)
{
    ResetRecord();
    // Held in a variable because the commas between template arguments would get in the way inside
    // a test macro.
    const auto construct = &Connect::factories::ConstructProtocolWith<&RecordingCreator,
        Connect::factories::PrerequisitesConnectOnThread<PrerequisitesProtocol>>;
    try {
        construct({{TString(u"provider-version"), TString(u"old")}});
        FAIL() << "a protocol was made";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 4);
        EXPECT_EQ(failure.GetMessage(), u"The installed provider is too old.");
    }
    // The record was reset at the start, so 0 means that the check threw before the creator was
    // reached, on either thread.
    EXPECT_EQ(Record().calls, 0);
}

TEST(ProviderFactoriesConnectOnThread, ACreatorThatThrowsReachesTheCallerUnchangedOnEitherPath)
{
    CountingProtocol::ResetCounters();
    // Makes the constructor of CountingProtocol throw, so the exception starts inside the creator:
    // on the task for "yes", on the calling thread for "no".
    CountingProtocol::GetCounters().failWithType = 1;
    const auto construct =
        &Connect::factories::ConstructProtocolWith<&Connect::factories::CreateProtocol<CountingProtocol>>;
    for (const char16_t *onThread : {u"yes", u"no"}) {
        SCOPED_TRACE(TString(onThread).toUtf8());
        try {
            construct({{kConnectOnThread, TString(onThread)}});
            FAIL() << "a protocol was made";
        } catch (const DataSourceException &failure) {
            // Type and message must be the same on both paths, so an exception that crosses from
            // the task to the caller may not be wrapped or reduced to its text.
            EXPECT_EQ(failure.GetType(), 1);
            EXPECT_EQ(failure.GetMessage(), u"the test server refused the connection");
        }
    }
    EXPECT_EQ(CountingProtocol::GetCounters().constructed, 0);
    // Also ends the forced failure. The setting is shared, and the recording creator of later
    // tests makes a CountingProtocol as well.
    CountingProtocol::ResetCounters();
}

TEST(ProviderFactoriesSQLServer, WithoutJDBCTheCopyAsksForNativeODBCAndTheCallersMapNeverChanges)
{
    const TString nativeOdbc(DataConnectionAttrs::attrNativeODBCProtocol);
    const auto construct = &Connect::factories::ConstructNativeODBCProtocol<ToggledJDBCConnection, &RecordingCreator>;
    struct Row
    {
        const char *name;
        bool useJDBC;
        AttributeMap attributes;
        // What the creator should receive, as opposed to attributes, which is what the caller
        // passes in.
        AttributeMap expectedSeen;
    };
    // Without JDBC the creator sees yes whether the caller gave no value or valueNoAttr; with JDBC
    // the caller's valueNoAttr goes through as it is. The first row also asks not to use a task:
    // that entry reaches the creator, yet the connection is still expected on one.
    const Row rows[] = {
        {"ODBC, no value", false, {{kConnectOnThread, u"no"}},
            {{kConnectOnThread, u"no"}, {nativeOdbc, DataConnectionAttrs::valueYesAttr}}},
        {"ODBC, another value", false, {{nativeOdbc, DataConnectionAttrs::valueNoAttr}},
            {{nativeOdbc, DataConnectionAttrs::valueYesAttr}}},
        {"JDBC", true, {{nativeOdbc, DataConnectionAttrs::valueNoAttr}},
            {{nativeOdbc, DataConnectionAttrs::valueNoAttr}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ToggledJDBCConnection::useJDBC = row.useJDBC;
        ResetRecord();
        const AttributeMap before = row.attributes;
        // Not const, so that a change made to the passed map would be possible and would show
        // against before.
        AttributeMap callers = row.attributes;
        RefCntPtr<IProtocol> protocol = construct(callers);
        ASSERT_TRUE(protocol);
        EXPECT_EQ(Record().attributes, row.expectedSeen);
        // SQL Server always connects on a task.
        EXPECT_TRUE(Record().onOtherThread);
        EXPECT_EQ(callers, before);
    }

    // The same promise when the creator throws. Code that set the value in the caller's map and
    // put it back afterwards would pass the rows above, but here the exception would skip the
    // putting back and leave yes where the caller had no.
    ToggledJDBCConnection::useJDBC = false;
    CountingProtocol::GetCounters().failWithType = 5;
    AttributeMap callers{{nativeOdbc, DataConnectionAttrs::valueNoAttr}};
    const AttributeMap before = callers;
    // The extra parentheses keep the preprocessor from taking the comma between the template
    // arguments as one between macro arguments.
    EXPECT_THROW((Connect::factories::ConstructNativeODBCProtocol<ToggledJDBCConnection,
                     &Connect::factories::CreateProtocol<CountingProtocol>>(callers)),
        DataSourceException);
    EXPECT_EQ(callers, before);
    CountingProtocol::ResetCounters();
}

// PowerPivot's two protocol classes, told apart by what they record.
std::vector<std::string> g_madePowerPivot;

// Recording in the constructor gives one entry for each object made, so the list shows both which
// class was chosen and how many were built.
class LocalWorkbookProtocol : public Protocol
{
public:
    explicit LocalWorkbookProtocol(const AttributeMap &attributes) : Protocol(attributes)
    {
        g_madePowerPivot.push_back("local");
    }
};

class RemoteWorkbookProtocol : public Protocol
{
public:
    explicit RemoteWorkbookProtocol(const AttributeMap &attributes) : Protocol(attributes)
    {
        g_madePowerPivot.push_back("remote");
    }
};

TEST(ProviderFactoriesPowerPivot, OnlyTheLocalExcelLocationMakesTheLocalProtocol)
{
    const TString location(GeminiConstants::attrGeminiExcelLocation);
    // The location is compared to the letter: valueLocalExcelAttr gives the local protocol, while
    // LOCALEXCEL in capitals falls to the remote one, just as a missing value does.
    const struct
    {
        const char *name;
        AttributeMap attributes;
        const char *made;
    } cases[] = {
        {"local", {{location, GeminiConstants::valueLocalExcelAttr}}, "local"},
        {"no location", {}, "remote"},
        {"SharePoint address", {{location, u"sharepointURL"}}, "remote"},
        {"another case", {{location, u"LOCALEXCEL"}}, "remote"},
    };
    const auto create = &Connect::factories::CreateLocalOrRemoteProtocol<LocalWorkbookProtocol, RemoteWorkbookProtocol>;
    for (const auto &check : cases) {
        SCOPED_TRACE(check.name);
        g_madePowerPivot.clear();
        RefCntPtr<IProtocol> protocol = create(check.attributes);
        ASSERT_TRUE(protocol);
        EXPECT_EQ(g_madePowerPivot, std::vector<std::string>{check.made});
        // The returned pointer is the only owner, so the factory has kept no reference of its own
        // and the protocol goes away with this variable.
        EXPECT_EQ(protocol->GetRefCount(), 1);
        // A second call with the same attributes makes another protocol.
        RefCntPtr<IProtocol> second = create(check.attributes);
        ASSERT_TRUE(second);
        // The first protocol is still held here, so its address cannot have been used again and
        // different pointers do mean different objects.
        EXPECT_NE(second, protocol);
        EXPECT_EQ(g_madePowerPivot, (std::vector<std::string>{check.made, check.made}));
    }
}

} // namespace provider_factories_test
