// What the SQL Server, Sybase ASE and MySQL-compatible dialects rely on of their bases, one row per
// operation: the T-SQL base's table, quoting, statements and string tests, and the MySQL bases'
// construction and collation names.
#include "connectors/mysql/MySQLBaseDialect.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/TSQLTestDialect.h"

#include <type_traits>

// Named apart, so that the helpers stay this file's own in any batch of the program's files.
namespace DialectBasesContractTest {
namespace {

using namespace DialectCases;
using Expression::Type;

// Checked at compile time; the tests below therefore work on the instance that TSql() supplies.
static_assert(std::is_abstract_v<TSQLDialect>, "the T-SQL base has no instance of its own");

// Applies a two-argument text row to a column s and the searched SQL. The searched text is passed
// as SQL, with its quotes, because the expected template depends on its form: an empty text, a
// literal or a column.
TString StringMatch(const char16_t *name, const char16_t *searched)
{
    return FormatRow(TSql(), name, {Type::Str, Type::Str}, {u"s", searched});
}

// FormatRow throws std::runtime_error when the dialect has no such row, and ExpectCases does not
// catch that type, so a missing row ends this test before the remaining cases run.
TEST(SQLServerDialectBases, TheTSQLBaseAsItsDerivedDialectsUseIt)
{
    // Compared as a whole set, so an aggregation added to the base fails the test just as a
    // removed one does. The order of the numbers has no meaning.
    const std::set<int> aggregations = {8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 39, 41, 14, 15, 16, 17, 21, 22, 23, 24, 18, 19,
        20, 26, 27, 28, 30, 29, 31, 32, 33};
    EXPECT_EQ(TSql().GetSupportedAggTypes(), aggregations);
    // The base leaves the identifier length as it was.
    EXPECT_EQ(TSql().GetMaxIdentifierLength(), 128);
    // Flooring the value as a float drops the time of day, since the fraction of a SQL Server
    // datetime is its time. Text goes through ISDATE first, so that text which is no date gives
    // NULL and not a conversion error. In the string tests a plain literal uses LIKE with %, _ and
    // [ put in brackets, so '5%_[' matches those characters themselves; a national literal or a
    // column is compared without LIKE.
    ExpectCases({
        {"DATE of a date-time", [] { return FormatRow(TSql(), u"DATE", {Type::DateTime}, {u"x"}); },
            u"CAST(FLOOR(CAST(x as float)) as datetime)"},
        {"DATE of a real", [] { return FormatRow(TSql(), u"DATE", {Type::Real}, {u"x"}); },
            u"CAST(FLOOR(x) as datetime)"},
        {"DATE of text", [] { return FormatRow(TSql(), u"DATE", {Type::Str}, {u"x"}); },
            u"(CASE\n\tWHEN 0 = ISDATE(CAST(x AS VARCHAR)) THEN NULL\n\tELSE DATEADD(day, DATEDIFF(day, 0, CAST(CAST(x "
            u"AS VARCHAR) as datetime)), 0) END)"},
        {"DATETIME of text", [] { return FormatRow(TSql(), u"DATETIME", {Type::Str}, {u"x"}); },
            u"(CASE\n\tWHEN 0 = ISDATE(CAST(x AS VARCHAR)) THEN NULL\n\tELSE CAST(CAST(x AS VARCHAR) as datetime) END)"},
        {"name", [] { return TSql().QuoteIdentifier(TString(u"x]; DROP TABLE t; --")); }, u"[x]]; DROP TABLE t; --]"},
        {"ASCII literal", [] { return TSql().QuoteStringLiteral(TString(u"it's")); }, u"'it''s'"},
        {"wide literal", [] { return TSql().QuoteStringLiteral(TString(u"\u00e9'")); }, u"N'\u00e9'''"},
        {"create: one statement",
            [] {
                // Both flags are true, as for the global temporary table in DialectCasesTest.cpp,
                // yet the text expected here is a plain CREATE TABLE. The date and the date-time
                // column share one SQL type.
                const auto statements = TSql().FormatCreateTable(QualifiedName({TString(kHostileName)}), true, true,
                    {Column(u"d", DT_DATE, 133), Column(u"t", DT_DATETIME, 135), Column(u"b", DT_BOOLEAN, 11)});
                // A second statement turns the text into "several" and fails the case; taking
                // front() alone would let it pass unseen.
                return statements.size() == 1 ? statements.front() : TString(u"several");
            },
            u"CREATE TABLE [x\"]]; DROP TABLE t; --] (\n\t[d] DATETIME,\n\t[t] DATETIME,\n\t[b] BIT\n\t)"},
        {"drop", [] { return TSql().FormatDropTable(TString(u"[a'b]")).front(); },
            u"IF OBJECT_ID('[a''b]') IS NOT NULL\n  DROP TABLE [a'b]"},
        {"contains nothing", [] { return StringMatch(u"CONTAINS", u""); }, u"(1=1)"},
        {"contains a literal", [] { return StringMatch(u"CONTAINS", u"'5%_['"); },
            u"(s LIKE '%' + '5[%][_][[]' + '%')"},
        {"starts with an upper-cased literal", [] { return StringMatch(u"STARTSWITH", u"upper('a')"); },
            u"(s LIKE upper('a') + '%')"},
        {"ends with a national literal: by position", [] { return StringMatch(u"ENDSWITH", u"N'a'"); },
            u"((CASE WHEN LEN(N'a') >= 0 THEN RIGHT(RTRIM(s),LEN(N'a')) ELSE NULL END) = N'a')"},
        {"contains a column", [] { return StringMatch(u"CONTAINS", u"c"); }, u"(CHARINDEX(c, s) > 0)"},
    });
}

TEST(SQLServerDialectBases, TheMySQLBasesAsTheirLeavesUseThem)
{
    const TString name(u"contract");
    const MySQLBase4Dialect my40(name);
    const MySQLBase41Dialect my41(name);
    const MySQLBase41UnicodeDriverDialect unicode(name);
    // The braced list needs one element type, so the pointers to the two derived dialects are cast
    // to the base that &my40 already has.
    for (const MySQLBase4Dialect *dialect :
        {&my40, static_cast<const MySQLBase4Dialect *>(&my41), static_cast<const MySQLBase4Dialect *>(&unicode)}) {
        EXPECT_EQ(dialect->GetClass(), name);
        EXPECT_EQ(dialect->GetMaxIdentifierLength(), 62);
    }
    EXPECT_EQ(my40.GetVersion(), MySQLConstants::sVersion40);
    EXPECT_EQ(my41.GetVersion(), MySQLConstants::sVersion41);
    // The Unicode driver's dialect reports the same version as the plain 4.1 one, so the version
    // does not tell the two apart.
    EXPECT_EQ(unicode.GetVersion(), MySQLConstants::sVersion41);
    EXPECT_EQ(my41.GetCollationName(GetBinaryCollation()), TString(u"binary"));
    EXPECT_EQ(unicode.GetCollationName(Collation(u"BINARY")), TString(u"binary"));
    // A collation that is not the binary one falls to "general"; the name LXX_RYY does not reach
    // the result.
    EXPECT_EQ(my41.GetCollationName(Collation(u"LXX_RYY")), TString(u"general"));
}

} // namespace
} // namespace DialectBasesContractTest
