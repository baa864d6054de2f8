// The Vertica dialect's texts that PostgreSQL 15 reads as Vertica does, on the fixture through
// psqlodbc (no Vertica server runs here): E'' and U&'' literals, typed date literals, TO_CHAR's
// names, SPLIT_PART, the function rows at their boundaries and the week formulas for a chosen start
// of week against the date reference. What PostgreSQL lacks (WEEK(), <=>, the table options,
// DATE_PART's double precision in MOD, INSTR) is checked against the texts only.
#include "connectors/vertica/VerticaDialect.h"
#include "tests/connectors/dialects/DialectCalls.h"
#include "tests/connectors/dialects/LiveCases.h"
#include "tests/connectors/dialects/SqlProbe.h"

#include <gtest/gtest.h>

namespace VerticaLiveTests {

using Expression::Type;
using LiveCases::IntValue;

const VerticaDialect &Vertica()
{
    return *VerticaDialect::Singleton();
}

TEST(VerticaLive, EscapedAndUnicodeLiteralsSelectBackAsTheirValues)
{
    SqlProbe probe = SqlProbe::Postgres(Vertica());
    probe.RunStatements({TString(u"DROP SCHEMA IF EXISTS cortest_vertica_literals CASCADE"),
        TString(u"CREATE SCHEMA cortest_vertica_literals"), TString(u"SET search_path TO cortest_vertica_literals"),
        TString(u"CREATE TABLE canary (id INTEGER)"), TString(u"INSERT INTO canary VALUES (7)")});
    struct Text
    {
        const char *name;
        const char16_t *value;
        const char16_t *literal;
    };
    const Text texts[] = {
        {"é with a quote", u"caf\u00e9's", u"U&'caf\\00E9''s'"},
        {"a surrogate pair", u"\U0001F600!", u"U&'\\D83D\\DE00!'"},
        {"a doubled backslash", u"a\\b", u"E'a\\\\b'"},
        {"a backslash beside non-ASCII", u"\\\u00e9", u"U&'\\\\\\00E9'"},
        {"a tab as its code", u"a\tb", u"U&'a\\0009b'"},
        {"a line feed beside non-ASCII", u"\u00e9\n", u"U&'\\00E9\\000A'"},
        {"a plain quote", u"O'Neil", u"'O''Neil'"},
        {"the canary's end of literal", LiveCases::kCanaryText, u"'''; DROP TABLE canary; --'"},
    };
    for (const Text &text : texts) {
        SCOPED_TRACE(text.name);
        const TString literal = Vertica().FormatDataValue(DataValue(Collation(), TString(text.value)));
        EXPECT_EQ(literal.toUtf8(), TString(text.literal).toUtf8());
        EXPECT_EQ(probe.Select(literal).GetString().toUtf8(), TString(text.value).toUtf8());
    }
    EXPECT_EQ(IntValue(probe.Select(TString(u"(SELECT COUNT(*) FROM canary)"))), 1);
    // The dialect's own quoting of controls and backslashes, as statements write names and texts.
    const TString controls(u"a\tb\\c\nd\u0001");
    EXPECT_EQ(Vertica().QuoteStringLiteral(controls), TString(u"E'a\\tb\\\\c\\nd\\001'"));
    EXPECT_EQ(probe.Select(Vertica().QuoteStringLiteral(controls)).GetString().toUtf8(), controls.toUtf8());

    const DateTime day(2020, 2, 29);
    const DateTime moment(2020, 2, 29, 13, 45, 7, 0.25);
    EXPECT_EQ(probe.Select(Vertica().FormatDataValue(DataValue(day, DT_DATE))).GetDatetime().Format(), day.Format());
    EXPECT_EQ(probe.Select(Vertica().FormatDataValue(DataValue(moment))).GetDatetime(), moment);
    EXPECT_EQ(probe.Select(Vertica().FormatDataValue(DataValue(true))).GetBool(), true);
}

TEST(VerticaLive, FunctionRowsAtTheirBoundaries)
{
    SqlProbe probe = SqlProbe::Postgres(Vertica());
    const TString march = Vertica().FormatDataValue(DataValue(DateTime(2024, 3, 5, 14, 7, 9)));
    EXPECT_EQ(probe.Select(DialectCalls::DateCall(Vertica(), Expression::DATENAME, Expression::DP_MONTH, {march}))
                  .GetString()
                  .toUtf8(),
        "March");
    EXPECT_EQ(
        probe
            .Select(DialectCalls::Call(Vertica(), u"SPLIT", {Type::Str, Type::Str, Type::Int},
                {DialectCalls::Text(Vertica(), u"a,b,c"), DialectCalls::Text(Vertica(), u","), DialectCalls::Token(2)}))
            .GetString()
            .toUtf8(),
        "b");
    // PostgreSQL's LOG of a base takes exact numbers only and it has no INSTR; the dialect has no
    // CHAR row.
    LiveCases::ExpectBoundaryRows(probe,
        {"LOG of 8 to base 2", "LOG to base 1", "LOG of a negative", "FIND from below 1", "FIND from 4",
            "FIND of nothing", "CHAR(65)", "CHAR(300)", "ENDSWITH ignores the first's trailing blanks"});
    // ENDSWITH counts from the first text's length with its trailing blanks: they are not ignored.
    const TString endsWith = LiveCases::WriteCall(
        Vertica(), TString(u"ENDSWITH"), {Type::Str, Type::Str}, {LiveCases::S(u"abc  "), LiveCases::S(u"bc")});
    EXPECT_FALSE(probe.Select(endsWith).GetBool()) << endsWith.toUtf8();
}

// The week's name and part by a chosen start put DATE_PART's double precision into MOD, which
// PostgreSQL has only for exact numbers: it refuses those two, which are checked against their texts.
TEST(VerticaLive, WeeksFromAChosenStartAgreeWithTheReference)
{
    SqlProbe probe = SqlProbe::Postgres(Vertica());
    probe.RunStatement(TString(u"SET TIME ZONE 'UTC'"));
    LiveCases::ExpectDatePartsAgree(
        probe, {}, {{Expression::DATEDIFF, Expression::DATETRUNC}, {Expression::DP_WEEK}, false});
    const TString date = Vertica().FormatDataValue(DataValue(DateTime(2024, 3, 5)));
    for (const Expression::DateFunction function : {Expression::DATENAME, Expression::DATEPART}) {
        const TString call = DialectCalls::DateCall(Vertica(), function, Expression::DP_WEEK, {date}, 1);
        try {
            probe.Select(call);
            ADD_FAILURE() << "PostgreSQL now reads " << call.toUtf8();
        } catch (const CorvaneException &error) {
            EXPECT_NE(
                error.GetConcatenatedMessages().toUtf8().find("mod(double precision, integer)"), std::string::npos)
                << error.GetConcatenatedMessages().toUtf8();
        }
    }
}

} // namespace VerticaLiveTests
