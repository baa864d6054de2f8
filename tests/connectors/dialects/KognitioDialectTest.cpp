// The Kognitio dialect: its record, and what it writes, construct by construct. There is no
// Kognitio server here: the texts are transcribed from what the dialect is to write.
#include "connectors/kognitio/KognitioDialect.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/DialectCaseTable.h"

#include <cmath>
#include <limits>

namespace KognitioDialectTests {

using namespace DialectCases;
using Expression::Type;

const KognitioDialect &Kognitio()
{
    return *KognitioDialect::Singleton();
}

// The expected record, written out by hand so that a changed field in the dialect shows as a
// difference. Fields not set here keep their default.
GenericODBC::DialectProperties ExpectedRecord()
{
    const Type b = Type::Bool, r = Type::Real, i = Type::Int, s = Type::Str, t = Type::DateTime, d = Type::Date;
    GenericODBC::DialectProperties expected;
    expected.leadCode = 1;
    expected.leadFlag = true;
    expected.maxIdentifierLength = 127;
    expected.identifierQuote = TString(u"\"");
    expected.identifierChars = TString(u"_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    expected.flag1 = true;
    expected.flag4 = true;
    // The OneInstanceOnItsRecord test lists the same 30 codes once more for GetSupportedAggTypes,
    // so a change has to be made in both places.
    expected.supportedAggregations = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31, 32, 33, 41};
    expected.capabilities = {1406951231, 1079811207, 1887349449, 518872006, 1402415088, 28241181, 819410668, 556628422,
        710379188, 1903654490, 1156474453, 245420800, 1712423702, 1667510472, 1920502042, 862665345, 845082322,
        1430333930, 2142530211, 196429201, 668273753, 495250335, 1117358723, 767024100};
    expected.secondaryCapabilities = {1156474453, 1712423702, 1667510472, 2095811703, 767024100};
    expected.codeSet = {0, 1, 2, 6, 7, 14, 16, 17, 18, 19};
    expected.datePartSet = {0, 1, 2, 3, 5, 6, 7, 8, 9};
    // Entries 1 and 2 and datePartSetC hold the same six codes; the other entries of datePartSetsA
    // are left as constructed.
    expected.datePartSetsA[1] = {0, 2, 4, 7, 8, 9};
    expected.datePartSetsA[2] = {0, 2, 4, 7, 8, 9};
    expected.datePartSetC = {0, 2, 4, 7, 8, 9};
    // Pairs read from, then to. Text is the hub: a date reaches a number by no direct pair, and a
    // boolean converts to itself or to text.
    for (const auto &[from, to] :
        std::vector<std::pair<Type, Type>>{{b, b}, {b, s}, {r, r}, {r, i}, {r, s}, {i, r}, {i, i}, {i, s}, {s, b},
            {s, r}, {s, i}, {s, s}, {s, t}, {s, d}, {t, s}, {t, t}, {t, d}, {d, s}, {d, t}, {d, d}}) {
        expected.typeConversions.insert(GenericODBC::TypeConversionPair(from, to));
    }
    expected.smallSetA = {0, 1, 2, 3};
    expected.smallSetB = {0, 1, 2, 3, 4};
    expected.topStyle = 1;
    return expected;
}

// A Kognitio dialect whose column definitions of "skipped" come back empty and whose identifiers
// may hold blanks: what the statements do with such answers of a derived class.
class PermissiveKognitio : public KognitioDialect
{
public:
    // FormatCreateTable asks this virtual method for the text of a column, so an empty answer
    // reaches the code that joins the definitions. Other names go to the real dialect.
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override
    {
        return column.name == u"skipped" ? TString() : KognitioDialect::FormatColumnDefinition(column);
    }
    // The real dialect turns a blank into an underscore, so a mangled name would have no blanks at
    // its end. Accepting the blank here lets the removal of trailing blanks be seen.
    bool IsValidIdentifierChar(char16_t character) const override
    {
        return character == u' ' || KognitioDialect::IsValidIdentifierChar(character);
    }
};

TEST(KognitioDialect, OneInstanceOnItsRecord)
{
    const KognitioDialect &dialect = Kognitio();
    EXPECT_EQ(KognitioDialect::Singleton(), &dialect);
    EXPECT_EQ(dialect.GetClass().toUtf8(), TString(KognitioConstants::valueClassAttr).toUtf8());
    EXPECT_EQ(dialect.GetVersion(), VersionNumber());
    EXPECT_EQ(dialect.GetMaxIdentifierLength(), 127);
    EXPECT_TRUE(KognitioDialect::GetProperties() == ExpectedRecord());
    EXPECT_TRUE(dialect.GetDialectProperties() == KognitioDialect::GetProperties());
    // The full set is compared, not its size, so a swapped code is caught too.
    EXPECT_EQ(dialect.GetSupportedAggTypes(),
        (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31,
            32, 33, 41}));
    const GenericODBCLimitations limitations = dialect.GetDialectLimitations();
    EXPECT_TRUE(limitations.quotesIdentifiers);
    EXPECT_EQ(limitations.topStyle, GenericODBC::TS_TOP);
}

// The select of the test's clauses as FormatSelectInto writes it, with a limit and no target.
std::function<TString()> Select(double top, SortUnits units)
{
    // The formatting runs when the closure is called, so that a refusal is raised inside
    // ExpectRefusals and not while the list of cases is built.
    return [top, units] {
        const std::vector<TString> statements =
            Kognitio().FormatSelectInto(u"a", {}, u"\"t\"", u"b > 1", u"a", u"COUNT(*) > 1", u"a", top, units, nullptr);
        EXPECT_EQ(statements.size(), 1u);
        return statements.front();
    };
}

// The two kinds of limit go to different places: a percentage becomes TABLESAMPLE, which belongs
// to the table and stands before WHERE, and a number of rows becomes LIMIT at the end.
TEST(KognitioDialectCases, SelectIntoSamplesAfterFromAndLimitsLast)
{
    const char16_t *const unlimited = u"SELECT a\nFROM \"t\"\nWHERE b > 1\nGROUP BY a\nHAVING COUNT(*) > 1\nORDER BY a";
    std::vector<Case> cases;
    // -1 means no limit, and then the units do not matter: ST_PERCENT, ST_SAMPLE_RECORDS and
    // ST_QUERY_LIMIT are accepted here although they are refused with a limit of 10.
    for (const SortUnits units : {ST_PERCENT, ST_RECORDS, ST_SAMPLE_PERCENT, ST_SAMPLE_RECORDS, ST_QUERY_LIMIT})
        cases.push_back({"no limit, whatever the units", Select(-1.0, units), unlimited});
    // Row limits are cut toward zero, 10.9 to 10, and percentages keep six significant digits,
    // 12.3456789 to 12.3457. 100 percent is still written, while 150 drops the clause. The three
    // flags of FormatCreateTableAs are with data, temporary and global, in that order; global has
    // an effect together with temporary and is ignored without it.
    const std::vector<Case> limited = {
        {"10.9 rows cut toward zero", Select(10.9, ST_RECORDS),
            u"SELECT a\nFROM \"t\"\nWHERE b > 1\nGROUP BY a\nHAVING COUNT(*) > 1\nORDER BY a\nLIMIT 10"},
        {"0 rows", Select(0.0, ST_RECORDS),
            u"SELECT a\nFROM \"t\"\nWHERE b > 1\nGROUP BY a\nHAVING COUNT(*) > 1\nORDER BY a\nLIMIT 0"},
        {"the largest 32-bit limit", Select(2147483647.0, ST_RECORDS),
            u"SELECT a\nFROM \"t\"\nWHERE b > 1\nGROUP BY a\nHAVING COUNT(*) > 1\nORDER BY a\nLIMIT 2147483647"},
        {"half a percent sampled right after FROM", Select(0.5, ST_SAMPLE_PERCENT),
            u"SELECT a\nFROM \"t\"\n TABLESAMPLE(0.5)\nWHERE b > 1\nGROUP BY a\nHAVING COUNT(*) > 1\nORDER BY a"},
        {"a sample of six significant digits", Select(12.3456789, ST_SAMPLE_PERCENT),
            u"SELECT a\nFROM \"t\"\n TABLESAMPLE(12.3457)\nWHERE b > 1\nGROUP BY a\nHAVING COUNT(*) > 1\nORDER BY a"},
        {"a sample of 0 percent, as written", Select(0.0, ST_SAMPLE_PERCENT),
            u"SELECT a\nFROM \"t\"\n TABLESAMPLE(0)\nWHERE b > 1\nGROUP BY a\nHAVING COUNT(*) > 1\nORDER BY a"},
        {"a sample of all rows", Select(100.0, ST_SAMPLE_PERCENT),
            u"SELECT a\nFROM \"t\"\n TABLESAMPLE(100)\nWHERE b > 1\nGROUP BY a\nHAVING COUNT(*) > 1\nORDER BY a"},
        {"a sample above 100 percent is the whole table", Select(150.0, ST_SAMPLE_PERCENT), unlimited},
        {"every clause absent",
            [] {
                // No clause leaves an empty text, without a stray line break or the word SELECT.
                return Kognitio()
                    .FormatSelectInto(
                        nullptr, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1.0, ST_RECORDS, nullptr)
                    .front();
            },
            u""},
        {"only FROM",
            [] {
                // The line break belongs to FROM and is written even with nothing before it. The
                // empty target counts as none.
                return Kognitio()
                    .FormatSelectInto(nullptr, {}, u"\"t\"", nullptr, nullptr, nullptr, nullptr, -1.0, ST_RECORDS, u"")
                    .front();
            },
            u"\nFROM \"t\""},
        {"a target: a local temporary table with its rows",
            [] {
                // ON COMMIT PRESERVE ROWS keeps the rows past the commit; by the SQL standard a
                // temporary table without it is emptied then. The LIMIT stays inside the query,
                // ahead of WITH DATA, and the column list marked unused does not appear in the
                // text.
                const std::vector<TString> statements = Kognitio().FormatSelectInto(u"a", {TString(u"unused")},
                    u"\"t\"", u"b > 1", nullptr, nullptr, nullptr, 5.0, ST_RECORDS, u"\"tmp\"");
                EXPECT_EQ(statements.size(), 1u);
                return statements.front();
            },
            u"CREATE LOCAL TEMPORARY TABLE \"tmp\" AS \n\tSELECT a\nFROM \"t\"\nWHERE b > 1\nLIMIT 5\n\t\nWITH "
            u"DATA\nON COMMIT PRESERVE ROWS"},
        {"a caller-quoted hostile target",
            [] {
                // The quoted name is held in a local because FormatSelectInto is given a pointer
                // into it. The target is written as it comes, so the quoting has to be done here.
                const TString target = Kognitio().QuoteIdentifier(TString(kHostileName));
                return Kognitio()
                    .FormatSelectInto(
                        u"a", {}, u"\"t\"", nullptr, nullptr, nullptr, nullptr, 0.5, ST_SAMPLE_PERCENT, target.c_str())
                    .front();
            },
            u"CREATE LOCAL TEMPORARY TABLE \"x\"\"]; DROP TABLE t; --\" AS \n\tSELECT a\nFROM \"t\"\n "
            u"TABLESAMPLE(0.5)\n\t\nWITH DATA\nON COMMIT PRESERVE ROWS"},
        {"a caller-quoted hostile back-quoted target",
            [] {
                const TString target = Kognitio().QuoteIdentifier(TString(kHostileBackQuoteName));
                return Kognitio()
                    .FormatSelectInto(
                        u"a", {}, u"\"t\"", nullptr, nullptr, nullptr, nullptr, -1.0, ST_RECORDS, target.c_str())
                    .front();
            },
            u"CREATE LOCAL TEMPORARY TABLE \"x`]; DROP TABLE t; --\" AS \n\tSELECT a\nFROM \"t\"\n\t\nWITH DATA\nON "
            u"COMMIT PRESERVE ROWS"},
        {"a permanent table without its rows",
            [] { return Kognitio().FormatCreateTableAs(u"\"p\"", {}, u"SELECT 1", false, false, false).front(); },
            u"CREATE TABLE \"p\" AS \n\tSELECT 1\n\t\nWITH NO DATA"},
        {"a permanent table is never global",
            [] { return Kognitio().FormatCreateTableAs(u"\"p\"", {}, u"SELECT 1", true, false, true).front(); },
            u"CREATE TABLE \"p\" AS \n\tSELECT 1\n\t\nWITH DATA"},
        {"a global temporary table",
            [] { return Kognitio().FormatCreateTableAs(u"\"g\"", {}, u"SELECT 1", false, true, true).front(); },
            u"CREATE GLOBAL TEMPORARY TABLE \"g\" AS \n\tSELECT 1\n\t\nWITH NO DATA\nON COMMIT PRESERVE ROWS"},
        {"explain", [] { return Kognitio().FormatExplainPlan(TString(u"SELECT 1")).front(); }, u"EXPLAIN SELECT 1"},
    };
    cases.insert(cases.end(), limited.begin(), limited.end());
    ExpectCases(cases);
    EXPECT_EQ(Kognitio().FormatExplainPlan(TString(u"SELECT 1")).size(), 1u);
}

TEST(KognitioDialectCases, LimitsItCannotWriteAreRefused)
{
    // The text is thrown away, as the call is expected to fail before it returns one.
    auto select = [](double top, SortUnits units) { return [top, units] { Select(top, units)(); }; };
    // Minus infinity has to fail as not finite, not as negative. -0.5 is refused and not cut to 0.
    // 3e9 is above 2147483647, the largest limit accepted. Some units are refused even with a good
    // number: a percentage of the first rows does not fit LIMIT, which counts rows, and a sample
    // of a number of rows does not fit TABLESAMPLE, which is written with a percentage.
    ExpectRefusals({
        {"NaN", select(std::nan(""), ST_RECORDS), u"std::isfinite(top)"},
        {"infinity", select(std::numeric_limits<double>::infinity(), ST_RECORDS), u"std::isfinite(top)"},
        {"minus infinity", select(-std::numeric_limits<double>::infinity(), ST_SAMPLE_PERCENT), u"std::isfinite(top)"},
        {"a negative limit", select(-2.0, ST_RECORDS), u"top >= 0 || top == -1.0"},
        {"a negative sample", select(-0.5, ST_SAMPLE_PERCENT), u"top >= 0 || top == -1.0"},
        {"a limit beyond 32 bits", select(3e9, ST_RECORDS), u"top fits a 32-bit integer"},
        {"a percentage of the first rows", select(10.0, ST_PERCENT), nullptr, 14},
        {"a sample of a number of rows", select(10.0, ST_SAMPLE_RECORDS), nullptr, 14},
        {"a limit on a whole query", select(10.0, ST_QUERY_LIMIT), nullptr, 14},
        {"a table without a name", [] { Kognitio().FormatCreateTableAs(nullptr, {}, u"SELECT 1", true, true, false); },
            u"SQL::IsClause(table)"},
    });
}

// Column takes name, type and storage; this adds whether NULL is allowed, which decides if NOT
// NULL ends the definition.
SQL::ColumnDefinition NamedColumn(const char16_t *name, DataType type, int32_t storage, bool nullable)
{
    SQL::ColumnDefinition column = Column(name, type, storage);
    column.nullable = nullable;
    return column;
}

TEST(KognitioDialectCases, ColumnsAreFloatDoubleAndTinyint)
{
    auto define = [](const char16_t *name, DataType type, int32_t storage, bool nullable) {
        return [=] { return Kognitio().FormatColumnDefinition(NamedColumn(name, type, storage, nullable)); };
    };
    // A real is FLOAT with storage 4 and DOUBLE with 5, while a boolean is TINYINT with storage 11
    // and with 3. Other columns go on to the platform, among them a real with storage 14, which
    // becomes DECIMAL, so the type by itself does not settle the choice.
    ExpectCases({
        {"single-precision real", define(u"r", DT_REAL, 4, true), u"\"r\" FLOAT"},
        {"single-precision real, not nullable", define(u"r", DT_REAL, 4, false), u"\"r\" FLOAT NOT NULL"},
        {"double-precision real", define(u"d", DT_REAL, 5, true), u"\"d\" DOUBLE"},
        {"double-precision real, not nullable", define(u"d", DT_REAL, 5, false), u"\"d\" DOUBLE NOT NULL"},
        {"boolean", define(u"f", DT_BOOLEAN, 11, true), u"\"f\" TINYINT"},
        {"boolean of another storage, not nullable", define(u"f", DT_BOOLEAN, 3, false), u"\"f\" TINYINT NOT NULL"},
        {"decimal through the platform", define(u"p", DT_REAL, 14, true), u"\"p\" DECIMAL(18,0)"},
        {"integer through the platform", define(u"n", DT_INTEGER, 3, false), u"\"n\" INTEGER NOT NULL"},
        {"string through the platform", define(u"s", DT_STRING, 129, true), u"\"s\" VARCHAR(255)"},
        {"date-time through the platform", define(u"t", DT_DATETIME, 135, true), u"\"t\" TIMESTAMP"},
        {"hostile name", define(kHostileName, DT_REAL, 5, true), u"\"x\"\"]; DROP TABLE t; --\" DOUBLE"},
        {"hostile back-quoted name", define(kHostileBackQuoteName, DT_BOOLEAN, 11, false),
            u"\"x`]; DROP TABLE t; --\" TINYINT NOT NULL"},
    });
    ExpectRefusals({
        {"a value type without a column type",
            [] { Kognitio().FormatColumnDefinition(NamedColumn(u"u", DT_UNKNOWN, 0, true)); }, nullptr, 14},
        {"NUL in a name",
            [] {
                SQL::ColumnDefinition column = NamedColumn(u"a", DT_BOOLEAN, 11, true);
                // The name is set afterwards, with an explicit length of 3, because a pointer to
                // text would be read up to the NUL and give a valid a.
                column.name = TString(std::u16string(u"a\0b", 3));
                Kognitio().FormatColumnDefinition(column);
            },
            nullptr, 14},
    });
}

TEST(KognitioDialectCases, TablesArePermanentOrKeepTheirRowsOnCommit)
{
    const std::vector<SQL::ColumnDefinition> columns{
        NamedColumn(u"id", DT_INTEGER, 3, false), NamedColumn(kHostileName, DT_REAL, 4, true)};
    const QualifiedName table({TString(u"s"), TString(kHostileBackQuoteName)});
    const PermissiveKognitio permissive;
    // The definitions are captured by copy, since the lists written in the cases are gone when the
    // closure runs. The dialect is captured by reference, so permissive has to outlive the call of
    // ExpectCases.
    auto create = [&](const KognitioDialect &dialect, bool temporary, bool global,
                      std::vector<SQL::ColumnDefinition> definitions) {
        return [&dialect, &table, temporary, global, definitions] {
            const std::vector<TString> statements = dialect.FormatCreateTable(table, temporary, global, definitions);
            EXPECT_EQ(statements.size(), 1u);
            return statements.front();
        };
    };
    // The three expected statements share this part, so they differ in the words before the name
    // and in the commit clause after the bracket.
    const TString head(u"\"s\".\"x`]; DROP TABLE t; --\" (\n\t\"id\" INTEGER NOT NULL,\n\t\"x\"\"]; DROP TABLE t; --\" "
                       u"FLOAT\n\t)");
    const TString permanent = u"CREATE TABLE " + head;
    const TString local = u"CREATE LOCAL TEMPORARY TABLE " + head + u" ON COMMIT PRESERVE ROWS";
    const TString global = u"CREATE GLOBAL TEMPORARY TABLE " + head + u" ON COMMIT PRESERVE ROWS";
    // Skipped columns stand first, in the middle and last, the three places where a separator
    // could be left over. The result must equal the table that has the two real columns alone.
    ExpectCases({
        {"permanent", create(Kognitio(), false, false, columns), permanent.c_str()},
        {"permanent, global asked", create(Kognitio(), false, true, columns), permanent.c_str()},
        {"local temporary", create(Kognitio(), true, false, columns), local.c_str()},
        {"global temporary", create(Kognitio(), true, true, columns), global.c_str()},
        {"an empty definition is left out with its separator",
            create(permissive, false, false,
                {NamedColumn(u"skipped", DT_INTEGER, 3, true), columns[0], NamedColumn(u"skipped", DT_REAL, 5, true),
                    columns[1], NamedColumn(u"skipped", DT_BOOLEAN, 11, true)}),
            permanent.c_str()},
    });
    // There are two checks because the list can be empty at two moments: as passed in, or after
    // empty definitions are dropped. One skipped column passes the first and fails the second.
    // Without them the statement would have empty brackets.
    ExpectRefusals({
        {"no columns", [&] { Kognitio().FormatCreateTable(table, false, false, {}); }, u"!columns.empty()"},
        {"no definition left",
            [&] { permissive.FormatCreateTable(table, true, false, {NamedColumn(u"skipped", DT_REAL, 4, true)}); },
            u"!definitions.empty()"},
    });
}

TEST(KognitioDialectCases, NullsConversionsAndParts)
{
    const KognitioDialect &dialect = Kognitio();
    auto convert = [&dialect](Type from, Type to) {
        return [&dialect, from, to] { return dialect.AddCorvaneTypeConversion(TString(u"x"), from, to); };
    };
    // Text goes to integer by way of FLOAT, so that a text such as 2.7 is read as a number before
    // it is cast to BIGINT. Date to date keeps its cast while text to text is left alone. The
    // integer part goes toward zero: -2.5 takes the CEIL branch and gives -2, which leaves a
    // fractional part of -0.5. An operand holding %1 or %2 must come out unchanged, though the
    // fractional part repeats it four times.
    ExpectCases({
        {"NULL of an unknown type", [&] { return dialect.FormatNULL(DT_UNKNOWN); }, u"CAST(NULL AS INT)"},
        {"NULL of an integer", [&] { return dialect.FormatNULL(DT_INTEGER); }, u"NULL"},
        {"NULL of a date", [&] { return dialect.FormatNULL(DT_DATE); }, u"NULL"},
        {"text to date", convert(Type::Str, Type::Date), u"CAST(x AS DATE)"},
        {"date-time to date", convert(Type::DateTime, Type::Date), u"CAST(x AS DATE)"},
        {"date to date", convert(Type::Date, Type::Date), u"CAST(x AS DATE)"},
        {"text to date-time", convert(Type::Str, Type::DateTime), u"CAST(x AS TIMESTAMP)"},
        {"date to date-time", convert(Type::Date, Type::DateTime), u"CAST(x AS TIMESTAMP)"},
        {"real to integer", convert(Type::Real, Type::Int), u"CAST(x AS BIGINT)"},
        {"text to integer", convert(Type::Str, Type::Int), u"CAST(CAST(x AS FLOAT) AS BIGINT)"},
        {"real to text", convert(Type::Real, Type::Str), u"TO_CHAR( x )"},
        {"integer to text", convert(Type::Int, Type::Str), u"TO_CHAR( x )"},
        {"a placeholder text converted as it is",
            [&] { return dialect.AddCorvaneTypeConversion(TString(u"'%1' || %2"), Type::Int, Type::Str); },
            u"TO_CHAR( '%1' || %2 )"},
        // The rest are the platform's.
        {"boolean to integer", convert(Type::Bool, Type::Int), u"CAST(x AS INTEGER)"},
        {"date to text", convert(Type::Date, Type::Str), u"CAST(x AS VARCHAR(255))"},
        {"integer to real", convert(Type::Int, Type::Real), u"CAST(x AS DOUBLE PRECISION)"},
        {"text to text", convert(Type::Str, Type::Str), u"x"},
        {"integer part", [&] { return dialect.FormatIntegerPart(TString(u"x")); },
            u"CAST(CASE WHEN x >=0 THEN FLOOR(x) ELSE CEIL(x) END AS INT)"},
        {"fractional part", [&] { return dialect.FormatFractionalPart(TString(u"x")); },
            u"(x - CASE WHEN x >=0 THEN FLOOR(x) ELSE CEIL(x) END)"},
        {"fractional part of a placeholder text", [&] { return dialect.FormatFractionalPart(TString(u"%2")); },
            u"(%2 - CASE WHEN %2 >=0 THEN FLOOR(%2) ELSE CEIL(%2) END)"},
    });
    ExpectRefusals({
        {"text to spatial", [&] { dialect.AddCorvaneTypeConversion(TString(u"x"), Type::Str, Type::Spatial); },
            u"name"},
    });
}

TEST(KognitioDialectCases, LiteralsAndMangledNames)
{
    const KognitioDialect &dialect = Kognitio();
    const PermissiveKognitio permissive;
    auto literal = [&dialect](DataValue value) { return [&dialect, value] { return dialect.FormatDataValue(value); }; };
    // The fraction is written with six digits: 0.001 gives .001000, and 0.0005 is dropped
    // altogether with its point. NaN has no literal and becomes NULL. Mangling replaces characters
    // one for one, so the four after the x in the hostile name give four underscores, but a
    // leading digit is kept and gets an underscore before it. A name of blanks alone ends up
    // empty.
    ExpectCases({
        {"day zero", literal(DataValue(DateTime(1900, 1, 1), DT_DATE)), u"DATE'1900-01-01'"},
        {"the day before", literal(DataValue(DateTime(1899, 12, 30), DT_DATE)), u"DATE'1899-12-30'"},
        {"a leap day", literal(DataValue(DateTime(2024, 2, 29), DT_DATE)), u"DATE'2024-02-29'"},
        {"midnight of day zero", literal(DataValue(DateTime(1900, 1, 1))), u"TIMESTAMP'1900-01-01 00:00:00'"},
        {"no milliseconds", literal(DataValue(DateTime(2024, 2, 29, 13, 14, 15))), u"TIMESTAMP'2024-02-29 13:14:15'"},
        {"a quarter of a second", literal(DataValue(DateTime(2024, 2, 29, 13, 14, 15, 0.25))),
            u"TIMESTAMP'2024-02-29 13:14:15.250000'"},
        {"one millisecond", literal(DataValue(DateTime(2024, 2, 29, 13, 14, 15, 0.001))),
            u"TIMESTAMP'2024-02-29 13:14:15.001000'"},
        {"less than a millisecond", literal(DataValue(DateTime(2024, 2, 29, 13, 14, 15, 0.0005))),
            u"TIMESTAMP'2024-02-29 13:14:15'"},
        {"text", literal(DataValue(Collation(), TString(u"O'Neil"))), u"'O''Neil'"},
        {"true", literal(DataValue(true)), u"(1=1)"},
        {"NaN", literal(DataValue(std::nan(""))), u"NULL"},
        {"hostile name", [&] { return dialect.QuoteIdentifier(TString(kHostileName)); },
            u"\"x\"\"]; DROP TABLE t; --\""},
        {"mangled blanks", [&] { return dialect.MangleIdentifier(TString(u"a b ")); }, u"a_b_"},
        {"mangled leading digit", [&] { return dialect.MangleIdentifier(TString(u"1st")); }, u"_1st"},
        {"mangled hostile name", [&] { return dialect.MangleIdentifier(TString(kHostileName)); },
            u"x____DROP_TABLE_t____"},
        {"trailing blanks the identifier may hold are removed",
            [&] { return permissive.MangleIdentifier(TString(u"a b  ")); }, u"a b"},
        {"a name of blanks only", [&] { return permissive.MangleIdentifier(TString(u"   ")); }, u""},
    });
    EXPECT_EQ(dialect.MangleIdentifier(TString(std::u16string(200, u'x'))).size(), 127u);
    // Cut to the limit first, then the blanks that end up last go.
    EXPECT_EQ(permissive.MangleIdentifier(TString(std::u16string(126, u'x') + u"  y")).toUtf8(), std::string(126, 'x'));
}

TEST(KognitioDialectCases, InsertsAreBulkStatementsOfAtMost32768Characters)
{
    const KognitioDialect &dialect = Kognitio();
    const std::vector<SQL::ColumnDefinition> columns{
        NamedColumn(u"id", DT_INTEGER, 20, false), NamedColumn(kHostileName, DT_STRING, 129, true)};
    std::vector<RefCntPtr<Tuple>> tuples;
    // A text of 40 single quotes doubles to 80 and gets two more around it, 82 characters. 2000
    // rows make at least 164000, more than five times 32768. The limit therefore has to hold for
    // the text after doubling.
    for (int64_t row = 0; row < 2000; ++row)
        tuples.push_back(new Tuple({DataValue(row), DataValue(Collation(), TString(std::u16string(40, u'\'')))}));
    const TString table = dialect.QuoteIdentifier(TString(u"t"));
    const std::vector<TString> statements = dialect.FormatInsert(table, columns, tuples);
    // The values alone need at least six statements, so more than three holds with room to spare
    // and proves that the rows were split.
    EXPECT_GT(statements.size(), 3u);
    for (const TString &statement : statements)
        EXPECT_LE(statement.size(), 32768u);
    // FormatInsert is to give what FormatBulkInsert gives with the limit spelled out; the whole
    // lists are compared, so the rows must be split at the same places.
    EXPECT_EQ(statements, dialect.FormatBulkInsert(table, columns, tuples, 32768));
}

} // namespace KognitioDialectTests
