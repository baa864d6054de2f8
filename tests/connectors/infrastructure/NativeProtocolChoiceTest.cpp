// The native choice between a class's OLE DB and ODBC protocols: which creator runs for the
// attribute and the customisation, what it sees, the connection held while it runs, and the
// caller's map left as it was.
#include "connectors/infrastructure/NativeProtocolChoice.h"
#include "platform/cordata/DataConnectionCustomization.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/GenericODBCConnection.h"
#include "tests/platform/cordata/ProtocolTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace native_choice_test {

// SetUp registers HeldChoiceConnection under this class, so a choice that asks for the class's
// connection gets one that is counted.
const TString kChoiceClass(u"cortest-native-choice");
const TString kNative(DataConnectionAttrs::attrNativeODBCProtocol);
const TString kCustomizations(DataConnectionAttrs::attrProtocolCustomizations);

// Counts the connections alive, so that a creator can tell whether one is held for its call.
std::atomic<int> g_liveChoiceConnections{0};

// The connection registered for the test class. Its constructor and destructor move the live count
// up and down, which lets a creator see a connection that is never passed to it.
class HeldChoiceConnection : public GenericODBCConnection
{
public:
    explicit HeldChoiceConnection(const AttributeMap &attributes) : GenericODBCConnection(attributes)
    {
        // The count goes up only after the base constructor has finished. If that throws, the
        // destructor does not run either, and the count stays balanced.
        ++g_liveChoiceConnections;
    }
    ~HeldChoiceConnection() override { --g_liveChoiceConnections; }
};

// What the last creator call saw.
struct ChoiceCall
{
    std::mutex mutex;
    std::string side;
    AttributeMap seen;
    // -1 means that no creator has run, which keeps it apart from 0, where one ran with no
    // connection held.
    int liveConnections = -1;
    // Written with each recorded call but not cleared by ForgetChoiceCall, so it means something
    // only when calls is above 0.
    std::thread::id thread;
    int calls = 0;
};

// The creators are template arguments, plain functions that can't capture a test's variables, so
// they leave their record in this one shared object.
ChoiceCall &LastChoiceCall()
{
    static ChoiceCall call;
    return call;
}

// Run before each row, so that the expected number of calls counts from 0 and nothing seen by an
// earlier creator can satisfy a later check.
void ForgetChoiceCall()
{
    ChoiceCall &call = LastChoiceCall();
    std::lock_guard<std::mutex> lock(call.mutex);
    call.side.clear();
    call.seen.clear();
    call.liveConnections = -1;
    call.calls = 0;
}

// The record is written before the protocol is constructed. When CountingProtocol is told to fail,
// its exception still leaves calls at 1, which the failure test relies on.
RefCntPtr<IProtocol> RecordChoice(const char *side, const AttributeMap &attributes)
{
    ChoiceCall &call = LastChoiceCall();
    {
        // The creator may run on the platform task's thread while the record belongs to the test,
        // hence the lock. It is released before the protocol is constructed.
        std::lock_guard<std::mutex> lock(call.mutex);
        call.side = side;
        call.seen = attributes;
        call.liveConnections = g_liveChoiceConnections.load();
        call.thread = std::this_thread::get_id();
        ++call.calls;
    }
    return new CountingProtocol(attributes);
}

// The two creators differ only in the side they record, which is how a test tells which template
// argument was called.
RefCntPtr<IProtocol> RecordOLEDBChoice(const AttributeMap &attributes)
{
    return RecordChoice("OLE DB", attributes);
}

RefCntPtr<IProtocol> RecordODBCChoice(const AttributeMap &attributes)
{
    return RecordChoice("ODBC", attributes);
}

// The text is built by the platform's own flattening function, so the rows don't depend on how
// customizations are written. The malformed rows write theirs by hand for that reason.
TString Flattened(const char16_t *name, const char16_t *value)
{
    return DataConnectionCustomization::FlattenCustomizations({{TString(name), TString(value)}});
}

TString FlattenedChoice(const char16_t *value)
{
    return Flattened(DataConnectionCustomization::kUseNativeProtocol, value);
}

// Changes ASCII letters only: 'n' is 110, and 110 - 97 + 65 gives 78, which is 'N'. Other
// characters stay as they are.
TString UpperCase(TString text)
{
    for (char16_t &unit : text) {
        if (unit >= u'a' && unit <= u'z')
            unit = static_cast<char16_t>(unit - u'a' + u'A');
    }
    return text;
}

// Registers the counted connection and clears both the call record and the protocol counters
// before each test, so no test depends on another having run.
class NativeChoice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DataConnectionImpls::Register(
            kChoiceClass, &Connect::factories::CreateConnection<HeldChoiceConnection>, nullptr, nullptr);
        ForgetChoiceCall();
        CountingProtocol::ResetCounters();
    }
    void TearDown() override { CountingProtocol::ResetCounters(); }

    // Takes the map by value, so the row's own attributes are not altered. Setting the class here
    // overrides one already in the map.
    static AttributeMap WithClass(AttributeMap attributes)
    {
        attributes[TString(DataConnectionAttrs::attrClass)] = kChoiceClass;
        return attributes;
    }
};

constexpr auto kCreateByChoice = &Connect::factories::CreateNativeChoiceProtocol<&RecordOLEDBChoice, &RecordODBCChoice>;
constexpr auto kCreateByAttributeOnly = &Connect::factories::CreateNativeChoiceProtocol<&RecordOLEDBChoice,
    &RecordODBCChoice, Connect::factories::NativeChoiceSource::AttributeOnly>;

struct ChoiceRow
{
    const char *name;
    AttributeMap attributes;
    const char *side;
    // The attribute as the creator sees it.
    TString seenNative;
};

// One creator call per row: the side, the copy it saw, the connections alive during and after it,
// and the caller's map as it was.
void ExpectChoices(
    ProtocolCreator create, const std::vector<ChoiceRow> &rows, const TString &className, bool readsCustomizations)
{
    for (const ChoiceRow &row : rows) {
        SCOPED_TRACE(row.name);
        ForgetChoiceCall();
        // The creator is given a copy of the row's map with a class and a server added; the
        // unchanged copy taken below is what both later comparisons start from.
        AttributeMap callers = row.attributes;
        callers[TString(DataConnectionAttrs::attrClass)] = className;
        callers[TString(DataConnectionAttrs::attrServer)] = u"db.example.test";
        const AttributeMap before = callers;

        RefCntPtr<IProtocol> protocol = create(callers);

        // A fatal failure here ends this helper, and so the remaining rows, because there would be
        // no result to judge.
        ASSERT_TRUE(protocol);
        const ChoiceCall &call = LastChoiceCall();
        EXPECT_EQ(call.calls, 1);
        EXPECT_EQ(call.side, row.side);
        AttributeMap expectedSeen = before;
        // The creator always sees the attribute in its settled form, even when the caller left it
        // out: an empty map with no customization arrives as yes.
        expectedSeen[kNative] = row.seenNative;
        // An absent customizations attribute is read as empty, and so added to the copy.
        if (readsCustomizations)
            expectedSeen[kCustomizations];
        // Whole maps are compared, so an attribute lost or added on the way, such as the server,
        // fails the row too.
        EXPECT_EQ(call.seen, expectedSeen);
        // Reading customizations goes together with holding the class's connection while the
        // creator runs; the attribute-only form does neither.
        EXPECT_EQ(call.liveConnections, readsCustomizations ? 1 : 0) << "the connection held for the creator";
        EXPECT_EQ(g_liveChoiceConnections.load(), 0) << "the held connection outlived the call";
        EXPECT_EQ(callers, before);
    }
}

// A non-empty customization outranks the attribute, and only the exact no value selects OLE DB. So
// attribute no with customization "0" gives ODBC, as "0" is not empty and is not no, while
// attribute no with an empty customization falls back to the attribute and gives OLE DB.
TEST_F(NativeChoice, OnlyNoInTheAttributeOrANonEmptyCustomizationSelectsOLEDBAndTheCallersMapStaysAsItWas)
{
    const TString no(DataConnectionAttrs::valueNoAttr);
    const TString yes(DataConnectionAttrs::valueYesAttr);
    ExpectChoices(kCreateByChoice,
        {
            {"neither attribute nor customization", {}, "ODBC", yes},
            {"customization no", {{kCustomizations, FlattenedChoice(no.c_str())}}, "OLE DB", no},
            {"attribute no, empty customization", {{kNative, no}, {kCustomizations, FlattenedChoice(u"")}}, "OLE DB",
                no},
            {"attribute no, no customizations at all", {{kNative, no}, {kCustomizations, TString()}}, "OLE DB", no},
            {"attribute yes, customization no", {{kNative, yes}, {kCustomizations, FlattenedChoice(no.c_str())}},
                "OLE DB", no},
            {"customization yes, attribute no", {{kNative, no}, {kCustomizations, FlattenedChoice(yes.c_str())}},
                "ODBC", yes},
            {"attribute in another case", {{kNative, UpperCase(no)}}, "ODBC", yes},
            {"customization in another case", {{kCustomizations, FlattenedChoice(UpperCase(no).c_str())}}, "ODBC", yes},
            {"attribute empty", {{kNative, TString()}}, "ODBC", yes},
            {"attribute another value", {{kNative, u"false"}}, "ODBC", yes},
            {"attribute padded", {{kNative, no + u" "}}, "ODBC", yes},
            {"customization another value", {{kNative, no}, {kCustomizations, FlattenedChoice(u"0")}}, "ODBC", yes},
            {"only other customizations", {{kNative, no}, {kCustomizations, Flattened(u"CAP_OTHER", u"yes")}}, "OLE DB",
                no},
        },
        kChoiceClass, true);
}

// Two rows would fail in the other form: the malformed text would be refused, and an unregistered
// class has no connection to make. That they pass here shows that neither step is taken.
TEST_F(NativeChoice, TheAttributeOnlyFormIgnoresTheCustomizationAndMakesNoConnection)
{
    const TString no(DataConnectionAttrs::valueNoAttr);
    const TString yes(DataConnectionAttrs::valueYesAttr);
    // A class without a registered connection: none is asked for.
    ExpectChoices(kCreateByAttributeOnly,
        {
            {"customization no, no attribute", {{kCustomizations, FlattenedChoice(no.c_str())}}, "ODBC", yes},
            {"attribute no, customization yes", {{kNative, no}, {kCustomizations, FlattenedChoice(yes.c_str())}},
                "OLE DB", no},
            {"attribute no", {{kNative, no}}, "OLE DB", no},
            {"nothing", {}, "ODBC", yes},
            {"malformed customization is never read", {{kCustomizations, u"CAP_A={unclosed"}}, "ODBC", yes},
        },
        TString(u"cortest-native-choice-unregistered"), false);
}

TEST_F(NativeChoice, FailuresReachTheCallerWithNothingLeftHeldAndTheMapUnchanged)
{
    struct Row
    {
        const char *name;
        AttributeMap attributes;
        // The type of error that CountingProtocol throws when it is constructed; -1 is used where
        // the failure must come from the choice itself, before a creator runs.
        int failWithType;
        int expectedType;
        int expectedCreatorCalls;
    };
    const Row rows[] = {
        // The customisation text is outside input: malformed, it is refused before any creator.
        {"malformed customization", WithClass({{kCustomizations, u"CAP_ODBC_USE_NATIVE_PROTOCOL={no"}}), -1, 4, 0},
        {"class without a connection", {{TString(DataConnectionAttrs::attrClass), u"cortest-nowhere"}}, -1, 2, 0},
        {"ODBC creator fails", WithClass({}), 1, 1, 1},
        {"OLE DB creator fails", WithClass({{kNative, DataConnectionAttrs::valueNoAttr}}), 5, 5, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ForgetChoiceCall();
        // The counters are static, so each row sets its own value and TearDown clears the last
        // one; otherwise protocols made by later tests would fail as well.
        CountingProtocol::GetCounters().failWithType = row.failWithType;
        const AttributeMap callers = row.attributes;
        const AttributeMap before = callers;
        try {
            kCreateByChoice(callers);
            FAIL() << "a protocol was made";
        } catch (const DataSourceException &failure) {
            // Only DataSourceException is caught. An exception of another kind leaves the test
            // body and is reported by GoogleTest as a failure.
            EXPECT_EQ(failure.GetType(), row.expectedType);
        }
        EXPECT_EQ(LastChoiceCall().calls, row.expectedCreatorCalls);
        // The connection must be released while the exception unwinds as well, not just when the
        // creator returns normally.
        EXPECT_EQ(g_liveChoiceConnections.load(), 0);
        EXPECT_EQ(callers, before);
    }
}

// As registered: the connect-on-thread rule decides first, then the choice runs on the platform
// task, holding its connection there.
TEST_F(NativeChoice, ThroughConstructProtocolTheChoiceRunsOnThePlatformTask)
{
    const auto construct =
        &Connect::factories::ConstructProtocolWith<kCreateByChoice, Connect::factories::AlwaysConnectOnThread>;
    // The value is neither the yes nor the no value, so the choice falls to ODBC, and the creator
    // must see it replaced by the plain yes value.
    const AttributeMap callers = WithClass({{kNative, u"yes please"}});
    const AttributeMap before = callers;

    RefCntPtr<IProtocol> protocol = construct(callers);

    ASSERT_TRUE(protocol);
    const ChoiceCall &call = LastChoiceCall();
    EXPECT_EQ(call.side, "ODBC");
    // A different thread from the test's shows that the creator ran on the task and was not called
    // directly.
    EXPECT_NE(call.thread, std::this_thread::get_id());
    EXPECT_EQ(LookupString(call.seen, kNative), TString(DataConnectionAttrs::valueYesAttr));
    EXPECT_EQ(call.liveConnections, 1);
    EXPECT_EQ(g_liveChoiceConnections.load(), 0);
    EXPECT_EQ(callers, before);
}

TEST_F(NativeChoice, TheGenericOLEDBCreatorRefusesWithTheStandInsError)
{
    const AttributeMap attributes = WithClass({{kNative, DataConnectionAttrs::valueNoAttr}});
    try {
        // The generic OLE DB creator is paired with the recording ODBC one. The attribute selects
        // OLE DB, so the 0 calls checked below show that its refusal does not lead to ODBC being
        // tried instead.
        Connect::factories::CreateNativeChoiceProtocol<&Connect::factories::CreateGenericOLEDBProtocol,
            &RecordODBCChoice>(attributes);
        FAIL() << "an OLE DB protocol was made";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 7);
        EXPECT_NE(failure.GetMessage().toUtf8().find("OLE DB"), std::string::npos) << failure.GetMessage().toUtf8();
        // The error carries the class of the connection asked for, so a caller can tell which data
        // source was refused.
        EXPECT_EQ(failure.GetAttribute(DataConnectionAttrs::attrClass), kChoiceClass);
    }
    EXPECT_EQ(LastChoiceCall().calls, 0);
    EXPECT_EQ(g_liveChoiceConnections.load(), 0);
}

} // namespace native_choice_test
