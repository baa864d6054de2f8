// The RedShift dialect's own texts, transcribed from what it is to write (no RedShift server runs
// here): the one instance, date-part texts, columns, tables and the temporary-table check, DROP and
// INSERT, SELECT INTO with TOP and its two samples, the null-safe comparison, conditions, literals
// and identifiers.
#include "connectors/redshift/RedShiftDialect.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/DialectCaseTable.h"

#include <cmath>
#include <limits>
#include <set>
#include <typeinfo>

namespace RedShiftDialectTests {

using namespace DialectCases;

const RedShiftDialect &RedShift()
{
    return *RedShiftDialect::Singleton();
}

// Brackets mark where a statement starts and ends, so one string comparison also checks how many
// statements came back: two give "[a][b]", while a single text holding both gives "[ab]". An empty
// list gives an empty string.
TString Joined(const std::vector<TString> &statements)
{
    TString joined;
    for (const TString &statement : statements)
        joined += u"[" + statement + u"]";
    return joined;
}

// Adds a precision and scale to the column that Column builds. std::nullopt means the value is
// absent, which the dialect treats differently from a number: a precision of 10 without a scale
// gives NUMERIC(10).
SQL::ColumnDefinition Sized(const char16_t *name, DataType type, int32_t storage, std::optional<uint8_t> precision,
    std::optional<uint8_t> scale)
{
    SQL::ColumnDefinition column = Column(name, type, storage);
    column.precision = precision;
    column.scale = scale;
    return column;
}

TEST(RedShiftDialect, OneInstanceForEveryVersion)
{
    // Compares addresses, so two equal but separate dialect objects would fail here.
    EXPECT_EQ(&RedShift(), RedShiftDialect::Singleton());
    EXPECT_EQ(typeid(RedShift()), typeid(RedShiftDialect));
    EXPECT_EQ(RedShift().GetClass(), TString(RedShiftConstants::valueClassAttr));
    EXPECT_EQ(RedShift().GetVersion().GetNumbers(), VersionNumber(8, 0, 2).GetNumbers());
    EXPECT_EQ(RedShift().GetMaxIdentifierLength(), 63);
    // The sets must match exactly, so a type added to or removed from the dialect's support fails
    // the test. The gaps are part of the expectation: 10 to 13, 25, 34 to 38 and 40 are absent.
    EXPECT_EQ(RedShift().GetSupportedAggTypes(),
        (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31,
            32, 33, 39, 41}));
}

TEST(RedShiftDialect, DatePartTextsByFunction)
{
    using namespace Expression;
    // The text depends on the function as well as on the part. DP_WEEKDAY becomes FMDay as a name,
    // DOW in a difference and DAY in an addition; DP_DAYOFYEAR becomes FMDDD, DOY and, when
    // truncating, DAY. A table keyed by the part alone could not produce these.
    ExpectCases({
        {"the month's name", [] { return RedShift().FormatDatepart(DATENAME, DP_MONTH); }, u"FMMonth"},
        {"the weekday's name", [] { return RedShift().FormatDatepart(DATENAME, DP_WEEKDAY); }, u"FMDay"},
        {"the day of year's name", [] { return RedShift().FormatDatepart(DATENAME, DP_DAYOFYEAR); }, u"FMDDD"},
        {"the week's name", [] { return RedShift().FormatDatepart(DATENAME, DP_WEEK); }, u"FMD"},
        {"the year's name", [] { return RedShift().FormatDatepart(DATENAME, DP_YEAR); }, u"YYYY"},
        {"the day of year's part", [] { return RedShift().FormatDatepart(DATEPART, DP_DAYOFYEAR); }, u"DOY"},
        {"weekdays between", [] { return RedShift().FormatDatepart(DATEDIFF, DP_WEEKDAY); }, u"DOW"},
        {"a quarter added", [] { return RedShift().FormatDatepart(DATEADD, DP_QUARTER); }, u"QUARTER"},
        {"a weekday added is a day", [] { return RedShift().FormatDatepart(DATEADD, DP_WEEKDAY); }, u"DAY"},
        {"a day of year truncates to the day", [] { return RedShift().FormatDatepart(DATETRUNC, DP_DAYOFYEAR); },
            u"DAY"},
        {"seconds truncated", [] { return RedShift().FormatDatepart(DATETRUNC, DP_SECOND); }, u"SECOND"},
        {"Sunday", [] { return RedShift().FormatStartOfWeek(DSW_SUNDAY); }, u"0"},
        {"Saturday", [] { return RedShift().FormatStartOfWeek(DSW_SATURDAY); }, u"6"},
    });
    // The last entry of a refusal is the text of the condition that must fail, so rewording a
    // check in the dialect breaks this test. The casts make enum values outside the accepted
    // ranges, and date part 10 is paired with a valid function so that the part's own check is the
    // one reached.
    ExpectRefusals({
        {"date function 5", [] { RedShift().FormatDatepart(static_cast<DateFunction>(5), DP_YEAR); },
            u"function >= 0 && function < kDateFunctionCount"},
        {"date part 10", [] { RedShift().FormatDatepart(DATENAME, static_cast<DatePart>(10)); },
            u"part >= 0 && part < kDatePartCount"},
        {"no start of week", [] { RedShift().FormatStartOfWeek(DSW_INVALID); }, u"sow != Expression::DSW_INVALID"},
    });
}

TEST(RedShiftDialect, ColumnTypesFollowTheValueAndStorageTypes)
{
    SQL::ColumnDefinition required = Column(u"id", DT_INTEGER, 3);
    required.nullable = false;
    SQL::ColumnDefinition fixed = Column(u"code", DT_STRING, 129);
    fixed.fixedLength = true;
    fixed.length = 10;
    // The fixed length flag is set but no length is given, so the expected NCHAR(255) shows that
    // the default length applies to fixed strings as well as varying ones.
    SQL::ColumnDefinition wideFixed = Column(u"w", DT_STRING, 130);
    wideFixed.fixedLength = true;
    // The inner lambda copies the definition, so a case made from a temporary Column(...) owns
    // what it formats when it is run later.
    auto column = [](const SQL::ColumnDefinition &definition) {
        return [definition] { return RedShift().FormatColumnDefinition(definition); };
    };
    // The value type picks the family and the storage number picks the member: for integers 3 is
    // INTEGER, 2 is SMALLINT and 20 falls through to BIGINT. Storage 6 caps its precision, turning
    // (19,4) into (18,4), while storage 14 keeps 30 digits. Without a precision, storage 14 falls
    // back to FLOAT(53). An unknown value type yields an empty text rather than a refusal, and the
    // table builder relies on that to leave the column out.
    ExpectCases({
        {"a nullable integer", column(Column(u"id", DT_INTEGER, 3)), u"\"id\" INTEGER"},
        {"a required integer", column(required), u"\"id\" INTEGER NOT NULL"},
        {"a small integer", column(Column(u"n", DT_INTEGER, 2)), u"\"n\" SMALLINT"},
        {"any other integer", column(Column(u"n", DT_INTEGER, 20)), u"\"n\" BIGINT"},
        {"a single", column(Column(u"f", DT_REAL, 4)), u"\"f\" FLOAT(24)"},
        {"currency cut to 18 digits", column(Sized(u"c", DT_REAL, 6, 19, 4)), u"\"c\" DECIMAL(18,4)"},
        {"a numeric without a scale", column(Sized(u"n", DT_REAL, 131, 10, std::nullopt)), u"\"n\" NUMERIC(10)"},
        {"a decimal", column(Sized(u"d", DT_REAL, 14, 30, 2)), u"\"d\" DECIMAL(30,2)"},
        {"a decimal without a precision", column(Column(u"d", DT_REAL, 14)), u"\"d\" FLOAT(53)"},
        {"a double", column(Column(u"r", DT_REAL, 5)), u"\"r\" FLOAT(53)"},
        {"a wide string without a length", column(Column(u"s", DT_STRING, 130)), u"\"s\" NVARCHAR(255)"},
        {"a fixed narrow string", column(fixed), u"\"code\" CHAR(10)"},
        {"a fixed wide string", column(wideFixed), u"\"w\" NCHAR(255)"},
        {"a date-time", column(Column(u"t", DT_DATETIME, 135)), u"\"t\" DATETIME"},
        {"a boolean", column(Column(u"b", DT_BOOLEAN, 11)), u"\"b\" BOOLEAN"},
        {"a date", column(Column(u"d", DT_DATE, 133)), u"\"d\" DATE"},
        {"an unknown value type has no column", column(Column(u"u", DT_UNKNOWN, 0)), u""},
        {"a hostile name", column(Column(kHostileName, DT_INTEGER, 3)), u"\"x\"\"]; DROP TABLE t; --\" INTEGER"},
        {"a back-quoted hostile name", column(Column(kHostileBackQuoteName, DT_BOOLEAN, 11)),
            u"\"x`]; DROP TABLE t; --\" BOOLEAN"},
    });
    ExpectRefusals({
        {"value type 6", [] { RedShift().FormatColumnDefinition(Column(u"x", static_cast<DataType>(6), 0)); }, u"0"},
        {"value type 7 through the check",
            [] {
                // The bad column sits inside a column list here, so the refusal has to come
                // through the temporary-table check as well as from a direct call.
                RedShift().FormatTempTableCheck(
                    QualifiedName({TString(u"t")}), {Column(u"x", static_cast<DataType>(7), 0)});
            },
            u"0"},
        {"a NUL in a name",
            [] {
                // The name is set afterwards with an explicit length of 3, because a name passed
                // as a plain pointer would end at the NUL and reach the dialect as "a".
                SQL::ColumnDefinition column = Column(u"", DT_INTEGER, 3);
                column.name = TString(u"a\0b", 3);
                RedShift().FormatColumnDefinition(column);
            },
            nullptr, 14},
    });
}

TEST(RedShiftDialect, TablesAndTheTemporaryTableCheck)
{
    // The unknown column stands between two known ones. Its text is empty, so it must take its
    // separator with it, or the list would hold two commas in a row.
    const std::vector<SQL::ColumnDefinition> columns{
        Column(u"id", DT_INTEGER, 3), Column(u"gone", DT_UNKNOWN, 0), Column(u"name", DT_STRING, 129)};
    // With the unknown column last, a separator written after "id" before looking at the next
    // column would leave a comma in front of the closing bracket.
    const std::vector<SQL::ColumnDefinition> lastGone{Column(u"id", DT_INTEGER, 3), Column(u"gone", DT_UNKNOWN, 0)};
    const QualifiedName table({TString(u"s"), TString(u"t")});
    const QualifiedName hostile({TString(kHostileName)});
    const TString body = u"(\n\t\"id\" INTEGER,\n\t\"name\" VARCHAR(255)\n\t)";
    // The three headers cover the four combinations of the temporary and global flags. Global has
    // an effect only together with temporary: false/true still gives a plain CREATE TABLE,
    // true/false gives LOCAL TEMP and true/true gives TEMP.
    const TString permanent = u"[CREATE TABLE \"s\".\"t\" " + body + u"]";
    const TString local = u"[CREATE LOCAL TEMP TABLE \"s\".\"t\" " + body + u"]";
    const TString global = u"[CREATE TEMP TABLE \"s\".\"t\" " + body + u"]";
    // The check is one statement text, hence a single pair of brackets. It creates the table
    // inside a transaction and rolls it back, so the attempt shows whether creation works without
    // leaving a table behind.
    const TString check = u"[BEGIN; CREATE LOCAL TEMP TABLE \"s\".\"t\" " + body + u"; ROLLBACK; ]";
    // The expected texts are passed as pointers into the strings above, so those strings have to
    // stay alive and unchanged until the cases have run.
    ExpectCases({
        {"permanent", [&] { return Joined(RedShift().FormatCreateTable(table, false, false, columns)); },
            permanent.c_str()},
        {"global alone is permanent", [&] { return Joined(RedShift().FormatCreateTable(table, false, true, columns)); },
            permanent.c_str()},
        {"temporary", [&] { return Joined(RedShift().FormatCreateTable(table, true, false, columns)); }, local.c_str()},
        {"global temporary", [&] { return Joined(RedShift().FormatCreateTable(table, true, true, columns)); },
            global.c_str()},
        {"an unknown last column leaves no separator",
            [&] { return Joined(RedShift().FormatCreateTable(table, false, false, lastGone)); },
            u"[CREATE TABLE \"s\".\"t\" (\n\t\"id\" INTEGER\n\t)]"},
        {"the check", [&] { return Joined(RedShift().FormatTempTableCheck(table, columns)); }, check.c_str()},
        {"the check of a hostile name",
            [&] { return Joined(RedShift().FormatTempTableCheck(hostile, {Column(u"id", DT_INTEGER, 3)})); },
            u"[BEGIN; CREATE LOCAL TEMP TABLE \"x\"\"]; DROP TABLE t; --\" (\n\t\"id\" INTEGER\n\t); ROLLBACK; ]"},
    });
}

// The name reaches DROP TABLE quoted already: doubling its quote named another table, and the
// temporary table was left behind.
TEST(RedShiftDialect, DroppingANameWithAQuoteDropsThatTable)
{
    // An identifier is enclosed in double quotes, so the single quote in O'Neil needs no doubling
    // and must come out as it went in.
    const TString quoted = RedShift().QuoteIdentifier(TString(u"O'Neil"));
    // QuoteIdentifier doubles the inner double quote once, and FormatDropTable must add its
    // argument unchanged. A second quoting would turn the two quotes after x into four.
    const TString hostile = RedShift().QuoteIdentifier(TString(kHostileName));
    const TString hostileBackQuote = RedShift().QuoteIdentifier(TString(kHostileBackQuoteName));
    ExpectCases({
        {"a quote", [&] { return Joined(RedShift().FormatDropTable(quoted)); }, u"[DROP TABLE \"O'Neil\"]"},
        {"a hostile name", [&] { return Joined(RedShift().FormatDropTable(hostile)); },
            u"[DROP TABLE \"x\"\"]; DROP TABLE t; --\"]"},
        {"a back-quoted hostile name", [&] { return Joined(RedShift().FormatDropTable(hostileBackQuote)); },
            u"[DROP TABLE \"x`]; DROP TABLE t; --\"]"},
    });
}

TEST(RedShiftDialect, InsertsFillStatementsBelow32767Characters)
{
    const std::vector<SQL::ColumnDefinition> columns{Column(u"id", DT_INTEGER, 3), Column(u"name", DT_STRING, 129)};
    std::vector<RefCntPtr<Tuple>> tuples;
    // Each row takes at least 21 characters, as in (0, 'name\tof a row') with the tab written as
    // two. 2000 rows therefore pass 42,000 characters, more than one statement may hold, which
    // forces a split.
    for (int64_t row = 0; row < 2000; ++row)
        tuples.emplace_back(new Tuple({DataValue(row), DataValue(Collation(), TString(u"name\tof a row"))}));
    const std::vector<TString> statements = RedShift().FormatInsert(TString(u"\"t\""), columns, tuples);
    // ASSERT rather than EXPECT: it ends the test on failure, so statements.front() below is not
    // reached with an empty list.
    ASSERT_GE(statements.size(), 2u);
    size_t rows = 0;
    for (const TString &statement : statements) {
        EXPECT_LT(statement.size(), 32767u);
        // A statement after a split must run by itself, so the table name and column list are
        // repeated at the head of each one.
        EXPECT_TRUE(statement.startsWith(u"INSERT INTO \"t\" (\"id\", \"name\") VALUES ("))
            << statement.left(60).toUtf8();
        // The text literal occurs once in a row, so counting it counts rows. The search pattern
        // holds an escaped backslash and a t, the form the tab takes in the literal, not a tab
        // itself.
        for (size_t at = statement.find(u"'name\\tof a row'"); at != TString::npos;
             at = statement.find(u"'name\\tof a row'", at + 1))
            ++rows;
    }
    // The total over the statements must equal the input, so a row dropped or repeated where one
    // statement ends and the next begins shows up here.
    EXPECT_EQ(rows, tuples.size());
    // Checks what the count cannot: rows keep their input order, are numbered from 0 and are
    // separated by a comma and a blank.
    EXPECT_TRUE(
        statements.front().startsWith(u"INSERT INTO \"t\" (\"id\", \"name\") VALUES (0, 'name\\tof a row'), (1, "))
        << statements.front().left(80).toUtf8();
}

TEST(RedShiftDialect, SelectIntoWritesTopAndItsTwoSamples)
{
    // Fixes the clauses so that the cases vary just the limit and its unit. The clause arguments
    // come in the order WHERE, GROUP BY, HAVING, ORDER BY; the two null ones leave no trace in the
    // text.
    auto into = [](double top, SortUnits units) {
        return Joined(RedShift().FormatSelectInto(
            u"a", {TString(u"a")}, u"\"t\"", u"a > 1", nullptr, nullptr, u"a", top, units, u"\"T\""));
    };
    // INTO stands between the select list and FROM. No blank is written between TEMP and the name,
    // so the target must arrive quoted: its opening quote is what ends the keyword.
    const TString tail = u"a\nINTO TEMP\"T\"\nFROM \"t\"\nWHERE a > 1\nORDER BY a]";
    // The fraction is cut off, not rounded: 2.9 gives TOP 2, not TOP 3.
    const TString top2 = u"[SELECT TOP 2 " + tail;
    const TString unlimited = u"[SELECT " + tail;
    // Both samples wrap the whole query as a subquery, so sampling acts on the rows left after
    // WHERE. INTO moves to the outer SELECT, which is why it is missing here.
    const TString inner = u"(SELECT a\nFROM \"t\"\nWHERE a > 1\nORDER BY a)";
    // The test is made for each row separately: 12.5 becomes random() < 0.125, which keeps about
    // an eighth of the rows, not an exact number. As random() is not below 0, a share of 0 or -5
    // keeps none.
    auto percent = [&inner](const char16_t *share) {
        return u"[SELECT *\nINTO TEMP\"T\"\nFROM " + inner + u" AS \"CorvaneSamplePercent\"\nWHERE random() < (" +
            share + u" / 100.0)]";
    };
    const TString percent125 = percent(u"12.5"), percent10 = percent(u"10"), percentThird = percent(u"33.3333"),
                  percentNone = percent(u"0"), percentNegative = percent(u"-5");
    // Sampling by records sorts the subquery's rows at random and takes the first 100, so the
    // count is exact when there are enough rows, unlike the percentage sample.
    const TString records =
        u"[SELECT TOP 100 *\nINTO TEMP\"T\"\nFROM " + inner + u" AS \"CorvaneSampleRecords\"\nORDER BY random()]";
    const TString hostileTarget = RedShift().QuoteIdentifier(TString(kHostileName));
    // A limit of -1 means no limit, whatever the unit, and then the sampling units write the plain
    // query without a subquery. ST_PERCENT is not a sampling unit: 2.9 with it gives TOP 2, the
    // same as ST_RECORDS.
    ExpectCases({
        {"2.9 rows", [&] { return into(2.9, ST_RECORDS); }, top2.c_str()},
        {"a percentage of 2.9 is a row count", [&] { return into(2.9, ST_PERCENT); }, top2.c_str()},
        {"a query limit too", [&] { return into(2.9, ST_QUERY_LIMIT); }, top2.c_str()},
        {"no limit", [&] { return into(-1.0, ST_RECORDS); }, unlimited.c_str()},
        {"a percentage sample without an amount", [&] { return into(-1.0, ST_SAMPLE_PERCENT); }, unlimited.c_str()},
        {"a record sample without an amount", [&] { return into(-1.0, ST_SAMPLE_RECORDS); }, unlimited.c_str()},
        {"12.5 percent", [&] { return into(12.5, ST_SAMPLE_PERCENT); }, percent125.c_str()},
        {"10 percent", [&] { return into(10, ST_SAMPLE_PERCENT); }, percent10.c_str()},
        {"a third in six digits", [&] { return into(33.3333333, ST_SAMPLE_PERCENT); }, percentThird.c_str()},
        {"no percent", [&] { return into(0, ST_SAMPLE_PERCENT); }, percentNone.c_str()},
        {"a negative percentage passes no row", [&] { return into(-5, ST_SAMPLE_PERCENT); }, percentNegative.c_str()},
        {"100 rows at random", [&] { return into(100, ST_SAMPLE_RECORDS); }, records.c_str()},
        {"no target, empty clauses keep their keyword",
            [] {
                // Null and empty differ: a null clause is left out together with its keyword,
                // while an empty one still writes the keyword, as in "WHERE " and "HAVING ".
                // Callers without a clause must pass null. A null target drops the INTO line.
                return Joined(RedShift().FormatSelectInto(
                    u"a", {}, u"\"t\"", u"", u"a", u"", nullptr, -1.0, ST_RECORDS, nullptr));
            },
            u"[SELECT a\nFROM \"t\"\nWHERE \nGROUP BY a\nHAVING ]"},
        {"a hostile target follows TEMP directly",
            [&] {
                return Joined(RedShift().FormatSelectInto(
                    u"a", {}, u"\"t\"", nullptr, nullptr, nullptr, nullptr, -1.0, ST_RECORDS, hostileTarget.c_str()));
            },
            u"[SELECT a\nINTO TEMP\"x\"\"]; DROP TABLE t; --\"\nFROM \"t\"]"},
    });
    std::vector<Refusal> refusals;
    // The finiteness check must come before the range checks: infinity would satisfy top >= 0, and
    // negative infinity would be refused with the other condition's text.
    const std::pair<double, const char16_t *> nonFinite[] = {{std::nan(""), u"std::isfinite(top)"},
        {std::numeric_limits<double>::infinity(), u"std::isfinite(top)"},
        {-std::numeric_limits<double>::infinity(), u"std::isfinite(top)"}};
    for (const SortUnits units : {ST_PERCENT, ST_RECORDS, ST_SAMPLE_PERCENT, ST_SAMPLE_RECORDS, ST_QUERY_LIMIT}) {
        // A structured binding cannot be captured directly in C++17, so top = top makes a copy.
        // The copies also let each refusal outlive the loop pass that built it.
        for (const auto &[top, expression] : nonFinite)
            refusals.push_back(
                {"a limit that is no number", [into, top = top, units] { into(top, units); }, expression});
    }
    // ST_SAMPLE_PERCENT is left out on purpose: there -5 is accepted and ends up in the random()
    // comparison instead of being turned into a row count.
    for (const SortUnits units : {ST_PERCENT, ST_RECORDS, ST_SAMPLE_RECORDS}) {
        refusals.push_back({"-5 rows", [into, units] { into(-5, units); }, u"top >= 0 || top == -1.0"});
        // 2147483648 is one more than the largest signed 32-bit integer, 2147483647. Converting
        // such a double to that type is undefined in C++, so the range has to be checked before
        // the conversion.
        refusals.push_back({"2^31 rows", [into, units] { into(2147483648.0, units); }, u"top fits a 32-bit integer"});
    }
    refusals.push_back({"no select list",
        [] {
            // The remaining arguments are acceptable, with -1 for no limit and null for the
            // optional clauses, so the missing select list is the one reason to refuse.
            RedShift().FormatSelectInto(nullptr, {}, u"t", nullptr, nullptr, nullptr, nullptr, -1, ST_RECORDS, u"x");
        },
        u"IsClause(selectList)"});
    ExpectRefusals(refusals);
}

TEST(RedShiftDialect, TheNullSafeComparisonTellsANullFromItsSentinel)
{
    auto distinct = [](DataType type, bool notDistinct) {
        return [type, notDistinct] {
            return RedShift().FormatIsDistinct(TString(u"a"), TString(u"b"), type, notDistinct);
        };
    };
    // NVL puts a sentinel of the column's type in place of NULL, and NVL2 gives 0 for a value and
    // 1 for NULL. For a = 0 and b = NULL the first test passes, 0 = 0, but the second fails, 0 =
    // 1, so they count as distinct. Two NULLs pass both, 0 = 0 and 1 = 1. The sentinel must suit
    // the type, so types without one use the longer IS NULL form.
    ExpectCases({
        {"strings", distinct(DT_STRING, true), u"(NVL(a, '') = NVL(b, '')) AND (NVL2(a, 0, 1) = NVL2(b, 0, 1))"},
        {"integers", distinct(DT_INTEGER, true), u"(NVL(a, 0) = NVL(b, 0)) AND (NVL2(a, 0, 1) = NVL2(b, 0, 1))"},
        {"reals", distinct(DT_REAL, true), u"(NVL(a, 0) = NVL(b, 0)) AND (NVL2(a, 0, 1) = NVL2(b, 0, 1))"},
        {"date-times", distinct(DT_DATETIME, true),
            u"(NVL(a, (DATE '1900-01-01')) = NVL(b, (DATE '1900-01-01'))) AND (NVL2(a, 0, 1) = NVL2(b, 0, 1))"},
        {"dates", distinct(DT_DATE, true),
            u"(NVL(a, (DATE '1900-01-01')) = NVL(b, (DATE '1900-01-01'))) AND (NVL2(a, 0, 1) = NVL2(b, 0, 1))"},
        {"booleans", distinct(DT_BOOLEAN, true), u"(NVL(a, TRUE) = NVL(b, TRUE)) AND (NVL2(a, 0, 1) = NVL2(b, 0, 1))"},
        // NOT of the first test alone made 1 and NULL not distinct.
        {"distinct negates both tests", distinct(DT_INTEGER, false),
            u"(NOT ((NVL(a, 0) = NVL(b, 0)) AND (NVL2(a, 0, 1) = NVL2(b, 0, 1))))"},
        {"an unknown type: the base's form", distinct(DT_UNKNOWN, true),
            u"((a IS NULL AND b IS NULL) OR (a IS NOT NULL AND b IS NOT NULL AND a = b))"},
        {"value type 6: the base's form", distinct(static_cast<DataType>(6), false),
            u"(NOT ((a IS NULL AND b IS NULL) OR (a IS NOT NULL AND b IS NOT NULL AND a = b)))"},
    });
}

TEST(RedShiftDialect, ConditionsAndTheirValues)
{
    ExpectCases({
        {"nested if-then-else",
            [] {
                // The list is read as condition and value pairs, and an odd entry at the end is
                // the ELSE. Five entries make two pairs and the ELSE 3, with the second pair
                // nested in the first one's ELSE.
                return RedShift().FormatIfThenElse(Expression::Type::Int,
                    {TString(u"c1"), TString(u"1"), TString(u"c2"), TString(u"2"), TString(u"3")});
            },
            u"(CASE WHEN c1 THEN 1 ELSE (CASE WHEN c2 THEN 2 ELSE 3 END) END)"},
        {"without an ELSE",
            [] {
                // An even count leaves no entry for the ELSE, so NULL is written out.
                return RedShift().FormatIfThenElse(Expression::Type::Str, {TString(u"c"), TString(u"'x'")});
            },
            u"(CASE WHEN c THEN 'x' ELSE NULL END)"},
        {"a condition as a value", [] { return RedShift().FormatBoolAsValue(TString(u"(a > 1)")); },
            u"(CASE WHEN NOT (a > 1) THEN 0 WHEN (a > 1) THEN 1 ELSE NULL END)"},
        {"true", [] { return RedShift().FormatTrueFalse(true); }, u"(1=1)"},
        {"false", [] { return RedShift().FormatTrueFalse(false); }, u"(0=1)"},
    });
}

TEST(RedShiftDialect, LiteralsEscapeBackslashesAndControls)
{
    auto quote = [](const TString &text) { return [text] { return RedShift().QuoteStringLiteral(text); }; };
    // Backslashes and quotes are both doubled. If the backslash in \' stayed single, it would
    // escape the first of the doubled quotes and the second would close the literal, letting DROP
    // TABLE run as SQL. Controls without a letter take three octal digits, 27 becoming \033, so a
    // digit that follows is not read as part of the code. Seconds carry six decimals: 0.25 becomes
    // .250000.
    ExpectCases({
        {"a tab", quote(TString(u"a\tb")), u"'a\\tb'"},
        {"code 1 in octal", quote(TString(u"\u0001")), u"'\\001'"},
        {"escape (27) in octal", quote(TString(u"\u001b")), u"'\\033'"},
        {"each control its letter", quote(TString(u"\b\n\f\r")), u"'\\b\\n\\f\\r'"},
        {"a NUL in octal", quote(TString(u"a\0b", 3)), u"'a\\000b'"},
        {"one quote", quote(TString(u"'")), u"''''"},
        {"a backslash", quote(TString(u"\\")), u"'\\\\'"},
        {"a backslash before a quote", quote(TString(u"\\'; DROP TABLE t; --")), u"'\\\\''; DROP TABLE t; --'"},
        {"non-ASCII as it is", quote(TString(u"\u00e9\U0001F600")), u"'\u00e9\U0001F600'"},
        {"empty", quote(TString()), u"''"},
        {"true", [] { return RedShift().FormatDataValue(DataValue(true)); }, u"1"},
        {"false", [] { return RedShift().FormatDataValue(DataValue(false)); }, u"0"},
        {"a date", [] { return RedShift().FormatDataValue(DataValue(DateTime(2020, 1, 31), DT_DATE)); },
            u"(DATE '2020-01-31')"},
        {"a date-time", [] { return RedShift().FormatDataValue(DataValue(DateTime(2020, 1, 31, 13, 45, 7, 0.25))); },
            u"(TIMESTAMP '2020-01-31 13:45:07.250000')"},
        {"a text value", [] { return RedShift().FormatDataValue(DataValue(Collation(), TString(u"a\\b'c"))); },
            u"'a\\\\b''c'"},
    });
}

TEST(RedShiftDialect, IdentifiersKeepBlanksAndAreMangledToLowerCaseAscii)
{
    // The six ASCII blanks are accepted. The list below shows that this does not extend to Unicode
    // blanks such as U+00A0 and U+2028, so a general is-space test would accept too much.
    for (const char16_t blank : {u' ', u'\t', u'\n', u'\v', u'\f', u'\r'})
        EXPECT_TRUE(RedShift().IsValidIdentifierChar(blank)) << static_cast<int>(blank);
    for (const char16_t other : {u'\u00a0', u'\u2028', u'-', u'"', u'\0'})
        EXPECT_FALSE(RedShift().IsValidIdentifierChar(other)) << static_cast<int>(other);
    EXPECT_TRUE(RedShift().IsValidIdentifierChar(u'_'));
    // A character outside ASCII becomes its four hex digits in lower case, so U+00DF turns into
    // 00df. A name starting with a digit gets an underscore in front, since an unquoted identifier
    // cannot start with one.
    ExpectCases({
        {"lower case, the blank kept", [] { return RedShift().MangleIdentifier(TString(u"Order ID")); }, u"order id"},
        {"non-ASCII as its code", [] { return RedShift().MangleIdentifier(TString(u"Stra\u00dfe")); }, u"stra00dfe"},
        {"a quote replaced", [] { return RedShift().MangleIdentifier(TString(u"a\"b")); }, u"a_b"},
        {"a leading digit", [] { return RedShift().MangleIdentifier(TString(u"9lives")); }, u"_9lives"},
    });
    // Each of the 64 characters becomes the four characters 4e2d, and the leading digit adds an
    // underscore. Fifteen whole codes give 1 + 15 * 4 = 61; a sixteenth would give 65, over the
    // limit of 63. The result stops at 61 because a code is not cut in the middle.
    const TString mangled = RedShift().MangleIdentifier(TString(64, u'\u4e2d'));
    EXPECT_EQ(mangled.size(), 61u);
    EXPECT_EQ(mangled.left(5), TString(u"_4e2d"));
}

} // namespace RedShiftDialectTests
