// The PostgreSQL dialects on the PostgreSQL 15 fixture through psqlodbc: literals read back as their
// values, function rows at their boundaries, the date parts against the date reference, the
// statements (tables, bulk inserts, SELECT INTO and its samples, indexes, EXPLAIN), the ICU date
// patterns against ICU's own formatting, and the collation of the server's locale setting.
#include "connectors/postgresql/PostgreSQLDialect.h"
#include "platform/corcore/Tuple.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/LiveCases.h"
#include "tests/connectors/dialects/SqlProbe.h"
#include "tests/support/DbFixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace PostgresLiveTests {

using DialectCases::Column;
using DialectCases::kHostileName;
using Expression::Type;
using namespace LiveCases;

// Runs the SQL that the dialects write on a real PostgreSQL server and compares what comes back
// with values computed on the client. A test picks some of the dialects below, opens a probe for
// each with Open, and in most cases calls PrepareSchema before it creates or reads anything. That
// call leaves a one-row canary table in the current schema; CanaryRows must still find the row
// after hostile names, texts or patterns have been sent, which shows that none of them ended its
// quotes and ran as SQL.
struct LiveDialect
{
    const char *name;
    // A function, so that no singleton is needed while these constants are initialised.
    const PostgreSQLDialect &(*dialect)();
    // The dialects before 8.2 write backslash escapes in plain literals: the server must read them so.
    bool plainEscapes;
};

// Tests point at these constants, and the SPLIT test tells 9.0 from 8.3 by this object's address,
// so a copy would not be taken for 9.0.
const LiveDialect kPg90{"9.0",
    []() -> const PostgreSQLDialect & {
        return static_cast<const PostgreSQLDialect &>(*PostgreSQL90Dialect::Singleton());
    },
    false};
const LiveDialect kPg83{"8.3",
    []() -> const PostgreSQLDialect & {
        return static_cast<const PostgreSQLDialect &>(*PostgreSQL83Dialect::Singleton());
    },
    false};
const LiveDialect kPg82{"8.2",
    []() -> const PostgreSQLDialect & {
        return static_cast<const PostgreSQLDialect &>(*PostgreSQL82Dialect::Singleton());
    },
    false};
const LiveDialect kPg73{"7.3",
    []() -> const PostgreSQLDialect & {
        return static_cast<const PostgreSQLDialect &>(*PostgreSQL73Dialect::Singleton());
    },
    true};
const LiveDialect kPgBase{"base", []() -> const PostgreSQLDialect & { return *PostgreSQLDialect::Singleton(); }, true};

SqlProbe Open(const LiveDialect &live)
{
    SqlProbe probe = SqlProbe::Postgres(live.dialect());
    // PostgreSQL 15 takes a backslash in a plain literal as an ordinary character by default, so
    // an escaped one would read back doubled. The setting belongs to the session and has to be
    // made before the first literal is sent.
    if (live.plainEscapes)
        probe.RunStatement(TString(u"SET standard_conforming_strings = off"));
    return probe;
}

// A schema of the test's own holding a canary table, current for the probe's session.
void PrepareSchema(SqlProbe &probe, const TString &schema)
{
    const TString quoted = probe.GetDialect().QuoteIdentifier(schema);
    // The order matters: the drop clears what an earlier run or loop pass left, and search_path
    // must point at the new schema before the unqualified canary table is created, or it would
    // land elsewhere.
    probe.RunStatements(
        {u"DROP SCHEMA IF EXISTS " + quoted + u" CASCADE", u"CREATE SCHEMA " + quoted, u"SET search_path TO " + quoted,
            TString(u"CREATE TABLE canary (id INTEGER)"), TString(u"INSERT INTO canary VALUES (7)")});
}

int64_t CanaryRows(SqlProbe &probe)
{
    // The query is wrapped in parentheses as a scalar subquery, since Select is given expressions.
    // The expected answer is 1; a dropped table makes the query itself fail.
    return IntValue(probe.Select(TString(u"(SELECT COUNT(*) FROM canary)")));
}

// 1. Literals.
TEST(PostgresLive, LiteralsSelectBackAsTheirValues)
{
    for (const LiveDialect *live : {&kPg90, &kPg83, &kPg82, &kPg73, &kPgBase}) {
        SCOPED_TRACE(live->name);
        SqlProbe probe = Open(*live);
        PrepareSchema(probe, TString(u"cortest_pg_literals"));
        for (const LiveCases::Literal &literal : LiveCases::Literals()) {
            // The value makes a round trip: the dialect writes it as a literal, the server parses
            // it, and the result is compared with the value it started from. The text goes into
            // the message, so a failure shows the SQL.
            const TString text = live->dialect().FormatDataValue(literal.value);
            ExpectSameValue(probe.Select(text), literal.value, std::string(literal.name) + ": " + text.toUtf8());
        }
        EXPECT_EQ(CanaryRows(probe), 1);
    }
}

// 2. Function rows.
const std::vector<Type> kStrStrInt{Type::Str, Type::Str, Type::Int};

TEST(PostgresLive, FunctionRowsAtTheirBoundaries)
{
    // These are the two classes whose tables bring the regular-expression functions used below.
    for (const LiveDialect *live : {&kPg90, &kPg83}) {
        SCOPED_TRACE(live->name);
        const PostgreSQLDialect &dialect = live->dialect();
        SqlProbe probe = Open(*live);
        for (const RowCase &row : BoundaryRows()) {
            const TString sql = WriteCall(dialect, TString(row.function), row.types, row.arguments);
            SCOPED_TRACE(std::string(row.name) + ": " + sql.toUtf8());
            ExpectResult(probe.Select(sql), row.expected);
        }
        // REGEXP_REPLACE must change both dashes, though PostgreSQL's own function stops after the
        // first match unless told otherwise. A search without a match expects monostate, no value,
        // and not an empty string. For the second group, 'abc123' splits into 'abc' and '123', and
        // token 2 takes '123'.
        const std::vector<RowCase> expressions = {
            {"REGEXP_MATCH", u"REGEXP_MATCH", {Type::Str, Type::Str}, {S(u"abc"), S(u"^a")}, true},
            {"REGEXP_REPLACE every match", u"REGEXP_REPLACE", {Type::Str, Type::Str, Type::Str},
                {S(u"a-b-c"), S(u"-"), S(u"+")}, std::string("a+b+c")},
            {"REGEXP_EXTRACT", u"REGEXP_EXTRACT", {Type::Str, Type::Str}, {S(u"abc123"), S(u"[0-9]+")},
                std::string("123")},
            {"REGEXP_EXTRACT without a match", u"REGEXP_EXTRACT", {Type::Str, Type::Str}, {S(u"abc"), S(u"[0-9]+")},
                std::monostate()},
            {"the second group", u"REGEXP_EXTRACT_NTH", kStrStrInt, {S(u"abc123"), S(u"([a-z]+)([0-9]+)"), I(2)},
                std::string("123")},
            {"a pattern without a group", u"REGEXP_EXTRACT_NTH", kStrStrInt, {S(u"abc123"), S(u"[0-9]+"), I(1)},
                std::string("123")},
        };
        for (const RowCase &row : expressions) {
            const TString sql = WriteCall(dialect, TString(row.function), row.types, row.arguments);
            SCOPED_TRACE(std::string(row.name) + ": " + sql.toUtf8());
            ExpectResult(probe.Select(sql), row.expected);
        }
        const bool negative = live == &kPg90;
        // 'a,b,c' has three pieces, so 5 and -5 lie past either end and give an empty string, not
        // NULL. Counted from the end, -1 is 'c' and -2 is 'b'.
        const std::vector<std::pair<int64_t, const char *>> tokens = {
            {1, "a"}, {2, "b"}, {3, "c"}, {5, ""}, {-1, "c"}, {-2, "b"}, {-5, ""}};
        for (const auto &[token, piece] : tokens) {
            SCOPED_TRACE(token);
            // Before 9.0 a negative literal is refused while the call is being written, so there
            // is no SQL to send.
            if (token < 0 && !negative) {
                EXPECT_THROW(WriteCall(dialect, TString(u"SPLIT"), kStrStrInt, {S(u"a,b,c"), S(u","), I(token)}),
                    DataSourceException);
                continue;
            }
            const TString literal = WriteCall(dialect, TString(u"SPLIT"), kStrStrInt, {S(u"a,b,c"), S(u","), I(token)});
            EXPECT_EQ(probe.Select(literal).GetString().toUtf8(), piece) << literal.toUtf8();
            // A token the server reads (not a literal) is tested by the server.
            const TString fromColumn =
                dialect.TryResolveFunction(TString(u"SPLIT"), kStrStrInt)
                    ->Format({dialect.QuoteStringLiteral(TString(u"a,b,c")), dialect.QuoteStringLiteral(TString(u",")),
                                 TString::number(static_cast<long long>(token))},
                        false);
            // Both forms must give the same piece. For -2 under 9.0 the server takes the CASE
            // branch for tokens up to -1 and asks the reversed string for piece 2.
            EXPECT_EQ(probe.Select(fromColumn).GetString().toUtf8(), piece) << fromColumn.toUtf8();
        }
    }
}

// 3. Date parts.
// The date parts where PostgreSQL's formulas part from the reference, by function, part and start of
// week ("default" when the query sets none): what the dialect writes is kept as it is described.
const std::set<std::string> kDatePartDisagreements = {"DATEPART weekday sow 1", "DATEPART weekday sow 2",
    "DATEPART weekday sow 3", "DATEPART weekday sow 4", "DATEPART weekday sow 5", "DATEPART weekday sow 6"};

TEST(PostgresLive, DatePartsAgreeWithTheReference)
{
    for (const LiveDialect *live : {&kPg90, &kPg82}) {
        SCOPED_TRACE(live->name);
        SqlProbe probe = Open(*live);
        // The set names weekday for starts 1 to 6. A weekday with another start or with none is
        // not excused, and neither is any other part.
        ExpectDatePartsAgree(probe, kDatePartDisagreements);
    }
}

// 4. Statements.
struct StoredType
{
    SQL::ColumnDefinition column;
    // The name that information_schema reports, which can differ from the word used to create the
    // column.
    const char *dataType;
};

TEST(PostgresLive, TablesStoreEveryValueAndStorageType)
{
    // The hostile name is used for a column here and for the table below, so both places where an
    // identifier is quoted are tried.
    const std::vector<StoredType> types = {
        {Column(u"smallint", DT_INTEGER, 2), "smallint"},
        {Column(u"integer", DT_INTEGER, 3), "integer"},
        {Column(u"bigint", DT_INTEGER, 20), "bigint"},
        {Column(u"single", DT_REAL, 4), "real"},
        {Column(u"double", DT_REAL, 5), "double precision"},
        {Decimal(u"decimal", 14, 12, 3), "numeric"},
        {Decimal(u"numeric", 131, 38, 10), "numeric"},
        {Sized(Column(u"narrow", DT_STRING, 129), 40), "character varying"},
        {Sized(Column(u"wide", DT_STRING, 130), 40), "character varying"},
        {Sized(Column(u"fixed", DT_STRING, 130), 3, true), "character"},
        {Column(u"string", DT_STRING, 129), "character varying"},
        {Column(u"timestamp", DT_DATETIME, 135), "timestamp without time zone"},
        {Column(u"date", DT_DATE, 133), "date"},
        {Column(u"boolean", DT_BOOLEAN, 11), "boolean"},
        {Column(kHostileName, DT_INTEGER, 20), "bigint"},
    };
    for (const LiveDialect *live : {&kPg90, &kPgBase}) {
        SCOPED_TRACE(live->name);
        const PostgreSQLDialect &dialect = live->dialect();
        SqlProbe probe = Open(*live);
        const TString schema(u"cortest_pg_tables");
        PrepareSchema(probe, schema);
        std::vector<SQL::ColumnDefinition> columns;
        for (const StoredType &type : types)
            columns.push_back(type.column);
        probe.RunStatements(
            dialect.FormatCreateTable(QualifiedName({schema, TString(kHostileName)}), false, false, columns));
        // The hostile name is written here as a string literal, while the CREATE TABLE wrote it as
        // an identifier. Ordering by position lines the rows up with the types list, which the
        // loop below relies on.
        const std::vector<std::vector<DataValue>> rows = probe.Query(
            u"SELECT column_name, data_type, character_maximum_length, numeric_precision, numeric_scale FROM "
            u"information_schema.columns WHERE table_schema = " +
            dialect.QuoteStringLiteral(schema) + u" AND table_name = " +
            dialect.QuoteStringLiteral(TString(kHostileName)) + u" ORDER BY ordinal_position");
        // An assertion that ends the test, because the loop indexes both lists with the same
        // number.
        ASSERT_EQ(rows.size(), types.size());
        for (size_t index = 0; index < types.size(); ++index) {
            SCOPED_TRACE(types[index].column.name.toUtf8());
            EXPECT_EQ(rows[index][0].GetString(), types[index].column.name);
            EXPECT_EQ(rows[index][1].GetString().toUtf8(), types[index].dataType);
            // Strings declared without a length are left out, as there is no number to compare.
            if (types[index].column.length && types[index].column.dataType == DT_STRING) {
                EXPECT_EQ(IntValue(rows[index][2]), static_cast<int64_t>(*types[index].column.length));
            }
            // The server reports a precision for integer and floating columns too, so the check is
            // kept to columns declared with a scale, such as 12 and 3.
            if (types[index].column.scale) {
                EXPECT_EQ(IntValue(rows[index][3]), *types[index].column.precision);
                EXPECT_EQ(IntValue(rows[index][4]), *types[index].column.scale);
            }
        }
        EXPECT_EQ(CanaryRows(probe), 1);
    }
}

// 250 distinct rows, each four times, NULLs in every column but the first.
std::vector<DataValue> ThousandRowGroup(int64_t group)
{
    // The texts hold what a literal can get wrong: a quote, a backslash, a tab, and a character
    // outside the basic plane, which takes two UTF-16 units.
    const char16_t *const texts[] = {u"plain", u"it's", u"back\\slash", u"tab\there", u"\u00e9\U0001F600"};
    // Each column has its own divisor, so NULLs fall in different rows: group 3 has no number,
    // group 4 no text. Quarters and eighths are exact in binary, and an eighth of a second fits in
    // microseconds, so values can be compared after the round trip. Days stop at 28 to be valid in
    // every month. The group number in the first column makes the groups distinct.
    return {DataValue(group), group % 7 == 3 ? DataValue::MakeNull(DT_REAL) : DataValue(group / 4.0),
        group % 11 == 4 ? DataValue::MakeNull(DT_STRING) : DataValue(Collation(), TString(texts[group % 5])),
        group % 13 == 5 ? DataValue::MakeNull(DT_DATETIME)
                        : DataValue(DateTime(1990 + static_cast<int>(group % 40), 1 + static_cast<int>(group % 12),
                              1 + static_cast<int>(group % 28), static_cast<int>(group % 24),
                              static_cast<int>(group % 60), static_cast<int>(group % 59), (group % 8) / 8.0)),
        group % 17 == 6 ? DataValue::MakeNull(DT_DATE)
                        : DataValue(DateTime(1899 + static_cast<int>(group), 12, 30), DT_DATE),
        group % 19 == 2 ? DataValue::MakeNull(DT_BOOLEAN) : DataValue(group % 2 == 0)};
}

TEST(PostgresLive, AThousandRowsWithDuplicatesArriveWhole)
{
    const std::vector<SQL::ColumnDefinition> columns{Column(u"i", DT_INTEGER, 20), Column(u"r", DT_REAL, 5),
        Sized(Column(u"s", DT_STRING, 129), 64), Column(u"t", DT_DATETIME, 135), Column(u"d", DT_DATE, 133),
        Column(u"b", DT_BOOLEAN, 11)};
    constexpr int64_t kGroups = 250;
    std::vector<RefCntPtr<Tuple>> tuples;
    // Copies of a group lie 250 rows apart, so duplicates are spread over the statements and not
    // written side by side.
    for (int64_t row = 0; row < 4 * kGroups; ++row)
        tuples.push_back(new Tuple(ThousandRowGroup(row % kGroups)));
    struct Way
    {
        const char *name;
        const LiveDialect *live;
        // 0: FormatInsert; else FormatBulkInsert with this maximum length.
        uint64_t maxLength;
    };
    // A limit of 1500 characters forces many small statements. Each way of inserting runs once
    // with backslash escapes in plain literals (base) and once without (8.2).
    const Way ways[] = {{"bulk insert in small statements, base", &kPgBase, 1500},
        {"bulk insert in small statements, 8.2", &kPg82, 1500}, {"insert, base", &kPgBase, 0},
        {"insert, 8.2", &kPg82, 0}};
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        const PostgreSQLDialect &dialect = way.live->dialect();
        SqlProbe probe = Open(*way.live);
        const TString schema(u"cortest_pg_thousand");
        // Rebuilding the schema for each way starts it with an empty table, so the count of 1000
        // can't include rows of the way before.
        PrepareSchema(probe, schema);
        const QualifiedName name({schema, TString(kHostileName)});
        probe.RunStatements(dialect.FormatCreateTable(name, false, false, columns));
        // The insert functions take the table as quoted text, while FormatCreateTable and
        // FormatCreateIndex take the unquoted name.
        const TString table = dialect.QuoteQualifiedName(name);
        const std::vector<TString> statements = way.maxLength == 0
            ? dialect.FormatInsert(table, columns, tuples)
            : static_cast<const SQLDialect &>(dialect).FormatBulkInsert(table, columns, tuples, way.maxLength);
        // Past 32768 characters FormatInsert writes several statements.
        EXPECT_GT(statements.size(), way.maxLength == 0 ? 1u : 50u);
        // A bulk statement may pass its limit of 1500, but by less than 200 characters.
        for (const TString &statement : statements)
            EXPECT_LT(statement.size(), way.maxLength == 0 ? 32768u : 1500u + 200u);
        probe.RunStatements(statements);

        EXPECT_EQ(IntValue(probe.Select(u"(SELECT COUNT(*) FROM " + table + u")")), 4 * kGroups);
        // Sorting by the group number brings the four copies together. They are identical, so
        // their order among themselves doesn't matter.
        const std::vector<std::vector<DataValue>> rows = probe.Query(u"SELECT * FROM " + table + u" ORDER BY i");
        ASSERT_EQ(rows.size(), tuples.size());
        for (size_t index = 0; index < rows.size(); ++index) {
            // Rows 0 to 3 belong to group 0, rows 4 to 7 to group 1, and so on up to row 999 in
            // group 249.
            const std::vector<DataValue> expected = ThousandRowGroup(static_cast<int64_t>(index / 4));
            for (size_t column = 0; column < columns.size(); ++column) {
                ExpectSameValue(rows[index][column], expected[column],
                    "row " + std::to_string(index) + " column " + columns[column].name.toUtf8());
            }
            // Stops at the first bad row, so one fault doesn't print a message for each of a
            // thousand rows.
            if (HasFailure())
                break;
        }

        // SELECT INTO a temporary table: rows, a percentage sample, a sample of rows.
        ExpectSelectIntoCounts(probe, table, dialect.QuoteIdentifier(u"tmp " + TString(kHostileName)));

        // An index named with its schema is made in its table's schema.
        probe.RunStatement(
            dialect.FormatCreateIndex(QualifiedName({TString(u"elsewhere"), TString(u"idx i")}), name, columns[0]));
        // The test never creates a schema called elsewhere. PostgreSQL keeps an index in the
        // schema of its table, so the index has to be found under the test's schema, with its own
        // name kept.
        EXPECT_EQ(IntValue(probe.Select(u"(SELECT COUNT(*) FROM pg_indexes WHERE schemaname = " +
                      dialect.QuoteStringLiteral(schema) + u" AND indexname = 'idx i')")),
            1);

        bool verbose = false;
        // PostgreSQL prints Output: lines in a plan when EXPLAIN is verbose, so one such line
        // shows that the option was written.
        for (const std::vector<DataValue> &line :
            probe.Query(dialect.FormatExplainPlan(u"SELECT * FROM " + table + u" WHERE i = 3").front()))
            verbose = verbose || line[0].GetString().find(u"Output:") != TString::npos;
        EXPECT_TRUE(verbose);
        EXPECT_EQ(CanaryRows(probe), 1);
    }
}

// 5. ICU date patterns.
// Where PostgreSQL's format gives other text than ICU's pattern, kept as the converter is described:
// "Month" pads the name to nine characters, "MM" writes the month with two digits where "M" has one.
const std::map<std::u16string, const char *> kPatternDisagreements = {{u"MMMM", "March    "}, {u"M/d", "03/5"}};

TEST(PostgresLive, DatePatternsFormatAsICUDoes)
{
    const CorTest::PostgresFixture fixture = CorTest::PostgresFixture::Load();
    for (const LiveDialect *live : {&kPg90, &kPg83, &kPgBase}) {
        SCOPED_TRACE(live->name);
        const PostgreSQLDialect &dialect = live->dialect();
        SqlProbe probe = Open(*live);
        PrepareSchema(probe, TString(u"cortest_pg_patterns"));
        // The same moment is given to the server as a literal and to ICU as a value, so any
        // difference in the text comes from the pattern.
        const TString moment = dialect.FormatDataValue(DataValue(LiveCases::PatternMoment()));
        for (const char16_t *pattern : LiveCases::DatePatterns()) {
            // The converted pattern comes back as a finished literal with its quotes, so it goes
            // into TO_CHAR as it is.
            const TString format = dialect.FormatICUDateFormat(TString(pattern));
            const TString sql = u"TO_CHAR(" + moment + u", " + format + u")";
            SCOPED_TRACE(sql.toUtf8());
            // Taken before the statement runs, so that the log is later read from this point and
            // entries of earlier patterns are not counted.
            const std::uintmax_t logStart = fixture.StatementLogSize();
            const std::string got = probe.Select(sql).GetString().toUtf8();
            const auto differs = kPatternDisagreements.find(pattern);
            if (differs != kPatternDisagreements.end())
                EXPECT_EQ(got, differs->second);
            else
                EXPECT_EQ(got, LiveCases::IcuFormat(TString(pattern), LiveCases::PatternMoment()).toUtf8());
            // The log is examined just for patterns that mention the canary table; for the others
            // the formatted text is enough.
            if (TString(pattern).find(u"canary") == TString::npos)
                continue;
            // The run that tries to end the literal stays inside the one statement the server logged.
            const std::string log = CorTest::PostgresFixture::SessionEntries(
                fixture.ReadStatementLog(logStart), IntValue(probe.Select(TString(u"pg_backend_pid()"))));
            EXPECT_NE(log.find(sql.toUtf8()), std::string::npos) << log;
            // The DROP text is part of the pattern and so appears once, within the logged TO_CHAR
            // statement. A second occurrence would mean that it had also been logged outside that
            // literal.
            size_t drops = 0;
            for (size_t at = log.find("DROP TABLE canary"); at != std::string::npos;
                 at = log.find("DROP TABLE canary", at + 1))
                ++drops;
            EXPECT_EQ(drops, 1u) << log;
            EXPECT_EQ(CanaryRows(probe), 1);
        }
    }
}

// 6. Collation.
TEST(PostgresLive, TheServersCollationSettingGivesItsCollation)
{
    SqlProbe probe = Open(kPg90);
    const DataValue setting = probe.Select(TString(u"current_setting('lc_collate')"));
    // The fixture's database has to use the C locale; this check separates a differently set up
    // server from a wrong mapping in the next line.
    EXPECT_EQ(setting.GetString().toUtf8(), "C");
    // The name comes from the server's answer and not from a constant, so the mapping is tried
    // with the spelling the server really uses.
    EXPECT_EQ(PostgreSQLDialect::Singleton()->GetCollationForLocale(setting.GetString()).GetName().toUtf8(), "LEN_RUS");
}

} // namespace PostgresLiveTests
