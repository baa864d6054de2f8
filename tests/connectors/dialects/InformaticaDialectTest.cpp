// The Informatica dialect: its record, its date-part keywords, SELECT INTO as CREATE TABLE AS and
// its literals. There is no Informatica server here: the texts are transcribed from what the
// dialect is to write.
#include "connectors/informatica/InformaticaDialect.h"
#include "platform/corcore/DateTime.h"
#include "tests/connectors/dialects/DialectCaseTable.h"

#include <cmath>
#include <limits>

namespace InformaticaDialectTests {

using namespace DialectCases;
using Expression::Type;

const InformaticaDialect &Informatica()
{
    return *InformaticaDialect::Singleton();
}

TEST(InformaticaDialect, OneInstanceOnItsRecord)
{
    // The record is written out by hand instead of being read back from the dialect, so a changed
    // field shows as a difference. Fields left out here keep their default.
    GenericODBC::DialectProperties expected;
    expected.leadCode = 1;
    expected.leadFlag = true;
    expected.maxIdentifierLength = 65535;
    expected.identifierQuote = TString(u"\"");
    expected.identifierChars = TString(u"_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Ten codes from 0 to 9, eleven from 14 to 24, eight from 26 to 33, and 41 make 30, the size
    // the last check of this test expects.
    expected.supportedAggregations = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31, 32, 33, 41};
    expected.capabilities = {28241181, 196429201, 245420800, 495250335, 556628422, 668273753, 767024100, 862665345,
        981948050, 1044427931, 1117358723, 1156474453, 1402415088, 1455028237, 1527459550, 1621516105, 1712423702,
        1903654490, 1920502042, 2095811703};
    expected.secondaryCapabilities = {
        196429201, 245420800, 767024100, 1156474453, 1667510472, 1712423702, 1818300289, 2095811703};
    expected.codeSet = {0, 1, 2, 3, 8, 11, 13, 16, 22};
    expected.datePartSet = {0, 2, 5, 6, 7, 8, 9};
    const Type b = Type::Bool, r = Type::Real, i = Type::Int, s = Type::Str, t = Type::DateTime, d = Type::Date;
    // Pairs read from, then to. Text converts to all six types and all six convert to text. Beyond
    // that, real and integer convert between themselves, date and date-time likewise, and a
    // boolean goes to itself or to text.
    for (const auto &[from, to] :
        std::vector<std::pair<Type, Type>>{{b, b}, {b, s}, {r, r}, {r, i}, {r, s}, {i, r}, {i, i}, {i, s}, {s, b},
            {s, r}, {s, i}, {s, s}, {s, t}, {s, d}, {t, s}, {t, t}, {t, d}, {d, s}, {d, t}, {d, d}})
        expected.typeConversions.insert(GenericODBC::TypeConversionPair(from, to));
    expected.smallSetA = {0, 1, 2, 3};
    expected.smallSetB = {0, 1, 2, 3};
    expected.topStyle = 4;

    const InformaticaDialect &dialect = Informatica();
    EXPECT_EQ(InformaticaDialect::Singleton(), &dialect);
    EXPECT_EQ(dialect.GetClass().toUtf8(), "informatica");
    EXPECT_EQ(dialect.GetVersion(), VersionNumber());
    EXPECT_EQ(dialect.GetMaxIdentifierLength(), 65535);
    // The static record and the one reached through the instance are compared separately. A
    // failure reports just that they differ, so the field has to be found by hand.
    EXPECT_TRUE(InformaticaDialect::GetProperties() == expected);
    EXPECT_TRUE(dialect.GetDialectProperties() == expected);
    EXPECT_EQ(dialect.GetDialectLimitations().topStyle, GenericODBC::TS_SELECT_FIRST);
    EXPECT_EQ(dialect.GetSupportedAggTypes().size(), 30u);
}

TEST(InformaticaDialectCases, DatePartsTakeTheKeywordsOfTheirDateFunction)
{
    using namespace Expression;
    struct Keywords
    {
        DatePart part;
        const char *name;
        const char *unit;
    };
    // The function decides as well as the part: day of year, day and weekday share the unit DAY
    // but are named DDD, DD and Day. The comparison is case-sensitive, so Day must keep its small
    // letters.
    const Keywords keywords[] = {{DP_YEAR, "YYYY", "YEAR"}, {DP_QUARTER, "Q", "QUARTER"}, {DP_MONTH, "MONTH", "MONTH"},
        {DP_DAYOFYEAR, "DDD", "DAY"}, {DP_DAY, "DD", "DAY"}, {DP_WEEKDAY, "Day", "DAY"}, {DP_WEEK, "WW", "WEEK"},
        {DP_HOUR, "HH24", "HH"}, {DP_MINUTE, "MI", "MI"}, {DP_SECOND, "SS", "SS"}};
    const InformaticaDialect &dialect = Informatica();
    for (const Keywords &keyword : keywords) {
        SCOPED_TRACE(keyword.unit);
        EXPECT_EQ(dialect.FormatDatepart(DATENAME, keyword.part).toUtf8(), keyword.name);
        for (const DateFunction function : {DATEPART, DATEADD, DATEDIFF, DATETRUNC})
            EXPECT_EQ(dialect.FormatDatepart(function, keyword.part).toUtf8(), keyword.unit);
    }
    EXPECT_EQ(dialect.FormatDatepartString(DATENAME, TString(u"Week")).toUtf8(), "WW");
    ExpectRefusals({
        {"a date function outside the five", [&] { dialect.FormatDatepart(static_cast<DateFunction>(5), DP_DAY); },
            u"function >= 0 && function < kDateFunctionCount"},
        {"date part 10", [&] { dialect.FormatDatepart(DATENAME, static_cast<DatePart>(10)); },
            u"part >= 0 && part < kDatePartCount"},
        {"start of week -1", [&] { dialect.FormatStartOfWeek(DSW_INVALID); }, u"sow != Expression::DSW_INVALID"},
    });
}

TEST(InformaticaDialectCases, SelectIntoIsCreateTableAsWithLimit)
{
    const InformaticaDialect &dialect = Informatica();
    // Varies the limit, its units and the target over one fixed set of clauses. The closure keeps
    // target as a bare pointer, so the string behind it must live until ExpectCases has run; the
    // quoted names, being locals of the test, do.
    auto select = [&dialect](double top, SortUnits units, const char16_t *target) {
        return [&dialect, top, units, target] {
            // The column list after the first argument leaves no trace in the expected texts; the
            // new table takes its columns from the query.
            const std::vector<TString> statements = dialect.FormatSelectInto(
                u"a", {TString(u"a")}, u"\"t\"", u"b > 1", u"a", u"COUNT(*) > 1", u"a", top, units, target);
            EXPECT_EQ(statements.size(), 1u);
            return statements.front();
        };
    };
    const std::u16string clauses(u"SELECT a\nFROM \"t\"\nWHERE b > 1\nGROUP BY a\nHAVING COUNT(*) > 1\nORDER BY a");
    // 10.7 is cut to 10, not rounded to 11. With a target the LIMIT stands before WITH DATA,
    // because it belongs to the query that fills the table and not to the CREATE TABLE.
    const TString tenRows = TString(clauses + u"\nLIMIT 10"), none = TString(clauses),
                  zeroRows = TString(clauses + u"\nLIMIT 0"), sample = TString(clauses + u"\nLIMIT 500"),
                  withData = TString(u"CREATE TABLE \"t2\" AS \n" + clauses + u"\nLIMIT 5\n WITH DATA"),
                  allWithData = TString(u"CREATE TABLE \"t2\" AS \n" + clauses + u"\n WITH DATA");
    // FormatSelectInto writes its target as given, so the caller quotes first. The double quote
    // inside the name is doubled and the name stays one identifier; the back quote is an ordinary
    // character here and is not doubled.
    const TString hostile = dialect.QuoteIdentifier(TString(kHostileName));
    const TString hostileBackQuote = dialect.QuoteIdentifier(TString(kHostileBackQuoteName));
    // A limit of -1 means none. A limit of 0 gives LIMIT 0 in a plain query, but with a target it
    // gives WITH NO DATA: WHERE, HAVING, ORDER BY and LIMIT drop out because no rows are wanted,
    // while GROUP BY stays, since a select list that mixes columns and aggregates is invalid
    // without it.
    ExpectCases({
        {"10.7 rows: every clause, LIMIT 10 last", select(10.7, ST_RECORDS, nullptr), tenRows.c_str()},
        {"no limit", select(-1.0, ST_RECORDS, nullptr), none.c_str()},
        {"0 rows without a target", select(0.0, ST_RECORDS, nullptr), zeroRows.c_str()},
        {"sample rows as rows", select(500.0, ST_SAMPLE_RECORDS, nullptr), sample.c_str()},
        {"0 rows into a target: the shape only", select(0.0, ST_RECORDS, u"\"t2\""),
            u"CREATE TABLE \"t2\" AS \nSELECT a\nFROM \"t\"\nGROUP BY a\n WITH NO DATA"},
        {"5 rows into a target", select(5.0, ST_RECORDS, u"\"t2\""), withData.c_str()},
        {"all rows into a target", select(-1.0, ST_RECORDS, u"\"t2\""), allWithData.c_str()},
        {"a caller-quoted hostile target", select(0.0, ST_RECORDS, hostile.c_str()),
            u"CREATE TABLE \"x\"\"]; DROP TABLE t; --\" AS \nSELECT a\nFROM \"t\"\nGROUP BY a\n WITH NO DATA"},
        {"a caller-quoted hostile back-quoted target", select(2.0, ST_QUERY_LIMIT, hostileBackQuote.c_str()),
            u"CREATE TABLE \"x`]; DROP TABLE t; --\" AS \nSELECT a\nFROM \"t\"\nWHERE b > 1\nGROUP BY a\nHAVING "
            u"COUNT(*) > 1\nORDER BY a\nLIMIT 2\n WITH DATA"},
        {"only the clauses given",
            [&] {
                // Null and empty clauses are both left out, and an empty target counts as no
                // target, so a bare SELECT with its LIMIT comes back.
                return dialect.FormatSelectInto(u"a", {}, nullptr, nullptr, nullptr, nullptr, u"", 3.0, ST_RECORDS, u"")
                    .front();
            },
            u"SELECT a\nLIMIT 3"},
        {"a qualified name quoted for CREATE TABLE AS",
            [&] {
                // This overload takes unquoted parts, quotes them one by one and joins them with a
                // dot. The overload taking text, used in the next case, expects the name to be
                // quoted already.
                return dialect
                    .FormatCreateTableAs(
                        QualifiedName({TString(u"s"), TString(kHostileName)}), {}, u"SELECT 1", true, false, false)
                    .front();
            },
            u"CREATE TABLE \"s\".\"x\"\"]; DROP TABLE t; --\" AS \nSELECT 1\n WITH DATA"},
        {"the temporary and global flags are not used",
            [&] { return dialect.FormatCreateTableAs(u"\"t\"", {}, u"SELECT '%1'", false, true, true).front(); },
            u"CREATE TABLE \"t\" AS \nSELECT '%1'\n WITH NO DATA"},
    });
    auto refuse = [&dialect](double top, SortUnits units) {
        return [&dialect, top, units] {
            dialect.FormatSelectInto(u"a", {}, u"\"t\"", nullptr, nullptr, nullptr, nullptr, top, units, u"\"t2\"");
        };
    };
    // -1 is the one negative limit that passes; -0.05 is refused and not cut to 0. 2147483648 is
    // one more than a signed 32-bit integer holds. Percentages are refused because LIMIT counts
    // rows. Where nullptr stands for the condition, the 14 after it is what the refusal is matched
    // by.
    ExpectRefusals({
        {"top NaN", refuse(std::nan(""), ST_RECORDS), u"std::isfinite(top)"},
        {"top infinity", refuse(std::numeric_limits<double>::infinity(), ST_RECORDS), u"std::isfinite(top)"},
        {"top -5", refuse(-5.0, ST_RECORDS), u"top >= 0 || top == -1.0"},
        {"top -0.05 percent", refuse(-0.05, ST_SAMPLE_PERCENT), u"top >= 0 || top == -1.0"},
        {"top 2^31", refuse(2147483648.0, ST_RECORDS), u"top fits a 32-bit integer"},
        {"a percentage of the first rows", refuse(10.0, ST_PERCENT), nullptr, 14},
        {"a percentage sample", refuse(10.0, ST_SAMPLE_PERCENT), nullptr, 14},
        {"a NUL in a qualified target",
            [&] {
                // The length 2 is passed because a string built from the bare literal would end at
                // the NUL and the name would be a plain t.
                dialect.FormatCreateTableAs(
                    QualifiedName({TString(std::u16string(u"t\0", 2))}), {}, u"SELECT 1", true, false, false);
            },
            nullptr, 14},
    });
}

TEST(InformaticaDialectCases, ValuesAreWrittenAsInformaticaReadsThem)
{
    const InformaticaDialect &dialect = Informatica();
    auto value = [&dialect](
                     DataValue literal) { return [&dialect, literal] { return dialect.FormatDataValue(literal); }; };
    // The type picks the mask: DT_DATE writes the day alone, a DateTime without a type also writes
    // its time. The 0.25 seconds become .250000, six digits, and a zero fraction is left out. In
    // text the single quote is doubled and the backslash stays as it is. NULL of a date-time is
    // the bare word, with no TO_DATE around it.
    ExpectCases({
        {"date", value(DataValue(DateTime(2024, 2, 29), DT_DATE)), u"TO_DATE('2024-02-29', 'YYYY-MM-DD')"},
        {"date-time without milliseconds", value(DataValue(DateTime(2024, 2, 29, 13, 45, 7))),
            u"TO_DATE('2024-02-29 13:45:07', 'YYYY-MM-DD HH24:MI:SS')"},
        // The fraction inside the mask to the second, as the dialect is described.
        {"date-time with milliseconds", value(DataValue(DateTime(2024, 2, 29, 13, 45, 7, 0.25))),
            u"TO_DATE('2024-02-29 13:45:07.250000', 'YYYY-MM-DD HH24:MI:SS')"},
        {"text", value(DataValue(Collation(), TString(u"O'Neil \\"))), u"'O''Neil \\'"},
        {"hostile text", value(DataValue(Collation(), TString(kHostileName))), u"'x\"]; DROP TABLE t; --'"},
        {"true", value(DataValue(true)), u"(1=1)"},
        {"NULL", value(DataValue::MakeNull(DT_DATETIME)), u"NULL"},
        {"hostile name", [&] { return dialect.QuoteIdentifier(TString(kHostileName)); },
            u"\"x\"\"]; DROP TABLE t; --\""},
        {"hostile back-quoted name", [&] { return dialect.QuoteIdentifier(TString(kHostileBackQuoteName)); },
            u"\"x`]; DROP TABLE t; --\""},
        {"a boolean as a value is the condition", [&] { return dialect.FormatBoolAsValue(TString(u"(a = 1)")); },
            u"(a = 1)"},
        {"a boolean holding a placeholder text", [&] { return dialect.FormatBoolAsValue(TString(u"(s = '%1')")); },
            u"(s = '%1')"},
    });
    ExpectRefusals({
        {"NUL in a text value",
            [&] { dialect.FormatDataValue(DataValue(Collation(), TString(std::u16string(u"a\0b", 3)))); }, nullptr, 14},
        {"NUL in a name", [&] { dialect.QuoteIdentifier(TString(std::u16string(u"a\0b", 3))); }, nullptr, 14},
    });
}

} // namespace InformaticaDialectTests
