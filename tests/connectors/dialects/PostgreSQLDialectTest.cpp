// The PostgreSQL dialects' own texts: string literals in each version, the literal formatter, the
// statements they write and refuse, the date-part keywords and the collation of a locale setting.
#include "connectors/postgresql/PostgreSQLDialect.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/DialectCaseTable.h"

#include <cmath>
#include <limits>

namespace PostgreSQLDialectTests {

using namespace DialectCases;

// The five accessors have the same signature, so kVersions can hold their addresses. A singleton
// is then asked for when a test calls the accessor, not while the table is being initialized.
const PostgreSQLDialect &Base()
{
    return *PostgreSQLDialect::Singleton();
}
const PostgreSQLDialect &Pg73()
{
    return *PostgreSQL73Dialect::Singleton();
}
const PostgreSQLDialect &Pg82()
{
    return *PostgreSQL82Dialect::Singleton();
}
const PostgreSQLDialect &Pg83()
{
    return *PostgreSQL83Dialect::Singleton();
}
const PostgreSQLDialect &Pg90()
{
    return *PostgreSQL90Dialect::Singleton();
}

// One row per dialect for the tests that run over every version. escapeStrings tells whether the
// version marks a literal that contains escapes with E'...'; the two oldest dialects write the
// same escapes in plain quotes.
struct Version
{
    const char *name;
    const PostgreSQLDialect &(*dialect)();
    bool escapeStrings;
};

// EachVersionIsOneInstanceOfItsOwn uses its own lists with the same index as this table, so a new
// version has to be added at the same position in all of them.
const Version kVersions[] = {
    {"base", &Base, false}, {"7.3", &Pg73, false}, {"8.2", &Pg82, true}, {"8.3", &Pg83, true}, {"9.0", &Pg90, true}};

// The bulk insert of the given dialect (protected in the dialects, public in SQLDialect).
std::vector<TString> BulkInsert(const PostgreSQLDialect &dialect, const std::vector<SQL::ColumnDefinition> &columns,
    const std::vector<RefCntPtr<Tuple>> &tuples, uint64_t maxLength)
{
    // Access is checked against the static type, so the call compiles through the base class and,
    // being virtual, still reaches the version's own override. The table name is passed already
    // quoted, and a maxLength of 0 means no limit.
    return static_cast<const SQLDialect &>(dialect).FormatBulkInsert(TString(u"\"t\""), columns, tuples, maxLength);
}

RefCntPtr<Tuple> Row(std::vector<DataValue> values)
{
    return new Tuple(std::move(values));
}

// The brackets make the borders between statements part of the compared text: two statements read
// [a][b], while the same text in one statement would read [ab].
TString Joined(const std::vector<TString> &statements)
{
    TString joined;
    for (const TString &statement : statements)
        joined += u"[" + statement + u"]";
    return joined;
}

TEST(PostgreSQLDialect, EachVersionIsOneInstanceOfItsOwn)
{
    const std::vector<const PostgreSQLDialect *> dialects{&Base(), &Pg73(), &Pg82(), &Pg83(), &Pg90()};
    const VersionNumber versions[] = {VersionNumber(), PostgreSQLConstants::sVersion73, PostgreSQLConstants::sVersion82,
        PostgreSQLConstants::sVersion83, PostgreSQLConstants::sVersion90};
    // Every version must report exactly this set, so a number that is missing here, such as 25 or
    // 40, fails the test if a dialect starts to report it.
    const std::set<int> aggregations{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27,
        28, 29, 30, 31, 32, 33, 39, 41, 42, 43, 44};
    for (size_t index = 0; index < dialects.size(); ++index) {
        SCOPED_TRACE(kVersions[index].name);
        // Calling the accessor a second time must give the same address, which shows that the
        // dialect is not created anew for each call.
        EXPECT_EQ(dialects[index], &kVersions[index].dialect());
        EXPECT_EQ(dialects[index]->GetClass(), TString(PostgreSQLConstants::valueClassAttr));
        EXPECT_EQ(dialects[index]->GetVersion(), versions[index]);
        EXPECT_EQ(dialects[index]->GetMaxIdentifierLength(), 63);
        EXPECT_EQ(dialects[index]->GetSupportedAggTypes(), aggregations);
        // Comparing each dialect with those before it covers all ten pairs. A version whose
        // Singleton handed out another version's instance would be caught here.
        for (size_t other = 0; other < index; ++other)
            EXPECT_NE(dialects[index], dialects[other]);
    }
    // The loop compares versions with the constants only, so two of the constants are checked
    // against plain numbers as well.
    EXPECT_EQ(VersionNumber(7, 3), PostgreSQLConstants::sVersion73);
    EXPECT_EQ(VersionNumber(9, 0), PostgreSQLConstants::sVersion90);
}

TEST(PostgreSQLDialect, StringLiteralsEscapeWhatTheServerReadsAsEscapes)
{
    struct Literal
    {
        const char *name;
        const char16_t *text;
        // Between the quotes; escaped: E'' from 8.2 on.
        const char16_t *body;
        bool escaped;
    };
    // The body is the same in every version and only the prefix changes: a\b becomes 'a\\b' before
    // 8.2 and E'a\\b' from then on. A doubled quote alone needs no E. Control characters without a
    // short escape are written with three octal digits, so code 26 is \032 (3 * 8 + 2); at full
    // length, a digit that follows in the text cannot be read as part of the escape.
    const Literal literals[] = {
        {"plain", u"plain text", u"plain text", false},
        {"empty", u"", u"", false},
        {"a quote doubled, no escape", u"O'Neil", u"O''Neil", false},
        {"a backslash doubled", u"a\\b", u"a\\\\b", true},
        {"backslash and quote", u"\\'", u"\\\\''", true},
        {"tab", u"a\tb", u"a\\tb", true},
        {"backspace, line feed, form feed, carriage return", u"\b\n\f\r", u"\\b\\n\\f\\r", true},
        {"code 1 in octal", u"\u0001", u"\\001", true},
        {"vertical tab in octal", u"\u000b", u"\\013", true},
        {"code 26 in octal", u"\u001a", u"\\032", true},
        {"code 31 in octal", u"\u001f", u"\\037", true},
        {"DEL, non-ASCII and a surrogate pair unchanged", u"\u007f\u00e9\u4e2d\U0001F600",
            u"\u007f\u00e9\u4e2d\U0001F600", false},
        {"a hostile name", kHostileName, u"x\"]; DROP TABLE t; --", false},
        {"an end of literal and a statement", u"'; DROP TABLE canary; --", u"''; DROP TABLE canary; --", false},
    };
    std::vector<Case> cases;
    std::vector<TString> expected;
    // The cases keep c_str() pointers into these strings, so the vector must not reallocate while
    // it is filled. The 14 literals in 5 versions need 70 places, and reserving them up front
    // keeps the pointers valid.
    expected.reserve(std::size(literals) * std::size(kVersions));
    for (const Version &version : kVersions) {
        for (const Literal &literal : literals) {
            // Both conditions are needed: the version must know E'...' and the text must contain
            // something that is escaped.
            const bool withE = version.escapeStrings && literal.escaped;
            expected.push_back(TString(withE ? u"E'" : u"'") + literal.body + u"'");
            // The lambda runs later, in ExpectCases, and refers to the elements of the two arrays.
            // Both arrays outlive that call, which is why the loops must bind references and not
            // copies.
            cases.push_back({literal.name,
                [&version, &literal] { return version.dialect().QuoteStringLiteral(TString(literal.text)); },
                expected.back().c_str()});
        }
    }
    ExpectCases(cases);
}

TEST(PostgreSQLDialect, ValuesAreWrittenAsPostgreSQLLiterals)
{
    DataValue decimal;
    // With a scale of 2 the value 12.5 is written as 12.50: the literal follows the scale, not the
    // shortest form of the number.
    decimal.SetDecimal(12.5, 10, 2);
    // Timestamps carry six fractional digits even on a full second, so 0.123 becomes .123000.
    // Dates and timestamps stand in parentheses, which keeps the type name and its literal
    // together inside a larger expression. NaN is written as NULL. A bare literal has no settled
    // type in PostgreSQL, so one used as a column is cast to text.
    ExpectCases({
        {"true", [] { return Base().FormatDataValue(DataValue(true)); }, u"TRUE"},
        {"false", [] { return Pg90().FormatDataValue(DataValue(false)); }, u"FALSE"},
        {"date", [] { return Pg90().FormatDataValue(DataValue(DateTime(1899, 12, 30), DT_DATE)); },
            u"(DATE '1899-12-30')"},
        {"date-time with microseconds",
            [] { return Pg90().FormatDataValue(DataValue(DateTime(2024, 2, 29, 13, 45, 7, 0.123))); },
            u"(TIMESTAMP '2024-02-29 13:45:07.123000')"},
        {"date-time on the second", [] { return Pg82().FormatDataValue(DataValue(DateTime(1900, 1, 1))); },
            u"(TIMESTAMP '1900-01-01 00:00:00.000000')"},
        {"integer", [] { return Pg90().FormatDataValue(DataValue(std::numeric_limits<int64_t>::min())); },
            u"-9223372036854775808"},
        {"decimal", [&] { return Pg90().FormatDataValue(decimal); }, u"12.50"},
        {"NaN", [] { return Pg90().FormatDataValue(DataValue(std::nan(""))); }, u"NULL"},
        {"string with a tab, 8.2", [] { return Pg82().FormatDataValue(DataValue(Collation(), TString(u"\t"))); },
            u"E'\\t'"},
        {"NULL integer", [] { return Pg90().FormatDataValue(DataValue::MakeNull(DT_INTEGER)); }, u"NULL"},
        {"true and false as conditions", [] { return Base().FormatTrueFalse(true) + Base().FormatTrueFalse(false); },
            u"TRUEFALSE"},
        {"a literal as a column", [] { return Base().FormatStringLiteralColumn(TString(u"'a'")); }, u"('a'::text)"},
    });
}

TEST(PostgreSQLDialect, DistinctTestsAndOrderingsFollowTheVersion)
{
    // The expected text comes from a plain SQLDialect, so the case states that the oldest dialect
    // inherits the general form, whatever that form is. The string must live until ExpectCases
    // returns, because the case holds a pointer into it.
    const TString base = SQLDialect(TString(u"plain"), VersionNumber(), true)
                             .FormatIsDistinct(TString(u"a"), TString(u"b"), DT_INTEGER, true);
    // The last argument of FormatIsDistinct asks for the negated test. PostgreSQL knows IS NOT
    // DISTINCT FROM from 8.2 on, so 7.3 wraps the positive form in NOT. NULLS FIRST and NULLS LAST
    // exist from 8.3 on; written this way, NULLs sort as the smallest values in both directions.
    // FormatOrderBy orders by its second argument and falls back to the first when the second is
    // empty, as in the 9.0 descending case.
    ExpectCases({
        {"base keeps the SQL form",
            [] { return Base().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_INTEGER, true); }, base.c_str()},
        {"7.3 not distinct", [] { return Pg73().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_STRING, true); },
            u"(NOT (a IS DISTINCT FROM b))"},
        {"7.3 distinct", [] { return Pg73().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_STRING, false); },
            u"(a IS DISTINCT FROM b)"},
        {"8.2 not distinct", [] { return Pg82().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_REAL, true); },
            u"(a IS NOT DISTINCT FROM b)"},
        {"8.3 not distinct", [] { return Pg83().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_REAL, true); },
            u"(a IS NOT DISTINCT FROM b)"},
        {"9.0 distinct", [] { return Pg90().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_DATE, false); },
            u"(a IS DISTINCT FROM b)"},
        {"8.2 orders as the base", [] { return Pg82().FormatOrderBy(TString(u"x"), TString(u"a"), SD_ASCENDING); },
            u"a ASC"},
        {"8.3 ascending, NULLs first", [] { return Pg83().FormatOrderBy(TString(u"x"), TString(u"a"), SD_ASCENDING); },
            u"a ASC NULLS FIRST"},
        {"9.0 descending, NULLs last", [] { return Pg90().FormatOrderBy(TString(u"x"), TString(), SD_DESCENDING); },
            u"x DESC NULLS LAST"},
        {"another direction adds nothing",
            [] { return Pg90().FormatOrderBy(TString(u"x"), TString(u"a"), static_cast<SortDirection>(2)); }, u"a ASC"},
    });
}

TEST(PostgreSQLDialect, SelectIntoMakesATemporaryTableAndSamplesAtRandom)
{
    // Fills every clause, so the cases that use it differ only in the limit, its unit and the
    // target.
    auto into = [](double top, SortUnits units, const char16_t *target) {
        return Joined(Pg90().FormatSelectInto(
            u"a, b", {TString(u"a"), TString(u"b")}, u"\"t\"", u"a > 1", u"a, b", nullptr, u"a", top, units, target));
    };
    // FormatSelectInto writes the target as it is given, so the caller has to quote it first. The
    // string is kept in a variable because the case below passes a pointer into it.
    const TString hostileTarget = Pg90().QuoteIdentifier(TString(kHostileName));
    // Limits are cut toward zero: 10.7 gives LIMIT 10 and 7.9 gives LIMIT 7. Both kinds of sample
    // wrap the whole query as a subquery, so rows are drawn from its finished result. A percentage
    // tests random() for each row, so the number of rows varies from run to run; a sample of rows
    // sorts by random() and cuts, which gives 7 rows whenever there are that many. The leading SQL
    // comment appears only when there is a target.
    ExpectCases({
        {"a select list and a target only",
            [] {
                // Clauses passed as null are left out entirely, FROM included, and a limit of -1.0
                // stands for no limit, so no LIMIT appears.
                return Joined(Base().FormatSelectInto(
                    u"a", {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1.0, ST_RECORDS, u"\"tmp\""));
            },
            u"[-- statement does not return rows\nSELECT a\nINTO TEMPORARY TABLE \"tmp\"]"},
        {"every clause and a row limit cut toward zero", [&] { return into(10.7, ST_RECORDS, u"\"tmp\""); },
            u"[-- statement does not return rows\nSELECT a, b\nINTO TEMPORARY TABLE \"tmp\"\nFROM \"t\"\nWHERE a > 1\n"
            u"GROUP BY a, b\nORDER BY a\nLIMIT 10]"},
        {"a query limit, no target", [&] { return into(3, ST_QUERY_LIMIT, nullptr); },
            u"[SELECT a, b\nFROM \"t\"\nWHERE a > 1\nGROUP BY a, b\nORDER BY a\nLIMIT 3]"},
        {"a percentage sample", [&] { return into(12.5, ST_SAMPLE_PERCENT, u"\"tmp\""); },
            u"[-- statement does not return rows\nSELECT *\nINTO TEMPORARY TABLE \"tmp\"\nFROM (SELECT a, b\nFROM "
            u"\"t\"\nWHERE a > 1\nGROUP BY a, b\nORDER BY a) AS \"CorvaneSamplePercent\"\nWHERE random() < (12.5 / "
            u"100.0)]"},
        {"a sample of rows", [&] { return into(7.9, ST_SAMPLE_RECORDS, u"\"tmp\""); },
            u"[-- statement does not return rows\nSELECT *\nINTO TEMPORARY TABLE \"tmp\"\nFROM (SELECT a, b\nFROM "
            u"\"t\"\nWHERE a > 1\nGROUP BY a, b\nORDER BY a) AS \"CorvaneSampleRecords\"\nORDER BY random()\nLIMIT 7]"},
        {"a hostile target, quoted by the dialect",
            [&] {
                return Joined(Pg90().FormatSelectInto(
                    u"a", {}, u"\"t\"", nullptr, nullptr, nullptr, nullptr, -1.0, ST_RECORDS, hostileTarget.c_str()));
            },
            u"[-- statement does not return rows\nSELECT a\nINTO TEMPORARY TABLE \"x\"\"]; DROP TABLE t; --\"\n"
            u"FROM \"t\"]"},
        {"explain", [] { return Joined(Pg83().FormatExplainPlan(TString(u"SELECT 1"))); },
            u"[EXPLAIN VERBOSE SELECT 1]"},
    });
}

TEST(PostgreSQLDialect, ColumnsAndIndexes)
{
    // PostgreSQL has no separate wide character type, so a wide string column becomes VARCHAR, or
    // CHAR when its length is fixed, with the length carried over unchanged.
    SQL::ColumnDefinition wide = Column(u"w", DT_STRING, 130);
    wide.length = 40;
    SQL::ColumnDefinition fixed = Column(u"f", DT_STRING, 130);
    fixed.fixedLength = true;
    fixed.length = 3;
    SQL::ColumnDefinition required = Column(u"n", DT_INTEGER, 3);
    // Only a column that refuses NULL gets a suffix; nullable ones are written without any mark,
    // as the other cases show.
    required.nullable = false;
    ExpectCases({
        {"a wide string is stored narrow", [&] { return Base().FormatColumnDefinition(wide); }, u"\"w\" VARCHAR(40)"},
        {"a fixed wide string is stored as CHAR", [&] { return Pg90().FormatColumnDefinition(fixed); },
            u"\"f\" CHAR(3)"},
        {"other columns as the base", [&] { return Pg90().FormatColumnDefinition(required); },
            u"\"n\" INTEGER NOT NULL"},
        {"a hostile column name", [] { return Pg90().FormatColumnDefinition(Column(kHostileName, DT_DATE, 133)); },
            u"\"x\"\"]; DROP TABLE t; --\" DATE"},
        {"an index named in two parts keeps the last",
            [] {
                // PostgreSQL puts an index into the schema of its table and accepts no schema in
                // the index name, so "s"."i" is cut to "i" while the table keeps both parts.
                return Pg90().FormatCreateIndex(QualifiedName({TString(u"s"), TString(u"i")}),
                    QualifiedName({TString(u"s"), TString(u"t")}), Column(u"c", DT_INTEGER, 20));
            },
            u"CREATE INDEX \"i\" ON \"s\".\"t\" (\"c\")"},
        {"an index of hostile names",
            [] {
                // The index name holds a back quote, which means nothing inside double quotes and
                // stays as it is. The double quote in the table and column names has to be
                // doubled.
                return Base().FormatCreateIndex(QualifiedName({TString(u"s"), TString(kHostileBackQuoteName)}),
                    QualifiedName({TString(kHostileName)}), Column(kHostileName, DT_INTEGER, 20));
            },
            u"CREATE INDEX \"x`]; DROP TABLE t; --\" ON \"x\"\"]; DROP TABLE t; --\" (\"x\"\"]; DROP TABLE t; --\")"},
    });
}

TEST(PostgreSQLDialect, BulkInsertsBefore82SelectTheRowsJoinedByUnionAll)
{
    const std::vector<SQL::ColumnDefinition> one{Column(u"v", DT_INTEGER, 20)};
    const std::vector<RefCntPtr<Tuple>> three{Row({DataValue(1)}), Row({DataValue(2)}), Row({DataValue(3)})};
    const std::vector<SQL::ColumnDefinition> typed{Column(u"i", DT_INTEGER, 20), Column(u"r", DT_REAL, 5),
        Column(u"s", DT_STRING, 129), Column(u"t", DT_DATETIME, 135), Column(u"b", DT_BOOLEAN, 11),
        Column(u"d", DT_DATE, 133), Column(u"u", DT_UNKNOWN, 0)};
    // In a SELECT joined by UNION ALL, PostgreSQL would settle an untyped NULL as text, which does
    // not fit a numeric or date column. NULLs of such types are therefore cast, while strings and
    // unknown values stay a bare NULL.
    const std::vector<RefCntPtr<Tuple>> nulls{Row({DataValue::MakeNull(DT_INTEGER), DataValue::MakeNull(DT_REAL),
        DataValue::MakeNull(DT_STRING), DataValue::MakeNull(DT_DATETIME), DataValue::MakeNull(DT_BOOLEAN),
        DataValue::MakeNull(DT_DATE), DataValue::MakeNull(DT_UNKNOWN)})};
    // Error values and infinities have no literal here and must come out exactly as a NULL of
    // their column's type, next to ordinary values that are written as usual.
    const std::vector<RefCntPtr<Tuple>> errors{Row({DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_INTEGER),
        DataValue(std::numeric_limits<double>::infinity()), DataValue(Collation(), TString(u"it's")),
        DataValue(DateTime(2024, 2, 29)), DataValue(true), DataValue(DateTime(2024, 2, 29), DT_DATE),
        DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_UNKNOWN)})};
    const TString head(u"INSERT INTO \"t\" (\"v\")\n      SELECT ");
    // The length of a statement of the first two tuples.
    const size_t firstTwo = (head + u"1\nUNION ALL SELECT 2").size();
    // A limit is never a reason to drop a row: with a limit of 5, less than the head alone, each
    // tuple still gets a statement of its own. From 8.2 on PostgreSQL accepts several rows after
    // VALUES, so the newer dialects use that shorter form.
    ExpectCases({
        {"three tuples, no limit: one statement", [&] { return Joined(BulkInsert(Base(), one, three, 0)); },
            u"[INSERT INTO \"t\" (\"v\")\n      SELECT 1\nUNION ALL SELECT 2\nUNION ALL SELECT 3]"},
        {"equal rows are each inserted",
            [&] {
                // UNION without ALL would merge equal rows and lose one of them, so inserting the
                // same tuple twice must give two SELECTs.
                return Joined(BulkInsert(Pg73(), one, {three[0], three[0]}, 0));
            },
            u"[INSERT INTO \"t\" (\"v\")\n      SELECT 1\nUNION ALL SELECT 1]"},
        {"a limit the first two reach: the second starts the next statement",
            [&] {
                return Joined(BulkInsert(Base(), one, {three[0], three[1]}, firstTwo));
            },
            u"[INSERT INTO \"t\" (\"v\")\n      SELECT 1][INSERT INTO \"t\" (\"v\")\n      SELECT 2]"},
        {"a limit just past the first two", [&] { return Joined(BulkInsert(Base(), one, three, firstTwo + 1)); },
            u"[INSERT INTO \"t\" (\"v\")\n      SELECT 1\nUNION ALL SELECT 2][INSERT INTO \"t\" (\"v\")\n      "
            u"SELECT 3]"},
        {"a value type without a NULL of its own",
            [&] { return Joined(BulkInsert(Base(), one, {Row({DataValue::MakeNull(static_cast<DataType>(6))})}, 0)); },
            u"[INSERT INTO \"t\" (\"v\")\n      SELECT NULL]"},
        {"a tuple that alone reaches the limit is a statement of its own",
            [&] { return Joined(BulkInsert(Base(), one, three, 5)); },
            u"[INSERT INTO \"t\" (\"v\")\n      SELECT 1][INSERT INTO \"t\" (\"v\")\n      SELECT 2][INSERT INTO "
            u"\"t\" (\"v\")\n      SELECT 3]"},
        {"NULLs typed by their value type, strings and unknowns as the base",
            [&] { return Joined(BulkInsert(Base(), typed, nulls, 0)); },
            u"[INSERT INTO \"t\" (\"i\", \"r\", \"s\", \"t\", \"b\", \"d\", \"u\")\n      SELECT CAST(NULL AS INTEGER), "
            u"CAST(NULL AS DOUBLE PRECISION), NULL, CAST(NULL AS TIMESTAMP), CAST(NULL AS BOOLEAN), CAST(NULL AS "
            u"DATE), NULL]"},
        {"error values and infinities as the NULL of their type",
            [&] { return Joined(BulkInsert(Pg73(), typed, errors, 0)); },
            u"[INSERT INTO \"t\" (\"i\", \"r\", \"s\", \"t\", \"b\", \"d\", \"u\")\n      SELECT CAST(NULL AS INTEGER), "
            u"CAST(NULL AS DOUBLE PRECISION), 'it''s', (TIMESTAMP '2024-02-29 00:00:00.000000'), TRUE, (DATE "
            u"'2024-02-29'), NULL]"},
        {"hostile column names",
            [&] { return Joined(BulkInsert(Base(), {Column(kHostileName, DT_INTEGER, 20)}, {three[0]}, 0)); },
            u"[INSERT INTO \"t\" (\"x\"\"]; DROP TABLE t; --\")\n      SELECT 1]"},
        {"8.2 on: the VALUES form", [&] { return Joined(BulkInsert(Pg82(), one, three, 0)); },
            u"[INSERT INTO \"t\" (\"v\") VALUES (1), (2), (3)]"},
        {"insert, before 8.2", [&] { return Joined(Pg73().FormatInsert(TString(u"\"t\""), one, three)); },
            u"[INSERT INTO \"t\" (\"v\")\n      SELECT 1\nUNION ALL SELECT 2\nUNION ALL SELECT 3]"},
        {"insert, 9.0", [&] { return Joined(Pg90().FormatInsert(TString(u"\"t\""), one, three)); },
            u"[INSERT INTO \"t\" (\"v\") VALUES (1), (2), (3)]"},
    });
}

TEST(PostgreSQLDialect, InsertsStayBelow32768Characters)
{
    const std::vector<SQL::ColumnDefinition> columns{Column(u"s", DT_STRING, 129)};
    std::vector<RefCntPtr<Tuple>> tuples;
    // The 400 values of 200 characters make 80,000 characters, more than two statements of under
    // 32,768 can hold, so at least three are expected.
    for (int row = 0; row < 400; ++row)
        tuples.push_back(Row({DataValue(Collation(), TString(200, u'a'))}));
    // One dialect for each form of the insert: UNION ALL in the base and VALUES in 9.0, since both
    // have to respect the limit.
    for (const PostgreSQLDialect *dialect : {&Base(), &Pg90()}) {
        const std::vector<TString> statements = dialect->FormatInsert(TString(u"\"t\""), columns, tuples);
        EXPECT_GT(statements.size(), 2u);
        size_t rows = 0;
        for (const TString &statement : statements) {
            EXPECT_LT(statement.size(), 32768u);
            // Counts the rows by their values. Each value is enclosed in quotes, so a run of 200
            // letters cannot span two rows, and stepping 200 on from a match leads past that
            // value. The total shows that splitting neither lost nor repeated a row.
            for (size_t at = statement.find(TString(200, u'a')); at != TString::npos;
                 at = statement.find(TString(200, u'a'), at + 200))
                ++rows;
        }
        EXPECT_EQ(rows, tuples.size());
    }
}

TEST(PostgreSQLDialect, DatePartKeywordsByFunction)
{
    // These three tables are indexed by the number of the date part, so their entries must stay in
    // the order of the enumeration and cover kDatePartCount parts. FM tells to_char to drop the
    // padding, so a month name comes without trailing blanks.
    const char16_t *const names[] = {
        u"YYYY", u"Q", u"FMMonth", u"FMDDD", u"FMDD", u"FMDay", u"FMD", u"FMHH24", u"FMMI", u"FMSS"};
    // Fields that are read out of a date: day of year and weekday have names of their own here,
    // DOY and DOW, unlike in the units below.
    const char16_t *const fields[] = {
        u"YEAR", u"QUARTER", u"MONTH", u"DOY", u"DAY", u"DOW", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"};
    // Units for stepping by an amount: day of year and weekday both move by whole days. A quarter
    // is written as MONTH, so the keyword alone does not carry the three months of a quarter.
    const char16_t *const units[] = {
        u"YEAR", u"MONTH", u"MONTH", u"DAY", u"DAY", u"DAY", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"};
    std::vector<Case> cases;
    for (size_t part = 0; part < Expression::kDatePartCount; ++part) {
        // The lambdas run after the loop has ended, so each takes its own copy of the part instead
        // of a reference to the loop's variable.
        const auto datePart = static_cast<Expression::DatePart>(part);
        cases.push_back(
            {"DATENAME", [datePart] { return Pg90().FormatDatepart(Expression::DATENAME, datePart); }, names[part]});
        cases.push_back(
            {"DATEPART", [datePart] { return Pg90().FormatDatepart(Expression::DATEPART, datePart); }, fields[part]});
        cases.push_back(
            {"DATEDIFF", [datePart] { return Base().FormatDatepart(Expression::DATEDIFF, datePart); }, fields[part]});
        cases.push_back(
            {"DATEADD", [datePart] { return Pg82().FormatDatepart(Expression::DATEADD, datePart); }, units[part]});
        cases.push_back(
            {"DATETRUNC", [datePart] { return Pg73().FormatDatepart(Expression::DATETRUNC, datePart); }, units[part]});
    }
    // Days count from 0 for Sunday to 6 for Saturday, the same numbering PostgreSQL uses for DOW,
    // so the number is written without conversion.
    cases.push_back({"start of week Sunday", [] { return Base().FormatStartOfWeek(0); }, u"0"});
    cases.push_back({"start of week Saturday", [] { return Pg90().FormatStartOfWeek(6); }, u"6"});
    // The name is looked up first and then treated like the enumerated part, so Weekday gives the
    // same DOW as the table above.
    cases.push_back({"a part by its name",
        [] { return Pg90().FormatDatepartString(Expression::DATEPART, TString(u"Weekday")); }, u"DOW"});
    ExpectCases(cases);
}

TEST(PostgreSQLDialect, RefusesWhatItCannotWrite)
{
    const std::vector<SQL::ColumnDefinition> one{Column(u"v", DT_INTEGER, 20)};
    // A valid tuple that comes first in the cases with a bad one. The refusal must then come from
    // the second tuple, which shows that each tuple is checked and not just the first.
    const RefCntPtr<Tuple> good = Row({DataValue(1)});
    // A row names either the condition that has to fail or, with a null text, a number. PostgreSQL
    // text cannot hold a NUL character, so such strings are refused, not cut short. They are built
    // with an explicit length, because a plain literal would end at the NUL.
    ExpectRefusals({
        {"a NUL in a literal", [] { Pg90().QuoteStringLiteral(TString(u"a\0b", 3)); }, nullptr, 14},
        {"a NUL in a literal before 8.2", [] { Base().QuoteStringLiteral(TString(u"\0", 1)); }, nullptr, 14},
        {"a NUL in a name", [] { Pg90().QuoteIdentifier(TString(u"a\0", 2)); }, nullptr, 14},
        {"a NUL in a bulk insert",
            [&] { BulkInsert(Base(), one, {Row({DataValue(Collation(), TString(u"\0", 1))})}, 0); }, nullptr, 14},
        {"no start of week", [] { Pg90().FormatStartOfWeek(Expression::DSW_INVALID); },
            u"sow != Expression::DSW_INVALID"},
        {"date part 10", [] { Pg90().FormatDatepart(Expression::DATEPART, static_cast<Expression::DatePart>(10)); },
            u"part >= 0 && part < kDatePartCount"},
        {"date function 5", [] { Base().FormatDatepart(static_cast<Expression::DateFunction>(5), Expression::DP_DAY); },
            u"0"},
        {"no tuples, before 8.2", [&] { BulkInsert(Base(), one, {}, 0); }, u"!tuples.empty()"},
        {"no tuples, 8.2", [&] { BulkInsert(Pg82(), one, {}, 0); }, u"!tuples.empty()"},
        {"no tuples to insert", [&] { Pg73().FormatInsert(TString(u"\"t\""), one, {}); }, u"!tuples.empty()"},
        {"no columns", [&] { BulkInsert(Pg73(), {}, {good}, 0); }, u"nCols > 0"},
        {"no columns, 9.0", [&] { BulkInsert(Pg90(), {}, {good}, 0); }, u"nCols > 0"},
        {"a tuple of another width",
            [&] {
                // One value too many for the single column: without the width check the row would
                // no longer line up with the column list.
                BulkInsert(Base(), one, {good, Row({DataValue(1), DataValue(2)})}, 0);
            },
            u"values.size() == nCols"},
        {"a null tuple",
            [&] {
                BulkInsert(Base(), one, {good, RefCntPtr<Tuple>()}, 0);
            },
            u"m_ptr"},
        {"a null tuple, 8.2", [&] { BulkInsert(Pg82(), one, {RefCntPtr<Tuple>()}, 0); }, u"m_ptr"},
        {"a NaN limit",
            [] {
                // The limit is checked before it is turned into an integer, as NaN, infinity and
                // 1e10 (more than the 2,147,483,647 of 32 bits) have no valid conversion. Of the
                // negative numbers only -1.0 passes, as the mark for no limit. The first rows as a
                // percentage are refused because LIMIT takes a number of rows, unlike a random
                // percentage, which can be written as a condition.
                Pg90().FormatSelectInto(
                    u"a", {}, u"t", nullptr, nullptr, nullptr, nullptr, std::nan(""), ST_RECORDS, u"x");
            },
            u"std::isfinite(top)"},
        {"an infinite sample",
            [] {
                Pg90().FormatSelectInto(u"a", {}, u"t", nullptr, nullptr, nullptr, nullptr,
                    std::numeric_limits<double>::infinity(), ST_SAMPLE_PERCENT, u"x");
            },
            u"std::isfinite(top)"},
        {"a negative limit",
            [] { Pg90().FormatSelectInto(u"a", {}, u"t", nullptr, nullptr, nullptr, nullptr, -2.0, ST_RECORDS, u"x"); },
            u"top >= 0 || top == -1.0"},
        {"a limit past 32 bits",
            [] { Pg90().FormatSelectInto(u"a", {}, u"t", nullptr, nullptr, nullptr, nullptr, 1e10, ST_RECORDS, u"x"); },
            u"top fits a 32-bit integer"},
        {"the first rows as a percentage",
            [] { Pg90().FormatSelectInto(u"a", {}, u"t", nullptr, nullptr, nullptr, nullptr, 10, ST_PERCENT, u"x"); },
            nullptr, 14},
    });
}

TEST(PostgreSQLDialect, TheServersLocaleSettingGivesItsCollation)
{
    struct Setting
    {
        const char *name;
        // Held as a string object and not as a pointer, since the longest setting, 10,000
        // characters, is built at run time.
        TString locale;
        const char16_t *collation;
    };
    // What follows the dot, the encoding, does not change the result: de_DE and de_DE.utf8 give
    // the same collation. Settings that name no language, such as C, POSIX, an empty text or
    // garbage, fall back to LEN_RUS without an error. As en_US gives that name too, the German
    // rows are the ones that show the setting is really read.
    const Setting settings[] = {
        {"en_US.UTF-8", TString(u"en_US.UTF-8"), u"LEN_RUS"},
        {"de_DE.utf8", TString(u"de_DE.utf8"), u"LDE_RDE"},
        {"without an encoding", TString(u"de_DE"), u"LDE_RDE"},
        {"C", TString(u"C"), u"LEN_RUS"},
        {"POSIX", TString(u"POSIX"), u"LEN_RUS"},
        {"C.UTF-8", TString(u"C.UTF-8"), u"LEN_RUS"},
        {"empty", TString(), u"LEN_RUS"},
        {"a dot alone", TString(u"."), u"LEN_RUS"},
        {"garbage", TString(u"\u00ff\u0001 no locale"), u"LEN_RUS"},
        {"10,000 characters", TString(10000, u'z'), u"LEN_RUS"},
    };
    for (const Setting &setting : settings) {
        SCOPED_TRACE(setting.name);
        // The mapping must not depend on the server version, so every dialect is asked for every
        // setting.
        for (const Version &version : kVersions) {
            const Collation collation = version.dialect().GetCollationForLocale(setting.locale);
            EXPECT_EQ(collation.GetName().toUtf8(), TString(setting.collation).toUtf8()) << version.name;
            // The description is expected to repeat the collation's name, including for the
            // settings that fall back.
            EXPECT_EQ(collation.GetDescription(), collation.GetName());
        }
    }
}

} // namespace PostgreSQLDialectTests
