// The Aster nCluster dialects' texts that PostgreSQL reads as Aster does, on the PostgreSQL 15
// fixture: literals in a session that reads backslashes as escapes in plain literals and in one that
// does not, the one INSERT of the 4.6 dialect, interval literals added to dates, the function rows at
// the edges of their domains and the date-part formulas against the date reference.
#include "connectors/aster/AsterNClusterDialect.h"
#include "platform/corcore/Tuple.h"
#include "platform/corsys/StringHelpers.h"
#include "tests/connectors/dialects/DateReference.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/LiveCases.h"
#include "tests/connectors/dialects/SqlProbe.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

namespace AsterLiveTests {

using Expression::Type;

const AsterNClusterDialect &Aster()
{
    return *AsterNClusterDialect::Singleton();
}

// Returned as the base type, so that both dialects fit the same loops and the same function
// pointer in LiveRow.
const AsterNClusterDialect &Aster46()
{
    return *AsterNCluster46Dialect::Singleton();
}

// A session of its own, with standard_conforming_strings on (the server's default) or off, in a
// schema of its own holding a canary table.
SqlProbe OpenAster(const AsterNClusterDialect &dialect, bool backslashEscapes, const char16_t *schema)
{
    SqlProbe probe = SqlProbe::Postgres(dialect);
    const TString quoted = dialect.QuoteIdentifier(TString(schema));
    // The DROP clears what an earlier run or loop round left, so the CREATE that follows cannot
    // collide. The search path is set before the canary is created, which puts the canary and
    // every later unqualified table into this schema.
    probe.RunStatements({TString(backslashEscapes ? u"SET standard_conforming_strings = off"
                                                  : u"SET standard_conforming_strings = on"),
        u"DROP SCHEMA IF EXISTS " + quoted + u" CASCADE", u"CREATE SCHEMA " + quoted, u"SET search_path TO " + quoted,
        TString(u"CREATE TABLE canary (id INTEGER)"), TString(u"INSERT INTO canary VALUES (7)")});
    // Reads the setting back from the server: if the SET had no effect, both rounds of a test
    // would run in the same mode and one of them would prove nothing.
    EXPECT_EQ(probe.Select(TString(u"current_setting('standard_conforming_strings')")).GetString().toUtf8(),
        backslashEscapes ? "off" : "on");
    return probe;
}

// The values of the expressions, selected together in one row as texts; none where NULL.
std::vector<std::optional<std::string>> SelectTexts(SqlProbe &probe, const std::vector<TString> &expressions)
{
    // One statement for the whole list saves a round trip per expression, but an error in any
    // expression fails the whole query.
    TString query(u"SELECT ");
    for (size_t column = 0; column < expressions.size(); ++column)
        query += (column ? u",\n" : u"") + expressions[column];
    const std::vector<std::vector<DataValue>> rows = probe.Query(query);
    // Starts with a none for each expression, so a caller may index the result by expression even
    // when the query gives the wrong shape.
    std::vector<std::optional<std::string>> texts(expressions.size());
    if (rows.size() != 1 || rows[0].size() != expressions.size()) {
        ADD_FAILURE() << query.toUtf8() << " gave " << rows.size() << " rows";
        return texts;
    }
    for (size_t column = 0; column < expressions.size(); ++column) {
        if (!rows[0][column].IsNull())
            texts[column] = rows[0][column].GetString().toUtf8();
    }
    return texts;
}

// The value as the server writes it in text; none for NULL.
std::optional<std::string> TextOf(SqlProbe &probe, const TString &expression)
{
    // The list holds one expression, so front() has an element even on the failure path of
    // SelectTexts.
    return SelectTexts(probe, {u"CAST(" + expression + u" AS TEXT)"}).front();
}

std::string CanaryCount(SqlProbe &probe)
{
    // If a literal broke out of its quotes and dropped the table, this select would fail; a
    // changed table would give a count other than 1.
    return TextOf(probe, TString(u"(SELECT COUNT(*) FROM canary)")).value_or("NULL");
}

DateTime ToDateTime(const DateReference::Moment &moment)
{
    const boost::gregorian::date day = moment.date();
    const boost::posix_time::time_duration time = moment.time_of_day();
    // Fractions of a second are dropped here, so the literals made from the result carry whole
    // seconds.
    return DateTime(day.year(), day.month(), day.day(), time.hours(), time.minutes(), static_cast<int>(time.seconds()));
}

std::string IsoText(const DateReference::Moment &moment)
{
    // Boost writes 2004-02-29T13:05:09. The T is at index 10 and becomes a blank, which gives the
    // layout of the to_char pattern YYYY-MM-DD HH24:MI:SS that the queries use.
    std::string text = boost::posix_time::to_iso_extended_string(moment);
    text[10] = ' ';
    return text;
}

// Indexed by the value of Expression::DatePart, so the order must follow that enumeration. The
// names also form part of the keys in AsterDisagreements, where a changed spelling would no longer
// match.
const char *const kPartNames[] = {
    "year", "quarter", "month", "dayofyear", "day", "weekday", "week", "hour", "minute", "second"};

TEST(AsterLive, LiteralsSelectBackAsTheirTextsWhetherBackslashesEscapeOrNot)
{
    using namespace std::string_literals;
    for (const AsterNClusterDialect *dialect : {&Aster(), &Aster46()}) {
        for (const bool backslashEscapes : {false, true}) {
            SCOPED_TRACE(backslashEscapes ? "backslash escapes" : "standard strings");
            // Opened anew for each round, which rebuilds the schema and gives the canary its
            // single row again.
            SqlProbe probe = OpenAster(*dialect, backslashEscapes, u"cortest_aster_literals");
            for (const LiveCases::Literal &literal : LiveCases::Literals()) {
                // Only texts are compared here: a NULL reads back as none, and other types need
                // not read back as the text of their value.
                if (literal.value.GetDataType() != DT_STRING || literal.value.IsNull())
                    continue;
                const TString text = dialect->FormatDataValue(literal.value);
                EXPECT_EQ(TextOf(probe, text), literal.value.GetString().toUtf8())
                    << literal.name << ": " << text.toUtf8();
            }
            // If only the quote were doubled, the literal would begin '\''; and in the session
            // with backslash escapes the \' would be a quote character, the next quote would end
            // the literal, and the DROP would run. With standard strings the same text is
            // harmless, so both modes are needed.
            const TString backslashCanary(u"\\'; DROP TABLE canary; --");
            EXPECT_EQ(TextOf(probe, dialect->FormatDataValue(DataValue(Collation(), backslashCanary))),
                backslashCanary.toUtf8());
            // QuoteStringLiteral is a second way to a literal and has to treat the backslash as
            // FormatDataValue does.
            EXPECT_EQ(TextOf(probe, dialect->QuoteStringLiteral(backslashCanary)), backslashCanary.toUtf8());
            // Half of a surrogate pair has no valid UTF-8 form, so it arrives as the replacement
            // character U+FFFD, the bytes EF BF BD, while its neighbours stay.
            const TString lone(u"a"s + char16_t(0xdc00) + u"b");
            // The expected text is split before the b because b is a hexadecimal digit and would
            // otherwise be read as part of the \xbd escape.
            EXPECT_EQ(TextOf(probe, dialect->FormatDataValue(DataValue(Collation(), lone))),
                "a\xef\xbf\xbd"
                "b");
            for (const bool value : {true, false})
                EXPECT_EQ(TextOf(probe, dialect->FormatDataValue(DataValue(value))), value ? "true" : "false");
            EXPECT_EQ(CanaryCount(probe), "1");
        }
    }
}

TEST(AsterLive, OneInsertOfEveryRowArrivesWhole)
{
    const AsterNClusterDialect &dialect = Aster46();
    // The fourth text also closes the parenthesis of a VALUES row, so that a broken literal would
    // complete the INSERT and reach the DROP.
    const std::vector<const char16_t *> texts{
        u"plain", u"O'Neil", u"a\\b", u"\\'); DROP TABLE canary; --", u"\u00e9t\u00e9", u"tab\there", u"\U0001F600"};
    std::vector<RefCntPtr<Tuple>> tuples;
    // The row number becomes the id, 0 to 6, which lets the ordered result be compared with the
    // texts by index.
    for (size_t index = 0; index < texts.size(); ++index)
        tuples.push_back(RefCntPtr<Tuple>(
            new Tuple({DataValue(static_cast<int64_t>(index)), DataValue(Collation(), TString(texts[index]))})));
    // The id 99 sorts after the others, so the NULL row is the last one read back.
    tuples.push_back(RefCntPtr<Tuple>(new Tuple({DataValue(int64_t(99)), DataValue::MakeNull(DT_STRING)})));
    // The second column has a hostile name, so quoting is tested in the column definition, the
    // INSERT and the SELECT, not only in the values.
    const std::vector<SQL::ColumnDefinition> columns{
        DialectCases::Column(u"id", DT_INTEGER, 3), DialectCases::Column(DialectCases::kHostileName, DT_STRING, 130)};
    for (const bool backslashEscapes : {false, true}) {
        SCOPED_TRACE(backslashEscapes ? "backslash escapes" : "standard strings");
        // The schema is dropped and created again, so the table of the first round is gone before
        // the second round creates it.
        SqlProbe probe = OpenAster(dialect, backslashEscapes, u"cortest_aster_insert");
        const TString table = dialect.QuoteIdentifier(TString(u"rows"));
        probe.RunStatement(u"CREATE TABLE " + table + u" (" +
            JoinString({dialect.FormatColumnDefinition(columns[0]), dialect.FormatColumnDefinition(columns[1])},
                TString(u", ")) +
            u")");
        const std::vector<TString> statements = dialect.FormatInsert(table, columns, tuples);
        // All eight rows must come in one statement. An ASSERT, since the row checks below mean
        // little if the insert has another shape.
        ASSERT_EQ(statements.size(), 1u);
        probe.RunStatements(statements);
        const auto rows = probe.Query(u"SELECT " + dialect.QuoteIdentifier(TString(DialectCases::kHostileName)) +
            u" FROM " + table + u" ORDER BY id");
        // Seven texts and the NULL row. It stops the test on a mismatch because the loop and
        // back() below need these rows.
        ASSERT_EQ(rows.size(), texts.size() + 1);
        for (size_t index = 0; index < texts.size(); ++index)
            EXPECT_EQ(rows[index][0].GetString().toUtf8(), TString(texts[index]).toUtf8());
        EXPECT_TRUE(rows.back()[0].IsNull());
        EXPECT_EQ(CanaryCount(probe), "1");
    }
}

TEST(AsterLive, IntervalsAddedToDatesGiveTheReferenceDates)
{
    SqlProbe probe = OpenAster(Aster(), false, u"cortest_aster_intervals");
    size_t checked = 0;
    for (const DateReference::Moment &moment : DateReference::Dates()) {
        const TString start = Aster().FormatDataValue(DataValue(ToDateTime(moment)));
        std::vector<TString> selects;
        std::vector<std::string> expected;
        std::vector<std::string> names;
        for (size_t partIndex = 0; partIndex < Expression::kDatePartCount; ++partIndex) {
            const auto part = static_cast<Expression::DatePart>(partIndex);
            // A negative and a zero count test the sign and the unchanged date; 400 passes the
            // larger unit for several parts, as 400 days pass a year and 400 months make 33 years
            // and 4 months.
            for (const int32_t count : {3, -2, 0, 400}) {
                // Where the reference gives no result there is nothing to compare, so that pair of
                // part and count is left out of the query.
                const std::optional<DateReference::Moment> added = DateReference::DateAdd(part, count, moment);
                if (!added)
                    continue;
                const TString interval = Aster().FormatIntervalLiteral(count, part);
                // Rendering to whole seconds on the server gives the layout of IsoText, so the
                // comparison does not depend on the session's date style.
                selects.push_back(u"to_char(" + start + u" + " + interval + u", 'YYYY-MM-DD HH24:MI:SS')");
                expected.push_back(IsoText(*added));
                names.push_back(std::string(kPartNames[partIndex]) + " " + interval.toUtf8());
            }
        }
        // One query carries all sums for a start date; names, expected and got share the index of
        // selects.
        const std::vector<std::optional<std::string>> got = SelectTexts(probe, selects);
        for (size_t column = 0; column < selects.size(); ++column) {
            EXPECT_EQ(got[column], expected[column]) << names[column] << " from " << IsoText(moment);
            ++checked;
        }
    }
    // Keeps the test from passing without a comparison, which would happen if the reference gave
    // no dates or no results.
    EXPECT_GT(checked, 0u);
}

struct LiveRow
{
    const char *name;
    // A function rather than a dialect, so the table can name Aster or Aster46 and the dialect is
    // fetched when the row runs.
    const AsterNClusterDialect &(*dialect)();
    const char16_t *function;
    // The overload is resolved from these types and not from the arguments, so they must be listed
    // even where an argument is NULL.
    std::vector<Type> types;
    std::vector<DataValue> arguments;
    // None means that the server must return NULL, not that the row goes unchecked.
    std::optional<std::string> expected;
};

DataValue Text(const char16_t *text)
{
    return DataValue(Collation(), TString(text));
}

TEST(AsterLive, FunctionRowsAtTheEdgesOfTheirDomains)
{
    const std::optional<std::string> null;
    const DataValue nullInt = DataValue::MakeNull(DT_INTEGER);
    // Several rows expect NULL where plain PostgreSQL raises an error, such as -8 to the power 0.5
    // or LN of 0. Fractions are cut, not rounded: CHAR of 65.7 is A, code 65, and SPACE of 2.9 is
    // two blanks. FIND counts from 1, so c in abcabc is at 3, or at 6 when the search starts at 4,
    // and a start of 0 acts like 1. Modulo keeps the sign of the dividend: -7 by 3 is -1.
    // LEFT_INTERNAL of 0 still returns one character.
    const std::vector<LiveRow> rows = {
        {"power of a negative base", Aster, Expression::OPFN_POWER, {Type::Real, Type::Real},
            {DataValue(-8.0), DataValue(0.5)}, null},
        {"power of a negative base to an integer", Aster, u"POWER", {Type::Real, Type::Int},
            {DataValue(-2.0), DataValue(int64_t(3))}, "-8"},
        {"COT of 0", Aster, u"COT", {Type::Real}, {DataValue(0.0)}, null},
        {"SPACE of -1", Aster, u"SPACE", {Type::Int}, {DataValue(int64_t(-1))}, null},
        {"SPACE of 2.9", Aster, u"SPACE", {Type::Real}, {DataValue(2.9)}, "  "},
        {"CHAR of -1", Aster, u"CHAR", {Type::Real}, {DataValue(-1.0)}, null},
        {"CHAR of 65.7", Aster, u"CHAR", {Type::Real}, {DataValue(65.7)}, "A"},
        {"FIND from NULL", Aster, u"FIND", {Type::Str, Type::Str, Type::Int}, {Text(u"abcabc"), Text(u"c"), nullInt},
            null},
        {"FIND from 0", Aster, u"FIND", {Type::Str, Type::Str, Type::Int},
            {Text(u"abcabc"), Text(u"c"), DataValue(int64_t(0))}, "3"},
        {"FIND from 4", Aster, u"FIND", {Type::Str, Type::Str, Type::Int},
            {Text(u"abcabc"), Text(u"c"), DataValue(int64_t(4))}, "6"},
        {"FIND from 4.7, floored", Aster, u"FIND", {Type::Str, Type::Str, Type::Real},
            {Text(u"abcabc"), Text(u"c"), DataValue(4.7)}, "6"},
        {"FIND of nothing", Aster, u"FIND", {Type::Str, Type::Str, Type::Int},
            {Text(u"abc"), Text(u"z"), DataValue(int64_t(1))}, "0"},
        {"modulo", Aster, Expression::OPFN_MODULO, {Type::Int, Type::Int},
            {DataValue(int64_t(-7)), DataValue(int64_t(3))}, "-1"},
        {"ROUND to two places", Aster, u"ROUND", {Type::Real, Type::Int}, {DataValue(2.567), DataValue(int64_t(2))},
            "2.57"},
        {"INT of a text", Aster, u"INT", {Type::Str}, {Text(u"-12.7")}, "-12"},
        {"concatenation", Aster, Expression::OPFN_PLUS, {Type::Str, Type::Str}, {Text(u"a'"), Text(u"\\b")}, "a'\\b"},
        {"SPLIT", Aster, u"SPLIT", {Type::Str, Type::Str, Type::Int},
            {Text(u"a,b,c"), Text(u","), DataValue(int64_t(2))}, "b"},
        {"LN of 0, 4.6", Aster46, u"LN", {Type::Real}, {DataValue(0.0)}, null},
        {"LOG of 8 to base 2, 4.6", Aster46, u"LOG", {Type::Real, Type::Real}, {DataValue(8.0), DataValue(2.0)}, "3"},
        {"LOG to base 1, 4.6", Aster46, u"LOG", {Type::Real, Type::Real}, {DataValue(8.0), DataValue(1.0)}, null},
        {"LEFT_INTERNAL of 0, 4.6", Aster46, u"LEFT_INTERNAL", {Type::Str, Type::Int},
            {Text(u"abc"), DataValue(int64_t(0))}, "a"},
        {"MID_INTERNAL, 4.6", Aster46, u"MID_INTERNAL", {Type::Str, Type::Int, Type::Int},
            {Text(u"abcdef"), DataValue(int64_t(2)), DataValue(int64_t(3))}, "bcd"},
    };
    // One session serves the rows of both dialects, since each row's text is made by its own
    // dialect and the server only runs it.
    SqlProbe probe = OpenAster(Aster46(), false, u"cortest_aster_functions");
    for (const LiveRow &row : rows) {
        SCOPED_TRACE(row.name);
        const AsterNClusterDialect &dialect = row.dialect();
        const Expression::FunctionRef function = dialect.TryResolveFunction(TString(row.function), row.types);
        // A function that does not resolve ends the whole test, not just its row, because the
        // pointer is used right after.
        ASSERT_TRUE(function);
        Expression::FormatArguments texts;
        // Each argument is passed both as SQL text and as its value, so a formatter can use
        // either.
        for (const DataValue &argument : row.arguments)
            texts.emplace_back(dialect.FormatDataValue(argument), argument);
        const TString sql = function->Format(texts, false);
        std::optional<std::string> got = TextOf(probe, sql);
        // A real result reads as its shortest text.
        if (got && got->find('.') != std::string::npos && row.expected && row.expected->find('.') == std::string::npos)
            got = got->substr(0, got->find('.'));
        // An expected text with a point, such as 2.57, is compared in full. One without it is
        // compared with the part before the point, so 3.0000 passes as 3, while 2.9999 is cut to 2
        // and fails.
        EXPECT_EQ(got, row.expected) << sql.toUtf8();
    }
}

// The date-part formulas where PostgreSQL parts from the reference, by function, part and start of
// week ("default" when the query sets none): the formulas are kept as they are described. TO_CHAR
// writes days, hours, minutes and seconds with leading zeros ("05"), and the weekday has no formula
// for a week that starts on another day than Sunday.
std::set<std::string> AsterDisagreements()
{
    // The keys must be spelled exactly as the check in DatePartFormulasAgreeWithTheReference
    // builds them: function, part, then default or sow with its number. There are 46: five
    // DATENAME parts in eight settings each, and six for the weekday.
    std::set<std::string> keys;
    for (const char *part : {"dayofyear", "day", "hour", "minute", "second"}) {
        keys.insert(std::string("DATENAME ") + part + " default");
        for (int sow = 0; sow <= 6; ++sow)
            keys.insert(std::string("DATENAME ") + part + " sow " + std::to_string(sow));
    }
    // Starts at 1 because the formula is right for a week that starts on Sunday, both when the
    // query says so and by default.
    for (int sow = 1; sow <= 6; ++sow)
        keys.insert("DATEPART weekday sow " + std::to_string(sow));
    return keys;
}

TEST(AsterLive, DatePartFormulasAgreeWithTheReference)
{
    using namespace Expression;
    // Indexed by the value of DateFunction, so the order must follow that enumeration.
    static const char *const kFunctionNames[] = {"DATENAME", "DATEPART", "DATEADD", "DATEDIFF", "DATETRUNC"};
    SqlProbe probe = OpenAster(Aster(), false, u"cortest_aster_dates");
    // Holds one key per function, part and start of week, however many dates disagree, so a single
    // bad date is enough to record a formula.
    std::set<std::string> disagreements;
    std::map<std::string, std::string> examples;
    const std::vector<DateReference::Moment> &dates = DateReference::Dates();
    // The first round, DSW_INVALID, stands for a query that sets no start of week; the others go
    // through the days from Sunday to Saturday.
    for (int sowValue = DSW_INVALID; sowValue <= DSW_SATURDAY; ++sowValue) {
        const auto sow = static_cast<DateStartOfWeek>(sowValue);
        const bool custom = sow != DSW_INVALID;
        // Without a start of week the formulas are measured against weeks that start on Sunday.
        const DateStartOfWeek referenceSow = custom ? sow : DSW_SUNDAY;
        const std::string sowName = custom ? "sow " + std::to_string(sowValue) : "default";
        for (size_t index = 0; index < dates.size(); ++index) {
            const DateReference::Moment &moment = dates[index];
            // The start for DATEDIFF is the date before in the list, and the first date takes the
            // last one, so every date has a partner.
            const DateReference::Moment &start = dates[index == 0 ? dates.size() - 1 : index - 1];
            const TString date = Aster().FormatDataValue(DataValue(ToDateTime(moment)));
            const TString startDate = Aster().FormatDataValue(DataValue(ToDateTime(start)));
            std::vector<TString> selects;
            std::vector<std::string> expected;
            std::vector<std::string> keys;
            auto check = [&](DateFunction function, DatePart part, std::vector<TString> arguments,
                             const std::optional<std::string> &reference, const char16_t *wrap) {
                const TString formula = Aster().GetDatepartFormula(function, part, custom);
                // A missing formula or a missing reference value is skipped without a trace; it
                // counts neither as agreement nor as disagreement.
                if (formula.empty() || !reference)
                    return;
                // The formula's arguments go by position: the date part first, then the date or
                // dates, then the start of week if there is one.
                arguments.insert(arguments.begin(), Aster().FormatDatepart(function, part));
                // The start of week is passed only when asking for a custom one yields a different
                // formula. If both forms are the same text, it is run with the arguments of the
                // default form.
                if (custom && Aster().GetDatepartFormula(function, part, false) != formula)
                    arguments.push_back(Aster().FormatStartOfWeek(sow));
                const TString sql = Expression::TranslateFormula(formula, arguments);
                // The wrapper turns each result into text in the reference's layout, so values of
                // all functions can share one query and be compared as strings.
                selects.push_back(TString(wrap).replace(u"%1", sql));
                expected.push_back(*reference);
                // Grows in step with selects and expected; the comparison below relies on one
                // index fitting all three.
                keys.push_back(std::string(kFunctionNames[function]) + " " + kPartNames[part] + " " + sowName);
            };
            auto number = [](std::optional<int64_t> value) {
                return value ? std::optional<std::string>(std::to_string(*value)) : std::nullopt;
            };
            for (size_t partIndex = 0; partIndex < kDatePartCount; ++partIndex) {
                const auto part = static_cast<DatePart>(partIndex);
                // Selected as plain text with no cast to a number, so leading zeros stay visible:
                // "05" against the reference's "5" is one of the known disagreements.
                check(DATENAME, part, {date}, DateReference::DateName(part, moment, referenceSow), u"CAST(%1 AS TEXT)");
                // The cast to BIGINT removes any decimals that a real or numeric result would
                // show, so that it reads as std::to_string writes the reference. It also means
                // that a fraction in the result is rounded away and not reported.
                check(DATEPART, part, {date}, number(DateReference::DatePart(part, moment, referenceSow)),
                    u"CAST(CAST(%1 AS BIGINT) AS TEXT)");
                // The earlier list entry is passed first, in the same order as the reference gets
                // it; exchanging them would turn the sign of the difference.
                check(DATEDIFF, part, {startDate, date},
                    number(DateReference::DateDiff(part, start, moment, referenceSow)),
                    u"CAST(CAST(%1 AS BIGINT) AS TEXT)");
                const std::optional<DateReference::Moment> truncated =
                    DateReference::DateTrunc(part, moment, referenceSow);
                check(DATETRUNC, part, {date},
                    truncated ? std::optional<std::string>(IsoText(*truncated)) : std::nullopt,
                    u"to_char(%1, 'YYYY-MM-DD HH24:MI:SS')");
            }
            // With no formula to check, the query would be a SELECT without columns.
            if (selects.empty())
                continue;
            const std::vector<std::optional<std::string>> got = SelectTexts(probe, selects);
            for (size_t column = 0; column < selects.size(); ++column) {
                // A NULL from the server is none and never equals an expected text, so it is
                // recorded as a disagreement.
                if (got[column] == expected[column])
                    continue;
                disagreements.insert(keys[column]);
                // emplace keeps an entry that exists, so the message shows the first date that
                // disagreed for the key.
                examples.emplace(keys[column],
                    IsoText(moment) + " gave " + got[column].value_or("NULL") + ", not " + expected[column] + ": " +
                        selects[column].toUtf8());
            }
        }
    }
    // The two loops compare the sets in both directions: a new disagreement fails the test, and so
    // does a known one that no longer occurs. A change to a formula therefore has to be matched in
    // AsterDisagreements.
    const std::set<std::string> known = AsterDisagreements();
    for (const std::string &key : disagreements) {
        if (!known.count(key))
            ADD_FAILURE() << "disagrees with the reference: " << key << " (" << examples[key] << ")";
    }
    for (const std::string &key : known)
        EXPECT_TRUE(disagreements.count(key)) << "now agrees with the reference: " << key;
}

} // namespace AsterLiveTests
