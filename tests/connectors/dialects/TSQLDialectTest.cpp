// The T-SQL base's statements, names and literals as its dialects write them: one table per
// construct, names from outside in every construct that takes one, every refusal with its error.
// No T-SQL server runs here: the expected texts are the dialect's documented ones.
#include "platform/corcore/Collation.h"
#include "platform/corcore/DataValue.h"
#include "platform/corquery/MetadataRecordAttributes.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/TSQLTestDialect.h"

#include <cmath>
#include <limits>
#include <type_traits>

// Named apart, so that the helpers stay this file's own in any batch of the program's files.
namespace TSQLDialectTest {
namespace {

using namespace DialectCases;

// This is checked when the file is compiled: once the base has no pure virtual method left, the
// build stops here. The tests therefore reach the base through derived dialects, TSql() and
// Marking().
static_assert(std::is_abstract_v<TSQLDialect>, "each server's dialect writes its own literals");

// A derived dialect of its own quoting, inner select and one column it leaves out: the base's
// statements must take each of them.
class MarkingTSQLDialect : public TSQLDialect
{
public:
    MarkingTSQLDialect() : TSQLDialect(TString(u"tsql-marking"), VersionNumber()) { }

    DataValueFormatter *MakeDataValueFormatter() const override { return new DataValueFormatter(*this); }
    // Angle brackets appear nowhere in the base's own quoting, so a name in [ ] in an expected
    // text of this dialect would show that a statement had bypassed the virtual call. Nothing
    // inside the name is escaped, so the tests give it plain names.
    TString QuoteIdentifier(const TString &name) const override { return u"<" + name + u">"; }
    // The call goes to SQLDialect's version by its qualified name and so is not dispatched again.
    // The mark shows where the base asks the derived class for a select: in a sample it must stand
    // inside the parentheses of the derived table.
    TString FormatSelect(const char16_t *selectList, const char16_t *from, const char16_t *where,
        const char16_t *groupBy, const char16_t *having, const char16_t *orderBy, double top,
        SortUnits units) const override
    {
        return u"/*inner*/" + SQLDialect::FormatSelect(selectList, from, where, groupBy, having, orderBy, top, units);
    }
    std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const override
    {
        // For a sample, the base builds the outer statement by calling the virtual
        // FormatSelectInto again, which arrives back here. The inner call adds one mark and this
        // one adds another to the same statement, which is why the sampling case below expects the
        // mark twice.
        std::vector<TString> statements = TSQLDialect::FormatSelectInto(
            selectList, columns, from, where, groupBy, having, orderBy, top, units, target);
        // front() needs at least one statement in the list the base returned.
        statements.front() = u"/*derived*/" + statements.front();
        return statements;
    }
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override
    {
        // An empty definition is the sign for FormatCreateTable to leave the column out, together
        // with its comma and line break.
        if (column.name == TString(u"skipped"))
            return TString();
        return TSQLDialect::FormatColumnDefinition(column);
    }
};

// The dialect is built on the first call and shared by the tests after that; it is const, so no
// test can change it for the next.
const MarkingTSQLDialect &Marking()
{
    static const MarkingTSQLDialect dialect;
    return dialect;
}

// A plain schema before the hostile table name shows that each part is quoted by itself, with the
// dot left outside the brackets.
QualifiedName HostileTable()
{
    return QualifiedName({TString(u"dbo"), TString(kHostileName)});
}

// The separator makes the number of statements part of the compared text: A and B give A, a line
// with a semicolon, then B, while a single statement has no separator. Most expected texts below
// contain none and so also require one statement.
TString Joined(const std::vector<TString> &statements)
{
    TString joined;
    for (const TString &statement : statements)
        joined += (joined.empty() ? u"" : u"\n;\n") + statement;
    return joined;
}

TEST(TSQLDialectCases, DatePartsAreKeywordsWhateverTheFunctionAndWeeksStartOnDayOne)
{
    // The cases vary the function along with the part, since the keyword must not depend on it.
    // Days of the week count from Sunday as 0 in the argument and from 1 in the text, so 3,
    // Wednesday, becomes 4. A part given by name is matched without regard to case, as Week shows.
    ExpectCases({
        {"year", [] { return TSql().FormatDatepart(Expression::DATENAME, Expression::DP_YEAR); }, u"year"},
        {"quarter", [] { return TSql().FormatDatepart(Expression::DATEPART, Expression::DP_QUARTER); }, u"quarter"},
        {"month", [] { return TSql().FormatDatepart(Expression::DATEADD, Expression::DP_MONTH); }, u"month"},
        {"dayofyear", [] { return TSql().FormatDatepart(Expression::DATEDIFF, Expression::DP_DAYOFYEAR); },
            u"dayofyear"},
        {"day", [] { return TSql().FormatDatepart(Expression::DATETRUNC, Expression::DP_DAY); }, u"day"},
        {"weekday", [] { return TSql().FormatDatepart(Expression::DATENAME, Expression::DP_WEEKDAY); }, u"weekday"},
        {"week", [] { return TSql().FormatDatepart(Expression::DATEPART, Expression::DP_WEEK); }, u"week"},
        {"hour", [] { return TSql().FormatDatepart(Expression::DATEADD, Expression::DP_HOUR); }, u"hour"},
        {"minute", [] { return TSql().FormatDatepart(Expression::DATEDIFF, Expression::DP_MINUTE); }, u"minute"},
        {"second", [] { return TSql().FormatDatepart(Expression::DATETRUNC, Expression::DP_SECOND); }, u"second"},
        {"a part by its name", [] { return TSql().FormatDatepartString(Expression::DATEPART, TString(u"Week")); },
            u"week"},
        {"Sunday", [] { return TSql().FormatStartOfWeek(Expression::DSW_SUNDAY); }, u"1"},
        {"Wednesday", [] { return TSql().FormatStartOfWeek(3); }, u"4"},
        {"Saturday", [] { return TSql().FormatStartOfWeek(Expression::DSW_SATURDAY); }, u"7"},
    });
    // The text beside each call is the condition that must be reported as broken. DSW_INVALID has
    // a check of its own ahead of the range check, so it gets a different text from 7. The ten
    // parts accepted above fill the values 0 to 9, which makes 10 the first one outside.
    ExpectRefusals({
        {"no start of week", [] { TSql().FormatStartOfWeek(Expression::DSW_INVALID); },
            u"sow != Expression::DSW_INVALID"},
        {"a start of week past Saturday", [] { TSql().FormatStartOfWeek(7); }, u"sow >= 0 && sow <= 6"},
        {"date part 10", [] { TSql().FormatDatepart(Expression::DATEPART, static_cast<Expression::DatePart>(10)); },
            u"part >= 0 && part < kDatePartCount"},
    });
}

TEST(TSQLDialectCases, NamesAreBracketedAndLiteralsQuotedWithTheNPrefixForWideText)
{
    // In a name just the closing bracket is doubled: a]b becomes [a]]b], while double quotes and
    // back quotes stay as they are. In a literal the single quote is doubled and a bracket is left
    // alone. One character above 127 is enough to put N before the whole literal, so 127 and 128
    // are tested on either side of that limit. The character beyond the first plane is two UTF-16
    // units, both above it.
    ExpectCases({
        {"a bracket inside", [] { return TSql().QuoteIdentifier(TString(u"a]b")); }, u"[a]]b]"},
        {"a statement in a name", [] { return TSql().QuoteIdentifier(TString(u"x]; DROP TABLE t; --")); },
            u"[x]]; DROP TABLE t; --]"},
        {"hostile name", [] { return TSql().QuoteIdentifier(TString(kHostileName)); }, u"[x\"]]; DROP TABLE t; --]"},
        {"hostile back-quote name", [] { return TSql().QuoteIdentifier(TString(kHostileBackQuoteName)); },
            u"[x`]]; DROP TABLE t; --]"},
        {"empty name", [] { return TSql().QuoteIdentifier(TString()); }, u"[]"},
        {"qualified name", [] { return TSql().QuoteQualifiedName(HostileTable()); },
            u"[dbo].[x\"]]; DROP TABLE t; --]"},
        {"a quote inside", [] { return TSql().QuoteStringLiteral(TString(u"O'Neil")); }, u"'O''Neil'"},
        {"empty text", [] { return TSql().QuoteStringLiteral(TString()); }, u"''"},
        {"a statement in a literal", [] { return TSql().QuoteStringLiteral(TString(u"'); DROP TABLE t; --")); },
            u"'''); DROP TABLE t; --'"},
        {"hostile name as a literal", [] { return TSql().QuoteStringLiteral(TString(kHostileName)); },
            u"'x\"]; DROP TABLE t; --'"},
        {"the last ASCII character", [] { return TSql().QuoteStringLiteral(TString(u"a\u007f")); }, u"'a\u007f'"},
        {"character 128 keeps the N", [] { return TSql().QuoteStringLiteral(TString(u"a\u0080")); }, u"N'a\u0080'"},
        {"an accented letter keeps the N", [] { return TSql().QuoteStringLiteral(TString(u"Caf\u00e9 'x'")); },
            u"N'Caf\u00e9 ''x'''"},
        {"a character beyond the first plane", [] { return TSql().QuoteStringLiteral(TString(u"\U0001F600")); },
            u"N'\U0001F600'"},
        {"a text value as a literal",
            [] { return TSql().FormatDataValue(DataValue(GetBinaryCollation(), TString(u"\u00e9t\u00e9"))); },
            u"N'\u00e9t\u00e9'"},
    });
    // The lengths are passed explicitly because a text built from the pointer alone would end at
    // the NUL and have nothing to refuse. These refusals are matched by the number 14, with
    // nullptr where other cases name a condition. The third case takes the wide path, which must
    // refuse as the narrow one does.
    ExpectRefusals({
        {"NUL in a name", [] { TSql().QuoteIdentifier(TString(u"a\0b", 3)); }, nullptr, 14},
        {"NUL in a literal", [] { TSql().QuoteStringLiteral(TString(u"a\0'b", 4)); }, nullptr, 14},
        {"NUL in a wide literal", [] { TSql().QuoteStringLiteral(TString(u"\u00e9\0", 2)); }, nullptr, 14},
    });
}

TEST(TSQLDialectCases, AMegabyteLiteralIsWrittenWholeWithItsQuotesDoubled)
{
    // A text of quotes alone is the longest case for its length, as each character doubles:
    // 1,048,576 quotes become 2,097,152, plus the two that enclose them.
    const TString text(1 << 20, u'\'');
    const TString literal = TSql().QuoteStringLiteral(text);
    // The length is asserted first, so a literal cut short ends the test here with two numbers
    // instead of a comparison of megabytes.
    ASSERT_EQ(literal.size(), 2 * text.size() + 2);
    EXPECT_EQ(literal, u"'" + TString(2 * text.size(), u'\'') + u"'");
}

TEST(TSQLDialectCases, DropsAreGuardedByObjectIdWithTheCallersTableText)
{
    // FormatDropTable takes a name that is already quoted and writes it twice: as it stands after
    // DROP TABLE, and as a string literal inside OBJECT_ID, where its single quotes are doubled
    // once more. So [O'Neil] becomes '[O''Neil]' in the guard alone. FormatDropSchema differs in
    // taking the bare name and quoting it itself, through the derived dialect's method when there
    // is one.
    ExpectCases({
        {"a quote in the name",
            [] {
                return Joined(TSql().FormatDropTable(
                    TSql().QuoteQualifiedName(QualifiedName::ParseUnquoted(TString(u"O'Neil")))));
            },
            u"IF OBJECT_ID('[O''Neil]') IS NOT NULL\n  DROP TABLE [O'Neil]"},
        {"hostile name", [] { return Joined(TSql().FormatDropTable(TSql().QuoteQualifiedName(HostileTable()))); },
            u"IF OBJECT_ID('[dbo].[x\"]]; DROP TABLE t; --]') IS NOT NULL\n  DROP TABLE [dbo].[x\"]]; DROP TABLE t; --]"},
        {"hostile back-quote name",
            [] { return Joined(TSql().FormatDropTable(TSql().QuoteIdentifier(TString(kHostileBackQuoteName)))); },
            u"IF OBJECT_ID('[x`]]; DROP TABLE t; --]') IS NOT NULL\n  DROP TABLE [x`]]; DROP TABLE t; --]"},
        {"schema", [] { return TSql().FormatDropSchema(TString(kHostileName)); },
            u"DROP SCHEMA [x\"]]; DROP TABLE t; --]"},
        {"schema, derived quoting", [] { return Marking().FormatDropSchema(TString(u"s")); }, u"DROP SCHEMA <s>"},
    });
}

// Every clause is filled, so the expected texts fix the order of the clauses and show which of
// them move into the inner query when a sample is taken.
std::vector<TString> SelectInto(const TSQLDialect &dialect, double top, SortUnits units, const char16_t *target)
{
    return dialect.FormatSelectInto(
        u"a", {TString(u"a")}, u"[t]", u"b > 1", u"a", u"COUNT(*) > 1", u"a", top, units, target);
}

// A null pointer leaves a clause out with its keyword, so these cases show the limit and the
// target alone.
std::vector<TString> SelectIntoShort(const TSQLDialect &dialect, double top, SortUnits units, const char16_t *target)
{
    return dialect.FormatSelectInto(u"a", {}, u"[t]", nullptr, nullptr, nullptr, nullptr, top, units, target);
}

TEST(TSQLDialectCases, SelectIntoWritesTopPercentagesAndRandomSamples)
{
    // A top of -1 means no limit, also for a sample, which then needs no derived table. Row counts
    // are cut to integers and written without an exponent, 12.5 as 12 and 5e9 as 5000000000, while
    // percentages keep six significant digits. A sample wraps the query and puts INTO outside,
    // since a derived table cannot hold it. Sampled rows are the first ones in random order; a
    // sampled percentage keeps the rows whose random number is below top / 100. CHECKSUM(*) makes
    // the seed differ by row, where a plain RAND() gives one value for the whole query.
    ExpectCases({
        {"every clause, no limit", [] { return Joined(SelectInto(TSql(), -1.0, ST_RECORDS, u"[x]")); },
            u"SELECT a\nINTO [x]\nFROM [t]\nWHERE b > 1\nGROUP BY a\nHAVING COUNT(*) > 1\nORDER BY a"},
        {"no target", [] { return Joined(SelectIntoShort(TSql(), -1.0, ST_RECORDS, nullptr)); }, u"SELECT a\nFROM [t]"},
        {"rows cut toward zero", [] { return Joined(SelectIntoShort(TSql(), 12.5, ST_RECORDS, u"[x]")); },
            u"SELECT TOP 12 a\nINTO [x]\nFROM [t]"},
        {"no rows", [] { return Joined(SelectIntoShort(TSql(), 0, ST_RECORDS, nullptr)); },
            u"SELECT TOP 0 a\nFROM [t]"},
        {"rows beyond 32 bits", [] { return Joined(SelectIntoShort(TSql(), 5e9, ST_RECORDS, nullptr)); },
            u"SELECT TOP 5000000000 a\nFROM [t]"},
        {"a percentage", [] { return Joined(SelectIntoShort(TSql(), 10.5, ST_PERCENT, nullptr)); },
            u"SELECT TOP 10.5 PERCENT a\nFROM [t]"},
        {"a percentage of six digits", [] { return Joined(SelectIntoShort(TSql(), 33.333333, ST_PERCENT, nullptr)); },
            u"SELECT TOP 33.3333 PERCENT a\nFROM [t]"},
        {"no limit with units 2", [] { return Joined(SelectIntoShort(TSql(), -1.0, ST_SAMPLE_PERCENT, u"[x]")); },
            u"SELECT a\nINTO [x]\nFROM [t]"},
        {"a limit added to a query is not T-SQL's",
            [] { return Joined(SelectIntoShort(TSql(), 3, ST_QUERY_LIMIT, nullptr)); }, u"SELECT a\nFROM [t]"},
        {"a sampled percentage, INTO outside",
            [] { return Joined(SelectInto(TSql(), 12.5, ST_SAMPLE_PERCENT, u"[x]")); },
            u"SELECT *\nINTO [x]\nFROM (SELECT a\nFROM [t]\nWHERE b > 1\nGROUP BY a\nHAVING COUNT(*) > 1) "
            u"[CorvaneSampleRecords]\nWHERE RAND(CHECKSUM(*)^(DATEPART(ms,GETDATE())*2097047)) < (12.5 / 100.0)"},
        // The server refuses an ORDER BY in a derived table without TOP: the random order replaces it.
        {"sampled rows of an ordered query", [] { return Joined(SelectInto(TSql(), 5, ST_SAMPLE_RECORDS, nullptr)); },
            u"SELECT TOP 5 *\nFROM (SELECT a\nFROM [t]\nWHERE b > 1\nGROUP BY a\nHAVING COUNT(*) > 1) "
            u"[CorvaneSampleRecords]\nORDER BY RAND(CHECKSUM(*)^(DATEPART(ms,GETDATE())*2097047))"},
        {"sampled rows, INTO outside", [] { return Joined(SelectIntoShort(TSql(), 12.5, ST_SAMPLE_RECORDS, u"[x]")); },
            u"SELECT TOP 12 *\nINTO [x]\nFROM (SELECT a\nFROM [t]) [CorvaneSampleRecords]\n"
            u"ORDER BY RAND(CHECKSUM(*)^(DATEPART(ms,GETDATE())*2097047))"},
        {"sampled rows, no target", [] { return Joined(SelectIntoShort(TSql(), 5, ST_SAMPLE_RECORDS, nullptr)); },
            u"SELECT TOP 5 *\nFROM (SELECT a\nFROM [t]) [CorvaneSampleRecords]\n"
            u"ORDER BY RAND(CHECKSUM(*)^(DATEPART(ms,GETDATE())*2097047))"},
        // The inner query and the outer statement are the derived dialect's own.
        {"sampling through the derived operations",
            [] { return Joined(SelectIntoShort(Marking(), 5, ST_SAMPLE_RECORDS, u"<x>")); },
            u"/*derived*//*derived*/SELECT TOP 5 *\nINTO <x>\nFROM (/*inner*/SELECT a\nFROM [t]) [CorvaneSampleRecords]\n"
            u"ORDER BY RAND(CHECKSUM(*)^(DATEPART(ms,GETDATE())*2097047))"},
    });
    // Neither value can be caught by a range comparison alone: comparisons with NaN are false, and
    // infinity is greater than 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The conditions show the order of the checks. Minus infinity would also fail the sign check
    // but must be reported as not finite, so finiteness comes first. Then -1 is the single
    // negative value let through, with -2 and -0.5 refused. The last check is for counts of rows:
    // 1e19 exceeds the largest signed 64-bit integer, about 9.22e18, and converting it would be
    // undefined.
    ExpectRefusals({
        {"NaN", [=] { SelectIntoShort(TSql(), nan, ST_RECORDS, nullptr); }, u"std::isfinite(top)"},
        {"NaN sampled", [=] { SelectIntoShort(TSql(), nan, ST_SAMPLE_PERCENT, nullptr); }, u"std::isfinite(top)"},
        {"infinity", [=] { SelectIntoShort(TSql(), infinity, ST_PERCENT, nullptr); }, u"std::isfinite(top)"},
        {"minus infinity", [=] { SelectIntoShort(TSql(), -infinity, ST_SAMPLE_RECORDS, nullptr); },
            u"std::isfinite(top)"},
        {"a negative count", [] { SelectIntoShort(TSql(), -2.0, ST_RECORDS, nullptr); }, u"top >= 0 || top == -1.0"},
        {"a negative sample", [] { SelectIntoShort(TSql(), -0.5, ST_SAMPLE_PERCENT, nullptr); },
            u"top >= 0 || top == -1.0"},
        {"rows beyond 64 bits", [] { SelectIntoShort(TSql(), 1e19, ST_RECORDS, nullptr); },
            u"top fits a 64-bit integer"},
        {"sampled rows beyond 64 bits", [] { SelectIntoShort(TSql(), 1e19, ST_SAMPLE_RECORDS, nullptr); },
            u"top fits a 64-bit integer"},
    });
}

// A missing length and a length of 0 are different inputs, which is why this is an optional: for
// an ordinary column the first gives 255 and the second 1.
SQL::ColumnDefinition TextColumn(int32_t storage, std::optional<uint64_t> length, bool fixed = false)
{
    SQL::ColumnDefinition column = Column(u"c", DT_STRING, storage);
    column.length = length;
    column.fixedLength = fixed;
    return column;
}

// The column is taken by value, so the caller's own stays unchanged and the builders can be
// nested. The flag may come as a boolean or as a text, hence the DataValue. Without varchar the
// second attribute is absent, not set to false.
SQL::ColumnDefinition Verbatim(SQL::ColumnDefinition column, const DataValue &value, bool varchar = false)
{
    column.attributes[TString(MetadataRecordAttributes::attrUseColDefVerbatim)] = value;
    if (varchar)
        column.attributes[TString(MetadataRecordAttributes::attrTypeIsVarchar)] = DataValue(true);
    return column;
}

DataValue TextValue(const char16_t *text)
{
    return DataValue(GetUnknownCollation(), TString(text));
}

// The scale is fixed at 2 so that the cases differ in precision alone, the value that decides
// between DECIMAL and DOUBLE PRECISION.
SQL::ColumnDefinition Decimal(int32_t storage, uint8_t precision)
{
    SQL::ColumnDefinition column = Column(u"c", DT_REAL, storage);
    column.precision = precision;
    column.scale = 2;
    return column;
}

// This works on a copy, like the other builders, so it can wrap any of them; the columns are
// otherwise nullable and get no NOT NULL.
SQL::ColumnDefinition NotNullable(SQL::ColumnDefinition column)
{
    column.nullable = false;
    return column;
}

// The collation is set last, over whatever the inner builder made, so a verbatim column can carry
// one too.
SQL::ColumnDefinition Collated(SQL::ColumnDefinition column, const Collation &collation)
{
    column.collation = collation;
    return column;
}

TString Define(const SQL::ColumnDefinition &column)
{
    return TSql().FormatColumnDefinition(column);
}

TEST(TSQLDialectCases, ColumnsTakeTSQLTypes)
{
    // These are the storage codes the text cases differ by: the narrow one multiplies the length
    // by four and the wide one by two, unless the column is verbatim.
    constexpr int32_t narrow = 129;
    constexpr int32_t wide = 130;
    // Ordinary text becomes NVARCHAR or NCHAR by its fixedLength: wide 10 gives 20 and narrow 5
    // gives 20, while a missing length gives 255 with no factor. Verbatim text keeps its length,
    // and narrow text its CHAR or VARCHAR. There the varchar attribute chooses the type and
    // fixedLength is not read, and both a missing length and 0 give 1. The text flag must be
    // exactly true: with True the column is ordinary again and 20 becomes 80. DECIMAL reaches to
    // precision 38, and 39 falls back to a double.
    ExpectCases({
        {"boolean", [] { return Define(Column(u"c", DT_BOOLEAN, 11)); }, u"[c] BIT"},
        {"boolean not nullable", [] { return Define(NotNullable(Column(u"c", DT_BOOLEAN, 11))); }, u"[c] BIT NOT NULL"},
        {"date-time", [] { return Define(Column(u"c", DT_DATETIME, 135)); }, u"[c] DATETIME"},
        {"date", [] { return Define(NotNullable(Column(u"c", DT_DATE, 133))); }, u"[c] DATETIME NOT NULL"},
        {"currency", [] { return Define(Column(u"c", DT_REAL, 6)); }, u"[c] MONEY"},
        {"currency not nullable", [] { return Define(NotNullable(Column(u"c", DT_REAL, 6))); }, u"[c] MONEY NOT NULL"},
        {"decimal of precision 38", [] { return Define(Decimal(14, 38)); }, u"[c] DECIMAL(38,2)"},
        {"decimal of precision 39 as a double", [] { return Define(Decimal(14, 39)); }, u"[c] DOUBLE PRECISION"},
        {"numeric of precision 39 as a double", [] { return Define(NotNullable(Decimal(131, 39))); },
            u"[c] DOUBLE PRECISION NOT NULL"},
        {"double", [] { return Define(Column(u"c", DT_REAL, 5)); }, u"[c] DOUBLE PRECISION"},
        {"integer", [] { return Define(Column(u"c", DT_INTEGER, 3)); }, u"[c] INTEGER"},
        {"wide", [=] { return Define(TextColumn(wide, 10)); }, u"[c] NVARCHAR(20)"},
        {"wide fixed", [=] { return Define(TextColumn(wide, 10, true)); }, u"[c] NCHAR(20)"},
        {"narrow", [=] { return Define(TextColumn(narrow, 5)); }, u"[c] NVARCHAR(20)"},
        {"wide of length 0", [=] { return Define(TextColumn(wide, 0)); }, u"[c] NVARCHAR(1)"},
        {"wide fixed of length 0", [=] { return Define(TextColumn(wide, 0, true)); }, u"[c] NCHAR(1)"},
        {"no length", [=] { return Define(TextColumn(wide, std::nullopt)); }, u"[c] NVARCHAR(255)"},
        {"narrow fixed without a length", [=] { return Define(TextColumn(narrow, std::nullopt, true)); },
            u"[c] NCHAR(255)"},
        {"verbatim narrow", [=] { return Define(Verbatim(TextColumn(narrow, 20), TextValue(u"true"))); },
            u"[c] CHAR(20)"},
        {"verbatim narrow VARCHAR", [=] { return Define(Verbatim(TextColumn(narrow, 20), TextValue(u"true"), true)); },
            u"[c] VARCHAR(20)"},
        {"verbatim wide", [=] { return Define(Verbatim(TextColumn(wide, 20, true), DataValue(true))); },
            u"[c] NCHAR(20)"},
        {"verbatim wide VARCHAR", [=] { return Define(Verbatim(TextColumn(wide, 20), DataValue(true), true)); },
            u"[c] NVARCHAR(20)"},
        {"verbatim of length 0", [=] { return Define(Verbatim(TextColumn(narrow, 0), TextValue(u"true"))); },
            u"[c] CHAR(1)"},
        {"verbatim without a length",
            [=] { return Define(Verbatim(TextColumn(narrow, std::nullopt), TextValue(u"true"))); }, u"[c] CHAR(1)"},
        {"verbatim True is not verbatim", [=] { return Define(Verbatim(TextColumn(narrow, 20), TextValue(u"True"))); },
            u"[c] NVARCHAR(80)"},
        {"verbatim false", [=] { return Define(Verbatim(TextColumn(narrow, 20, true), DataValue(false), true)); },
            u"[c] NCHAR(80)"},
        {"binary collation",
            [=] { return Define(NotNullable(Collated(TextColumn(wide, 10), Collation(Collation::s_binary)))); },
            u"[c] NVARCHAR(20) COLLATE Latin1_General_BIN NOT NULL"},
        {"verbatim with the binary collation",
            [=] {
                // The binary collation must be recognised from GetBinaryCollation() as well as
                // from its name, and written on a verbatim column too. Other collations, such as
                // LEN_RUS above, add no COLLATE clause.
                return Define(
                    Collated(Verbatim(TextColumn(narrow, 8), TextValue(u"true"), true), GetBinaryCollation()));
            },
            u"[c] VARCHAR(8) COLLATE Latin1_General_BIN"},
        {"another collation", [=] { return Define(Collated(TextColumn(wide, 10), Collation(u"LEN_RUS"))); },
            u"[c] NVARCHAR(20)"},
        {"hostile name", [=] { return Define(NotNullable(Column(kHostileName, DT_BOOLEAN, 11))); },
            u"[x\"]]; DROP TABLE t; --] BIT NOT NULL"},
        {"hostile back-quote name", [=] { return Define(Column(kHostileBackQuoteName, DT_DATETIME, 135)); },
            u"[x`]]; DROP TABLE t; --] DATETIME"},
        {"derived quoting", [=] { return Marking().FormatColumnDefinition(Decimal(14, 39)); }, u"<c> DOUBLE PRECISION"},
    });
}

// A length four times too large for 64 bits once wrapped round to a small one: VARCHAR(4) for
// 2^62 + 1 characters, which would cut every longer value.
TEST(TSQLDialectCases, AHugeLengthIsNotWrappedToAShortColumn)
{
    // A product that does not fit is held at 2^64 - 1, so the column is never shorter than the
    // text. Half the maximum is the largest wide length that still fits: 2^63 - 1 doubled is 2^64
    // - 2, which ends in 614 and shows that the exact product is written up to that point.
    ExpectCases({
        {"narrow", [] { return Define(TextColumn(129, (uint64_t{1} << 62) + 1)); },
            u"[c] NVARCHAR(18446744073709551615)"},
        {"wide", [] { return Define(TextColumn(130, std::numeric_limits<uint64_t>::max())); },
            u"[c] NVARCHAR(18446744073709551615)"},
        {"wide at the limit", [] { return Define(TextColumn(130, std::numeric_limits<uint64_t>::max() / 2)); },
            u"[c] NVARCHAR(18446744073709551614)"},
    });
}

TEST(TSQLDialectCases, TablesAndIndexesQuoteEveryNameThroughTheDialect)
{
    // The middle column is an ordinary BIT for the T-SQL dialect and is left out by the marking
    // one. Standing between two others, it would leave a doubled comma or an empty line behind if
    // the separator were written before the definition was known to be empty.
    const std::vector<SQL::ColumnDefinition> columns = {
        NotNullable(Column(u"a", DT_BOOLEAN, 11)), Column(u"skipped", DT_BOOLEAN, 11), TextColumn(130, 4)};
    // The lambdas hold columns by reference, so the list has to live until ExpectCases returns.
    // The texts also show that a single pair of brackets surrounds each name part, with the
    // hostile ones escaped inside.
    ExpectCases({
        {"table", [&] { return Joined(TSql().FormatCreateTable(HostileTable(), false, false, columns)); },
            u"CREATE TABLE [dbo].[x\"]]; DROP TABLE t; --] (\n\t[a] BIT NOT NULL,\n\t[skipped] BIT,\n\t[c] NVARCHAR(8)\n\t)"},
        {"temporary table: the flags are not read",
            [&] { return Joined(TSql().FormatCreateTable(QualifiedName({TString(u"#t")}), true, true, columns)); },
            u"CREATE TABLE [#t] (\n\t[a] BIT NOT NULL,\n\t[skipped] BIT,\n\t[c] NVARCHAR(8)\n\t)"},
        {"empty definitions left out",
            [&] { return Joined(Marking().FormatCreateTable(QualifiedName({TString(u"t")}), false, false, columns)); },
            u"CREATE TABLE <t> (\n\t<a> BIT NOT NULL,\n\t<c> NVARCHAR(8)\n\t)"},
        {"index",
            [] {
                // The index name is given with its schema, but just its last part is written, as
                // T-SQL takes no schema before the name of an index. The table keeps both of its
                // parts.
                return TSql().FormatCreateIndex(QualifiedName({TString(u"dbo"), TString(u"i]x")}), HostileTable(),
                    Column(kHostileBackQuoteName, DT_BOOLEAN, 11));
            },
            u"CREATE INDEX [i]]x] ON [dbo].[x\"]]; DROP TABLE t; --] ([x`]]; DROP TABLE t; --])"},
        {"index, derived quoting",
            [] {
                // The same rule under derived quoting: s.i shrinks to <i>, while s.t stays whole
                // and the column goes through the same virtual method.
                return Marking().FormatCreateIndex(QualifiedName({TString(u"s"), TString(u"i")}),
                    QualifiedName({TString(u"s"), TString(u"t")}), Column(u"c", DT_BOOLEAN, 11));
            },
            u"CREATE INDEX <i> ON <s>.<t> (<c>)"},
    });
}

TEST(TSQLDialectCases, BuildsTheTSQLAggregationsAndComparesAliasesWithoutCase)
{
    // The set is compared as a whole, so a number too many fails as one missing does. The order in
    // which they are listed here has no meaning.
    const std::set<int> aggregations = {8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 39, 41, 14, 15, 16, 17, 21, 22, 23, 24, 18, 19,
        20, 26, 27, 28, 30, 29, 31, 32, 33};
    EXPECT_EQ(TSql().GetSupportedAggTypes(), aggregations);
    EXPECT_EQ(TSql().GetClass(), TString(u"tsql-test"));
    const SQLDialect::AliasLessThan lessThan = TSql().GetAliasLessThanFunc();
    // The function itself is compared first; the two calls below then pin down how it behaves,
    // whichever function is returned.
    EXPECT_EQ(lessThan, &SQLDialect::NoCaseAliasLessThan);
    // Names that differ in case alone are equal, so neither is less; a comparison by character
    // code would call ABC the lesser.
    EXPECT_FALSE(lessThan(TString(u"ABC"), TString(u"abc")));
    // Here c against D decides, since the letters before them are equal without case. By character
    // code the small a would sort after the capital A and the answer would be false.
    EXPECT_TRUE(lessThan(TString(u"abc"), TString(u"ABD")));
}

} // namespace
} // namespace TSQLDialectTest
