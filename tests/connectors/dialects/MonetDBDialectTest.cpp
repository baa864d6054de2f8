// The MonetDB dialect: its record, and what it writes, construct by construct. There is no MonetDB
// server here: the texts are transcribed from what the dialect is to write (the live test runs those
// PostgreSQL reads alike).
#include "connectors/monetdb/MonetDBDialect.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/support/TempDir.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace MonetDBDialectTests {

using namespace DialectCases;
using Expression::Type;

// Tests take the dialect by reference from its single instance. The lambdas below capture that
// reference, which holds because the referenced object is the singleton and not a local copy.
// Nothing here owns or deletes it.
const MonetDBDialect &Monet()
{
    return *MonetDBDialect::Singleton();
}

// The record is written out a second time by hand instead of being derived from the dialect, so an
// unintended change to a compared field shows up as a difference. The comparison is a bare ==
// inside EXPECT_TRUE, so a failure says that the records differ but not in which field.
GenericODBC::DialectProperties ExpectedRecord()
{
    GenericODBC::DialectProperties expected;
    expected.leadCode = 1;
    expected.leadFlag = true;
    expected.maxIdentifierLength = 31;
    expected.identifierQuote = TString(u"\"");
    expected.identifierChars = TString(u"_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@#$");
    // The same numbers stand again in OneInstanceOnItsRecord, checked there through
    // GetSupportedAggTypes(). The sequence has gaps (10 to 13, 25, 34 to 40), so it cannot be
    // replaced by a range. A change belongs in both places.
    expected.supportedAggregations = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31, 32, 33, 41};
    // OneInstanceOnItsRecord also checks that there are 22 of these, so adding or dropping one
    // means changing that count too.
    expected.capabilities = {1406951231, 1079811207, 1887349449, 518872006, 1044427931, 28241181, 556628422, 710379188,
        1455028237, 1156474453, 245420800, 1712423702, 1920502042, 845082322, 2142530211, 1911598980, 196429201,
        668273753, 495250335, 862665345, 1117358723, 767024100};
    expected.secondaryCapabilities = {1667510472, 2095811703};
    expected.codeSet = {8, 11};
    expected.datePartSet = {1, 2, 6, 7, 8, 9};
    expected.datePartSetC = {0, 2, 4, 7, 8, 9};
    const Type b = Type::Bool, r = Type::Real, i = Type::Int, s = Type::Str, t = Type::DateTime, d = Type::Date;
    // Each pair reads from, to, and direction matters: Bool to Int is listed while Int to Bool is
    // not, and Str to Date is listed as well as Date to Str. A pair that is not in the table is
    // expected to be absent from the dialect's record.
    for (const auto &[from, to] :
        std::vector<std::pair<Type, Type>>{{b, b}, {b, i}, {b, s}, {r, r}, {r, i}, {r, s}, {i, r}, {i, i}, {i, s},
            {s, b}, {s, r}, {s, i}, {s, s}, {s, t}, {s, d}, {t, s}, {t, t}, {t, d}, {d, s}, {d, t}, {d, d}})
        expected.typeConversions.insert(GenericODBC::TypeConversionPair(from, to));
    expected.smallSetA = {0, 1, 2, 3};
    expected.smallSetB = {0, 1, 2, 3};
    expected.topStyle = 2;
    return expected;
}

TEST(MonetDBDialect, OneInstanceOnItsRecord)
{
    const MonetDBDialect &dialect = Monet();
    // The addresses are compared, not the values: two calls must give the very same object, where
    // an equal copy would not do. The check on GetProperties() below works the same way.
    EXPECT_EQ(MonetDBDialect::Singleton(), &dialect);
    EXPECT_EQ(dialect.GetClass().toUtf8(), "monetdb");
    EXPECT_EQ(dialect.GetVersion(), VersionNumber());
    EXPECT_EQ(dialect.GetMaxIdentifierLength(), 31);
    EXPECT_EQ(&MonetDBDialect::GetProperties(), &MonetDBDialect::GetProperties());
    EXPECT_TRUE(MonetDBDialect::GetProperties() == ExpectedRecord());
    // The record is reached by two routes, the static accessor and the instance, and both have to
    // give the same content.
    EXPECT_TRUE(dialect.GetDialectProperties() == ExpectedRecord());
    EXPECT_EQ(MonetDBDialect::GetProperties().capabilities.size(), 22u);
    EXPECT_EQ(dialect.GetSupportedAggTypes(),
        (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31,
            32, 33, 41}));
    // The limitations are a separate structure from the record, so the quoting and LIMIT style are
    // checked here on their own.
    const GenericODBCLimitations limitations = dialect.GetDialectLimitations();
    EXPECT_TRUE(limitations.quotesIdentifiers);
    EXPECT_EQ(limitations.topStyle, GenericODBC::TS_LIMIT);
    EXPECT_TRUE(dialect.GetCollation() == GetBinaryCollation());
}

TEST(MonetDBDialectCases, NamesAndLiteralsAreOneTokenWhateverTheyHold)
{
    const MonetDBDialect &dialect = Monet();
    // The outer lambda fixes the text and returns the callable that a table row needs. Only the
    // pointer is captured, which is enough because the arguments are string literals or constants
    // that outlive the call.
    auto literal = [&dialect](const char16_t *text) {
        return [&dialect, text] { return dialect.QuoteStringLiteral(TString(text)); };
    };
    // Names go in double quotes with an inner double quote doubled, so x"] turns into "x""] while
    // back-quotes and brackets stay as they are. In literals the single quote is the one doubled:
    // O'Neil gives 'O''Neil', and a double quote passes unchanged.
    ExpectCases({
        {"hostile name", [&] { return dialect.QuoteIdentifier(TString(kHostileName)); },
            u"\"x\"\"]; DROP TABLE t; --\""},
        {"hostile back-quoted name", [&] { return dialect.QuoteIdentifier(TString(kHostileBackQuoteName)); },
            u"\"x`]; DROP TABLE t; --\""},
        {"qualified name",
            [&] {
                // Each part is quoted on its own and the dot is written between the quoted parts.
                // Quoting the joined text instead would make one name that contains a dot.
                return dialect.QuoteQualifiedName(QualifiedName({TString(u"sys"), TString(kHostileName)}));
            },
            u"\"sys\".\"x\"\"]; DROP TABLE t; --\""},
        {"literal O'Neil", literal(u"O'Neil"), u"'O''Neil'"},
        {"empty literal", literal(u""), u"''"},
        {"literal of a hostile name", literal(kHostileName), u"'x\"]; DROP TABLE t; --'"},
        // Older servers read backslash escapes in plain literals: with a backslash, E'' and doubled.
        {"literal a\\b", literal(u"a\\b"), u"E'a\\\\b'"},
        {"a backslash before the quote that would end the literal", literal(u"\\'; DROP TABLE t; --"),
            u"E'\\\\''; DROP TABLE t; --'"},
        {"a backslash alone", literal(u"\\"), u"E'\\\\'"},
        {"literal with placeholders", literal(u"%1 %"), u"'%1 %'"},
        {"a text value with a backslash",
            [&] { return dialect.FormatDataValue(DataValue(Collation(), TString(u"C:\\temp"))); }, u"E'C:\\\\temp'"},
        {"schema", [&] { return dialect.FormatCreateSchema(TString(u"sales")); },
            u"CREATE SCHEMA AUTHORIZATION \"sales\""},
        {"hostile schema", [&] { return dialect.FormatCreateSchema(TString(kHostileName)); },
            u"CREATE SCHEMA AUTHORIZATION \"x\"\"]; DROP TABLE t; --\""},
        {"explain", [&] { return dialect.FormatExplainPlan(TString(u"SELECT 1")).front(); }, u"EXPLAIN SELECT 1"},
    });
    // The length 3 is given explicitly. Built from the pointer alone, the string would end at the
    // NUL and hold just "a", and nothing would be refused.
    const TString nul(std::u16string(u"a\0b", 3));
    // A literal with a backslash is written in the E'' form, so the NUL is tried both with and
    // without one: the refusal has to hold for both forms. Rows with nullptr name no condition
    // text and give a number instead.
    ExpectRefusals({
        {"NUL in a literal", [&] { dialect.QuoteStringLiteral(nul); }, nullptr, 14},
        {"NUL in a literal with a backslash", [&] { dialect.QuoteStringLiteral(TString(std::u16string(u"\\\0", 2))); },
            nullptr, 14},
        {"NUL in a name", [&] { dialect.QuoteIdentifier(nul); }, nullptr, 14},
        {"NUL in a schema", [&] { dialect.FormatCreateSchema(nul); }, nullptr, 14},
    });
}

TEST(MonetDBDialectCases, MangledNamesKeepTheServersCharacters)
{
    const MonetDBDialect &dialect = Monet();
    // The name is taken and captured by value, because several rows pass temporary strings built
    // by concatenation or repetition.
    auto mangle = [&dialect](std::u16string name) {
        return [&dialect, name] { return dialect.MangleIdentifier(TString(name)); };
    };
    // Replacement goes by UTF-16 unit, so one emoji becomes two underscores. In the hostile name
    // the quote, bracket and semicolon give x___ and the later semicolon gives t_. Trimming comes
    // after the cut: "ab", 30 blanks and "c" are 33 units, the cut leaves "ab" and 29 blanks, and
    // then "ab" remains. The c_str() of the temporary 31-unit string stays valid until the whole
    // ExpectCases call ends.
    ExpectCases({
        {"dot, comma and dollar", mangle(u"a.b,c$d"), u"a_b_c_d"},
        {"a non-ASCII letter", mangle(u"caf\u00e9"), u"caf_"},
        {"each unit of a surrogate pair", mangle(u"a\U0001F600"), u"a__"},
        {"blank, colon, number sign, at sign, brackets and hyphen kept", mangle(u"a b:c#d@e(f)g-h"),
            u"a b:c#d@e(f)g-h"},
        {"a tab", mangle(u"a\tb"), u"a_b"},
        {"trailing blanks dropped", mangle(u"name   "), u"name"},
        {"leading blanks kept", mangle(u"  name"), u"  name"},
        {"blanks only", mangle(u"   "), u""},
        {"a hostile name", mangle(kHostileName), u"x___ DROP TABLE t_ --"},
        // The base's rules first: a leading digit gets '_', the name is cut to 31 units.
        {"a leading digit", mangle(u"9lives"), u"_9lives"},
        {"cut to 31", mangle(std::u16string(40, u'a')), std::u16string(31, u'a').c_str()},
        {"blanks at the cut dropped", mangle(u"ab" + std::u16string(30, u' ') + u"c"), u"ab"},
    });
}

TEST(MonetDBDialectCases, SelectIntoWritesItsClausesAndSample)
{
    const MonetDBDialect &dialect = Monet();
    // Only the limit and its units vary from row to row. The target is nullptr, so a plain query
    // is expected rather than a CREATE TABLE, and the output name "unused" must not turn up in the
    // text.
    auto select = [&dialect](double top, SortUnits units) {
        return [&dialect, top, units] {
            const std::vector<TString> statements = dialect.FormatSelectInto(
                u"a", {TString(u"unused")}, u"\"t\"", u"b > 1", u"a", u"COUNT(*) > 1", u"a", top, units, nullptr);
            // The count is checked before front() is used, so a further statement would not go
            // unnoticed.
            EXPECT_EQ(statements.size(), 1u);
            return statements.front();
        };
    };
    // The clauses stand in the order SQL demands, one to a line. The limit or sample clause comes
    // after ORDER BY, which is why the expected texts can be made by appending to this one.
    const std::u16string clauses(u"SELECT a\nFROM \"t\"\nWHERE b > 1\nGROUP BY a\nHAVING COUNT(*) > 1\nORDER BY a");
    auto with = [&clauses](const char16_t *limit) { return TString(clauses + limit); };
    // The expected texts are kept in named variables because the table stores only their c_str()
    // pointers, and these must stay valid while the cases run.
    const TString none = with(u""), quarter = with(u"\nSAMPLE 0.25"), tenth = with(u"\nSAMPLE 0.1"),
                  zero = with(u"\nSAMPLE 0"), almostAll = with(u"\nSAMPLE 0.999"), sample500 = with(u"\nSAMPLE 500"),
                  limit500 = with(u"\nLIMIT 500"), limit2 = with(u"\nLIMIT 2"), limit7 = with(u"\nLIMIT 7");
    // Percentages become fractions, so 25 gives SAMPLE 0.25 and 99.9 gives 0.999, but 99.99999 is
    // 0.9999999, which would print as 1. Row counts are cut to whole numbers: 2.9 gives LIMIT 2.
    // Sample rows use SAMPLE, while first rows and query limits use LIMIT. A top of -1 means no
    // limit at all, unlike 0, which is written out.
    ExpectCases({
        {"the whole table in percent", select(100.0, ST_SAMPLE_PERCENT), none.c_str()},
        {"25 percent", select(25.0, ST_SAMPLE_PERCENT), quarter.c_str()},
        {"10 percent", select(10.0, ST_SAMPLE_PERCENT), tenth.c_str()},
        {"0 percent", select(0.0, ST_SAMPLE_PERCENT), zero.c_str()},
        {"99.9 percent", select(99.9, ST_SAMPLE_PERCENT), almostAll.c_str()},
        // SAMPLE 1 is one row: a fraction that prints as 1, or more than the table, is the whole table.
        {"150 percent is the whole table", select(150.0, ST_SAMPLE_PERCENT), none.c_str()},
        {"99.99999 percent is the whole table", select(99.99999, ST_SAMPLE_PERCENT), none.c_str()},
        {"2^31 percent is the whole table", select(2147483648.0, ST_SAMPLE_PERCENT), none.c_str()},
        {"500 sample rows", select(500.0, ST_SAMPLE_RECORDS), sample500.c_str()},
        {"500 rows", select(500.0, ST_RECORDS), limit500.c_str()},
        {"2.9 rows", select(2.9, ST_RECORDS), limit2.c_str()},
        {"a limit added to a query", select(7.0, ST_QUERY_LIMIT), limit7.c_str()},
        {"no limit in percent", select(-1.0, ST_SAMPLE_PERCENT), none.c_str()},
        {"no limit", select(-1.0, ST_RECORDS), none.c_str()},
        {"only the clauses given",
            [&] {
                // A clause is left out both when its text is nullptr and when it is empty: WHERE
                // and HAVING are null here, GROUP BY is an empty string, and none of them leaves a
                // keyword behind.
                return dialect
                    .FormatSelectInto(u"a", {}, u"\"t\"", nullptr, u"", nullptr, u"a", 3.0, ST_RECORDS, nullptr)
                    .front();
            },
            u"SELECT a\nFROM \"t\"\nORDER BY a\nLIMIT 3"},
    });
}

TEST(MonetDBDialectCases, SelectIntoATargetIsOneTemporaryTableHoldingTheQuery)
{
    const MonetDBDialect &dialect = Monet();
    // The target has to arrive already quoted, since FormatSelectInto puts it into the statement
    // as it stands. That is why the rows below pass it through QuoteIdentifier first; quoting it
    // again inside would double the quotes.
    auto into = [&dialect](const TString &target, double top, SortUnits units) {
        return [&dialect, target, top, units] {
            const std::vector<TString> statements = dialect.FormatSelectInto(
                u"a", {TString(u"a")}, u"\"t\"", u"b > 1", nullptr, nullptr, nullptr, top, units, target.c_str());
            EXPECT_EQ(statements.size(), 1u);
            return statements.front();
        };
    };
    // The query, its LIMIT or SAMPLE included, goes inside the parentheses. The last three flags
    // of FormatCreateTableAs are, in order, with data, temporary and global, and global counts
    // only together with temporary. ON COMMIT PRESERVE ROWS is written just for temporary tables,
    // which by the SQL standard's default are emptied at commit. The %1 and %2 row makes sure that
    // text already inserted is not taken for a placeholder.
    ExpectCases({
        {"5 rows", into(dialect.QuoteIdentifier(TString(u"#tmp")), 5.0, ST_RECORDS),
            u"CREATE LOCAL TEMPORARY TABLE \"#tmp\" AS (\n\tSELECT a\nFROM \"t\"\nWHERE b > 1\nLIMIT 5\n\t)\nWITH "
            u"DATA\nON COMMIT PRESERVE ROWS"},
        {"10 percent", into(dialect.QuoteIdentifier(TString(u"#tmp")), 10.0, ST_SAMPLE_PERCENT),
            u"CREATE LOCAL TEMPORARY TABLE \"#tmp\" AS (\n\tSELECT a\nFROM \"t\"\nWHERE b > 1\nSAMPLE 0.1\n\t)\nWITH "
            u"DATA\nON COMMIT PRESERVE ROWS"},
        {"a caller-quoted hostile target", into(dialect.QuoteIdentifier(TString(kHostileName)), -1.0, ST_RECORDS),
            u"CREATE LOCAL TEMPORARY TABLE \"x\"\"]; DROP TABLE t; --\" AS (\n\tSELECT a\nFROM \"t\"\nWHERE b > "
            u"1\n\t)\nWITH DATA\nON COMMIT PRESERVE ROWS"},
        {"a caller-quoted hostile back-quoted target",
            into(dialect.QuoteIdentifier(TString(kHostileBackQuoteName)), 0.0, ST_RECORDS),
            u"CREATE LOCAL TEMPORARY TABLE \"x`]; DROP TABLE t; --\" AS (\n\tSELECT a\nFROM \"t\"\nWHERE b > 1\nLIMIT "
            u"0\n\t)\nWITH DATA\nON COMMIT PRESERVE ROWS"},
        {"global temporary",
            [&] { return dialect.FormatCreateTableAs(u"\"g\"", {}, u"SELECT 1", true, true, true).front(); },
            u"CREATE GLOBAL TEMPORARY TABLE \"g\" AS (\n\tSELECT 1\n\t)\nWITH DATA\nON COMMIT PRESERVE ROWS"},
        {"a table of the shape only",
            [&] { return dialect.FormatCreateTableAs(u"\"c\"", {}, u"SELECT 1", false, false, true).front(); },
            u"CREATE TABLE \"c\" AS (\n\tSELECT 1\n\t)\nWITH NO DATA"},
        {"placeholders in the texts stay as written",
            [&] { return dialect.FormatCreateTableAs(u"\"%2\"", {}, u"SELECT '%1'", true, false, false).front(); },
            u"CREATE TABLE \"%2\" AS (\n\tSELECT '%1'\n\t)\nWITH DATA"},
    });
}

// Column() from the shared case table has no argument for nullability, so it is set afterwards.
// Columns are nullable unless the caller passes false, which is what brings NOT NULL into the
// expected texts.
SQL::ColumnDefinition Definition(const char16_t *name, DataType type, int32_t storage, bool nullable = true)
{
    SQL::ColumnDefinition column = Column(name, type, storage);
    column.nullable = nullable;
    return column;
}

TEST(MonetDBDialectCases, ColumnsAreDeclaredInMonetDBsTypes)
{
    const MonetDBDialect &dialect = Monet();
    auto define = [&dialect](SQL::ColumnDefinition column) {
        return [&dialect, column] { return dialect.FormatColumnDefinition(column); };
    };
    SQL::ColumnDefinition fixed = Definition(u"c", DT_STRING, 129);
    fixed.fixedLength = true;
    // Copied before the length is set, so that "fixed" still has no length and shows the default
    // CHAR(255), while this one gives CHAR(3).
    SQL::ColumnDefinition fixed3 = fixed;
    fixed3.length = 3;
    SQL::ColumnDefinition longest = Definition(u"w", DT_STRING, 130);
    // This is the largest signed 32-bit value. Doubled for a wide string it is 4294967294, which
    // would overflow if the product were computed in 32 bits.
    longest.length = 2147483647;
    SQL::ColumnDefinition decimal = Definition(u"p", DT_REAL, 14);
    decimal.precision = 10;
    decimal.scale = 2;
    // The storage number chooses the form: 129 without a length gives 255 characters, and 130, the
    // wide string, gives twice that, 510. For DT_REAL, 4 gives FLOAT, 5 gives DOUBLE, and 14 with
    // precision 10 and scale 2 gives DECIMAL(10,2).
    ExpectCases({
        {"string of no length", define(Definition(u"s", DT_STRING, 129)), u"\"s\" VARCHAR(255)"},
        {"wide string of no length", define(Definition(u"w", DT_STRING, 130)), u"\"w\" VARCHAR(510)"},
        {"fixed-length string", define(fixed), u"\"c\" CHAR(255)"},
        {"fixed-length string of 3", define(fixed3), u"\"c\" CHAR(3)"},
        {"the longest wide string, doubled in 64 bits", define(longest), u"\"w\" VARCHAR(4294967294)"},
        {"nullable BOOLEAN", define(Definition(u"b", DT_BOOLEAN, 11)), u"\"b\" BOOLEAN"},
        {"BOOLEAN NOT NULL", define(Definition(u"b", DT_BOOLEAN, 11, false)), u"\"b\" BOOLEAN NOT NULL"},
        {"DATE", define(Definition(u"d", DT_DATE, 133)), u"\"d\" DATE"},
        {"single real", define(Definition(u"f", DT_REAL, 4)), u"\"f\" FLOAT"},
        {"double real NOT NULL", define(Definition(u"f", DT_REAL, 5, false)), u"\"f\" DOUBLE NOT NULL"},
        {"decimal, the base's", define(decimal), u"\"p\" DECIMAL(10,2)"},
        {"integer, the base's", define(Definition(u"n", DT_INTEGER, 3, false)), u"\"n\" INTEGER NOT NULL"},
        {"date-time, the base's", define(Definition(u"t", DT_DATETIME, 135)), u"\"t\" TIMESTAMP"},
        {"hostile name", define(Definition(kHostileName, DT_DATE, 133)), u"\"x\"\"]; DROP TABLE t; --\" DATE"},
        {"hostile back-quoted name", define(Definition(kHostileBackQuoteName, DT_STRING, 130)),
            u"\"x`]; DROP TABLE t; --\" VARCHAR(510)"},
    });
    SQL::ColumnDefinition beyond = Definition(u"w", DT_STRING, 130);
    // This length is 2^63, the smallest whose double no longer fits: 2^64 would wrap to 0 in an
    // unsigned 64-bit integer. The dialect has to refuse it rather than declare a column of length
    // 0.
    beyond.length = std::numeric_limits<uint64_t>::max() / 2 + 1;
    ExpectRefusals({
        {"a value type the server cannot store",
            [&] { dialect.FormatColumnDefinition(Definition(u"u", DT_UNKNOWN, 0)); }, nullptr, 14},
        {"a wide length beyond 64 bits doubled", [&] { dialect.FormatColumnDefinition(beyond); }, nullptr, 14},
    });
}

// Leaves out the columns named "skip", as a dialect built on this one may.
class SkippingMonetDBDialect : public MonetDBDialect
{
public:
    // An empty text is the sign that a column is to be left out. FormatCreateTable reaches this
    // override through the virtual call, so the tests below can see how it deals with empty
    // definitions without another dialect.
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override
    {
        return column.name == u"skip" ? TString() : MonetDBDialect::FormatColumnDefinition(column);
    }
};

TEST(MonetDBDialectCases, CreateTableJoinsTheDefinitionsItHas)
{
    const MonetDBDialect &dialect = Monet();
    const std::vector<SQL::ColumnDefinition> columns{
        Definition(u"a", DT_STRING, 129), Definition(u"b", DT_BOOLEAN, 11, false)};
    // The table name and the columns are captured by value, so each row's callable holds its own
    // copies and does not depend on the temporary QualifiedName passed in.
    auto create = [&dialect, columns](QualifiedName table, bool temporary, bool global) {
        return [&dialect, columns, table, temporary, global] {
            const std::vector<TString> statements = dialect.FormatCreateTable(table, temporary, global, columns);
            EXPECT_EQ(statements.size(), 1u);
            return statements.front();
        };
    };
    const SkippingMonetDBDialect skipping;
    // Global matters only when temporary is also set: alone it still gives a plain CREATE TABLE.
    // Both temporary forms end in ON COMMIT PRESERVE ROWS, the plain ones do not.
    ExpectCases({
        {"a table", create(QualifiedName({TString(u"s"), TString(u"t")}), false, false),
            u"CREATE TABLE \"s\".\"t\" (\n\t\"a\" VARCHAR(255),\n\t\"b\" BOOLEAN NOT NULL\n\t)"},
        {"global without temporary is a table", create(QualifiedName({TString(u"t")}), false, true),
            u"CREATE TABLE \"t\" (\n\t\"a\" VARCHAR(255),\n\t\"b\" BOOLEAN NOT NULL\n\t)"},
        {"local temporary", create(QualifiedName({TString(u"t")}), true, false),
            u"CREATE LOCAL TEMPORARY TABLE \"t\" (\n\t\"a\" VARCHAR(255),\n\t\"b\" BOOLEAN NOT NULL\n\t) ON COMMIT "
            u"PRESERVE ROWS"},
        {"global temporary", create(QualifiedName({TString(u"t")}), true, true),
            u"CREATE GLOBAL TEMPORARY TABLE \"t\" (\n\t\"a\" VARCHAR(255),\n\t\"b\" BOOLEAN NOT NULL\n\t) ON COMMIT "
            u"PRESERVE ROWS"},
        {"hostile names", create(QualifiedName({TString(kHostileBackQuoteName), TString(kHostileName)}), false, false),
            u"CREATE TABLE \"x`]; DROP TABLE t; --\".\"x\"\"]; DROP TABLE t; --\" (\n\t\"a\" VARCHAR(255),\n\t\"b\" "
            u"BOOLEAN NOT NULL\n\t)"},
        {"an empty definition left out with its separator",
            [&] {
                // The column to skip stands in the middle, where a separator written for each
                // input column would leave two commas in a row. The definitions have to be
                // filtered first and joined afterwards.
                return skipping
                    .FormatCreateTable(QualifiedName({TString(u"t")}), false, false,
                        {Definition(u"a", DT_DATE, 133), Definition(u"skip", DT_DATE, 133),
                            Definition(u"c", DT_DATE, 133)})
                    .front();
            },
            u"CREATE TABLE \"t\" (\n\t\"a\" DATE,\n\t\"c\" DATE\n\t)"},
    });
    // Two different conditions guard against a table with no columns: the first looks at the list
    // passed in, the second at what remains once empty definitions are dropped. One column named
    // "skip" passes the first and fails the second.
    ExpectRefusals({
        {"no columns", [&] { dialect.FormatCreateTable(QualifiedName({TString(u"t")}), false, false, {}); },
            u"!columns.empty()"},
        {"every definition empty",
            [&] {
                skipping.FormatCreateTable(
                    QualifiedName({TString(u"t")}), false, false, {Definition(u"skip", DT_DATE, 133)});
            },
            u"!definitions.empty()"},
        {"a NUL in the table's name",
            [&] {
                dialect.FormatCreateTable(QualifiedName({TString(std::u16string(u"t\0", 2))}), false, false,
                    {Definition(u"a", DT_DATE, 133)});
            },
            nullptr, 14},
    });
}

TEST(MonetDBDialectCases, ConversionsAndNumberPartsAreStandardCasts)
{
    const MonetDBDialect &dialect = Monet();
    auto convert = [&dialect](Type from, Type to) {
        return [&dialect, from, to] { return dialect.AddCorvaneTypeConversion(TString(u"x"), from, to); };
    };
    // Text goes through FLOAT on its way to BIGINT, while a real needs the one cast. The integer
    // part cuts toward zero, hence FLOOR from 0 upward and CEIL below: -2.5 gives -2, and the
    // fractional part, x minus that, gives -0.5. FLOOR alone would give -3. The argument is
    // written three times in the CASE, so the %3 row checks that each copy comes out unchanged.
    ExpectCases({
        {"str to date", convert(Type::Str, Type::Date), u"CAST(x AS DATE)"},
        {"date to date", convert(Type::Date, Type::Date), u"CAST(x AS DATE)"},
        {"date-time to date", convert(Type::DateTime, Type::Date), u"CAST(x AS DATE)"},
        {"date to date-time", convert(Type::Date, Type::DateTime), u"CAST(x AS TIMESTAMP)"},
        {"date-time to date-time", convert(Type::DateTime, Type::DateTime), u"CAST(x AS TIMESTAMP)"},
        {"real to int", convert(Type::Real, Type::Int), u"CAST(x AS BIGINT)"},
        {"str to int", convert(Type::Str, Type::Int), u"CAST(CAST(x AS FLOAT) AS BIGINT)"},
        {"bool to int, the base's", convert(Type::Bool, Type::Int), u"CAST(x AS INTEGER)"},
        {"int to int, the base's", convert(Type::Int, Type::Int), u"x"},
        {"int to str, the base's", convert(Type::Int, Type::Str), u"CAST(x AS VARCHAR(255))"},
        {"int to real, the base's", convert(Type::Int, Type::Real), u"CAST(x AS DOUBLE PRECISION)"},
        {"a placeholder text is converted as it is",
            [&] { return dialect.AddCorvaneTypeConversion(TString(u"'%1'"), Type::Str, Type::Int); },
            u"CAST(CAST('%1' AS FLOAT) AS BIGINT)"},
        {"integer part", [&] { return dialect.FormatIntegerPart(TString(u"x")); },
            u"CASE WHEN x >=0 THEN FLOOR(x) ELSE CEIL(x) END"},
        {"fractional part", [&] { return dialect.FormatFractionalPart(TString(u"x")); },
            u"(x - CASE WHEN x >=0 THEN FLOOR(x) ELSE CEIL(x) END)"},
        {"integer part of a placeholder", [&] { return dialect.FormatIntegerPart(TString(u"%3")); },
            u"CASE WHEN %3 >=0 THEN FLOOR(%3) ELSE CEIL(%3) END"},
    });
    ExpectRefusals({
        {"str to spatial, which the base names not",
            [&] { dialect.AddCorvaneTypeConversion(TString(u"x"), Type::Str, Type::Spatial); }, u"name"},
    });
}

TEST(MonetDBDialectCases, DatesAndTimestampsAreTypedLiterals)
{
    const MonetDBDialect &dialect = Monet();
    // The value is captured by copy, since each row passes a temporary DataValue.
    auto value = [&dialect](
                     DataValue literal) { return [&dialect, literal] { return dialect.FormatDataValue(literal); }; };
    // The last DateTime argument is a fraction of a second: 0.25 is 250 ms and is written with six
    // digits as .250000, while 0.0004 is 0.4 ms and is dropped altogether. NaN has no numeric
    // literal in SQL and becomes NULL, and a null date is a bare NULL without the DATE prefix.
    // True is written as the condition (1=1).
    ExpectCases({
        {"date", value(DataValue(DateTime(2024, 2, 29), DT_DATE)), u"DATE'2024-02-29'"},
        {"date-time at 0 ms", value(DataValue(DateTime(2024, 2, 29, 13, 45, 7))), u"TIMESTAMP'2024-02-29 13:45:07'"},
        {"date-time at 250 ms", value(DataValue(DateTime(2024, 2, 29, 13, 45, 7, 0.25))),
            u"TIMESTAMP'2024-02-29 13:45:07.250000'"},
        // Below a millisecond the value is written to the second.
        {"date-time at 400 microseconds", value(DataValue(DateTime(2024, 2, 29, 13, 45, 7, 0.0004))),
            u"TIMESTAMP'2024-02-29 13:45:07'"},
        {"the day zero", value(DataValue(DateTime(1899, 12, 30), DT_DATE)), u"DATE'1899-12-30'"},
        {"true", value(DataValue(true)), u"(1=1)"},
        {"integer", value(DataValue(int64_t(-42))), u"-42"},
        {"NaN", value(DataValue(std::nan(""))), u"NULL"},
        {"NULL date", value(DataValue::MakeNull(DT_DATE)), u"NULL"},
        {"text with a quote", value(DataValue(Collation(), TString(u"O'Neil"))), u"'O''Neil'"},
    });
    ExpectRefusals({
        {"NUL in a text value",
            [&] { dialect.FormatDataValue(DataValue(Collation(), TString(std::u16string(u"a\0b", 3)))); }, nullptr, 14},
    });
}

TEST(MonetDBDialectCases, InsertsGatherRowsUpTo32768Characters)
{
    const MonetDBDialect &dialect = Monet();
    const std::vector<SQL::ColumnDefinition> columns{
        Definition(u"n", DT_INTEGER, 20), Definition(kHostileName, DT_STRING, 130)};
    std::vector<RefCntPtr<Tuple>> rows;
    // Each text is 1000 backslashes, which doubled make 2000 characters. A row then takes a little
    // over 2000, so at most 16 fit below 32768 and 100 rows need at least 7 statements. Measuring
    // the text before escaping would let about twice as many rows in and break the limit.
    for (int64_t row = 0; row < 100; ++row)
        rows.emplace_back(new Tuple({DataValue(row), DataValue(Collation(), TString(std::u16string(1000, u'\\')))}));
    const std::vector<TString> statements = dialect.FormatInsert(TString(u"\"t\""), columns, rows);
    // An assertion that ends the test: with a single statement the splitting would not have been
    // exercised, and the checks below would prove little.
    ASSERT_GT(statements.size(), 1u);
    size_t values = 0;
    for (const TString &statement : statements) {
        EXPECT_LT(statement.size(), 32768u);
        // Each statement must be complete in itself, so the table and the quoted column list are
        // repeated at the start of every one, not just the first.
        EXPECT_TRUE(statement.startsWith(u"INSERT INTO \"t\" (\"n\", \"x\"\"]; DROP TABLE t; --\") VALUES ("))
            << statement.toUtf8().substr(0, 80);
        // E' opens the text value of a row and occurs nowhere else, neither in the header nor
        // among the backslashes, so counting it counts rows. The search resumes one character
        // further on, as it would otherwise find the same place forever.
        for (size_t at = statement.find(u"E'"); at != TString::npos; at = statement.find(u"E'", at + 1))
            ++values;
    }
    // Together the statements hold every row once.
    EXPECT_EQ(values, rows.size());
    ExpectCases({
        {"one short row",
            [&] {
                return dialect
                    .FormatInsert(TString(u"\"t\""), columns,
                        {RefCntPtr<Tuple>(
                            new Tuple({DataValue(int64_t(1)), DataValue(Collation(), TString(u"a\\b"))}))})
                    .front();
            },
            u"INSERT INTO \"t\" (\"n\", \"x\"\"]; DROP TABLE t; --\") VALUES (1, E'a\\\\b')"},
    });
}

TEST(MonetDBDialectCases, ImpossibleLimitsAndDatePartsAreRefused)
{
    const MonetDBDialect &dialect = Monet();
    // The result is dropped, because these calls are expected to fail before they return one.
    auto select = [&dialect](double top, SortUnits units) {
        return [&dialect, top, units] {
            dialect.FormatSelectInto(u"a", {}, u"\"t\"", nullptr, nullptr, nullptr, nullptr, top, units, nullptr);
        };
    };
    // The check for a finite value comes first: NaN and minus infinity would fail the range check
    // too, yet the finite condition is the one reported. After it, -1 is the only negative value
    // let through. As a row count 2^31 is one above the largest 32-bit integer and is refused,
    // although as a percentage it is accepted and means the whole table.
    ExpectRefusals({
        {"top NaN", select(std::nan(""), ST_RECORDS), u"std::isfinite(top)"},
        {"top NaN in percent", select(std::nan(""), ST_SAMPLE_PERCENT), u"std::isfinite(top)"},
        {"top infinity in percent", select(std::numeric_limits<double>::infinity(), ST_SAMPLE_PERCENT),
            u"std::isfinite(top)"},
        {"top minus infinity", select(-std::numeric_limits<double>::infinity(), ST_SAMPLE_RECORDS),
            u"std::isfinite(top)"},
        {"top -5", select(-5.0, ST_RECORDS), u"top >= 0 || top == -1.0"},
        {"top -5 percent", select(-5.0, ST_SAMPLE_PERCENT), u"top >= 0 || top == -1.0"},
        {"top 2^31 rows", select(2147483648.0, ST_RECORDS), u"top fits a 32-bit integer"},
        {"top 2^31 sample rows", select(2147483648.0, ST_SAMPLE_RECORDS), u"top fits a 32-bit integer"},
        {"a percentage of the first rows", select(10.0, ST_PERCENT), nullptr, 14},
        {"top NaN into a target",
            [&] {
                // The same limit check has to apply when the query is wrapped in CREATE TABLE, so
                // that a NaN cannot reach the text by that route.
                dialect.FormatSelectInto(
                    u"a", {}, u"\"t\"", nullptr, nullptr, nullptr, nullptr, std::nan(""), ST_RECORDS, u"\"x\"");
            },
            u"std::isfinite(top)"},
        {"a table for CREATE TABLE AS",
            [&] { dialect.FormatCreateTableAs(nullptr, {}, u"SELECT 1", true, true, false); }, u"table && *table"},
        {"date part 10", [&] { dialect.FormatDatepart(Expression::DATEPART, static_cast<Expression::DatePart>(10)); },
            u"part >= 0 && part < kDatePartCount"},
        {"start of week -1", [&] { dialect.FormatStartOfWeek(Expression::DSW_INVALID); },
            u"sow != Expression::DSW_INVALID"},
    });
}

// The name serves twice, as the directory that localedef writes and as the locale given to
// setlocale. The two must agree, or glibc will not find what was built.
constexpr const char *kCommaLocale = "de_DE.UTF-8";

TEST(MonetDBDialectCases, SampleFractionsKeepThePointUnderACommaLocale)
{
    // Declared before the LOCPATH setting and so destroyed after it: the folder still exists for
    // as long as the variable's guard does.
    CorTest::TempDir folder;
    // glibc looks for locales in the directory that LOCPATH names, so this has to be set before
    // setlocale is called.
    CorTest::ScopedEnv localePath("LOCPATH", folder.StdPath().c_str());
    // Built even where the machine has one: glibc remembers a locale it failed to find.
    const std::string command =
        std::string("localedef -i de_DE -f UTF-8 '") + (folder / kCommaLocale).string() + "' >/dev/null 2>&1";
    // Only a failure to start the command is caught here. The exit status is left alone because
    // localedef may return non-zero for mere warnings; if no usable locale was built, the
    // setlocale check that follows fails.
    ASSERT_NE(std::system(command.c_str()), -1) << "localedef could not be run";
    ASSERT_NE(std::setlocale(LC_ALL, kCommaLocale), nullptr);
    // Read and turned into a bool at once, since the structure localeconv returns may be
    // overwritten by later locale calls, and the locale is reset before the result is checked.
    const bool comma = std::string(std::localeconv()->decimal_point) == ",";
    const MonetDBDialect &dialect = Monet();
    auto sample = [&dialect](double percent) {
        return dialect.FormatSelectInto(
            u"a", {}, u"\"t\"", nullptr, nullptr, nullptr, nullptr, percent, ST_SAMPLE_PERCENT, nullptr);
    };
    // Both texts are produced while the comma is in force. Formatting that follows the locale
    // would write 0,1 here, which SQL does not read as one number. The 12.5 percent case adds a
    // fraction with three decimals, 0.125.
    const std::vector<TString> tenth = sample(10.0);
    const std::vector<TString> eighth = sample(12.5);
    // The locale belongs to the whole process, so it is put back before the assertion below, which
    // may leave the test early and would otherwise let later tests run with the comma.
    std::setlocale(LC_ALL, "C");
    ASSERT_TRUE(comma) << "the comma locale is not in effect";
    EXPECT_EQ(tenth.front().toUtf8(), "SELECT a\nFROM \"t\"\nSAMPLE 0.1");
    EXPECT_EQ(eighth.front().toUtf8(), "SELECT a\nFROM \"t\"\nSAMPLE 0.125");
}

} // namespace MonetDBDialectTests
