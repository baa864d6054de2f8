// The MySQL base dialects on the MariaDB 10.11 fixture through its Unicode ODBC driver, in the
// server's default mode (backslashes escape) and with ANSI_QUOTES and NO_BACKSLASH_ESCAPES: literals
// read back as their values, function rows at their boundaries and in CREATE TABLE ... SELECT, the
// date parts against the date reference, the statements (tables, bulk inserts, CREATE TABLE ...
// SELECT and its samples, a prefix index, databases, isolation, EXPLAIN, KILL), the character sets
// and collations, and the ICU date patterns against ICU's own formatting.
#include "connectors/mysql/MySQLBaseDialect.h"
#include "connectors/mysql/MySQLLeafDialects.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/LiveCases.h"
#include "tests/connectors/dialects/SqlProbe.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace MariaDBLiveTests {

using DialectCases::Column;
using DialectCases::kHostileBackQuoteName;
using Expression::Type;
using namespace LiveCases;

const MySQLBase4Dialect &My40()
{
    return *MySQLBase4Dialect::Singleton(TString(MySQLConstants::valueClassAttr));
}

const MySQLBase41Dialect &My41()
{
    return *MySQLBase41Dialect::Singleton(TString(MySQLConstants::valueClassAttr));
}

// The dialect behind the Unicode driver the cases run with: the base, then the MySQL and MariaDB
// connectors' own classes, which must give the same results.
struct UnicodeDialect
{
    const char *name;
    const MySQLBase41Dialect *(*dialect)();
};

const UnicodeDialect kUnicodeDialects[] = {
    {"base",
        [] {
            return static_cast<const MySQLBase41Dialect *>(
                MySQLBase41UnicodeDriverDialect::Singleton(TString(MySQLConstants::valueClassAttr)));
        }},
    {"mysql", [] { return static_cast<const MySQLBase41Dialect *>(MySQL41UnicodeDriverDialect::Singleton()); }},
    {"mariadb", [] { return static_cast<const MySQLBase41Dialect *>(MariaDBDialect::Singleton()); }},
};

const MySQLBase41Dialect *g_unicode = nullptr;

const MySQLBase41Dialect &MyUnicode()
{
    return *g_unicode;
}

class MariaDBLive : public testing::TestWithParam<UnicodeDialect>
{
protected:
    void SetUp() override { g_unicode = GetParam().dialect(); }
};

INSTANTIATE_TEST_SUITE_P(UnicodeDriver, MariaDBLive, testing::ValuesIn(kUnicodeDialects),
    [](const testing::TestParamInfo<UnicodeDialect> &info) { return std::string(info.param.name); });

struct LiveDialect
{
    const char *name;
    const MySQLBase4Dialect &(*dialect)();
    // ANSI_QUOTES and NO_BACKSLASH_ESCAPES: backslashes are plain characters.
    bool ansi;
};

const LiveDialect kUnicode{
    "4.1 behind a Unicode driver", []() -> const MySQLBase4Dialect & { return MyUnicode(); }, false};
const LiveDialect kUnicodeAnsi{
    "4.1 behind a Unicode driver, ANSI mode", []() -> const MySQLBase4Dialect & { return MyUnicode(); }, true};
const LiveDialect k41{"4.1", []() -> const MySQLBase4Dialect & { return My41(); }, false};
const LiveDialect k41Ansi{"4.1, ANSI mode", []() -> const MySQLBase4Dialect & { return My41(); }, true};
const LiveDialect k40{"4.0", []() -> const MySQLBase4Dialect & { return My40(); }, false};

// A database of the test's own holding a canary table, current for the probe's session; 4.0's
// stores 8-bit text, as a 4.0 server does.
SqlProbe Open(const LiveDialect &live, const TString &database)
{
    SqlProbe probe = SqlProbe::MariaDb(live.dialect(), live.ansi);
    const TString quoted = live.dialect().QuoteIdentifier(database);
    const TString charset(&live == &k40 ? u" CHARACTER SET latin1" : u"");
    probe.RunStatements({u"DROP DATABASE IF EXISTS " + quoted, u"CREATE DATABASE " + quoted + charset, u"USE " + quoted,
        TString(u"CREATE TABLE canary (id INTEGER)"), TString(u"INSERT INTO canary VALUES (7)")});
    return probe;
}

int64_t CanaryRows(SqlProbe &probe)
{
    return IntValue(probe.Select(TString(u"(SELECT COUNT(*) FROM canary)")));
}

// The server's error for a statement it refuses; empty (and a failure) when it runs.
std::string Refusal(SqlProbe &probe, const TString &statement)
{
    try {
        probe.RunStatement(statement);
    } catch (const DataSourceException &error) {
        return error.GetConcatenatedMessages().toUtf8();
    }
    ADD_FAILURE() << "the server ran " << statement.toUtf8();
    return std::string();
}

// Statements of the general log holding a text, counted by a query that does not hold it itself.
int64_t LoggedStatements(SqlProbe &probe, const TString &text)
{
    const TString half = text.left(text.size() / 2);
    const TString rest = text.mid(text.size() / 2);
    const SQLDialect &dialect = probe.GetDialect();
    return IntValue(probe.Select(u"(SELECT COUNT(*) FROM mysql.general_log WHERE LOCATE(CONCAT(" +
        dialect.QuoteStringLiteral(half) + u", " + dialect.QuoteStringLiteral(rest) + u"), argument) > 0)"));
}

// What a session with NO_BACKSLASH_ESCAPES reads from a quoted literal: its doubled quotes as one,
// its backslash escapes as they stand (a NUL written \0 is a backslash and a zero).
TString ReadWithoutEscapes(const TString &literal)
{
    TString read;
    for (size_t at = literal.find(u'\'') + 1; at + 1 < literal.size(); ++at) {
        read.push_back(literal[at]);
        at += literal[at] == u'\'' ? 1 : 0;
    }
    return read;
}

// 1. Literals.
TEST_P(MariaDBLive, LiteralsSelectBackAsTheirValues)
{
    for (const LiveDialect *live : {&kUnicode, &kUnicodeAnsi, &k41, &k41Ansi, &k40}) {
        SCOPED_TRACE(live->name);
        const MySQLBase4Dialect &dialect = live->dialect();
        SqlProbe probe = Open(*live, TString(u"cortest_my_literals"));
        for (const Literal &literal : Literals()) {
            const TString text = dialect.FormatDataValue(literal.value);
            const std::string what = std::string(literal.name) + ": " + text.toUtf8();
            const TString *string = literal.value.GetStringIfText();
            const bool ascii = !string ||
                std::all_of(string->begin(), string->end(), [](char16_t character) { return character < 127; });
            // 4.0's texts beyond ASCII are the bytes an 8-bit driver sends, which this driver would
            // read as Latin-1.
            if (live == &k40 && !ascii)
                continue;
            // 4.1 writes text that is not printable ASCII in hexadecimal, its UTF-8 bytes under the
            // introducer of their character set, which no SQL mode reads otherwise.
            const bool hexadecimal = text.contains(u" X'");
            const DataValue got = probe.Select(text);
            if (live->ansi && string && !hexadecimal) {
                EXPECT_EQ(got.GetString().toUtf8(), ReadWithoutEscapes(text).toUtf8()) << what;
                continue;
            }
            ExpectSameValue(got, literal.value, what);
        }
        // The driver ends a fetched text at a NUL: its hexadecimal form shows the NUL arrived.
        const TString nul = dialect.FormatDataValue(DataValue(Collation(), TString(u"a\0b", 3)));
        EXPECT_EQ(probe.Select(u"HEX(" + nul + u")").GetString().toUtf8(),
            live->ansi && !nul.contains(u" X'") ? "615C3062" : "610062")
            << nul.toUtf8();
        // A megabyte of quotes and backslashes is one literal.
        TString large;
        while (large.size() < (1u << 20))
            large += u"'\\x";
        const TString literal = dialect.FormatDataValue(DataValue(Collation(), large));
        const int64_t expectedLength =
            live->ansi ? static_cast<int64_t>(ReadWithoutEscapes(literal).size()) : static_cast<int64_t>(large.size());
        const std::vector<std::vector<DataValue>> length = probe.Query(u"SELECT CHAR_LENGTH(" + literal + u") AS n");
        ASSERT_EQ(length.size(), 1u);
        EXPECT_EQ(IntValue(length[0][0]), expectedLength);
        EXPECT_EQ(CanaryRows(probe), 1);
    }
}

// 2. Function rows.
// The rows the server fails even in a SELECT (error 1690, a value out of range): their answers are
// kept as the table describes them.
const std::set<std::string> kRowsOutOfRange = {
    "a negative base to a fractional power", "the power operator likewise", "COT(0)"};
// MySQL's table has no CHAR row.
const std::set<std::string> kRowsTheTableLacks = {"CHAR(65)", "CHAR(300)"};

TEST_P(MariaDBLive, FunctionRowsAtTheirBoundaries)
{
    const std::vector<RowCase> ownRows = {
        {"integer division", u"DIV", {Type::Int, Type::Int}, {I(-7), I(2)}, int64_t(-3)},
        {"integer division by zero", u"DIV", {Type::Int, Type::Int}, {I(7), I(0)}, std::monostate()},
        {"integer modulo by zero", Expression::OPFN_MODULO, {Type::Int, Type::Int}, {I(7), I(0)}, std::monostate()},
        {"bins of width 0", Expression::SYSFN_NUMBIN, {Type::Real, Type::Real}, {R(7), R(0)}, std::monostate()},
        {"STR of a long text keeps 1024 characters", u"STR", {Type::Str}, {S(std::u16string(1500, u'x').c_str())},
            std::string(1024, 'x')},
        {"LOG of a negative base", u"LOG", {Type::Real, Type::Real}, {R(8), R(-2)}, std::monostate()},
    };
    for (const LiveDialect *live : {&kUnicode, &k41}) {
        SCOPED_TRACE(live->name);
        const MySQLBase4Dialect &dialect = live->dialect();
        SqlProbe probe = Open(*live, TString(u"cortest_my_rows"));
        for (const std::vector<RowCase> *rows : {&BoundaryRows(), &ownRows}) {
            for (const RowCase &row : *rows) {
                if (kRowsTheTableLacks.count(row.name)) {
                    EXPECT_FALSE(dialect.TryResolveFunction(TString(row.function), row.types)) << row.name;
                    continue;
                }
                const TString sql = WriteCall(dialect, TString(row.function), row.types, row.arguments);
                SCOPED_TRACE(std::string(row.name) + ": " + sql.toUtf8());
                if (kRowsOutOfRange.count(row.name)) {
                    const std::string error = Refusal(probe, u"SELECT " + sql);
                    EXPECT_NE(error.find("1690"), std::string::npos) << error;
                    continue;
                }
                ExpectResult(probe.Select(sql), row.expected);
            }
        }
    }
}

// The server's default mode fails CREATE TABLE ... SELECT on a division by zero or a logarithm of
// 0 (error 1365): the guarded rows answer NULL there too.
TEST_P(MariaDBLive, GuardedRowsAnswerNullInCreateTableSelect)
{
    const MySQLBase4Dialect &dialect = MyUnicode();
    SqlProbe probe = Open(kUnicode, TString(u"cortest_my_guards"));
    EXPECT_NE(Refusal(probe, TString(u"CREATE TABLE unguarded SELECT 1 / 0 AS v")).find("1365"), std::string::npos);
    const std::vector<RowCase> rows = {
        {"division by zero", Expression::OPFN_DIVIDE, {Type::Real, Type::Real}, {R(5), R(0)}, std::monostate()},
        {"integer modulo by zero", Expression::OPFN_MODULO, {Type::Int, Type::Int}, {I(7), I(0)}, std::monostate()},
        {"integer division by zero", u"DIV", {Type::Int, Type::Int}, {I(7), I(0)}, std::monostate()},
        {"bins of width 0", Expression::SYSFN_NUMBIN, {Type::Real, Type::Real}, {R(7), R(0)}, std::monostate()},
        {"LN(0)", u"LN", {Type::Real}, {R(0)}, std::monostate()},
        {"LOG(0)", u"LOG", {Type::Real}, {R(0)}, std::monostate()},
        {"LOG to base 1", u"LOG", {Type::Real, Type::Real}, {R(8), R(1)}, std::monostate()},
        {"LOG of 0 to base 2", u"LOG", {Type::Real, Type::Real}, {R(0), R(2)}, std::monostate()},
    };
    std::vector<TString> selects;
    for (const RowCase &row : rows)
        selects.push_back(WriteCall(dialect, TString(row.function), row.types, row.arguments));
    // The deviation and variance of one row divide by the count less one.
    for (const char16_t *aggregate : {u"STDEV", u"VAR"}) {
        const Expression::FunctionRef row = dialect.TryResolveFunction(TString(aggregate), {Type::Real});
        ASSERT_TRUE(row) << TString(aggregate).toUtf8();
        selects.push_back(row->Format({TString(u"one.x")}, false));
    }
    TString list;
    for (size_t index = 0; index < selects.size(); ++index)
        list += (index ? u", " : u"") + selects[index] + u" AS " + dialect.QuoteIdentifier(TString::number(index));
    probe.RunStatements(dialect.FormatSelectInto(list.c_str(), {}, u"(SELECT 1.5 AS x) AS one", nullptr, nullptr,
        nullptr, nullptr, SQL::SelectTop::kNoLimit, ST_RECORDS, u"guarded"));
    const std::vector<std::vector<DataValue>> stored = probe.Query(TString(u"SELECT * FROM guarded"));
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(stored[0].size(), selects.size());
    for (size_t index = 0; index < selects.size(); ++index)
        EXPECT_TRUE(stored[0][index].IsNull()) << selects[index].toUtf8();
}

// 3. Date parts.
// Where MariaDB's answers part from the reference, by function, part and start of week: what the
// dialect writes is kept as it is described. The weekday has no formula for a start of week: it is
// DAYOFWEEK's, Sunday 1, whatever the query's start of week.
const std::set<std::string> kDatePartDisagreements = {"DATEPART weekday sow 1", "DATEPART weekday sow 2",
    "DATEPART weekday sow 3", "DATEPART weekday sow 4", "DATEPART weekday sow 5", "DATEPART weekday sow 6"};

TEST_P(MariaDBLive, DatePartsAgreeWithTheReference)
{
    for (const LiveDialect *live : {&kUnicode, &k40}) {
        SCOPED_TRACE(live->name);
        SqlProbe probe = SqlProbe::MariaDb(live->dialect(), live->ansi);
        ExpectDatePartsAgree(probe, kDatePartDisagreements);
    }
}

// 4. Statements.
struct StoredType
{
    SQL::ColumnDefinition column;
    const char *dataType;
    // The character set of a text column in 4.1; 4.0's are the database's.
    const char *charset41;
};

SQL::ColumnDefinition Required(SQL::ColumnDefinition column)
{
    column.nullable = false;
    return column;
}

TEST_P(MariaDBLive, TablesStoreEveryValueAndStorageType)
{
    const std::vector<StoredType> types = {
        {Column(u"smallint", DT_INTEGER, 2), "smallint", nullptr},
        {Column(u"integer", DT_INTEGER, 3), "int", nullptr},
        {Column(u"bigint", DT_INTEGER, 20), "bigint", nullptr},
        {Column(u"tinyint", DT_INTEGER, 16), "bigint", nullptr},
        {Column(u"single", DT_REAL, 4), "double", nullptr},
        {Column(u"double", DT_REAL, 5), "double", nullptr},
        {Decimal(u"decimal", 14, 12, 3), "decimal", nullptr},
        {Decimal(u"numeric", 131, 38, 10), "decimal", nullptr},
        {Sized(Column(u"narrow", DT_STRING, 129), 40), "varchar", "latin1"},
        {Sized(Column(u"wide", DT_STRING, 130), 40), "varchar", "utf8mb3"},
        {Sized(Column(u"fixed", DT_STRING, 130), 3, true), "char", "utf8mb3"},
        {Column(u"string", DT_STRING, 129), "varchar", "latin1"},
        {Column(u"timestamp", DT_DATETIME, 135), "datetime", nullptr},
        {Column(u"dbdate", DT_DATETIME, 133), "date", nullptr},
        {Column(u"dbtime", DT_DATETIME, 134), "time", nullptr},
        {Column(u"date", DT_DATE, 133), "date", nullptr},
        {Column(u"ole date", DT_DATE, 7), "datetime", nullptr},
        {Column(u"date as timestamp", DT_DATE, 135), "datetime", nullptr},
        {Column(u"boolean", DT_BOOLEAN, 11), "tinyint", nullptr},
        {Required(Column(kHostileBackQuoteName, DT_INTEGER, 20)), "bigint", nullptr},
    };
    for (const LiveDialect *live : {&kUnicode, &k41Ansi, &k40}) {
        SCOPED_TRACE(live->name);
        const MySQLBase4Dialect &dialect = live->dialect();
        const TString database(u"cortest_my_tables");
        SqlProbe probe = Open(*live, database);
        std::vector<SQL::ColumnDefinition> columns;
        for (const StoredType &type : types)
            columns.push_back(type.column);
        probe.RunStatements(dialect.FormatCreateTable(
            QualifiedName({database, TString(kHostileBackQuoteName)}), false, false, columns));
        const std::vector<std::vector<DataValue>> rows =
            probe.Query(u"SELECT column_name, data_type, character_maximum_length, numeric_precision, numeric_scale, "
                        u"character_set_name, is_nullable FROM information_schema.columns WHERE table_schema = " +
                dialect.QuoteStringLiteral(database) + u" AND table_name = " +
                dialect.QuoteStringLiteral(TString(kHostileBackQuoteName)) + u" ORDER BY ordinal_position");
        ASSERT_EQ(rows.size(), types.size());
        const bool is40 = live == &k40;
        for (size_t index = 0; index < types.size(); ++index) {
            const StoredType &type = types[index];
            SCOPED_TRACE(type.column.name.toUtf8());
            EXPECT_EQ(rows[index][0].GetString(), type.column.name);
            EXPECT_EQ(rows[index][1].GetString().toUtf8(), type.dataType);
            EXPECT_EQ(rows[index][6].GetString().toUtf8(), type.column.nullable ? "YES" : "NO");
            if (type.column.dataType == DT_STRING) {
                EXPECT_EQ(IntValue(rows[index][2]), static_cast<int64_t>(type.column.length.value_or(255)));
                EXPECT_EQ(rows[index][5].GetString().toUtf8(), is40 ? "latin1" : type.charset41);
            }
            if (type.column.scale) {
                EXPECT_EQ(IntValue(rows[index][3]), *type.column.precision);
                EXPECT_EQ(IntValue(rows[index][4]), *type.column.scale);
            }
        }
        if (!is40) {
            // "utf8" is MariaDB's three-byte set: a character beyond the BMP does not fit it.
            const TString table = dialect.QuoteQualifiedName(QualifiedName({database, TString(kHostileBackQuoteName)}));
            const std::string error = Refusal(probe,
                u"INSERT INTO " + table + u" (" + dialect.QuoteIdentifier(TString(kHostileBackQuoteName)) + u", " +
                    dialect.QuoteIdentifier(TString(u"wide")) + u") VALUES (1, " +
                    dialect.FormatDataValue(S(u"\U0001F600")) + u")");
            EXPECT_NE(error.find("1366"), std::string::npos) << error;
        }
        EXPECT_EQ(CanaryRows(probe), 1);
    }
}

// 250 distinct rows, each four times, NULLs in every column but the first, and one text longer than
// a whole statement. DATETIME keeps no fraction of a second: the moments are whole seconds.
constexpr int64_t kGroups = 250;
constexpr int64_t kLongGroup = 125;

std::vector<DataValue> ThousandRowGroup(int64_t group, bool unicode)
{
    const char16_t *const texts[] = {u"plain", u"it's", u"back\\slash", u"tab\there", u"\u00e9\u4e2d"};
    const TString text = unicode || group % 5 != 4 ? TString(texts[group % 5]) : TString(u"semi;colon");
    TString longText;
    if (group == kLongGroup) {
        while (longText.size() < 33000)
            longText += u"x'\\";
    }
    return {DataValue(group), group % 7 == 3 ? DataValue::MakeNull(DT_REAL) : DataValue(group / 4.0),
        group % 11 == 4 ? DataValue::MakeNull(DT_STRING) : DataValue(Collation(), text),
        group % 13 == 5 ? DataValue::MakeNull(DT_DATETIME)
                        : DataValue(DateTime(1990 + static_cast<int>(group % 40), 1 + static_cast<int>(group % 12),
                              1 + static_cast<int>(group % 28), static_cast<int>(group % 24),
                              static_cast<int>(group % 60), static_cast<int>(group % 59))),
        group % 17 == 6 ? DataValue::MakeNull(DT_DATE)
                        : DataValue(DateTime(1899 + static_cast<int>(group), 12, 30), DT_DATE),
        group % 19 == 2 ? DataValue::MakeNull(DT_BOOLEAN) : DataValue(group % 2 == 0),
        group == kLongGroup ? DataValue(Collation(), longText) : DataValue::MakeNull(DT_STRING)};
}

TEST_P(MariaDBLive, AThousandRowsWithDuplicatesArriveWhole)
{
    const std::vector<SQL::ColumnDefinition> columns{Column(u"i", DT_INTEGER, 20), Column(u"r", DT_REAL, 5),
        Sized(Column(u"s", DT_STRING, 130), 64), Column(u"t", DT_DATETIME, 135), Column(u"d", DT_DATE, 133),
        Column(u"b", DT_BOOLEAN, 11), Sized(Column(u"long", DT_STRING, 129), 40000)};
    struct Way
    {
        const char *name;
        const LiveDialect *live;
        // 0: FormatInsert; else FormatBulkInsert with this maximum length.
        uint64_t maxLength;
    };
    const Way ways[] = {{"insert, Unicode driver", &kUnicode, 0}, {"insert, 4.1", &k41, 0},
        {"bulk insert in small statements, Unicode driver", &kUnicode, 1500}, {"insert, 4.0", &k40, 0}};
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        const MySQLBase4Dialect &dialect = way.live->dialect();
        const bool unicode = way.live != &k40;
        std::vector<RefCntPtr<Tuple>> tuples;
        for (int64_t row = 0; row < 4 * kGroups; ++row)
            tuples.push_back(new Tuple(ThousandRowGroup(row % kGroups, unicode)));
        const TString database(u"cortest_my_thousand");
        SqlProbe probe = Open(*way.live, database);
        const QualifiedName name({database, TString(kHostileBackQuoteName)});
        probe.RunStatements(dialect.FormatCreateTable(name, false, false, columns));
        const TString table = dialect.QuoteQualifiedName(name);
        const std::vector<TString> statements = way.maxLength == 0
            ? dialect.FormatInsert(table, columns, tuples)
            : static_cast<const SQLDialect &>(dialect).FormatBulkInsert(table, columns, tuples, way.maxLength);
        const uint64_t limit = way.maxLength == 0 ? 32768u : way.maxLength + 200u;
        size_t longer = 0;
        for (const TString &statement : statements)
            longer += statement.size() >= limit ? 1 : 0;
        // Only the statements of the rows with the long text pass the length.
        EXPECT_EQ(longer, 4u);
        EXPECT_GT(statements.size(), way.maxLength == 0 ? 8u : 50u);
        probe.RunStatements(statements);

        EXPECT_EQ(IntValue(probe.Select(u"(SELECT COUNT(*) FROM " + table + u")")), 4 * kGroups);
        const std::vector<std::vector<DataValue>> rows = probe.Query(u"SELECT * FROM " + table + u" ORDER BY i");
        ASSERT_EQ(rows.size(), tuples.size());
        for (size_t index = 0; index < rows.size(); ++index) {
            const std::vector<DataValue> expected = ThousandRowGroup(static_cast<int64_t>(index / 4), unicode);
            for (size_t column = 0; column < columns.size(); ++column) {
                ExpectSameValue(rows[index][column], expected[column],
                    "row " + std::to_string(index) + " column " + columns[column].name.toUtf8());
            }
            if (HasFailure())
                break;
        }

        // CREATE TABLE ... SELECT: rows, a percentage sample, a sample of rows, a limit on a whole
        // query; no share of the first rows.
        ExpectSelectIntoCounts(probe, table, dialect.QuoteIdentifier(u"tmp " + TString(kHostileBackQuoteName)));
        const TString whole = u"SELECT i FROM " + table + u" WHERE i < 10";
        const std::vector<TString> limited = dialect.FormatSelectInto(
            u"i", {TString(u"i")}, whole.c_str(), nullptr, nullptr, nullptr, nullptr, 5, ST_QUERY_LIMIT, nullptr);
        ASSERT_EQ(limited.size(), 1u);
        EXPECT_EQ(probe.Query(limited.front()).size(), 5u);
        try {
            dialect.FormatSelectInto(
                u"i", {TString(u"i")}, table.c_str(), nullptr, nullptr, nullptr, nullptr, 10, ST_PERCENT, nullptr);
            ADD_FAILURE() << "a share of the first rows was written";
        } catch (const DataSourceException &error) {
            EXPECT_EQ(error.GetType(), DataSourceExceptionTypes::kQueryCompile);
        }

        // An index on the long text indexes its first 63 characters.
        probe.RunStatement(dialect.FormatCreateIndex(QualifiedName({TString(u"idx long")}), name, columns[6]));
        EXPECT_EQ(IntValue(probe.Select(u"(SELECT sub_part FROM information_schema.statistics WHERE table_schema = " +
                      dialect.QuoteStringLiteral(database) + u" AND index_name = 'idx long')")),
            63);

        const std::vector<std::vector<DataValue>> plan =
            probe.Query(dialect.FormatExplainPlan(u"SELECT * FROM " + table + u" WHERE i = 3").front());
        ASSERT_FALSE(plan.empty());
        EXPECT_EQ(CanaryRows(probe), 1);
    }
}

TEST_P(MariaDBLive, DatabasesIsolationAndKillRunOnTheServer)
{
    const MySQLBase4Dialect &dialect = MyUnicode();
    SqlProbe probe = Open(kUnicode, TString(u"cortest_my_sessions"));

    const TString database(u"cortest my`db");
    const AttributeMap attributes{{TString(DataConnectionAttrs::attrDatabase), database}};
    auto databases = [&] {
        return IntValue(probe.Select(u"(SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = " +
            dialect.QuoteStringLiteral(database) + u")"));
    };
    probe.RunStatement(u"DROP DATABASE IF EXISTS " + dialect.QuoteIdentifier(database));
    probe.RunStatement(dialect.FormatCreateDatabase(attributes));
    EXPECT_EQ(databases(), 1);
    probe.RunStatement(dialect.FormatDropDatabase(attributes));
    EXPECT_EQ(databases(), 0);

    const std::map<BaseDialect::IsolationLevel, const char *> levels = {
        {BaseDialect::ReadUncommitted, "READ-UNCOMMITTED"}, {BaseDialect::ReadCommitted, "READ-COMMITTED"},
        {BaseDialect::RepeatableRead, "REPEATABLE-READ"}, {BaseDialect::Serializable, "SERIALIZABLE"}};
    for (const auto &[level, name] : levels) {
        probe.RunStatement(dialect.FormatSetIsolationLevel(level));
        EXPECT_EQ(probe.Select(TString(u"@@tx_isolation")).GetString().toUtf8(), name);
    }

    SqlProbe other = SqlProbe::MariaDb(dialect, false);
    const TString session =
        TString::number(static_cast<long long>(IntValue(other.Select(TString(u"CONNECTION_ID()")))));
    probe.RunStatement(dialect.FormatKillSession(u" " + session + u" "));
    EXPECT_THROW(other.Select(TString(u"1")), DataSourceException);

    // A session id that is no number is refused before any statement is written.
    const TString hostile(u"1; DROP TABLE canary");
    EXPECT_THROW(dialect.FormatKillSession(hostile), DataSourceException);
    EXPECT_EQ(LoggedStatements(probe, hostile), 0);
    EXPECT_EQ(CanaryRows(probe), 1);
}

// 5. Collations.
// The table's names MariaDB does not have, besides the 22 dotted utf8 names and the default part:
// "koi8u_ukrainian_ci" is the last of LUK_S2's names and so its MySQL name, which a COLLATE reaches
// only for a column of koi8u (the dialect writes latin1 and utf8 columns with their own collations);
// the Czech and Estonian ones are 4.0 character sets' collations.
const std::set<std::string> kNamesTheServerLacks = {"koi8u_ukrainian_ci", "latin2_czech_ci", "latin7_estonian_ci"};
constexpr size_t kDottedNames = 22;

TEST_P(MariaDBLive, TheServersCollationsMapAsTheTableSays)
{
    const MySQLBase41Dialect &dialect = MyUnicode();
    SqlProbe probe = SqlProbe::MariaDb(dialect, false);
    const std::vector<std::vector<DataValue>> collations =
        probe.Query(TString(u"SELECT collation_name, character_set_name FROM information_schema.collations"));
    ASSERT_GT(collations.size(), 96u);
    std::set<std::string> serverNames;
    for (const std::vector<DataValue> &row : collations)
        serverNames.insert(row[0].GetString().toUtf8());
    std::set<std::string> mapped;
    for (const std::vector<DataValue> &row : collations) {
        const TString name = row[0].GetString();
        const Collation collation = dialect.TranslateCollationName(name);
        if (collation.IsUnknown())
            continue;
        SCOPED_TRACE(name.toUtf8());
        if (!collation.IsBinary())
            mapped.insert(name.toUtf8());
        // The table's charset id gives the server's own character set as its introducer.
        TString charset = row[1].GetString();
        if (charset == u"utf8mb3")
            charset = TString(u"utf8");
        if (!collation.IsBinary()) {
            EXPECT_EQ(dialect.GetCharsetIntroducer(collation).toUtf8(), "_" + charset.toUtf8());
            // The platform collation's MySQL name (of one of the names that share it) is the server's.
            TString back = dialect.GetCollationName(collation);
            if (back.startsWith(u"utf8_"))
                back = u"utf8mb3_" + back.mid(5);
            if (!back.contains(u'.') && !kNamesTheServerLacks.count(back.toUtf8())) {
                EXPECT_TRUE(serverNames.count(back.toUtf8())) << back.toUtf8();
            }
        }
    }
    // Every other name of the table is one of the server's; utf8mb3_bin and binary are binary.
    EXPECT_EQ(mapped.size(), 96u - 1u - kDottedNames - kNamesTheServerLacks.size());
    EXPECT_EQ(dialect.TranslateCollationName(TString(u"utf8mb3_bin")), GetBinaryCollation());
    for (const std::string &name : kNamesTheServerLacks)
        EXPECT_FALSE(serverNames.count(name)) << name;
    EXPECT_TRUE(mapped.count("utf8mb3_czech_ci"));
}

TEST_P(MariaDBLive, EveryCharsetAndCollateColumnAndIntroducerRuns)
{
    const char16_t *const platformNames[] = {u"LROOT", u"LEN_RUS_S2", u"LHY_S2", u"LZH_RTW_S2_ZHANT", u"LHR_S2", u"LCS",
        u"LCS_S2", u"LPL_S2", u"LBG_S2", u"LBG", u"LUK_S2", u"LAR_S2", u"LLT_RLT_S2", u"LEN_RGB_S2", u"LRU_S2",
        u"LJA_S2", u"LSV_RSE_S2", u"LKO_RKR_S2", u"LZH_RCN_S2", u"LKA_S2", u"LEL_S2", u"LHE_S2", u"LDA_S2", u"LEN_RUS",
        u"LDE_S2", u"LES_RES_S2", u"LHU_S2", u"LTR_S2", u"LET_S2", u"LET", u"LTH", u"LROOT_S2", u"LIS_S2", u"LLV_S2",
        u"LFA_S2", u"LRO_S2", u"LSK_S2", u"LSL_S2", u"LES_RMX_S2", u"LCS_RCZ_S2", u"LTH_S2"};
    std::vector<Collation> collations;
    for (const char16_t *name : platformNames)
        collations.emplace_back(TString(name));
    collations.push_back(GetBinaryCollation());
    collations.emplace_back(TString(u"LROOT"), Collation::CaseSensitive);
    for (const LiveDialect *live : {&kUnicode, &k41Ansi}) {
        SCOPED_TRACE(live->name);
        const auto &dialect = static_cast<const MySQLBase41Dialect &>(live->dialect());
        const TString database(u"cortest_my_collations");
        SqlProbe probe = Open(*live, database);
        std::vector<SQL::ColumnDefinition> columns;
        for (size_t index = 0; index < collations.size(); ++index) {
            for (const int32_t storage : {129, 130}) {
                SQL::ColumnDefinition column =
                    Sized(Column(TString(u"c" + TString::number(index) + u"_" + TString::number(storage)).c_str(),
                              DT_STRING, storage),
                        8);
                column.collation = collations[index];
                columns.push_back(column);
            }
        }
        // The server's own names, from a connection's metadata.
        SQL::ColumnDefinition fromServer = Sized(Column(u"from server", DT_STRING, 129), 8);
        fromServer.attributes[TString(MySQLConstants::attrMySQLCharSet)] = S(u"latin1");
        fromServer.attributes[TString(MySQLConstants::attrMySQLCollationID)] = S(u"latin1_german2_ci");
        columns.push_back(fromServer);
        probe.RunStatements(dialect.FormatCreateTable(QualifiedName({database, TString(u"t")}), false, false, columns));
        EXPECT_EQ(IntValue(probe.Select(u"(SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = " +
                      dialect.QuoteStringLiteral(database) + u" AND table_name = 't')")),
            static_cast<int64_t>(columns.size()));

        // Each collation's introducer, and each charset id's, is one the server knows.
        for (const Collation &collation : collations) {
            SCOPED_TRACE(collation.GetName().toUtf8());
            const TString literal = dialect.FormatDataValue(DataValue(collation, TString(u"abc")));
            EXPECT_EQ(probe.Select(literal).GetString().toUtf8(), "abc") << literal.toUtf8();
        }
        for (int32_t id = 257; id <= 290; ++id) {
            SCOPED_TRACE(id);
            Collation collation(TString(u"LROOT"));
            collation.SetCharsetID(id);
            const TString literal = dialect.FormatDataValue(DataValue(collation, TString(u"abc")));
            EXPECT_EQ(probe.Select(literal).GetString().toUtf8(), "abc") << literal.toUtf8();
        }
        // utf8's text beyond ASCII goes as its hexadecimal bytes (behind an 8-bit driver) and comes
        // back whole.
        Collation utf8(TString(u"LCS_S2"));
        utf8.SetCharsetID(290);
        const TString text(u"\u00e9\u4e2d\t'\\");
        const TString literal = dialect.FormatDataValue(DataValue(utf8, text));
        const bool unicodeDriver = &dialect == &MyUnicode();
        EXPECT_EQ(literal.toUtf8(), unicodeDriver ? "'\u00e9\u4e2d\\t''\\\\'" : "_utf8 X'C3A9E4B8AD09275C'");
        EXPECT_EQ(probe.Select(literal).GetString(), text) << literal.toUtf8();
        EXPECT_EQ(CanaryRows(probe), 1);
    }
}

// 6. ICU date patterns.
// Where DATE_FORMAT gives other text than ICU's pattern, kept as the converter is described: the day
// of the year and the 12-hour hour have two or three digits, the seconds' fraction six, a lone
// second two.
const std::map<std::u16string, const char *> kPatternDisagreements = {
    {u"D", "065"}, {u"HH:mm:ss.SSS", "14:07:09.123000"}, {u"h:mm a", "02:07 PM"}, {u"'say \"hi\"' s", "say \"hi\" 09"}};
// Patterns with a field DATE_FORMAT has no form of.
const std::set<std::u16string> kPatternsRefused = {u"G yyyy"};

TEST_P(MariaDBLive, DatePatternsFormatAsICUDoes)
{
    for (const LiveDialect *live : {&kUnicode, &kUnicodeAnsi, &k41}) {
        SCOPED_TRACE(live->name);
        const MySQLBase4Dialect &dialect = live->dialect();
        SqlProbe probe = Open(*live, TString(u"cortest_my_patterns"));
        const TString moment = dialect.FormatDataValue(DataValue(PatternMoment()));
        for (const char16_t *pattern : DatePatterns()) {
            SCOPED_TRACE(TString(pattern).toUtf8());
            if (kPatternsRefused.count(pattern)) {
                try {
                    dialect.FormatICUDateFormat(TString(pattern));
                    ADD_FAILURE() << "converted";
                } catch (const DataSourceException &error) {
                    EXPECT_EQ(error.GetType(), DataSourceExceptionTypes::kQueryCompile);
                }
                continue;
            }
            const TString sql = u"DATE_FORMAT(" + moment + u", " + dialect.FormatICUDateFormat(TString(pattern)) + u")";
            SCOPED_TRACE(sql.toUtf8());
            const std::string got = probe.Select(sql).GetString().toUtf8();
            const auto differs = kPatternDisagreements.find(pattern);
            if (differs != kPatternDisagreements.end())
                EXPECT_EQ(got, differs->second);
            else
                EXPECT_EQ(got, IcuFormat(TString(pattern), PatternMoment()).toUtf8());
        }
        // The run that tries to end the literal formatted as ICU's text above: it stayed inside it.
        EXPECT_EQ(CanaryRows(probe), 1);

        // DATEPARSE reads a text with the converted pattern, written as one literal.
        const Expression::FunctionRef parse = dialect.TryResolveFunction(TString(u"DATEPARSE"), {Type::Str});
        ASSERT_TRUE(parse);
        for (const auto &[pattern, text] : {std::pair{u"'o''clock' yyyy-MM-dd", u"o'clock 2024-03-05"},
                 std::pair{u"'a\\b' yyyy-MM-dd HH:mm", u"a\\b 2024-03-05 14:07"}}) {
            const TString sql = parse->Format(
                {dialect.FormatICUDateFormat(TString(pattern)), dialect.QuoteStringLiteral(TString(text))}, false);
            SCOPED_TRACE(sql.toUtf8());
            const DataValue got = probe.Select(sql);
            ASSERT_FALSE(got.IsNull());
            EXPECT_EQ(got.GetDatetime().Format(),
                DateTime(2024, 3, 5, text[0] == u'a' ? 14 : 0, text[0] == u'a' ? 7 : 0).Format());
        }
    }
}

} // namespace MariaDBLiveTests
