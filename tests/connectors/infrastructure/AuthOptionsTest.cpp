// The sign-in option maps: every connector's rows, the look-ups both ways, and the caches that
// are built once when many threads ask together.
#include "connectors/infrastructure/AuthOptions.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/infrastructure/ProviderTestClasses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace auth_options_test {
using namespace ProviderTesting;
using namespace AuthenticationEnums;

// Instances of their own, so that their cells start empty in this program.
using CountedOptionsProvider = FullProvider<2, 21>;
using VirtualOptionsBase = FullProvider<2, 22>;
using ThrowingOptionsProvider = FullProvider<2, 23>;

// Counts the builder's runs for the whole program. It is atomic because two threads would raise it
// together if the cell ever let more than one of them build.
std::atomic<int> g_countedBuilds{0};

// Stands in for a connector's builder: it counts the call, gives up its time slice, then returns
// Hive's map of nine rows, which the caller owns.
AuthOptionMap *BuildCountedAuthOptions()
{
    // Raised before the yield, so a second thread that got in during the build would be counted as
    // well.
    ++g_countedBuilds;
    // Slow enough that the threads of the test arrive while it runs.
    std::this_thread::yield();
    return Connect::BuildHiveAuthOptions();
}

// Counts attempts, not finished maps: the one that throws is included.
std::atomic<int> g_throwingBuilds{0};

// Fails on its first call only. That call reads 0, leaves the counter at 1 and throws; the second
// reads 1, leaves 2 and returns Drill's map.
AuthOptionMap *BuildFailingOnceAuthOptions()
{
    // The increment happens before the throw, so the failure cannot repeat itself on the next
    // call.
    if (g_throwingBuilds++ == 0)
        throw std::runtime_error("the string table could not be read");
    return Connect::BuildDrillAuthOptions();
}

} // namespace auth_options_test

namespace Connect {
// A specialization has to stand in the template's own namespace and before the first use that
// would instantiate the general one. That is why the test's namespace is closed here and opened
// again below; the aliases above only name the provider types and instantiate nothing.
template<>
struct ProviderRowOf<auth_options_test::CountedOptionsProvider>
{
    // Only the sign-in options builder is set in this row. The provider finds it through its type,
    // so the counted build runs for this provider alone.
    static constexpr ProviderRow kRow = ProviderRow().AuthOptions(&auth_options_test::BuildCountedAuthOptions);
};
template<>
struct ProviderRowOf<auth_options_test::ThrowingOptionsProvider>
{
    // Same arrangement with the builder that fails once, on a separate provider type, so that its
    // failure cannot disturb the counted cell.
    static constexpr ProviderRow kRow = ProviderRow().AuthOptions(&auth_options_test::BuildFailingOnceAuthOptions);
};
} // namespace Connect

namespace auth_options_test {

// One expected entry of one builder's map. Rows with the same build pointer together describe that
// map in full, so a new option in a builder needs its row here too.
struct TableRow
{
    const char *connector;
    // Returns a new map that the caller must delete; the tests hand it to a unique_ptr at once.
    AuthOptionMap *(*build)();
    AuthOption option;
    // The value stored in a connection's attributes for this option. The look-ups go from it to
    // the option and back, so it must not occur twice within one builder.
    const char16_t *attributeValue;
    // 0 for an empty display text.
    uint32_t displayText;
};

// These are numbers for LookupTStr, not texts: the test looks up the expected display text the
// same way, so it does not depend on the wording.
constexpr uint32_t kIntegrated = 772903810;
constexpr uint32_t kUsernamePassword = 492484766;

// The rows as the options are specified, in each builder's order.
const TableRow kTable[] = {
    {"PostgreSQL", &Connect::BuildPostgreSQLAuthOptions, AuthOption(10), PostgreSQLConstants::valueAuthIntegrated,
        kIntegrated},
    {"PostgreSQL", &Connect::BuildPostgreSQLAuthOptions, AuthOption(12),
        PostgreSQLConstants::valueAuthUsernameAndPassword, 0},
    {"SQL Server", &Connect::BuildSQLServerAuthOptions, AuthOption(3), SQLServerConstants::valueSSPIAttr, 0},
    {"SQL Server", &Connect::BuildSQLServerAuthOptions, AuthOption(0), SQLServerConstants::valueClassAttr,
        kUsernamePassword},
    {"SAP BW", &Connect::BuildSapBWAuthOptions, AuthOption(10), SapBWConstants::valueAuthIntegrated, kIntegrated},
    {"SAP BW", &Connect::BuildSapBWAuthOptions, AuthOption(12), SapBWConstants::valueAuthUsernameAndPassword, 0},
#define HIVE_FAMILY_ROWS(name, builder)                                                                                \
    {name, builder, AuthOption(8), HiveConstants::valueAuthNone, 0},                                                   \
        {name, builder, AuthOption(9), HiveConstants::valueAuthKerberos, kIntegrated},                                 \
        {name, builder, AuthOption(11), HiveConstants::valueAuthUserName, 0},                                          \
        {name, builder, AuthOption(12), HiveConstants::valueAuthUsernameAndPassword, 0},                               \
        {name, builder, AuthOption(14), HiveConstants::valueAuthHDIEmulator, 0},                                       \
        {name, builder, AuthOption(15), HiveConstants::valueAuthHDIService, 0},                                        \
        {name, builder, AuthOption(16), HiveConstants::valueAuthHTTP, 0},                                              \
        {name, builder, AuthOption(17), HiveConstants::valueAuthHTTPS, 0},                                             \
    {                                                                                                                  \
        name, builder, AuthOption(13), HiveConstants::valueAuthSSL, 0                                                  \
    }
    HIVE_FAMILY_ROWS("Hive", &Connect::BuildHiveAuthOptions),
    HIVE_FAMILY_ROWS("Amazon EMR", &Connect::BuildAWSEMRAuthOptions),
    HIVE_FAMILY_ROWS("MapR", &Connect::BuildMapRAuthOptions),
    HIVE_FAMILY_ROWS("HortonWorks", &Connect::BuildHortonWorksAuthOptions),
#undef HIVE_FAMILY_ROWS
    {"Spark", &Connect::BuildSparkAuthOptions, AuthOption(8), SparkConstants::valueAuthNone, 0},
    {"Spark", &Connect::BuildSparkAuthOptions, AuthOption(9), SparkConstants::valueAuthKerberos, kIntegrated},
    {"Spark", &Connect::BuildSparkAuthOptions, AuthOption(11), SparkConstants::valueAuthUserName, 0},
    {"Spark", &Connect::BuildSparkAuthOptions, AuthOption(12), SparkConstants::valueAuthUsernameAndPassword, 0},
    {"Spark", &Connect::BuildSparkAuthOptions, AuthOption(14), SparkConstants::valueAuthHDIEmulator, 0},
    {"Spark", &Connect::BuildSparkAuthOptions, AuthOption(15), SparkConstants::valueAuthHDIService, 0},
    {"Spark", &Connect::BuildSparkAuthOptions, AuthOption(16), SparkConstants::valueAuthHTTP, 0},
    {"Spark", &Connect::BuildSparkAuthOptions, AuthOption(17), SparkConstants::valueAuthHTTPS, 0},
    {"Spark", &Connect::BuildSparkAuthOptions, AuthOption(13), SparkConstants::valueAuthSSL, 0},
    {"Oracle", &Connect::BuildOracleAuthOptions, AuthOption(10), OracleConstants::valueAuthIntegrated, 0},
    {"Oracle", &Connect::BuildOracleAuthOptions, AuthOption(0), OracleConstants::valueRDBMSAuthAttr, kUsernamePassword},
    {"Sybase IQ", &Connect::BuildSybaseIQAuthOptions, AuthOption(2), SybaseIQConstants::valueIntegratedAuth, 0},
    {"Sybase IQ", &Connect::BuildSybaseIQAuthOptions, AuthOption(0), SybaseIQConstants::valueClassAttr,
        kUsernamePassword},
    {"Composite", &Connect::BuildCompositeAuthOptions, AuthOption(0), CompositeConstants::valueClassAttr,
        kUsernamePassword},
    {"Composite", &Connect::BuildCompositeAuthOptions, AuthOption(9), CompositeConstants::valueAuthKerberos, 0},
    {"Composite", &Connect::BuildCompositeAuthOptions, AuthOption(5), CompositeConstants::valueAuthLDAP, 0},
    {"SharePoint Lists", &Connect::BuildSharepointListsAuthOptions, AuthOption(8),
        SharepointListsConstants::valueAuthNone, 0},
    {"SharePoint Lists", &Connect::BuildSharepointListsAuthOptions, AuthOption(10),
        SharepointListsConstants::valueAuthIntegrated, kIntegrated},
    {"SharePoint Lists", &Connect::BuildSharepointListsAuthOptions, AuthOption(12),
        SharepointListsConstants::valueAuthUsernamePassword, 0},
    {"SharePoint Lists", &Connect::BuildSharepointListsAuthOptions, AuthOption(21),
        SharepointListsConstants::valueAuthForms, 0},
    {"SharePoint Lists", &Connect::BuildSharepointListsAuthOptions, AuthOption(22),
        SharepointListsConstants::valueAuthThirdPartySSO, 0},
    {"Drill", &Connect::BuildDrillAuthOptions, AuthOption(8), u"No Authentication", 0},
    {"Drill", &Connect::BuildDrillAuthOptions, AuthOption(12), u"Basic Authentication", 0},
    {"SAP HANA", &Connect::BuildHanaAuthOptions, AuthOption(2), HanaConstants::valueAuthIntegrated, kIntegrated},
    {"SAP HANA", &Connect::BuildHanaAuthOptions, AuthOption(0), HanaConstants::valueAuthUsernamePassword, 0},
    {"VectorWise", &Connect::BuildVectorWiseAuthOptions, AuthOption(6), VectorWiseConstants::valueVNode, 509738278},
    {"VectorWise", &Connect::BuildVectorWiseAuthOptions, AuthOption(0), VectorWiseConstants::valueClassAttr, 0},
    {"Presto", &Connect::BuildPrestoAuthOptions, AuthOption(11), PrestoConstants::valueAuthUserName, 0},
};

// Groups the rows by builder, then checks each map against its group. Equal sizes together with a
// hit for each row mean that the map has no entry the table lacks.
TEST(AuthOptionsTable, EveryBuilderMakesItsRowsAndTheLookUpsFindThemBothWays)
{
    // The builder's address is the key, not the connector's name, so rows belong together by the
    // function they call.
    std::map<AuthOptionMap *(*)(), std::vector<const TableRow *>> rowsByBuilder;
    for (const TableRow &row : kTable)
        rowsByBuilder[row.build].push_back(&row);
    // Guards the table itself: a connector whose rows were lost, or that was given another one's
    // builder, would lower the number of groups.
    ASSERT_EQ(rowsByBuilder.size(), 16u);

    for (const auto &builder : rowsByBuilder) {
        SCOPED_TRACE(builder.second.front()->connector);
        std::unique_ptr<AuthOptionMap> options(builder.first());
        ASSERT_TRUE(options);
        EXPECT_EQ(options->size(), builder.second.size());
        for (const TableRow *row : builder.second) {
            SCOPED_TRACE(row->option);
            const auto found = options->find(row->option);
            ASSERT_NE(found, options->end());
            EXPECT_EQ(found->second.first, TString(row->attributeValue));
            // An expected 0 is never looked up; it stands for an entry whose display text is
            // empty.
            EXPECT_EQ(found->second.second, row->displayText == 0 ? TString() : LookupTStr(row->displayText));
            EXPECT_EQ(Connect::impl::AuthAttributeOf(*options, row->option), TString(row->attributeValue));
            // The way back works only because attribute values are unique within a map; display
            // texts play no part in it.
            EXPECT_EQ(Connect::impl::AuthOptionOf(*options, TString(row->attributeValue)), row->option);
        }
        // A value that is not found gives option 0, the same number that some connectors list as a
        // real option.
        EXPECT_EQ(Connect::impl::AuthOptionOf(*options, TString(u"no such sign-in")), AuthDatabase);
        // No row has option 99. The other direction reports a miss as an empty string, not as an
        // error.
        EXPECT_TRUE(Connect::impl::AuthAttributeOf(*options, AuthOption(99)).empty());
        // Each call builds a new map for its caller.
        std::unique_ptr<AuthOptionMap> again(builder.first());
        // The first map is still alive here, so a different address can only mean a second object;
        // the next check compares the contents.
        EXPECT_NE(again.get(), options.get());
        EXPECT_EQ(*again, *options);
    }
}

// Hive's builder adds option 13 last, after 17, yet the walk meets it between 12 and 14. Code that
// shows the options in map order gets them by number, whatever order the builder uses.
TEST(AuthOptionsTable, MapsWalkInAscendingOptionOrderNotTheBuildersOrder)
{
    std::unique_ptr<AuthOptionMap> hive(Connect::BuildHiveAuthOptions());
    std::vector<int> walked;
    for (const auto &entry : *hive)
        walked.push_back(entry.first);
    EXPECT_EQ(walked, (std::vector<int>{8, 9, 11, 12, 13, 14, 15, 16, 17}));
    EXPECT_EQ(Connect::impl::AuthAttributeOf(*hive, AuthSSL), HiveConstants::valueAuthSSL);

    std::unique_ptr<AuthOptionMap> postgres(Connect::BuildPostgreSQLAuthOptions());
    // PostgreSQL has options 10 and 12 only, so the option that Hive answers gives an empty string
    // here.
    EXPECT_TRUE(Connect::impl::AuthAttributeOf(*postgres, AuthSSL).empty());
}

// The comparison takes the whole value and the case of its letters: a shortened value, one with a
// trailing blank, one in lower case and an empty one all end at 0, while the two exact values give
// 12 and 8.
TEST(AuthOptionsTable, OnlyWholeValuesMatchSoNearMissesGiveOptionZero)
{
    std::unique_ptr<AuthOptionMap> drill(Connect::BuildDrillAuthOptions());
    const struct
    {
        const char16_t *value;
        int option;
    } cases[] = {
        {u"Basic Authentication", 12},
        {u"No Authentication", 8},
        {u"Basic", 0},
        {u"Basic Authentication ", 0},
        {u"basic authentication", 0},
        {u"", 0},
    };
    for (const auto &check : cases) {
        SCOPED_TRACE(TString(check.value).toUtf8());
        EXPECT_EQ(Connect::impl::AuthOptionOf(*drill, TString(check.value)), check.option);
    }
    // The database's own sign-in and a failed match give the same answer where option 0 exists.
    std::unique_ptr<AuthOptionMap> sqlServer(Connect::BuildSQLServerAuthOptions());
    EXPECT_EQ(Connect::impl::AuthOptionOf(*sqlServer, TString(SQLServerConstants::valueClassAttr)), AuthDatabase);
    // SQL Server has no such value, yet the answer equals that of the line before. A caller that
    // must tell the two apart cannot do so from the option alone.
    EXPECT_EQ(Connect::impl::AuthOptionOf(*sqlServer, TString(u"kerberos")), AuthDatabase);
}

// Runs the call on many threads released together.
template<typename Call>
void OnManyThreadsAtOnce(Call call)
{
    // The callers size their result vectors to 16 and use the index as the slot, so this number
    // and theirs must change together.
    constexpr int kThreads = 16;
    std::mutex mutex;
    std::condition_variable released;
    // Read and written only under the mutex, which is what makes a plain bool enough.
    bool go = false;
    std::vector<std::thread> threads;
    for (int index = 0; index < kThreads; ++index) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which holds only because the threads are joined before this
        // function returns.
        threads.emplace_back([&, index] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                // The predicate covers both a wake-up without a notification and a thread that
                // starts late: if go is already true, it does not wait at all.
                released.wait(lock, [&] { return go; });
            }
            // Called after the lock is released; under it the calls would run one after another
            // and never meet in the cell.
            call(index);
        });
    }
    {
        // Setting the flag under the lock keeps a thread from checking it, missing the
        // notification and then waiting for good.
        std::lock_guard<std::mutex> lock(mutex);
        go = true;
    }
    released.notify_all();
    // Joining also makes what the threads wrote visible to the caller, which reads the results
    // without a lock.
    for (std::thread &thread : threads)
        thread.join();
}

// All threads use one provider and ask in two ways: for the map itself and through a look-up. Both
// must rest on the same single build.
TEST(AuthOptionsCells, ManyThreadsAskingAtOnceGetOneBuildAndTheSameMap)
{
    const CountedOptionsProvider provider;
    // Each thread writes only the slot of its own index, so the vectors need no lock; their size
    // is fixed before the threads start.
    std::vector<const AuthOptionMap *> seen(16, nullptr);
    std::vector<TString> attributes(16);
    OnManyThreadsAtOnce([&](int index) {
        // The address is kept beyond the call, which relies on the map staying where it is once
        // built.
        seen[index] = &provider.GetSupportedAuthOptions();
        attributes[index] = provider.GetAuthAttribute(AuthKerberos);
    });
    EXPECT_EQ(g_countedBuilds, 1);
    for (int index = 0; index < 16; ++index) {
        // Equal addresses, not just equal contents: a thread that had been given a map of its own
        // would show up here.
        EXPECT_EQ(seen[index], seen[0]);
        EXPECT_EQ(attributes[index], HiveConstants::valueAuthKerberos);
    }
    EXPECT_EQ(seen[0]->size(), 9u);
    // The look-ups read a copy of their own, filled once.
    EXPECT_EQ(provider.GetAuthOption(TString(HiveConstants::valueAuthHTTPS)), AuthHTTPS);
    // The look-up by value has not built again either: its copy comes from the finished map.
    EXPECT_EQ(g_countedBuilds, 1);
}

// Its options come from an override, which the look-ups' copy must ask for virtually.
class VirtualOptionsProvider : public VirtualOptionsBase
{
public:
    // Counts how often it is asked, which shows whether the look-ups go through the override and
    // how many times.
    const AuthOptionMap &GetSupportedAuthOptions() const override
    {
        ++m_asked;
        return m_options;
    }
    int TimesAsked() const { return m_asked; }

private:
    AuthOptionMap m_options{{AuthLDAP, {TString(u"directory"), TString()}}};
    // Mutable because the counting method is const, and atomic because the test calls from many
    // threads.
    mutable std::atomic<int> m_asked{0};
};

TEST(AuthOptionsCells, TheLookUpsCopyTheProvidersOwnAnswerOnceForAllThreads)
{
    const VirtualOptionsProvider provider;
    // No look-up answers -1, so a slot that was never written would fail the check below.
    std::vector<int> options(16, -1);
    OnManyThreadsAtOnce([&](int index) { options[index] = provider.GetAuthOption(TString(u"directory")); });
    for (int option : options)
        EXPECT_EQ(option, AuthLDAP);
    // Sixteen look-ups on sixteen threads led to one question: the copy is filled once and the
    // others wait for it or find it ready.
    EXPECT_EQ(provider.TimesAsked(), 1);
    EXPECT_EQ(provider.GetAuthAttribute(AuthLDAP), u"directory");
    // The copy holds only the directory entry, so Kerberos is a miss. A miss does not ask the
    // provider again, as the next line checks.
    EXPECT_TRUE(provider.GetAuthAttribute(AuthKerberos).empty());
    EXPECT_EQ(provider.TimesAsked(), 1);
}

TEST(AuthOptionsCells, AProviderWithoutOptionsAnswersEmptyForEveryOptionAndZeroForEveryValue)
{
    const EmptyArgumentsProvider<24> provider;
    EXPECT_TRUE(provider.GetSupportedAuthOptions().empty());
    // The second provider is a temporary, yet it gives the same address, so the empty map belongs
    // to neither object.
    EXPECT_EQ(&provider.GetSupportedAuthOptions(), &EmptyArgumentsProvider<24>().GetSupportedAuthOptions());
    // These are the option numbers that occur in the table above, 0 included.
    for (int option : {0, 2, 3, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 21, 22})
        EXPECT_TRUE(provider.GetAuthAttribute(AuthOption(option)).empty());
    // With no options at all, even an empty value gives AuthDatabase and no error.
    for (const char16_t *value : {u"", u"kerberos", u"Basic Authentication"})
        EXPECT_EQ(provider.GetAuthOption(TString(value)), AuthDatabase);
}

// Follows one cell through a failure: the exception leaves the cell unfilled, so the next call
// runs the builder again instead of repeating the error or returning an empty map.
TEST(AuthOptionsCells, ABuilderThatThrowsReachesTheFirstCallerAndTheNextCallBuildsAgain)
{
    const ThrowingOptionsProvider provider;
    EXPECT_THROW(provider.GetSupportedAuthOptions(), std::runtime_error);
    // Drill's map has two rows, so this is the finished second build.
    EXPECT_EQ(provider.GetSupportedAuthOptions().size(), 2u);
    // Comes after the map is built, so the look-ups' copy is taken from it and causes no third
    // build.
    EXPECT_EQ(provider.GetAuthOption(TString(u"Basic Authentication")), AuthUserNamePassword);
    // One attempt that threw and one that succeeded.
    EXPECT_EQ(g_throwingBuilds, 2);
}

} // namespace auth_options_test
