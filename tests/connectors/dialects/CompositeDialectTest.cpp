// The Composite dialect: its record, its date and timestamp literals, the base's literals of every
// other kind, and an instance that no caller sees before its table is filled. There is no Composite
// server here: the texts are transcribed from what the dialect is to write.
#include "connectors/composite/CompositeDialect.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/DialectCaseTable.h"

#include <atomic>
#include <thread>

namespace CompositeDialectTests {

using namespace DialectCases;
using Expression::Type;

// Checks the dialect's property record, the literals and SELECT text it writes, and how its single
// instance comes into being. The first two tests read the shared instance through Composite() and
// compare it with values spelled out here. The last one creates a second instance in a slot of its
// own, with 64 threads competing for it, and uses a creation hook and atomic counters to show that
// no caller gets a pointer before the function table is filled. That hook is static state of the
// class, so it has to be set before the threads start and cleared after they end.
const CompositeDialect &Composite()
{
    return *CompositeDialect::Singleton();
}

// Lets the literal cases state just a value and its text. The result is unused where a refusal is
// expected.
TString Written(const DataValue &value)
{
    return Composite().FormatDataValue(value);
}

TEST(CompositeDialect, OneInstanceOfItsRecord)
{
    using GenericODBC::TypeConversionPair;
    // The expected record is filled field by field and compared as a whole with operator==, so a
    // change to the dialect's record has to be repeated here or both comparisons below fail.
    GenericODBC::DialectProperties expected;
    expected.leadCode = 1;
    expected.leadFlag = true;
    expected.maxIdentifierLength = 127;
    expected.identifierQuote = TString(u"\"");
    expected.identifierChars = TString(u"_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz@$#0123456789");
    expected.supportedAggregations = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 41};
    expected.capabilities = {1406951231, 556628422, 1455028237, 845082322, 1911598980, 668273753, 862665345, 981948050,
        1402415088, 710379188, 2142530211, 1712423702, 1191535708, 91922622, 767024100, 1156474453, 245420800,
        196429201, 1903654490, 1079811207, 1887349449, 518872006, 28241181, 1527459550, 819410668, 1920502042,
        1430333930, 1621516105, 495250335, 1117358723, 1667510472, 2095811703};
    expected.secondaryCapabilities = {
        1712423702, 767024100, 1156474453, 245420800, 196429201, 1818300289, 1667510472, 2095811703};
    expected.codeSet = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 24};
    expected.datePartSet = {5, 6, 7, 8, 9};
    expected.datePartSetsA = {std::set<uint8_t>{2, 5}, std::set<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
        std::set<uint8_t>{0, 2, 4, 7, 8, 9}, std::set<uint8_t>{}};
    // Order within a pair matters to the record, so both directions are listed where both exist.
    // The 20 entries are six types paired with themselves and seven two-way pairs, such as 1 with
    // 4 and 4 with 1.
    const int pairs[][2] = {{1, 1}, {1, 4}, {2, 2}, {2, 3}, {2, 4}, {3, 2}, {3, 3}, {3, 4}, {4, 1}, {4, 2}, {4, 3},
        {4, 4}, {4, 5}, {4, 6}, {5, 4}, {5, 5}, {5, 6}, {6, 4}, {6, 5}, {6, 6}};
    for (const auto &pair : pairs)
        expected.typeConversions.insert(TypeConversionPair(static_cast<Type>(pair[0]), static_cast<Type>(pair[1])));
    expected.smallSetA = {0, 1, 2, 3};
    expected.smallSetB = {0, 1, 2, 3, 4};
    expected.topStyle = 1;
    EXPECT_TRUE(CompositeDialect::GetProperties() == expected);
    EXPECT_TRUE(Composite().GetDialectProperties() == expected);
    // Composite() calls Singleton() again, so equal addresses mean that two calls reach the same
    // object.
    EXPECT_EQ(CompositeDialect::Singleton(), &Composite());
    EXPECT_EQ(Composite().GetClass().toUtf8(), TString(CompositeConstants::valueClassAttr).toUtf8());
    EXPECT_EQ(Composite().GetVersion(), VersionNumber());
    EXPECT_EQ(Composite().GetMaxIdentifierLength(), 127);
    // Repeats the set given to expected.supportedAggregations, this time read through the getter.
    // A new aggregation has to be added in both places.
    EXPECT_EQ(Composite().GetSupportedAggTypes(),
        (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 41}));
}

TEST(CompositeDialectCases, DatesAndTimestampsAreCastsOfTheirIsoText)
{
    // A timestamp's fraction is left out when it is zero and otherwise takes six digits, so 0.001
    // s is written .001000 and 0.000250 s is written .000250. Quotes are doubled inside texts and
    // names, while a backslash passes through as an ordinary character.
    ExpectCases({
        {"date", [] { return Written(DataValue(DateTime(2024, 2, 29), DT_DATE)); }, u"CAST('2024-02-29' AS DATE)"},
        {"the day zero", [] { return Written(DataValue(DateTime(1899, 12, 30), DT_DATE)); },
            u"CAST('1899-12-30' AS DATE)"},
        {"timestamp at 0 ms", [] { return Written(DataValue(DateTime(2024, 2, 29, 13, 14, 15))); },
            u"CAST('2024-02-29 13:14:15' AS TIMESTAMP)"},
        {"timestamp at 1 ms", [] { return Written(DataValue(DateTime(2024, 2, 29, 13, 14, 15, 0.001))); },
            u"CAST('2024-02-29 13:14:15.001000' AS TIMESTAMP)"},
        {"timestamp at 999 ms", [] { return Written(DataValue(DateTime(1, 1, 1, 0, 0, 0, 0.999))); },
            u"CAST('0001-01-01 00:00:00.999000' AS TIMESTAMP)"},
        {"a fraction below a millisecond is kept",
            [] { return Written(DataValue(DateTime(2024, 12, 31, 23, 59, 59, 0.000250))); },
            u"CAST('2024-12-31 23:59:59.000250' AS TIMESTAMP)"},
        {"the base's true", [] { return Written(DataValue(true)); }, u"(1=1)"},
        {"the base's integer", [] { return Written(DataValue(int64_t(-9))); }, u"-9"},
        {"the base's real", [] { return Written(DataValue(2.5)); }, u"2.5E0"},
        {"the base's text", [] { return Written(DataValue(Collation(), TString(u"it's \\"))); }, u"'it''s \\'"},
        {"the base's NULL", [] { return Written(DataValue::MakeNull(DT_DATETIME)); }, u"NULL"},
        {"the base's NULL of no type", [] { return Written(DataValue::MakeNull(DT_UNKNOWN)); }, u"NULL"},
        {"hostile name", [] { return Composite().QuoteIdentifier(TString(kHostileName)); },
            u"\"x\"\"]; DROP TABLE t; --\""},
        {"hostile back-quoted name", [] { return Composite().QuoteIdentifier(TString(kHostileBackQuoteName)); },
            u"\"x`]; DROP TABLE t; --\""},
        {"a row limit as TOP",
            [] {
                // The limit arrives as a double but is written as a whole number, 5.0 as 5. It
                // stands before the select list as TOP, unlike the DB2 family's closing FETCH
                // FIRST.
                return Composite().FormatSelect(u"a", u"\"t\"", nullptr, nullptr, nullptr, nullptr, 5.0, ST_RECORDS);
            },
            u"SELECT TOP 5 a\nFROM \"t\""},
    });
    // The u16string is given a length of 2 so that the NUL is part of the text; without it the
    // value would be a plain "a" and nothing would be refused.
    ExpectRefusals({
        {"a NUL in a text", [] { Written(DataValue(Collation(), TString(std::u16string(u"a\0", 2)))); }, nullptr, 14},
    });
}

// The creator's delay: it waits until every thread has asked for the instance.
std::atomic<int> g_asking{0};
// Raised after InitSingleton has returned, so a count of 0 read inside the hook means that no
// thread has its pointer yet.
std::atomic<int> g_answered{0};
// Counts runs of the hook, which stands for the number of instances built; 64 competing callers
// must leave it at 1.
std::atomic<int> g_created{0};
// Starts at -1 so that a hook that did not run cannot pass for the wanted result of 0.
std::atomic<int> g_answeredBeforeFilled{-1};
constexpr int kThreads = 64;

// Runs on the thread that is building the instance, in the middle of its creation. It holds the
// construction open until all 64 threads have announced themselves, then records how many had
// already been answered.
void WaitForEveryCaller(const CompositeDialect &unfilled)
{
    g_created.fetch_add(1);
    // DATETIME is missing here and resolves once the threads have joined, which together show that
    // the hook runs before the table is filled.
    EXPECT_FALSE(unfilled.GetFunctionSet().HasFunction(TString(u"DATETIME")));
    // The building thread has counted itself before calling InitSingleton, so the total can reach
    // 64 while it waits. With fewer threads than kThreads this loop would not end.
    while (g_asking.load() < kThreads)
        std::this_thread::yield();
    g_answeredBeforeFilled.store(g_answered.load());
}

TEST(CompositeDialectInstance, SixtyFourThreadsGetOneInstanceOnlyOnceItsTableIsFilled)
{
    // A slot of the test's own: the class's instance may exist already in this process.
    static void *slot = nullptr;
    CompositeDialect::SetCreationHookForTesting(&WaitForEveryCaller);
    // Both vectors get their full size before the threads start, and each thread writes its own
    // element, so the writes need no lock.
    std::vector<const CompositeDialect *> seen(kThreads);
    std::vector<size_t> rowCounts(kThreads);
    std::vector<std::thread> threads;
    for (int index = 0; index < kThreads; ++index) {
        // The index is captured by value because the loop changes it while threads run. The rest
        // is captured by reference and stays alive until the joins below.
        threads.emplace_back([&, index] {
            g_asking.fetch_add(1);
            const CompositeDialect *dialect = CompositeDialect::InitSingleton(&slot);
            g_answered.fetch_add(1);
            seen[index] = dialect;
            rowCounts[index] = dialect->GetFunctionSet().GetCount();
        });
    }
    // Joining comes before the hook is cleared and before the vectors are read, so no thread still
    // writes to what the checks look at.
    for (std::thread &thread : threads)
        thread.join();
    CompositeDialect::SetCreationHookForTesting(nullptr);

    EXPECT_EQ(g_created.load(), 1);
    EXPECT_EQ(g_answeredBeforeFilled.load(), 0);
    ASSERT_NE(seen[0], nullptr);
    // The separate slot yields a separate object, so the class's own instance does not hide the
    // creation being tested.
    EXPECT_NE(seen[0], &Composite());
    for (int index = 0; index < kThreads; ++index) {
        EXPECT_EQ(seen[index], seen[0]);
        EXPECT_EQ(rowCounts[index], Composite().GetFunctionSet().GetCount());
    }
    EXPECT_TRUE(seen[0]->TryResolveFunction(TString(u"DATETIME"), {Type::Str}));
    EXPECT_EQ(seen[0]->GetSupportedAggTypes(), Composite().GetSupportedAggTypes());
}

} // namespace CompositeDialectTests
