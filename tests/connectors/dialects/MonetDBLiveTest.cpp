// The MonetDB dialect's texts that PostgreSQL 15 reads as MonetDB does, on the fixture through
// psqlodbc (no MonetDB server runs here): text literals under both readings of a backslash in a
// plain literal (standard_conforming_strings on as newer servers read them, off as older ones),
// DATE'' and TIMESTAMP'' literals, a local temporary table and its bulk INSERT, the integer part,
// the deviations and variances of sums of squares against PostgreSQL's own, FIND from an integer
// start, and DATEADD against the date reference. Informatica's date literal too. What PostgreSQL
// reads otherwise (the quoted date components, SAMPLE, DOUBLE) is checked against the texts only.
#include "connectors/informatica/InformaticaDialect.h"
#include "connectors/monetdb/MonetDBDialect.h"
#include "platform/corcore/Tuple.h"
#include "tests/connectors/dialects/DateReference.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/LiveCases.h"
#include "tests/connectors/dialects/SqlProbe.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace MonetDBLiveTests {

using DialectCases::Column;
using DialectCases::kHostileName;
using Expression::Type;

// Runs SQL text written by the dialects in PostgreSQL sessions and compares the values read back
// with the originals, with the server's own functions or with a date reference. Each test opens
// its own probe, lets the dialect format literals, statements or function calls, sends them
// through the probe and normalizes numbers with NumberOf. Temporary tables belong to their
// session, so creating, filling and reading one has to go through the same probe. The dialect
// singletons are what the tests have in common.
const MonetDBDialect &Monet()
{
    return *MonetDBDialect::Singleton();
}

// A session whose plain literals read backslashes as the server's release does, with a canary
// table of one row.
SqlProbe OpenWithCanary(bool conformingStrings)
{
    SqlProbe probe = SqlProbe::Postgres(Monet());
    // The settings come first because they decide how every later literal in the session is read.
    // With standard_conforming_strings off, the server would warn about each backslash in a plain
    // literal, hence the second setting. If a text literal ended too early, the DROP TABLE inside
    // it could run, and the later count of the canary's one row would fail.
    probe.RunStatements({TString(conformingStrings ? u"SET standard_conforming_strings = on"
                                                   : u"SET standard_conforming_strings = off"),
        TString(u"SET escape_string_warning = off"), TString(u"CREATE TEMPORARY TABLE canary (id INTEGER)"),
        TString(u"INSERT INTO canary VALUES (7)")});
    return probe;
}

// PostgreSQL's numeric results reach the driver as text: the value counts.
double NumberOf(const DataValue &value)
{
    // Callers check for NULL beforehand where it can occur, since there is no branch for it here.
    // Text that does not begin with a number makes stod throw.
    if (const TString *text = value.GetStringIfText())
        return std::stod(text->toUtf8());
    return value.GetDataType() == DT_INTEGER ? static_cast<double>(value.GetInt()) : value.GetReal();
}

TEST(MonetDBDialectLive, TextAndDateLiteralsReadBackWhicheverWayBackslashesAreRead)
{
    std::vector<DataValue> values;
    for (const LiveCases::Literal &literal : LiveCases::Literals()) {
        const DataType type = literal.value.GetDataType();
        // Only these types are kept because the comparison below knows two ways of reading:
        // GetString for text and GetDatetime for the rest.
        if (!literal.value.IsSpecial() && (type == DT_STRING || type == DT_DATE || type == DT_DATETIME))
            values.push_back(literal.value);
    }
    // Each text means something else when backslashes escape: a backslash before a quote would
    // swallow the quote, a final one would swallow the closing quote, and \x41, \101 and \n would
    // turn into A, A and a line break.
    for (const char16_t *text : {u"\\'; DROP TABLE canary; --", u"\\\\'", u"a\\\\b\\", u"\\x41\\101\\n"})
        values.emplace_back(Collation(), TString(text));
    values.emplace_back(DateTime(2024, 2, 29, 13, 45, 7, 0.25));
    for (const bool conforming : {true, false}) {
        SCOPED_TRACE(conforming ? "backslashes plain" : "backslash escapes in plain literals");
        SqlProbe probe = OpenWithCanary(conforming);
        for (const DataValue &value : values) {
            const TString literal = Monet().FormatDataValue(value);
            SCOPED_TRACE(literal.toUtf8());
            const DataValue got = probe.Select(literal);
            ASSERT_FALSE(got.IsNull());
            if (value.GetDataType() == DT_STRING)
                EXPECT_EQ(got.GetString().toUtf8(), value.GetString().toUtf8());
            else
                EXPECT_EQ(got.GetDatetime().Format(), value.GetDatetime().Format());
        }
        // Counted in the same session after all values, so one check covers every literal sent
        // before it.
        EXPECT_EQ(NumberOf(probe.Select(TString(u"(SELECT COUNT(*) FROM canary)"))), 1.0);
    }
}

TEST(MonetDBDialectLive, ATemporaryTableTakesItsBulkInsertedRows)
{
    SqlProbe probe = OpenWithCanary(false);
    std::vector<SQL::ColumnDefinition> columns{Column(u"n", DT_INTEGER, 20), Column(kHostileName, DT_STRING, 130),
        Column(u"c", DT_STRING, 129), Column(u"b", DT_BOOLEAN, 11), Column(u"d", DT_DATE, 133),
        Column(u"f", DT_REAL, 4), Column(u"t", DT_DATETIME, 135)};
    // The length is doubled in the column type expected below: 400 becomes VARCHAR(800).
    columns[1].length = 400;
    // The fixed length of 3 matches "abc" exactly, so no blank padding appears in the value read
    // back.
    columns[2].fixedLength = true;
    columns[2].length = 3;
    columns[3].nullable = false;
    const QualifiedName table({TString(kHostileName)});
    const std::vector<TString> created = Monet().FormatCreateTable(table, true, false, columns);
    ASSERT_EQ(created.size(), 1u);
    // The quote inside the name must be doubled, or the identifier would end at x and the rest
    // would be read as SQL.
    EXPECT_NE(created.front().find(u"\"x\"\"]; DROP TABLE t; --\" VARCHAR(800)"), TString::npos);
    probe.RunStatements(created);

    // Long texts of backslashes and quotes, so that the rows take several statements.
    const TString text = TString(u"\\'") + TString(std::u16string(600, u'\\')) + TString(u"'; DROP TABLE canary; --");
    std::vector<RefCntPtr<Tuple>> rows;
    // The text has 626 characters and the row number adds up to 3, so the longest value, 629,
    // exceeds the declared length of 400 but fits the 800 of the created column. The number also
    // makes each row's text distinct.
    for (int64_t row = 0; row < 120; ++row) {
        rows.emplace_back(new Tuple({DataValue(row), DataValue(Collation(), text + TString::number(row)),
            DataValue(Collation(), TString(u"abc")), DataValue(row % 2 == 0), DataValue(DateTime(2024, 2, 29), DT_DATE),
            DataValue(row + 0.5), DataValue(DateTime(2024, 2, 29, 13, 45, 7, 0.25))}));
    }
    const std::vector<TString> inserts = Monet().FormatInsert(Monet().QuoteQualifiedName(table), columns, rows);
    EXPECT_GT(inserts.size(), 1u);
    probe.RunStatements(inserts);

    const TString quoted = Monet().QuoteQualifiedName(table);
    const TString textColumn = Monet().QuoteIdentifier(TString(kHostileName));
    // The order is needed because the checks below take the row's index as its expected n.
    const std::vector<std::vector<DataValue>> read =
        probe.Query(u"SELECT n, " + textColumn + u", c, b, d, f, t FROM " + quoted + u" ORDER BY n");
    ASSERT_EQ(read.size(), rows.size());
    for (size_t row = 0; row < read.size(); ++row) {
        SCOPED_TRACE(row);
        ASSERT_EQ(read[row].size(), 7u);
        EXPECT_EQ(NumberOf(read[row][0]), static_cast<double>(row));
        EXPECT_EQ(read[row][1].GetString().toUtf8(), (text + TString::number(static_cast<long long>(row))).toUtf8());
        EXPECT_EQ(read[row][2].GetString().toUtf8(), "abc");
        EXPECT_EQ(read[row][3].GetBool(), row % 2 == 0);
        EXPECT_EQ(read[row][4].GetDatetime().Format(), DateTime(2024, 2, 29).Format());
        EXPECT_EQ(NumberOf(read[row][5]), row + 0.5);
        EXPECT_EQ(read[row][6].GetDatetime().Format(), DateTime(2024, 2, 29, 13, 45, 7, 0.25).Format());
    }
    EXPECT_EQ(NumberOf(probe.Select(TString(u"(SELECT COUNT(*) FROM canary)"))), 1.0);
}

// The dialect's row applied to the arguments; NULL (and a failure) when it has none.
TString MonetCall(const char16_t *name, std::vector<Type> types, const Expression::FormatArguments &arguments)
{
    const Expression::FunctionRef row = Monet().TryResolveFunction(TString(name), types);
    EXPECT_TRUE(row) << TString(name).toUtf8();
    // An ASSERT macro cannot be used in a function that returns a value, so a missing row is
    // recorded as a failure and NULL stands in to keep the SQL well formed.
    return row ? row->Format(arguments, false) : TString(u"NULL");
}

TEST(MonetDBDialectLive, IntegerPartsCutTowardZero)
{
    SqlProbe probe = SqlProbe::Postgres(Monet());
    struct Part
    {
        double value;
        double integer;
    };
    // The negative values tell a cut toward zero from FLOOR, which would give -3 for -2.7 and -1
    // for -0.5. A negative zero from the server still equals 0.0.
    for (const Part part : {Part{2.7, 2.0}, Part{-2.7, -2.0}, Part{0.0, 0.0}, Part{-0.5, 0.0}, Part{5.0, 5.0}}) {
        const TString literal = Monet().FormatDataValue(DataValue(part.value));
        SCOPED_TRACE(literal.toUtf8());
        EXPECT_EQ(NumberOf(probe.Select(Monet().FormatIntegerPart(literal))), part.integer);
        // The fraction keeps the sign, -0.7 for -2.7, and needs a tolerance because the
        // subtraction is not exact in binary.
        EXPECT_NEAR(NumberOf(probe.Select(Monet().FormatFractionalPart(literal))), part.value - part.integer, 1e-12);
    }
}

TEST(MonetDBDialectLive, DeviationsAndVariancesAreThoseOfPostgreSQL)
{
    SqlProbe probe = SqlProbe::Postgres(Monet());
    struct Aggregate
    {
        const char16_t *name;
        const char *own;
    };
    const Aggregate aggregates[] = {
        {u"STDEV", "stddev_samp"}, {u"STDEVP", "stddev_pop"}, {u"VAR", "var_samp"}, {u"VARP", "var_pop"}};
    // Four values, one value and none. The four have a squared deviation sum of 93.25 - 15.5 *
    // 15.5 / 4 = 33.1875, so VAR is 33.1875 / 3 = 11.0625 and VARP 33.1875 / 4 = 8.296875. One
    // value gives NULL for the sample forms and 0 for the population forms; no values give NULL
    // for all.
    const char16_t *samples[] = {u"(VALUES (1E0), (2E0), (4E0), (8.5E0)) AS v(x)", u"(VALUES (-3E0)) AS v(x)",
        u"(SELECT CAST(NULL AS DOUBLE PRECISION) AS x WHERE FALSE) AS v"};
    for (const Aggregate &aggregate : aggregates) {
        const TString expression = MonetCall(aggregate.name, {Type::Real}, {u"x"});
        for (const char16_t *sample : samples) {
            SCOPED_TRACE(TString(aggregate.name).toUtf8() + " of " + TString(sample).toUtf8());
            const std::vector<std::vector<DataValue>> got =
                probe.Query(u"SELECT " + expression + u", " + TString::fromUtf8(aggregate.own) + u"(x) FROM " + sample);
            // An aggregate without GROUP BY returns one row even over an empty sample, so both
            // columns can be read.
            ASSERT_EQ(got.size(), 1u);
            ASSERT_EQ(got[0][0].IsNull(), got[0][1].IsNull());
            if (!got[0][0].IsNull()) {
                EXPECT_NEAR(NumberOf(got[0][0]), NumberOf(got[0][1]), 1e-9);
            }
        }
    }
}

TEST(MonetDBDialectLive, FindSearchesFromItsStart)
{
    SqlProbe probe = SqlProbe::Postgres(Monet());
    struct Find
    {
        const char16_t *text;
        const char16_t *search;
        std::optional<int64_t> start;
        std::optional<int64_t> expected;
    };
    // Positions count from 1 in the whole text, and 0 means not found. From 3, 'an' is second in
    // 'nana', and 2 + 3 - 1 = 4; from 5 only 'na' is left. Start 6 is the last character, and 7
    // lies past the end.
    const Find finds[] = {{u"banana", u"an", std::nullopt, 2}, {u"banana", u"x", std::nullopt, 0},
        {u"banana", u"an", 3, 4}, {u"banana", u"an", 5, 0}, {u"banana", u"a", 6, 6}, {u"banana", u"a", 7, 0},
        {u"banana", u"b", 1, 1}};
    for (const Find &find : finds) {
        Expression::FormatArguments arguments{Monet().FormatDataValue(DataValue(Collation(), TString(find.text))),
            Monet().FormatDataValue(DataValue(Collation(), TString(find.search)))};
        std::vector<Type> types{Type::Str, Type::Str};
        // Argument and type are added together, since the number of types selects the overload
        // with a start.
        if (find.start) {
            arguments.emplace_back(Monet().FormatDataValue(DataValue(*find.start)));
            types.push_back(Type::Int);
        }
        const TString sql = MonetCall(u"FIND", types, arguments);
        SCOPED_TRACE(sql.toUtf8());
        EXPECT_EQ(NumberOf(probe.Select(sql)), static_cast<double>(*find.expected));
    }
    // The cast gives NULL the integer type that the start has in the template's comparison and
    // arithmetic.
    const TString nullStart =
        MonetCall(u"FIND", {Type::Str, Type::Str, Type::Int}, {u"'banana'", u"'a'", u"CAST(NULL AS INTEGER)"});
    EXPECT_TRUE(probe.Select(nullStart).IsNull()) << nullStart.toUtf8();
}

DateTime DateTimeOf(const DateReference::Moment &moment)
{
    const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    // Counts microseconds from 1970-01-01, negative for earlier moments; 1970-01-02 is
    // 86400000000.
    return DateTime::FromMicroseconds((moment - epoch).total_microseconds());
}

TEST(MonetDBDialectLive, DateAddAgreesWithTheReference)
{
    using namespace Expression;
    SqlProbe probe = SqlProbe::Postgres(Monet());
    const DatePart parts[] = {DP_YEAR, DP_QUARTER, DP_MONTH, DP_WEEK, DP_DAY, DP_HOUR, DP_MINUTE, DP_SECOND};
    for (const DateReference::Moment &moment : DateReference::Dates()) {
        const TString date = Monet().FormatDataValue(DataValue(DateTimeOf(moment)));
        std::vector<TString> selects;
        std::vector<DateTime> expected;
        for (const DatePart part : parts) {
            for (const int64_t count : {int64_t(1), int64_t(-1), int64_t(5)}) {
                // Where the reference has no result, the combination is left out of both lists, so
                // column and expected value keep the same index. At most 8 parts * 3 counts = 24
                // columns go into one query per date.
                const std::optional<DateReference::Moment> added = DateReference::DateAdd(part, count, moment);
                if (!added)
                    continue;
                const TString formula = Monet().GetDatepartFormula(DATEADD, part, false);
                // The order fills %1 to %3: date part, count, date.
                selects.push_back(Expression::TranslateFormula(formula,
                    {Monet().FormatDatepart(DATEADD, part), TString::number(static_cast<long long>(count)), date}));
                expected.push_back(DateTimeOf(*added));
            }
        }
        TString query(u"SELECT ");
        for (size_t column = 0; column < selects.size(); ++column)
            query += (column ? u", " : u"") + selects[column];
        const std::vector<std::vector<DataValue>> rows = probe.Query(query);
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows[0].size(), expected.size());
        for (size_t column = 0; column < expected.size(); ++column)
            EXPECT_EQ(rows[0][column].GetDatetime().Format(), expected[column].Format()) << selects[column].toUtf8();
    }
}

TEST(InformaticaDialectLive, ADateLiteralReadsBackAsItsDate)
{
    const InformaticaDialect &dialect = *InformaticaDialect::Singleton();
    SqlProbe probe = SqlProbe::Postgres(dialect);
    for (const DateTime &day : {DateTime(2024, 2, 29), DateTime(1899, 12, 30), DateTime(1900, 1, 1)}) {
        // DT_DATE selects the date literal rather than the date-time one; the days are at
        // midnight, so their full format can be compared.
        const TString literal = dialect.FormatDataValue(DataValue(day, DT_DATE));
        EXPECT_EQ(probe.Select(literal).GetDatetime().Format(), day.Format()) << literal.toUtf8();
    }
}

} // namespace MonetDBLiveTests
