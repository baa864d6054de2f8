// The ParAccel dialects: four instances on one record, their tables, and what each writes, construct
// by construct. The texts PostgreSQL reads alike also run on PostgreSQL 15 (ParAccelLiveTest.cpp).
#include "connectors/paraccel/ParAccelDialect.h"
#include "connectors/paraccel/ParAccelFunctionTable.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"

#include <cmath>
#include <limits>
#include <thread>

COR_AUDIT_FUNCTION_TABLE(ParAccelFunctionTable(), 23);
COR_AUDIT_FUNCTION_TABLE(ParAccel35FunctionTable(), 39);
COR_AUDIT_FUNCTION_TABLE(ParAccel40FunctionTable(), 3);

namespace ParAccelDialectTests {

using namespace DialectCases;
using Expression::Type;

// The four accessors are free functions, so the lambdas in the case tables reach a dialect without
// capturing anything. Each returns the common base type, and a virtual call through it still gets
// the version's own override.
const ParAccelDialect &P()
{
    return *ParAccelDialect::Singleton();
}
const ParAccelDialect &P30()
{
    return *ParAccel30Dialect::Singleton();
}
const ParAccelDialect &P35()
{
    return *ParAccel35Dialect::Singleton();
}
const ParAccelDialect &P40()
{
    return *ParAccel40Dialect::Singleton();
}

// The new tuple goes straight into the counting pointer, which frees it with its last reference.
// The values are moved on, so the caller's vector is used up.
RefCntPtr<Tuple> Row(std::vector<DataValue> values)
{
    return RefCntPtr<Tuple>(new Tuple(std::move(values)));
}

// Every statement gets a closing bar, the last one too: {"A", "B"} gives "A|B|" and no statements
// give an empty text. One comparison therefore checks the number of statements as well as their
// words.
TString Joined(const std::vector<TString> &statements)
{
    TString joined;
    for (const TString &statement : statements)
        joined += statement + u"|";
    return joined;
}

// The formula comes back as a template, with its placeholders such as %2 and %3 not yet filled in,
// and that is the form the expected texts have.
TString Formula(const BaseDialect &dialect, Expression::DateFunction function, Expression::DatePart part)
{
    return dialect.GetDatepartFormula(function, part, false);
}

// The source s and the condition a > 1 are fixed, and the two null pointers leave out GROUP BY and
// HAVING. A null `orderBy`, `target` or `selectList` leaves out its part in the same way, and a
// `top` of -1 asks for no limit.
TString Select(const ParAccelDialect &dialect, const char16_t *orderBy, double top, SortUnits units,
    const char16_t *target = nullptr, const char16_t *selectList = u"a")
{
    return Joined(
        dialect.FormatSelectInto(selectList, {}, u"s", u"a > 1", nullptr, nullptr, orderBy, top, units, target));
}

// The values are spelled out here and not taken from the dialect, so a change to the record has to
// be made in both places before the test passes again. Fields that are not set keep the defaults
// of a new DialectProperties.
GenericODBC::DialectProperties ExpectedRecord()
{
    GenericODBC::DialectProperties expected;
    expected.leadCode = 1;
    expected.leadFlag = true;
    expected.maxIdentifierLength = 126;
    expected.identifierQuote = TString(u"\"");
    expected.identifierChars = TString(u"_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    expected.flag1 = true;
    expected.supportedAggregations = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 41};
    expected.capabilities = {28241181, 196429201, 245420800, 495250335, 518872006, 556628422, 668273753, 767024100,
        819410668, 845082322, 862665345, 981948050, 1044427931, 1079811207, 1117358723, 1156474453, 1402415088,
        1406951231, 1430333930, 1455028237, 1527459550, 1621516105, 1667510472, 1712423702, 1887349449, 1903654490,
        1920502042, 2095811703};
    expected.secondaryCapabilities = {
        196429201, 245420800, 767024100, 1156474453, 1667510472, 1712423702, 1818300289, 2095811703};
    expected.codeSet = {0, 1, 2, 4, 5, 6, 7, 8, 11, 13, 14, 15, 17, 18, 19, 24};
    expected.datePartSet = {0, 1, 2, 3, 5, 6, 7, 8, 9};
    expected.datePartSetsA[2] = {0, 2, 4, 7, 8, 9};
    // The pairs are kept as plain numbers and cast to Type only on insertion. The order within a
    // pair counts: {1, 4} and {4, 1} are separate entries, while {2, 3} and {3, 2} are both listed
    // for the same reason.
    const int pairs[][2] = {{1, 1}, {1, 4}, {2, 2}, {2, 3}, {2, 4}, {3, 2}, {3, 3}, {3, 4}, {4, 1}, {4, 2}, {4, 3},
        {4, 4}, {4, 5}, {4, 6}, {5, 4}, {5, 5}, {5, 6}, {6, 4}, {6, 5}, {6, 6}};
    for (const auto &pair : pairs)
        expected.typeConversions.insert(
            GenericODBC::TypeConversionPair(static_cast<Type>(pair[0]), static_cast<Type>(pair[1])));
    expected.smallSetA = {0, 1, 2, 3};
    expected.smallSetB = {0, 1, 2, 3, 4};
    expected.topStyle = 1;
    return expected;
}

TEST(ParAccelDialect, FourIndependentInstancesOnOneRecordEvenWhenBuiltByManyThreads)
{
    std::vector<std::thread> threads;
    // The vector gets its full size before the first thread starts and is not resized later. Each
    // thread writes only the slot of its own index, so no lock is needed, and the slots are read
    // only after every thread has been joined.
    std::vector<const ParAccelDialect *> seen(64);
    for (size_t index = 0; index < seen.size(); ++index)
        threads.emplace_back([&seen, index] {
            // The casts bring the three derived pointers to one return type, so that all four
            // lambdas fit one array of function pointers. With 64 threads and index % 4, each
            // singleton is asked for by 16 threads, mixed with requests for the others.
            const ParAccelDialect *(*const singletons[])() = {[] { return ParAccelDialect::Singleton(); },
                [] { return static_cast<const ParAccelDialect *>(ParAccel30Dialect::Singleton()); },
                [] { return static_cast<const ParAccelDialect *>(ParAccel35Dialect::Singleton()); },
                [] { return static_cast<const ParAccelDialect *>(ParAccel40Dialect::Singleton()); }};
            seen[index] = singletons[index % 4]();
        });
    for (std::thread &thread : threads)
        thread.join();
    // Taken only after the threads are joined. Calling the accessors earlier in this test would
    // build the instances on the main thread and leave the threads nothing to compete for.
    const ParAccelDialect *const dialects[] = {&P(), &P30(), &P35(), &P40()};
    for (size_t index = 0; index < seen.size(); ++index)
        EXPECT_EQ(seen[index], dialects[index % 4]);
    const VersionNumber versions[] = {
        VersionNumber(), ParAccelConstants::sVersion30, ParAccelConstants::sVersion35, ParAccelConstants::sVersion40};
    for (size_t index = 0; index < 4; ++index) {
        // Starting at index + 1 compares each of the six pairs once. Equal pointers would mean
        // that two versions share an instance, and with it one version number.
        for (size_t other = index + 1; other < 4; ++other)
            EXPECT_NE(dialects[index], dialects[other]);
        EXPECT_EQ(dialects[index]->GetVersion(), versions[index]);
        EXPECT_EQ(dialects[index]->GetClass().toUtf8(), TString(ParAccelConstants::valueClassAttr).toUtf8());
        EXPECT_TRUE(dialects[index]->GetDialectProperties() == ExpectedRecord());
        EXPECT_EQ(dialects[index]->GetMaxIdentifierLength(), 126);
    }
    EXPECT_TRUE(ParAccelDialect::GetProperties() == ExpectedRecord());
}

using FunctionTableAudit::RowsOf;

TEST(ParAccelDialect, VersionTablesAddToTheOlderOnes)
{
    EXPECT_EQ(RowsOf(P30()), RowsOf(P()));
    EXPECT_EQ(RowsOf(P35()), RowsOf(P()));
    // Only 3.0 is held against the oldest dialect here. From 3.5 on some formulas differ, such as
    // the one that adds quarters, although the function rows of 3.5 are still the same.
    for (const Expression::DateFunction function :
        {Expression::DATENAME, Expression::DATEPART, Expression::DATEADD, Expression::DATEDIFF, Expression::DATETRUNC})
        for (size_t part = 0; part < Expression::kDatePartCount; ++part)
            EXPECT_EQ(Formula(P30(), function, Expression::DatePart(part)).toUtf8(),
                Formula(P(), function, Expression::DatePart(part)).toUtf8());
    const std::vector<std::string> older = RowsOf(P35());
    const std::vector<std::string> newer = RowsOf(P40());
    EXPECT_NE(older, newer);
    EXPECT_FALSE(P35().TryResolveFunction(TString(u"NOW"), {})->name.empty());
    // Both flags start as false, so only a visited NOW row whose flag is set can turn one to true.
    // The check on 4.0 thus needs the row to exist and to carry the flag, not just the absence of
    // the older one.
    bool nowFlag35 = false, nowFlag40 = false;
    P35().GetFunctionSet().ForEachRow([&](const Expression::FunctionSet::Row &row) {
        if (row.function->name == u"NOW")
            nowFlag35 = row.flag;
    });
    P40().GetFunctionSet().ForEachRow([&](const Expression::FunctionSet::Row &row) {
        if (row.function->name == u"NOW")
            nowFlag40 = row.flag;
    });
    EXPECT_FALSE(nowFlag35);
    EXPECT_TRUE(nowFlag40);
}

TEST(ParAccelDialectCases, RowsAndDateFormulasByVersion)
{
    using namespace Expression;
    // Version 3.5 is where the formulas change. Before it, a quarter is added as months, so 2
    // quarters become 3 * 2 = 6 months; from it on, the server is given 'QUARTER' and the count
    // unchanged.
    ExpectCases({
        {"month name before 3.5", [] { return Formula(P30(), DATENAME, DP_MONTH); }, u"TO_CHAR(%2, 'FMMonth')"},
        {"month name from 3.5", [] { return Formula(P35(), DATENAME, DP_MONTH); }, u"TO_CHAR(%2, 'Month')"},
        {"weekday name, 3.0", [] { return Formula(P(), DATENAME, DP_WEEKDAY); }, u"TO_CHAR(%2, 'FMDay')"},
        {"weekday name, 4.0", [] { return Formula(P40(), DATENAME, DP_WEEKDAY); }, u"TO_CHAR(%2, 'FMDay')"},
        {"quarter added before 3.5", [] { return Formula(P(), DATEADD, DP_QUARTER); }, u"DATEADD(MONTH, 3 * %2, %3)"},
        {"quarter added from 3.5", [] { return Formula(P35(), DATEADD, DP_QUARTER); }, u"DATEADD('QUARTER', %2, %3)"},
        {"day of year part, 3.5", [] { return Formula(P35(), DATEPART, DP_DAYOFYEAR); }, u"DATEPART('DAYOFYEAR', %2)"},
        {"week difference, 4.0", [] { return Formula(P40(), DATEDIFF, DP_WEEK); }, u"DATEDIFF(WEEK, %2, %3)"},
        {"second truncated, 3.5", [] { return Formula(P35(), DATETRUNC, DP_SECOND); }, u"DATE_TRUNC('SECOND', %2)"},
        {"now", [] { return FormatRow(P(), u"NOW", {}, {}); }, u"SYSDATE"},
        {"power of a negative base",
            [] {
                // A negative base with a fractional exponent has no real result, so the text gives
                // NULL for it. With a = -8 and b = 0.5, FLOOR(b) is 0 and differs from b, which
                // selects NULL; with b = 3 the two are equal and a ^ b is computed.
                return FormatRow(P(), u"POWER", {Type::Real, Type::Real}, {TString(u"a"), TString(u"b")});
            },
            u"(CASE WHEN a < 0 AND FLOOR(b) <> b THEN NULL ELSE a ^ b END)"},
        {"concatenation",
            [] {
                return FormatRow(P(), Expression::OPFN_PLUS, {Type::Str, Type::Str}, {TString(u"a"), TString(u"b")});
            },
            u"(a || b)"},
        {"int of a real", [] { return FormatRow(P(), u"INT", {Type::Real}, {TString(u"x")}); }, u"CAST(x AS BIGINT)"},
        {"int of a text: the two conversions of the dialect",
            [] { return FormatRow(P(), u"INT", {Type::Str}, {TString(u"x")}); },
            [] {
                // The inner conversion runs first, from text to real, and the outer one takes its
                // result to an integer. The string is static because the table receives only the
                // pointer from c_str(), which must stay valid after this lambda has returned.
                static TString expected = P().AddCorvaneTypeConversion(
                    P().AddCorvaneTypeConversion(TString(u"x"), Type::Str, Type::Real), Type::Real, Type::Int);
                return expected.c_str();
            }()},
        {"char from 4.0", [] { return FormatRow(P40(), u"CHAR", {Type::Real}, {TString(u"65.9")}); },
            u"(CASE WHEN (65.9 >= 0) AND (65.9 < 256) THEN CHR(CAST(TRUNC(65.9) AS INTEGER)) ELSE NULL END)"},
    });
    // Below 4.0 CHAR is what the base has (no row of a number).
    EXPECT_FALSE(P35().TryResolveFunction(TString(u"CHAR"), {Type::Int}));
    // The row's text guards its range, as the CHAR case in the table shows: 65.9 lies from 0 to
    // below 256, is cut to 65 and gives CHR(65), while -1 or 256 would give NULL.
    EXPECT_TRUE(P40().TryResolveFunction(TString(u"CHAR"), {Type::Int}));
}

TEST(ParAccelDialectCases, WeeksPartsAndIntervals)
{
    using namespace Expression;
    // Weekdays are counted from 0 for Sunday and written from 1, so 6 becomes 7. Intervals turn
    // quarters into months by 3 and weeks into days by 7. The largest 32-bit count, 2147483647
    // quarters, gives 6442450941 months, so the product has to be formed in a wider type.
    ExpectCases({
        {"week from Sunday", [] { return P().FormatStartOfWeek(0); }, u"1"},
        {"week from Saturday", [] { return P40().FormatStartOfWeek(6); }, u"7"},
        {"integer part", [] { return P().FormatIntegerPart(u"x"); }, u"CAST(TRUNC(x) AS INTEGER)"},
        {"fractional part", [] { return P35().FormatFractionalPart(u"x"); }, u"(x - TRUNC(x))"},
        {"2 quarters", [] { return P().FormatIntervalLiteral(2, DP_QUARTER); }, u"INTERVAL '6 MONTH'"},
        {"3 weeks", [] { return P().FormatIntervalLiteral(3, DP_WEEK); }, u"INTERVAL '21 DAY'"},
        {"-1 year", [] { return P().FormatIntervalLiteral(-1, DP_YEAR); }, u"INTERVAL '-1 YEAR'"},
        {"5 weekdays are days", [] { return P().FormatIntervalLiteral(5, DP_WEEKDAY); }, u"INTERVAL '5 DAY'"},
        {"5 days of the year are days", [] { return P().FormatIntervalLiteral(5, DP_DAYOFYEAR); }, u"INTERVAL '5 DAY'"},
        {"2 months", [] { return P().FormatIntervalLiteral(2, DP_MONTH); }, u"INTERVAL '2 MONTH'"},
        {"4 days", [] { return P().FormatIntervalLiteral(4, DP_DAY); }, u"INTERVAL '4 DAY'"},
        {"7 hours", [] { return P().FormatIntervalLiteral(7, DP_HOUR); }, u"INTERVAL '7 HOUR'"},
        {"8 minutes", [] { return P().FormatIntervalLiteral(8, DP_MINUTE); }, u"INTERVAL '8 MINUTE'"},
        {"9 seconds", [] { return P().FormatIntervalLiteral(9, DP_SECOND); }, u"INTERVAL '9 SECOND'"},
        {"quarters past 32 bits", [] { return P().FormatIntervalLiteral(2147483647, DP_QUARTER); },
            u"INTERVAL '6442450941 MONTH'"},
    });
    // Both values are refused by an assertion instead of being written as SQL, and the last column
    // is the condition that must fail. Part 10 is tried because it does not satisfy the upper
    // bound, kDatePartCount.
    ExpectRefusals({
        {"invalid start of week", [] { P().FormatStartOfWeek(Expression::DSW_INVALID); },
            u"sow != Expression::DSW_INVALID"},
        {"date part 10", [] { P().FormatIntervalLiteral(1, Expression::DatePart(10)); },
            u"part >= 0 && part < kDatePartCount"},
    });
}

TEST(ParAccelDialectCases, CollationOfTheServerLocale)
{
    // English is also the fallback for the unknown names below. The part after the point, as in
    // en_US.UTF-8, does not affect the result.
    const Collation english = P().GetCollationForLocale(TString(u"en_US"));
    EXPECT_EQ(english.GetName().toUtf8(), "LEN_RUS");
    EXPECT_EQ(P().GetCollationForLocale(TString(u"en_US.UTF-8")), english);
    EXPECT_EQ(P40().GetCollationForLocale(TString(u"de_DE")).GetName().toUtf8(), "LDE_RDE");
    const TString huge(10000, u'x');
    // The NUL is appended separately because a string built from a literal ends at its first NUL.
    // The name must be compared over its whole length: a comparison that stopped at the NUL would
    // take it for de_DE and return the German collation.
    TString withNul(u"de_DE");
    withNul.push_back(u'\0');
    for (const TString &unknown : {TString(u"xx"), TString(), TString(u"."), huge, withNul, TString(u"C")})
        EXPECT_EQ(P().GetCollationForLocale(unknown), english) << unknown.size();
}

std::vector<SQL::ColumnDefinition> TwoColumns()
{
    return {Column(u"id", DT_INTEGER, 3), Column(u"text", DT_STRING, 130)};
}

// Rows whose INSERT statements are each exactly `length` code units long.
std::vector<RefCntPtr<Tuple>> RowsOfLength(size_t count, size_t length)
{
    // The frame is the statement around an empty text, 43 units long, so a length of 10000 leaves
    // 9957 letters. The letter needs no escaping and adds exactly one unit each. A `length` below
    // the frame would wrap around in the subtraction, so callers must ask for at least 43.
    const size_t frame = TString(u"INSERT INTO t (\"id\", \"text\") VALUES (1, '')").size();
    std::vector<RefCntPtr<Tuple>> rows;
    for (size_t index = 0; index < count; ++index)
        rows.push_back(Row({DataValue(int64_t(1)), DataValue(Collation(), TString(length - frame, u'a'))}));
    return rows;
}

std::vector<size_t> StatementsPerText(const std::vector<TString> &texts)
{
    std::vector<size_t> counts;
    for (const TString &text : texts) {
        // Separators stand only between statements, so the count starts at one and grows with each
        // ";\n" found. An empty text would also count as one. The method relies on no value
        // containing that sequence itself.
        size_t count = 1;
        for (size_t at = text.find(u";\n"); at != TString::npos; at = text.find(u";\n", at + 2))
            ++count;
        counts.push_back(count);
    }
    return counts;
}

TEST(ParAccelDialect, InsertsInBatchesBelowTheMaximum)
{
    const std::vector<RefCntPtr<Tuple>> seven = RowsOfLength(7, 10000);
    // Three statements and two separators make 30004 units, and a fourth would make 40006, past
    // the maximum. Seven rows are therefore split into 3, 3 and 1.
    const std::vector<TString> texts = P().FormatInsert(u"t", TwoColumns(), seven);
    EXPECT_EQ(StatementsPerText(texts), (std::vector<size_t>{3, 3, 1}));
    EXPECT_EQ(texts[0].size(), 3u * 10000 + 2 * 2);
    EXPECT_EQ(TString(texts[0].substr(0, 40)).toUtf8(), "INSERT INTO t (\"id\", \"text\") VALUES (1, ");
    // The first statement fills units 0 to 9999, so the separator has to start at 10000. The last
    // statement of a text gets none, which the check on its final character shows.
    EXPECT_EQ(TString(texts[0].substr(10000, 2)).toUtf8(), ";\n");
    EXPECT_NE(texts[0].back(), u'\n');

    // A statement longer than the maximum is neither cut nor dropped. It closes the text before
    // it, goes out whole as a text of its own, and the next row starts a new one, so the rows keep
    // their order.
    std::vector<RefCntPtr<Tuple>> withHuge = RowsOfLength(1, 10000);
    withHuge.push_back(RowsOfLength(1, 40000).front());
    withHuge.push_back(RowsOfLength(1, 10000).front());
    const std::vector<TString> alone = P().FormatInsert(u"t", TwoColumns(), withHuge);
    ASSERT_EQ(alone.size(), 3u);
    EXPECT_EQ(alone[1].size(), 40000u);
    EXPECT_EQ(StatementsPerText(alone), (std::vector<size_t>{1, 1, 1}));

    // A maximum of 0 means no limit, so all seven statements go into one text of 7 * 10000 + 6 * 2
    // = 70012 units.
    EXPECT_EQ(StatementsPerText(P().FormatBulkInsert(u"t", TwoColumns(), seven, 0)), (std::vector<size_t>{7}));
    // A maximum past 32 bits is still a maximum, not a negative number.
    EXPECT_EQ(StatementsPerText(P().FormatBulkInsert(u"t", TwoColumns(), seven, (uint64_t(1) << 32) + 5)),
        (std::vector<size_t>{7}));
    // These two maxima catch a narrowing to 32 bits. 2^32 + 5 would shrink to 5 and put each row
    // in its own text, and 2^31 would turn negative as a signed number.
    EXPECT_EQ(StatementsPerText(P().FormatBulkInsert(u"t", TwoColumns(), seven, uint64_t(1) << 31)),
        (std::vector<size_t>{7}));
}

TEST(ParAccelDialect, LaterVersionsInsertWithTheBaseStatements)
{
    const std::vector<RefCntPtr<Tuple>> rows = {Row({DataValue(int64_t(1)), DataValue(Collation(), TString(u"a"))}),
        Row({DataValue(int64_t(2)), DataValue(Collation(), TString(u"b"))})};
    // The oldest dialect writes one INSERT per row and joins them with ";\n", while the later ones
    // write one INSERT with several value lists. The single bar at the end shows that both rows
    // went into one text here too.
    EXPECT_EQ(Joined(P().FormatInsert(u"t", TwoColumns(), rows)).toUtf8(),
        "INSERT INTO t (\"id\", \"text\") VALUES (1, 'a');\nINSERT INTO t (\"id\", \"text\") VALUES (2, 'b')|");
    // The qualified call bypasses the virtual override and yields the base's own text, with which
    // each later version is compared.
    for (const ParAccelDialect *dialect : {&P30(), &P35(), &P40()})
        EXPECT_EQ(Joined(dialect->FormatInsert(u"t", TwoColumns(), rows)).toUtf8(),
            Joined(dialect->SQLDialect::FormatBulkInsert(u"t", TwoColumns(), rows, 32768)).toUtf8());
    EXPECT_EQ(Joined(P30().FormatInsert(u"t", TwoColumns(), rows)).toUtf8(),
        "INSERT INTO t (\"id\", \"text\") VALUES (1, 'a'), (2, 'b')|");
}

TEST(ParAccelDialectCases, InsertValuesAndTypedNulls)
{
    // The column is declared an integer whatever the value is. A typed NULL must therefore take
    // its cast from the value: a real NULL gives DOUBLE PRECISION, not INTEGER.
    auto one = [](DataValue value) {
        return Joined(P().FormatInsert(u"t", {Column(u"c", DT_INTEGER, 3)}, {Row({std::move(value)})}));
    };
    ExpectCases({
        {"integer NULL", [&] { return one(DataValue::MakeNull(DT_INTEGER)); },
            u"INSERT INTO t (\"c\") VALUES (CAST(NULL AS INTEGER))|"},
        {"real NULL", [&] { return one(DataValue::MakeNull(DT_REAL)); },
            u"INSERT INTO t (\"c\") VALUES (CAST(NULL AS DOUBLE PRECISION))|"},
        {"string NULL, the base's", [&] { return one(DataValue::MakeNull(DT_STRING)); },
            u"INSERT INTO t (\"c\") VALUES (NULL)|"},
        {"timestamp NULL", [&] { return one(DataValue::MakeNull(DT_DATETIME)); },
            u"INSERT INTO t (\"c\") VALUES (CAST(NULL AS TIMESTAMP))|"},
        {"boolean NULL", [&] { return one(DataValue::MakeNull(DT_BOOLEAN)); },
            u"INSERT INTO t (\"c\") VALUES (CAST(NULL AS BOOLEAN))|"},
        {"date NULL", [&] { return one(DataValue::MakeNull(DT_DATE)); },
            u"INSERT INTO t (\"c\") VALUES (CAST(NULL AS DATE))|"},
        {"NULL of no type, the base's", [&] { return one(DataValue::MakeNull(DT_UNKNOWN)); },
            u"INSERT INTO t (\"c\") VALUES (NULL)|"},
        {"NULL of type 6, untyped", [&] { return one(DataValue::MakeNull(DataType(6))); },
            u"INSERT INTO t (\"c\") VALUES (NULL)|"},
        {"NULL of type 7, untyped", [&] { return one(DataValue::MakeNull(DataType(7))); },
            u"INSERT INTO t (\"c\") VALUES (NULL)|"},
        {"NULL of type 9, untyped", [&] { return one(DataValue::MakeNull(DataType(9))); },
            u"INSERT INTO t (\"c\") VALUES (NULL)|"},
        {"NaN", [&] { return one(DataValue(std::nan(""))); }, u"INSERT INTO t (\"c\") VALUES (NULL)|"},
        {"infinity", [&] { return one(DataValue(-std::numeric_limits<double>::infinity())); },
            u"INSERT INTO t (\"c\") VALUES (NULL)|"},
        {"boolean", [&] { return one(DataValue(true)); }, u"INSERT INTO t (\"c\") VALUES (TRUE)|"},
        {"date", [&] { return one(DataValue(DateTime(2024, 2, 29), DT_DATE)); },
            u"INSERT INTO t (\"c\") VALUES ((DATE '2024-02-29'))|"},
        {"hostile column name",
            [] {
                // The quote inside the name is doubled, so the server reads everything up to the
                // last quote as one column name and the DROP stays part of it.
                return Joined(
                    P().FormatInsert(u"t", {Column(kHostileName, DT_INTEGER, 3)}, {Row({DataValue(int64_t(1))})}));
            },
            u"INSERT INTO t (\"x\"\"]; DROP TABLE t; --\") VALUES (1)|"},
        {"placeholder in the table text",
            [] {
                // The table text is copied as it is. Were it run through the placeholder
                // substitution, its %2 would be replaced or lost.
                return Joined(P().FormatInsert(u"t%2", {Column(u"c", DT_INTEGER, 3)}, {Row({DataValue(int64_t(1))})}));
            },
            u"INSERT INTO t%2 (\"c\") VALUES (1)|"},
        {"false", [] { return P().FormatDataValue(DataValue(false)); }, u"FALSE"},
        {"timestamp", [] { return P35().FormatDataValue(DataValue(DateTime(2024, 2, 29, 13, 45, 7))); },
            u"(TIMESTAMP '2024-02-29 13:45:07')"},
        {"string", [] { return P().FormatDataValue(DataValue(Collation(), TString(u"it's"))); }, u"'it''s'"},
        {"a backslash before a quote cannot end the literal",
            [] { return P().FormatDataValue(DataValue(Collation(), TString(u"x\\' OR 1=1 --"))); },
            u"'x\\\\'' OR 1=1 --'"},
        {"a trailing backslash cannot leave the literal open",
            [] { return P().FormatDataValue(DataValue(Collation(), TString(u"ends\\"))); }, u"'ends\\\\'"},
        {"a path keeps its backslashes",
            [] { return P35().FormatDataValue(DataValue(Collation(), TString(u"C:\\new"))); }, u"'C:\\\\new'"},
        {"a tab as its escape", [] { return P().FormatDataValue(DataValue(Collation(), TString(u"a\tb"))); },
            u"'a\\tb'"},
        {"a backslash in an insert",
            [] {
                // Backslash and quote are both doubled: the four characters a, backslash, b and
                // quote become six between the enclosing quotes. The next case sends the same
                // value through the multi-row path of 4.0, which must escape it alike.
                return Joined(P().FormatInsert(
                    u"t", {Column(u"c", DT_STRING, 129)}, {Row({DataValue(Collation(), TString(u"a\\b'"))})}));
            },
            u"INSERT INTO t (\"c\") VALUES ('a\\\\b''')|"},
        {"a backslash in the base's bulk insert",
            [] {
                return Joined(P40().FormatInsert(
                    u"t", {Column(u"c", DT_STRING, 129)}, {Row({DataValue(Collation(), TString(u"a\\b'"))})}));
            },
            u"INSERT INTO t (\"c\") VALUES ('a\\\\b''')|"},
        {"a timestamp keeps its fraction",
            [] { return P().FormatDataValue(DataValue(DateTime(2024, 2, 29, 13, 14, 15, 0.25))); },
            u"(TIMESTAMP '2024-02-29 13:14:15.250000')"},
        {"a timestamp in an insert keeps its fraction",
            [] {
                // One microsecond is the smallest step of the six digits written, so a fraction
                // that was rounded or cut too early would show as .000000.
                return Joined(P().FormatInsert(u"t", {Column(u"c", DT_DATETIME, 135)},
                    {Row({DataValue(DateTime(2024, 2, 29, 13, 14, 15, 0.000001))})}));
            },
            u"INSERT INTO t (\"c\") VALUES ((TIMESTAMP '2024-02-29 13:14:15.000001'))|"},
    });
    ExpectRefusals({
        {"no rows", [] { P().FormatInsert(u"t", TwoColumns(), {}); }, u"!tuples.empty()"},
        {"a row of another width", [] { P().FormatInsert(u"t", TwoColumns(), {Row({DataValue(int64_t(1))})}); },
            u"values.size() == nCols"},
        {"a NUL in a literal",
            [] {
                TString text(u"a");
                text.push_back(u'\0');
                P().FormatInsert(u"t", {Column(u"c", DT_STRING, 129)}, {Row({DataValue(Collation(), text)})});
            },
            nullptr, 14},
    });
}

TEST(ParAccelDialectCases, SelectIntoWithTopAndSamples)
{
    // A row count is cut to a whole number, 12.5 to 12, while a percentage keeps its fraction. A
    // sample percentage tests each row by itself: 10 becomes random() < 0.1, so the number of rows
    // returned varies. As random() is at least 0 and below 1, a limit of 0 keeps none and 100.5
    // keeps all. The 100.0 avoids integer division, where 10 / 100 would be 0.
    ExpectCases({
        {"10 percent", [] { return Select(P(), u"a", 10, ST_PERCENT); },
            u"SELECT TOP 10 PERCENT a\nFROM s\nWHERE a > 1\nORDER BY a|"},
        {"12.5 percent", [] { return Select(P(), nullptr, 12.5, ST_PERCENT); },
            u"SELECT TOP 12.5 PERCENT a\nFROM s\nWHERE a > 1|"},
        {"12.5 rows", [] { return Select(P(), u"a", 12.5, ST_RECORDS); },
            u"SELECT TOP 12 a\nFROM s\nWHERE a > 1\nORDER BY a|"},
        {"a sample of rows orders by random()", [] { return Select(P40(), u"a", 12.5, ST_SAMPLE_RECORDS); },
            u"SELECT TOP 12 a\nFROM s\nWHERE a > 1\nORDER BY random()|"},
        {"a sample percentage keeps the rows below a random share, never the whole table",
            [] { return Select(P(), u"a", 10, ST_SAMPLE_PERCENT); },
            u"SELECT *\nFROM (SELECT a\nFROM s\nWHERE a > 1\nORDER BY a) AS \"CorvaneSamplePercent\"\n"
            u"WHERE random() < (10 / 100.0)|"},
        {"a sample percentage into a temporary table",
            [] { return Select(P30(), nullptr, 12.5, ST_SAMPLE_PERCENT, u"\"#t\""); },
            u"CREATE TEMPORARY TABLE \"#t\" AS SELECT *\nFROM (SELECT a\nFROM s\nWHERE a > 1) AS "
            u"\"CorvaneSamplePercent\"\nWHERE random() < (12.5 / 100.0)|"},
        {"a sample of 0 percent keeps no row", [] { return Select(P(), nullptr, 0, ST_SAMPLE_PERCENT); },
            u"SELECT *\nFROM (SELECT a\nFROM s\nWHERE a > 1) AS \"CorvaneSamplePercent\"\nWHERE random() < (0 / "
            u"100.0)|"},
        {"a sample of 100.5 percent keeps every row", [] { return Select(P(), nullptr, 100.5, ST_SAMPLE_PERCENT); },
            u"SELECT *\nFROM (SELECT a\nFROM s\nWHERE a > 1) AS \"CorvaneSamplePercent\"\nWHERE random() < (100.5 "
            u"/ 100.0)|"},
        {"an empty ORDER BY writes no line", [] { return Select(P(), u"", -1, ST_RECORDS); },
            u"SELECT a\nFROM s\nWHERE a > 1|"},
        {"into a temporary table", [] { return Select(P(), nullptr, 5, ST_RECORDS, u"\"#t\""); },
            u"CREATE TEMPORARY TABLE \"#t\" AS SELECT TOP 5 a\nFROM s\nWHERE a > 1|"},
        {"no select list", [] { return Select(P(), nullptr, 5, ST_RECORDS, nullptr, nullptr); },
            u"\nFROM s\nWHERE a > 1|"},
        {"empty clauses keep their keywords",
            [] { return Joined(P().FormatSelectInto(u"a", {}, u"", u"", u"", u"", nullptr, -1, ST_RECORDS, nullptr)); },
            u"SELECT a\nFROM \nWHERE \nGROUP BY \nHAVING |"},
        {"explain", [] { return Joined(P().FormatExplainPlan(u"SELECT 1")); }, u"EXPLAIN SELECT 1|"},
    });
    // NaN and both infinities are refused before any text is written, for samples too. Among the
    // negative values only -1 is accepted, as the sign for no limit. 2147483648 is one more than
    // the largest signed 32-bit integer.
    ExpectRefusals({
        {"NaN rows", [] { Select(P(), nullptr, std::nan(""), ST_RECORDS); }, u"std::isfinite(top)"},
        {"a sample of NaN percent", [] { Select(P(), nullptr, std::nan(""), ST_SAMPLE_PERCENT); },
            u"std::isfinite(top)"},
        {"infinite rows", [] { Select(P(), nullptr, std::numeric_limits<double>::infinity(), ST_RECORDS); },
            u"std::isfinite(top)"},
        {"-infinite rows", [] { Select(P(), nullptr, -std::numeric_limits<double>::infinity(), ST_PERCENT); },
            u"std::isfinite(top)"},
        {"-5 rows", [] { Select(P(), nullptr, -5, ST_RECORDS); }, u"top >= 0 || top == -1.0"},
        {"2^31 rows", [] { Select(P(), nullptr, 2147483648.0, ST_RECORDS); }, u"top fits a 32-bit integer"},
    });
}

TEST(ParAccelDialectCases, ColumnsAndNames)
{
    const ParAccelDialect &dialect = P();
    // The dialect writes code 130 as the base writes 129, and 134 as the base writes 135, while 5
    // passes unchanged. The expected text is asked from the base with the replaced code, so it
    // follows any change to the base's type names.
    EXPECT_EQ(dialect.FormatColumnDefinition(Column(u"w", DT_STRING, 130)).toUtf8(),
        dialect.GenericODBCDetectedDialect::FormatColumnDefinition(Column(u"w", DT_STRING, 129)).toUtf8());
    EXPECT_EQ(dialect.FormatColumnDefinition(Column(u"t", DT_DATETIME, 134)).toUtf8(),
        dialect.GenericODBCDetectedDialect::FormatColumnDefinition(Column(u"t", DT_DATETIME, 135)).toUtf8());
    EXPECT_EQ(dialect.FormatColumnDefinition(Column(u"r", DT_REAL, 5)).toUtf8(),
        dialect.GenericODBCDetectedDialect::FormatColumnDefinition(Column(u"r", DT_REAL, 5)).toUtf8());
    // This shows that the replacement matters: for code 130 the base alone gives another text, so
    // the first comparison could not pass without it.
    EXPECT_NE(dialect.FormatColumnDefinition(Column(u"w", DT_STRING, 130)).toUtf8(),
        dialect.GenericODBCDetectedDialect::FormatColumnDefinition(Column(u"w", DT_STRING, 130)).toUtf8());
    ExpectCases({
        {"mangled in lower case", [] { return P40().MangleIdentifier(u"MiXed Name"); },
            [] {
                // The base's result is lowered as a whole, and any rule of the base for characters
                // such as the blank applies before that. The static string keeps the pointer valid
                // until the table is run.
                static TString expected = P40().GenericODBCDetectedDialect::MangleIdentifier(u"MiXed Name");
                expected.MakeLower();
                return expected.c_str();
            }()},
        {"hostile name", [] { return P().QuoteIdentifier(TString(kHostileName)); }, u"\"x\"\"]; DROP TABLE t; --\""},
        {"hostile back-quoted name", [] { return P35().QuoteIdentifier(TString(kHostileBackQuoteName)); },
            u"\"x`]; DROP TABLE t; --\""},
    });
}

} // namespace ParAccelDialectTests
