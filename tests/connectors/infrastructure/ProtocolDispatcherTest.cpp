// The dispatcher template with a selector seam and two recording sides: each of the five functions
// reaches the side the selector names, asks it on every call, and lets failures through.
#include "connectors/infrastructure/ProtocolDispatcher.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/platform/cordata/ProtocolTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace protocol_dispatch_test {

// Keys that let a map steer the test or show who touched it: the first two are read by the
// selector, the last two are written by the recording sides.
const TString kAskForJDBC(u"cortest-use-jdbc");
const TString kSelectorFails(u"cortest-selector-fails");
const TString kNormalizedBy(u"cortest-normalized-by");
const TString kEnumeratedCopy(u"cortest-enumerated");

// The seam: answers what the test set, or JDBC when the map asks for it, and counts each question.
struct SeamSelector
{
    // The dispatcher takes the selector as a type and calls it without an object, so its state has
    // to be static. It outlives each test, which is why the fixture resets it.
    static inline bool useJDBC = false;
    static inline int asked = 0;
    static bool UseJDBC(const AttributeMap &attributes)
    {
        // Counted before the throw, so a question that fails is counted too.
        ++asked;
        // Looked at before useJDBC, so a map with this key fails whichever side the test has set.
        if (attributes.count(kSelectorFails))
            throw DataSourceException(TString(u"the options could not be read"), 3);
        // With useJDBC true the map no longer matters; with it false, the presence of the key
        // decides, whatever its value.
        return useJDBC || attributes.count(kAskForJDBC) > 0;
    }
};

// Both sides write to this one list, so it shows the order of calls across the sides as well as
// within one.
std::vector<std::string> g_dispatchedCalls;

// Each side answers in its own way, so a result shows where it came from.
template<bool isJDBC>
struct RecordingSide
{
    // RecordingSide<true>::Name("NewProtocol") gives "JDBC.NewProtocol", the form in which the
    // tests spell out their expected calls.
    static std::string Name(const char *function) { return std::string(isJDBC ? "JDBC." : "ODBC.") + function; }

    // The counting protocol lets a test check through its counters that no protocol was
    // constructed, apart from what the call list says.
    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes)
    {
        g_dispatchedCalls.push_back(Name("NewProtocol"));
        return new CountingProtocol(attributes);
    }
    // Works on the caller's own map, so the mark stays there and a later call with the same map
    // can show which side normalised it.
    static void NormalizeConnectionInfo(AttributeMap &attributes)
    {
        g_dispatchedCalls.push_back(Name("NormalizeConnectionInfo"));
        attributes[kNormalizedBy] = isJDBC ? u"JDBC" : u"ODBC";
    }
    static DriverBitness DetectDriverBitness(const AttributeMap &)
    {
        g_dispatchedCalls.push_back(Name("DetectDriverBitness"));
        return isJDBC ? DriverBitness64 : DriverBitness32;
    }
    static bool MatchesConnectionAttr(const AttributeMap &, const AttributeMap &)
    {
        g_dispatchedCalls.push_back(Name("MatchesConnectionAttr"));
        return isJDBC;
    }
    static std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(AttributeMap attributes)
    {
        g_dispatchedCalls.push_back(Name("EnumerateSupportedDrivers"));
        // Changing its own copy must not reach the caller.
        attributes[kEnumeratedCopy] = u"changed";
        return {{VersionNumber(1, 0), TString(isJDBC ? u"JDBC driver" : u"ODBC driver"), 2}};
    }
};

using SeamDispatcher = Connect::ProtocolDispatcher<SeamSelector, RecordingSide<true>, RecordingSide<false>>;

// Selector, call list and protocol counters are all shared by the whole program, so each test
// starts by clearing them.
class ProtocolDispatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SeamSelector::useJDBC = false;
        SeamSelector::asked = 0;
        g_dispatchedCalls.clear();
        CountingProtocol::ResetCounters();
    }
    void TearDown() override { SeamSelector::useJDBC = false; }
};

TEST_F(ProtocolDispatch, EachFunctionReachesTheSideTheSelectorNames)
{
    for (const bool jdbc : {true, false}) {
        SCOPED_TRACE(jdbc ? "JDBC" : "ODBC");
        // The fixture runs SetUp once for the test, not once for each side. Without this call the
        // second round would find ten recorded calls and ten questions instead of five.
        SetUp();
        SeamSelector::useJDBC = jdbc;
        const std::string side = jdbc ? "JDBC." : "ODBC.";
        const AttributeMap attributes{{TString(DataConnectionAttrs::attrClass), u"cortest-dispatch"}};

        RefCntPtr<IProtocol> protocol = SeamDispatcher::NewProtocol(attributes);
        EXPECT_TRUE(protocol);
        AttributeMap normalized = attributes;
        SeamDispatcher::NormalizeConnectionInfo(normalized);
        EXPECT_EQ(LookupString(normalized, kNormalizedBy), jdbc ? u"JDBC" : u"ODBC");
        EXPECT_EQ(SeamDispatcher::DetectDriverBitness(attributes), jdbc ? DriverBitness64 : DriverBitness32);
        EXPECT_EQ(SeamDispatcher::MatchesConnectionAttr(attributes, attributes), jdbc);
        // A separate map that is not const: had the side worked on this one, it would now hold
        // kEnumeratedCopy and the comparison with attributes would fail.
        AttributeMap enumerated = attributes;
        const auto drivers = SeamDispatcher::EnumerateSupportedDrivers(enumerated);
        ASSERT_EQ(drivers.size(), 1u);
        EXPECT_EQ(drivers.begin()->driverName, jdbc ? u"JDBC driver" : u"ODBC driver");
        EXPECT_EQ(enumerated, attributes);

        // The names stand in the order of the calls above, so a call that is moved has to be moved
        // here too.
        EXPECT_EQ(g_dispatchedCalls,
            (std::vector<std::string>{side + "NewProtocol", side + "NormalizeConnectionInfo",
                side + "DetectDriverBitness", side + "MatchesConnectionAttr", side + "EnumerateSupportedDrivers"}));
        // Five calls and five questions: the choice is neither kept from one call to the next nor
        // asked for twice within one.
        EXPECT_EQ(SeamSelector::asked, 5);
    }
}

// Nothing is kept between calls: a change of the options between two calls can give one
// connection the normaliser of one side and the protocol of the other.
TEST_F(ProtocolDispatch, EachCallAsksTheSelectorAnewSoOneConnectionCanMixSides)
{
    AttributeMap attributes{{TString(DataConnectionAttrs::attrClass), u"cortest-dispatch"}};
    SeamSelector::useJDBC = false;
    SeamDispatcher::NormalizeConnectionInfo(attributes);
    SeamSelector::useJDBC = true;
    // The map already carries the mark of the ODBC normaliser when the JDBC side makes the
    // protocol from it.
    RefCntPtr<IProtocol> protocol = SeamDispatcher::NewProtocol(attributes);
    SeamSelector::useJDBC = false;
    EXPECT_EQ(SeamDispatcher::DetectDriverBitness(attributes), DriverBitness32);
    SeamSelector::useJDBC = true;
    EXPECT_EQ(SeamDispatcher::DetectDriverBitness(attributes), DriverBitness64);

    // Still the ODBC mark, because making a protocol takes the map as const and does not normalise
    // it again.
    EXPECT_EQ(LookupString(attributes, kNormalizedBy), u"ODBC");
    EXPECT_EQ(g_dispatchedCalls,
        (std::vector<std::string>{"ODBC.NormalizeConnectionInfo", "JDBC.NewProtocol", "ODBC.DetectDriverBitness",
            "JDBC.DetectDriverBitness"}));
    EXPECT_EQ(SeamSelector::asked, 4);
}

TEST_F(ProtocolDispatch, TheMatcherAsksTheSelectorWithTheLeftMapOnly)
{
    const AttributeMap plain{{TString(DataConnectionAttrs::attrClass), u"cortest-dispatch"}};
    AttributeMap askingForJDBC = plain;
    askingForJDBC[kAskForJDBC] = u"1";

    // The recording matcher returns true only on the JDBC side, so the result names the side. Here
    // the request for JDBC is in the right map and goes unnoticed, giving false; with the maps
    // swapped it is on the left and gives true.
    EXPECT_FALSE(SeamDispatcher::MatchesConnectionAttr(plain, askingForJDBC));
    EXPECT_TRUE(SeamDispatcher::MatchesConnectionAttr(askingForJDBC, plain));
    EXPECT_EQ(
        g_dispatchedCalls, (std::vector<std::string>{"ODBC.MatchesConnectionAttr", "JDBC.MatchesConnectionAttr"}));
    // One question for each match, so the right map is not asked about separately either.
    EXPECT_EQ(SeamSelector::asked, 2);
}

TEST_F(ProtocolDispatch, ASelectorFailureReachesTheCallerAndNoSideRuns)
{
    AttributeMap attributes{{kSelectorFails, u"1"}};
    // FAIL() returns from this lambda only, so the functions after a failing one are still
    // checked. An exception of another type is not caught here and fails the test by itself.
    const auto expectOptionsFailure = [](const std::function<void()> &call) {
        try {
            call();
            FAIL() << "the selector's failure was lost";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), 3);
            EXPECT_EQ(failure.GetMessage(), u"the options could not be read");
        }
    };
    expectOptionsFailure([&] { SeamDispatcher::NewProtocol(attributes); });
    expectOptionsFailure([&] { SeamDispatcher::NormalizeConnectionInfo(attributes); });
    expectOptionsFailure([&] { SeamDispatcher::DetectDriverBitness(attributes); });
    // Only the left map holds the failing key, which is enough because it is the one the selector
    // is given.
    expectOptionsFailure([&] { SeamDispatcher::MatchesConnectionAttr(attributes, {}); });
    expectOptionsFailure([&] { SeamDispatcher::EnumerateSupportedDrivers(attributes); });
    EXPECT_TRUE(g_dispatchedCalls.empty());
    // Confirms by the constructor's own count that the failure came before a protocol was made,
    // and not merely before it was handed back.
    EXPECT_EQ(CountingProtocol::GetCounters().constructed, 0);
}

} // namespace protocol_dispatch_test
