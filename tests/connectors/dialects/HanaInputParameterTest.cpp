// The input parameters of HANA's analytic views: the PLACEHOLDER clauses both HANA dialects write
// from real variables collections between a table and its alias, the values read back through
// both of their quoting levels, the log of inconsistent variables and the refusals.
#include "connectors/hana/HanaDialect.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/corsys/StringHelpers.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/support/OpenLogFile.h"

#include <optional>

namespace HanaInputParameterTests {

using namespace DialectCases;

// The plain dialect comes first. The pointers are to singletons, so nobody deletes them, and the
// loops below tell the two apart by comparing with HanaDialect::Singleton().
std::vector<const HanaDialect *> HanaDialects()
{
    return {HanaDialect::Singleton(), HanaAnalyticDialect::Singleton()};
}

const TString kTable(u"\"_SYS_BIC\".\"sales/SALES_VIEW\"");
// The alias carries its quotes while the variables' relation attribute holds the bare name sales.
// The two match only in quoted form: the unquoted alias tried further down yields no clause.
const TString kAlias(u"\"sales\"");

// Pairs the value with its text. A special value gets an empty text instead, so GetString() is not
// called on it.
RefCntPtr<const DBVariableValueDataModel> Value(const DataValue &value)
{
    return new DBVariableValueDataModel(value, value.IsSpecial() ? TString() : value.GetString());
}

DataValue Text(const char16_t *text)
{
    return DataValue(Collation(), TString(text));
}

// A variable of the relation "sales" unless another is given; no placeholder name when null.
DBVariableRef Variable(const char16_t *guid, DataType type, bool multiple, std::vector<DataValue> values,
    const char16_t *placeholderName = u"$$P$$", const char16_t *relation = u"sales")
{
    // The one guid text serves as identifier and as the only part of the qualified name, so a test
    // needs to invent just one name per variable.
    DBVariableRef variable =
        new Database_Variable_DataModel(TString(guid), QualifiedName({TString(guid)}), TString(u"hana.1"), type);
    variable->SetMultipleValues(multiple);
    // A null pointer leaves the attribute out altogether, which differs from setting it to empty
    // text. The tests use both forms for the placeholder name below.
    if (relation)
        variable->SetAttribute(TString(XMLTokens::attrDBVarRelationName), Text(relation));
    if (placeholderName)
        variable->SetAttribute(TString(XMLTokens::attrDBVarPlaceholderName), Text(placeholderName));
    DBVariableValues current;
    for (const DataValue &value : values)
        current.push_back(Value(value));
    variable->SetCurrentValues(std::move(current));
    return variable;
}

// Keeps the order of the given list, which is the order the clauses are written in. Only the
// references are moved; a variable the caller also holds is shared, not copied.
DBVariablesRef Collection(std::vector<DBVariableRef> variables)
{
    DBVariablesRef collection = new Database_VariablesCollection_DataModel();
    for (DBVariableRef &variable : variables)
        collection->AddVariable(std::move(variable));
    return collection;
}

// Runs the two steps that make up a FROM clause: the first picks the variables belonging to the
// alias and writes their bracketed clauses, or empty text, and the second sets that between table
// and alias. Note that the first takes the alias before the table.
TString FromClause(const HanaDialect &dialect, std::vector<DBVariableRef> variables)
{
    // Held in a local so that the pointer from c_str() stays valid during the second call.
    const TString parameters = dialect.FormatFromClauseWithVariables(kAlias, kTable, Collection(std::move(variables)));
    return dialect.FormatFromClauseWithInputParameters(kTable.c_str(), parameters.c_str(), kAlias.c_str());
}

// The clause of one variable inside the frame the FROM clause puts it in.
TString Framed(const char16_t *clause)
{
    return kTable + u" ( " + clause + u" ) " + kAlias;
}

// The explicit DT_DATE makes the value a pure date; QuarterPast() below leaves the type out and
// gets a date-time.
DataValue Day(int year, int month, int day)
{
    return DataValue(DateTime(year, month, day), DT_DATE);
}

// The quarter of a second is there on purpose: the expected texts end at 13:14:15, so a fraction
// that slipped into the clause would be noticed.
DataValue QuarterPast()
{
    return DataValue(DateTime(2024, 2, 29, 13, 14, 15, 0.25));
}

// Covers each data type as a single value and, where the writing differs, as a list, in both
// dialects.
TEST(HanaDialectInputParameters, EachKindOfValueStandsInItsPlaceholder)
{
    for (const HanaDialect *hana : HanaDialects()) {
        SCOPED_TRACE(hana == HanaDialect::Singleton() ? "plain" : "analytic");
        const HanaDialect &dialect = *hana;
        // The returned lambda holds its own counted reference to the variable, which keeps it
        // alive until the case runs.
        auto from = [&dialect](DBVariableRef variable) {
            return [&dialect, variable] { return FromClause(dialect, {variable}); };
        };
        // A single string is written as one literal. A list is first joined from literals and then
        // quoted as a whole, so inner quotes double: A and B give 'A','B', and that gives
        // '''A'',''B'''. Integers have no inner quotes, hence '1,2'. Nulls drop out without
        // leaving a comma. The temporaries behind Framed(...).c_str() live until the end of this
        // full statement, so the table must be used up within the call.
        ExpectCases({
            {"single string", from(Variable(u"v", DT_STRING, false, {Text(u"abc")})),
                Framed(u"'PLACEHOLDER' = ('$$P$$', 'abc')").c_str()},
            {"multi-valued strings", from(Variable(u"v", DT_STRING, true, {Text(u"A"), Text(u"B")})),
                Framed(u"'PLACEHOLDER' = ('$$P$$', '''A'',''B''')").c_str()},
            {"multi-valued integers",
                from(Variable(u"v", DT_INTEGER, true, {DataValue(int64_t(1)), DataValue(int64_t(2))})),
                Framed(u"'PLACEHOLDER' = ('$$P$$', '1,2')").c_str()},
            {"single integer", from(Variable(u"v", DT_INTEGER, false, {DataValue(int64_t(5))})),
                Framed(u"'PLACEHOLDER' = ('$$P$$', '5')").c_str()},
            {"single boolean", from(Variable(u"v", DT_BOOLEAN, false, {DataValue(true)})),
                Framed(u"'PLACEHOLDER' = ('$$P$$', '1')").c_str()},
            {"single real", from(Variable(u"v", DT_REAL, false, {DataValue(2.5)})),
                Framed(u"'PLACEHOLDER' = ('$$P$$', '2.5E0')").c_str()},
            {"single date", from(Variable(u"v", DT_DATE, false, {Day(2024, 2, 29)})),
                Framed(u"'PLACEHOLDER' = ('$$P$$', '2024-02-29')").c_str()},
            {"multi-valued dates", from(Variable(u"v", DT_DATE, true, {Day(2024, 2, 29), Day(2024, 3, 1)})),
                Framed(u"'PLACEHOLDER' = ('$$P$$', '''2024-02-29'',''2024-03-01''')").c_str()},
            {"single date-time", from(Variable(u"v", DT_DATETIME, false, {QuarterPast()})),
                Framed(u"'PLACEHOLDER' = ('$$P$$', '2024-02-29 13:14:15')").c_str()},
            {"multi-valued date-times", from(Variable(u"v", DT_DATETIME, true, {QuarterPast()})),
                Framed(u"'PLACEHOLDER' = ('$$P$$', '''2024-02-29 13:14:15''')").c_str()},
            {"nulls skipped among values",
                from(Variable(u"v", DT_STRING, true, {DataValue::MakeNull(DT_STRING), Text(u"A")})),
                Framed(u"'PLACEHOLDER' = ('$$P$$', '''A''')").c_str()},
            {"a placeholder name holding a quote", from(Variable(u"v", DT_STRING, false, {Text(u"abc")}, u"$$P'x$$")),
                Framed(u"'PLACEHOLDER' = ('$$P''x$$', 'abc')").c_str()},
            {"a single string holding a quote", from(Variable(u"v", DT_STRING, false, {Text(u"O'Neil")})),
                Framed(u"'PLACEHOLDER' = ('$$P$$', 'O''Neil')").c_str()},
        });
    }
}

// Checks which variables contribute to a clause and what remains of the FROM clause when none
// does.
TEST(HanaDialectInputParameters, VariablesOfTheRelationJoinInTheirOrder)
{
    const HanaDialect &dialect = *HanaDialect::Singleton();
    const DBVariableRef first = Variable(u"a", DT_STRING, false, {Text(u"x")}, u"$$A$$");
    const DBVariableRef otherRelation = Variable(u"b", DT_STRING, false, {Text(u"y")}, u"$$B$$", u"costs");
    // The null relation leaves the attribute unset, so this variable belongs to no alias.
    const DBVariableRef noRelation = Variable(u"c", DT_STRING, false, {Text(u"z")}, u"$$C$$", nullptr);
    const DBVariableRef second = Variable(u"d", DT_INTEGER, false, {DataValue(int64_t(3))}, u"$$D$$");
    // Has a value, but only a null, which is skipped when the list is written; the next variable
    // has no value at all. Both must vanish without leaving an empty PLACEHOLDER or a stray comma.
    const DBVariableRef allNull = Variable(u"e", DT_STRING, true, {DataValue::MakeNull(DT_STRING)}, u"$$E$$");
    const DBVariableRef noValues = Variable(u"f", DT_STRING, true, {}, u"$$F$$");
    // Six variables go into the first case and two come out, in the collection's order and not
    // sorted by name, as the second case shows by turning them round. Without parameters the
    // joining step still writes both of its blanks, so table and alias end up two blanks apart; a
    // null parameter text counts as empty there.
    ExpectCases({
        {"two variables of the relation",
            [&] {
                return FromClause(dialect, {first, otherRelation, noRelation, allNull, noValues, second});
            },
            Framed(u"'PLACEHOLDER' = ('$$A$$', 'x'), 'PLACEHOLDER' = ('$$D$$', '3')").c_str()},
        {"in the collection's order",
            [&] {
                return FromClause(dialect, {second, first});
            },
            Framed(u"'PLACEHOLDER' = ('$$D$$', '3'), 'PLACEHOLDER' = ('$$A$$', 'x')").c_str()},
        {"only null values: no clause",
            [&] { return dialect.FormatFromClauseWithVariables(kAlias, kTable, Collection({allNull})); }, u""},
        {"no values: no clause",
            [&] { return dialect.FormatFromClauseWithVariables(kAlias, kTable, Collection({noValues})); }, u""},
        {"no variable of the relation: the table, two blanks and the alias",
            [&] {
                return FromClause(dialect, {otherRelation, allNull});
            },
            (kTable + u"  " + kAlias).c_str()},
        {"an empty collection", [&] { return FromClause(dialect, {}); }, (kTable + u"  " + kAlias).c_str()},
        {"an alias as given, unquoted, matches no quoted relation",
            [&] { return dialect.FormatFromClauseWithVariables(TString(u"sales"), kTable, Collection({first})); }, u""},
        {"the relation's name as given",
            [&] { return dialect.GetVariableRelationName(kAlias, kTable, Collection({first})); }, u"\"sales\""},
        {"an unquoted relation's name as given",
            [&] { return dialect.GetVariableRelationName(TString(u"sales"), kTable, Collection({})); }, u"sales"},
        {"the three texts joined by blanks",
            [&] { return dialect.FormatFromClauseWithInputParameters(u"t", u"( p )", u"a"); }, u"t ( p ) a"},
        {"empty texts kept between blanks",
            [&] { return dialect.FormatFromClauseWithInputParameters(u"", nullptr, u""); }, u"  "},
    });
}

// A value in quotes of its own: its outer quote runs are written with a backslash for the view.
TEST(HanaDialectInputParameters, QuotedValuesHaveTheirQuoteRunsEscaped)
{
    const HanaDialect &dialect = *HanaDialect::Singleton();
    auto values = [&dialect](bool multiple, std::vector<DataValue> given) {
        return [&dialect, multiple, given] {
            DBVariableValues current;
            for (const DataValue &value : given)
                current.push_back(Value(value));
            // The separator " | " occurs in no expected text, so a value split into several items
            // would show.
            return JoinString(
                dialect.FormatDBVarPlaceholderValues(TString(u"[v]"), multiple, DT_STRING, current), TString(u" | "));
        };
    };
    // Goes through the whole variable, so it shows what the second quoting of a list does to the
    // backslashes, which the item cases above cannot.
    auto clause = [&dialect](bool multiple, const char16_t *text) {
        return [&dialect, multiple, text] {
            return dialect.FormatDBVarPlaceholder(Variable(u"v", DT_STRING, multiple, {Text(text)}));
        };
    };
    // 'abc' first becomes the literal '''abc''', then a backslash goes before the doubled quote at
    // each end: '\''abc\'''. With doubled quotes the front backslash precedes the whole run, the
    // back one only the last pair. Both ends must have such quotes, so 'abc and abc' stay plain
    // literals. In a list every quote doubles again but the backslashes do not, which gives
    // '''\''''abc\'''''''.
    ExpectCases({
        {"a value in quotes", values(false, {Text(u"'abc'")}), u"'\\''abc\\'''"},
        {"two quotes", values(false, {Text(u"''")}), u"'\\''\\'''"},
        {"a value in doubled quotes", values(false, {Text(u"''ab''")}), u"'\\''''ab''\\'''"},
        // A literal of fewer than six characters is never changed.
        {"one quote", values(false, {Text(u"'")}), u"''''"},
        {"a quote only at the start", values(false, {Text(u"'abc")}), u"'''abc'"},
        {"a quote only at the end", values(false, {Text(u"abc'")}), u"'abc'''"},
        {"a single clause", clause(false, u"'abc'"), u"'PLACEHOLDER' = ('$$P$$', '\\''abc\\''')"},
        {"a multi-valued clause", clause(true, u"'abc'"), u"'PLACEHOLDER' = ('$$P$$', '''\\''''abc\\''''''')"},
    });
}

// One SQL string literal from the start of the text: its value and the text after it.
std::optional<std::pair<TString, TString>> ReadLiteral(const TString &text)
{
    // Anything but an opening quote, empty text included, is no literal. The loop below can
    // therefore start at index 1.
    if (text.empty() || text.front() != u'\'')
        return std::nullopt;
    TString value;
    for (size_t index = 1; index < text.size(); ++index) {
        if (text[index] != u'\'') {
            value.push_back(text[index]);
            continue;
        }
        // Two quotes in a row stand for one in the value, and the extra step skips the second. For
        // 'O''N',x the value is O'N and the rest is ,x. The length check comes first because the
        // closing quote may be the last character.
        if (index + 1 < text.size() && text[index + 1] == u'\'') {
            value.push_back(u'\'');
            ++index;
            continue;
        }
        // A quote without a partner ends the literal; what follows is handed back unread for the
        // caller to judge.
        return std::make_pair(value, TString(text.substr(index + 1)));
    }
    // The text ran out before a closing quote was found.
    return std::nullopt;
}

// The inner list: literals separated by commas, nothing else.
std::optional<std::vector<TString>> ReadList(TString text)
{
    std::vector<TString> values;
    // Ends for any input, since each round either returns or takes off a literal of at least two
    // characters and a comma.
    while (true) {
        const auto literal = ReadLiteral(text);
        if (!literal)
            return std::nullopt;
        values.push_back(literal->first);
        if (literal->second.empty())
            return values;
        if (literal->second.front() != u',')
            return std::nullopt;
        // After a trailing comma the remaining text is empty, so the next ReadLiteral() fails and
        // the list is rejected rather than read as complete.
        text = TString(literal->second.substr(1));
    }
}

// Reads the clause back as SQL would, instead of comparing it with a fixed text: the outer literal
// is undone first, then each item in it. O'Neil is written as 'O''Neil' and, one level up, as
// ''O''''Neil''; both readings together must restore it.
TEST(HanaDialectInputParameters, MultipleValuesReadBackThroughBothQuotingLevels)
{
    // Each value holds something that a wrong level of quoting would trip over: a quote, the comma
    // that separates items, and the dollar signs of placeholder names.
    const std::vector<TString> expected{TString(u"O'Neil"), TString(u"a,b"), TString(u"$$x$$")};
    for (const HanaDialect *hana : HanaDialects()) {
        SCOPED_TRACE(hana == HanaDialect::Singleton() ? "plain" : "analytic");
        const TString from =
            FromClause(*hana, {Variable(u"v", DT_STRING, true, {Text(u"O'Neil"), Text(u"a,b"), Text(u"$$x$$")})});
        // Stops right before the outer literal's opening quote, where ReadLiteral() has to begin.
        const TString head = kTable + u" ( 'PLACEHOLDER' = ('$$P$$', ";
        // Must be an ASSERT, since substr() below throws if the text is shorter than the head.
        ASSERT_TRUE(from.startsWith(head)) << from.toUtf8();
        const auto outer = ReadLiteral(TString(from.substr(head.size())));
        ASSERT_TRUE(outer) << from.toUtf8();
        // What is left must be just the bracket of the PLACEHOLDER pair, the bracket of the frame
        // and the alias. A quote doubled too few times would end the literal early and leave part
        // of the values here.
        EXPECT_EQ(outer->second.toUtf8(), (u") ) " + kAlias).toUtf8());
        const auto inner = ReadList(outer->first);
        ASSERT_TRUE(inner) << outer->first.toUtf8();
        // The loop indexes both lists by the expected size, so the sizes have to agree before it
        // starts.
        ASSERT_EQ(inner->size(), expected.size());
        for (size_t index = 0; index < expected.size(); ++index)
            EXPECT_EQ((*inner)[index].toUtf8(), expected[index].toUtf8());
    }
}

// Sends the shared log to a file in a folder of the test's own, so that a test can compare the
// exact warnings. GoogleTest builds a new fixture for each test, and the log opens in SetUp(), so
// Warnings() sees the lines of the current test only.
class HanaDialectPlaceholderLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogImpl::Get().Open(TPath(m_folder / "log.txt"));
        // The threshold is lowered to debug so that warnings are surely written; otherwise an
        // empty list in the tests below would prove nothing.
        LogImpl::Get().SetMinimalAcceptedSeverity(TString(u"debug"));
    }
    void TearDown() override
    {
        // TearDown() runs before the fixture's members are destroyed, so the file is closed while
        // m_folder still exists.
        LogImpl::Get().Close();
        LogImpl::Get().SetMinimalAcceptedSeverity(TString());
    }

    // The warnings logged since the log was opened, the line heads cut off.
    std::vector<std::string> Warnings() const
    {
        std::vector<std::string> warnings;
        // The log is still open for writing at this point, which is why the helper for open log
        // files is used.
        const std::string text = CorTest::ReadOpenLogFile(m_folder / "log.txt");
        const std::string tag = "] warn: ";
        for (size_t start = 0; start < text.size();) {
            // A last line without a line break gives npos. The length end - start is then huge and
            // substr() cuts it to what is left, and the step at the bottom of the loop ends the
            // walk.
            const size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end - start);
            // Keeps only lines with the warning tag and drops the tag with everything before it,
            // so the rest of the line head need not be known to the tests.
            const size_t found = line.find(tag);
            if (found != std::string::npos)
                warnings.push_back(line.substr(found + tag.size()));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return warnings;
    }

    static DBVariableValues Values(std::vector<DataValue> values)
    {
        DBVariableValues current;
        for (const DataValue &value : values)
            current.push_back(Value(value));
        return current;
    }

    CorTest::TempDir m_folder;
};

// A mismatch between configuration and values is reported but does not stop the writing: both
// strings are kept and the null is dropped.
TEST_F(HanaDialectPlaceholderLog, ThreeValuesOfASingleValuedVariableAreWrittenAndLogged)
{
    const HanaDialect &dialect = *HanaDialect::Singleton();
    const std::vector<TString> items = dialect.FormatDBVarPlaceholderValues(
        TString(u"[Region]"), false, DT_STRING, Values({Text(u"N"), DataValue::MakeNull(DT_STRING), Text(u"S")}));
    EXPECT_EQ(JoinString(items, TString(u",")).toUtf8(), "'N','S'");
    // For a single-valued string the items are joined as they are, without the second quoting, so
    // the extra value appears as a further literal inside the brackets.
    EXPECT_EQ(dialect.FormatPlaceholderClause(TString(u"$$R$$"), false, DT_STRING, items).toUtf8(),
        "'PLACEHOLDER' = ('$$R$$', 'N','S')");
    // The count takes the NULL in too.
    EXPECT_EQ(Warnings(),
        std::vector<std::string>{"FormatDBVarPlaceholder: Inconsistent configuration encountered for "
                                 "variable '[Region]': configured as single-valued but found 3 "
                                 "values. Continuing anyway."});
}

// Each value is written by its own type, not the variable's: 7 stays bare among strings, and the
// date in an integer list gets quotes.
TEST_F(HanaDialectPlaceholderLog, AValueOfAnotherTypeJoinsTheLogLine)
{
    const HanaDialect &dialect = *HanaDialect::Singleton();
    const std::vector<TString> items = dialect.FormatDBVarPlaceholderValues(
        TString(u"[Region]"), false, DT_STRING, Values({Text(u"N"), DataValue(int64_t(7)), Text(u"S")}));
    EXPECT_EQ(JoinString(items, TString(u",")).toUtf8(), "'N',7,'S'");
    const std::vector<TString> mismatched = dialect.FormatDBVarPlaceholderValues(
        TString(u"[Year]"), true, DT_INTEGER, Values({DataValue(int64_t(2024)), Day(2024, 2, 29)}));
    // Inside the value list's literal, a value of the wrong type stays one item.
    EXPECT_EQ(dialect.FormatPlaceholderClause(TString(u"$$Y$$"), false, DT_INTEGER, {TString(u"'x'')--'")}).toUtf8(),
        "'PLACEHOLDER' = ('$$Y$$', '''x'''')--''')");
    // Each inconsistent call logs one line, and the first one joins both complaints in it.
    // FormatPlaceholderClause() was also called in between but adds no line.
    EXPECT_EQ(Warnings(),
        (std::vector<std::string>{"FormatDBVarPlaceholder: Inconsistent configuration encountered for variable "
                                  "'[Region]': configured as single-valued but found 3 values, and configured as "
                                  "string but found value of type integer. Continuing anyway.",
            "FormatDBVarPlaceholder: Inconsistent configuration encountered for variable '[Year]': configured as "
            "integer but found value of type date. Continuing anyway."}));
    EXPECT_EQ(JoinString(mismatched, TString(u",")).toUtf8(), "2024,'2024-02-29'");
}

// The counterpart to the two tests above. A missing placeholder name and an empty one are treated
// alike: no clause and no warning.
TEST_F(HanaDialectPlaceholderLog, ConsistentVariablesAndMissingPlaceholderNamesLogNothing)
{
    const HanaDialect &dialect = *HanaDialect::Singleton();
    EXPECT_EQ(dialect.FormatDBVarPlaceholder(Variable(u"v", DT_STRING, true, {Text(u"A"), Text(u"B")})).toUtf8(),
        "'PLACEHOLDER' = ('$$P$$', '''A'',''B''')");
    EXPECT_EQ(dialect.FormatDBVarPlaceholder(Variable(u"w", DT_STRING, false, {Text(u"A")}, nullptr)).toUtf8(), "");
    EXPECT_EQ(dialect.FormatDBVarPlaceholder(Variable(u"x", DT_STRING, false, {Text(u"A")}, u"")).toUtf8(), "");
    // No placeholder name: not even the values are looked at.
    EXPECT_EQ(dialect.FormatDBVarPlaceholderValues(TString(u"[v]"), false, DT_STRING, {}).size(), 0u);
    // Checked last so that it covers all the calls above at once, including the one with no
    // values.
    EXPECT_EQ(Warnings(), std::vector<std::string>{});
}

// Each case must throw. Null references are recognised by the text of the failed check, and NUL
// characters by an error number with no text given.
TEST(HanaDialectInputParameters, BrokenVariablesAreRefused)
{
    const HanaDialect &dialect = *HanaDialect::Singleton();
    ExpectRefusals({
        {"a null collection",
            [&] {
                dialect.FormatFromClauseWithVariables(
                    kAlias, kTable, RefCntPtr<const Database_VariablesCollection_DataModel>());
            },
            u"m_object != nullptr"},
        {"a null variable", [&] { dialect.FormatDBVarPlaceholder(RefCntPtr<const Database_Variable_DataModel>()); },
            u"m_object != nullptr"},
        {"a null value",
            [&] {
                dialect.FormatDBVarPlaceholderValues(
                    TString(u"[v]"), false, DT_STRING, {RefCntPtr<const DBVariableValueDataModel>()});
            },
            u"m_object != nullptr"},
        {"a NUL in a value",
            [&] {
                // The explicit length of 3 is needed because a string built from the bare pointer
                // would end at the NUL and hold only a. The same goes for the lengths given in the
                // cases below.
                dialect.FormatDBVarPlaceholder(
                    Variable(u"v", DT_STRING, false, {DataValue(Collation(), TString(std::u16string(u"a\0b", 3)))}));
            },
            nullptr, 14},
        {"a NUL in a multi-valued value",
            [&] {
                dialect.FormatDBVarPlaceholder(
                    Variable(u"v", DT_STRING, true, {DataValue(Collation(), TString(std::u16string(u"a\0b", 3)))}));
            },
            nullptr, 14},
        {"a NUL in a placeholder name",
            [&] {
                dialect.FormatPlaceholderClause(
                    TString(std::u16string(u"$$\0$$", 5)), false, DT_STRING, {TString(u"'a'")});
            },
            nullptr, 14},
        {"a NUL in a relation name",
            [&] {
                DBVariableRef variable = Variable(u"v", DT_STRING, false, {Text(u"a")});
                // Replaces the relation name that Variable() has set. The name matches no alias
                // here, yet the call must still be refused instead of passing over the variable.
                variable->SetAttribute(TString(XMLTokens::attrDBVarRelationName),
                    DataValue(Collation(), TString(std::u16string(u"s\0", 2))));
                dialect.FormatFromClauseWithVariables(kAlias, kTable, Collection({variable}));
            },
            nullptr, 14},
    });
}

TEST(HanaDialectInputParameters, AnUnknownVariableTypeRaisesTheEnumerationError)
{
    const HanaDialect &dialect = *HanaDialect::Singleton();
    // One value of a multi-valued variable is a consistent count, so the type is the only thing
    // wrong with the call.
    const DBVariableValues values{Value(Text(u"A"))};
    // Written out by hand because the class of the exception matters here as well as its message.
    // An exception of any other class leaves the test and is reported by GoogleTest as a failure.
    try {
        dialect.FormatDBVarPlaceholderValues(TString(u"[v]"), true, static_cast<DataType>(6), values);
        ADD_FAILURE() << "not refused";
    } catch (const LogicException &) {
        // Handlers are tried in order, so a LogicException ends here and does not reach the
        // message comparison below.
        ADD_FAILURE() << "a logic exception";
    } catch (const CorvaneException &error) {
        // The expected message is looked up by its number, so a change of its wording does not
        // break the test.
        EXPECT_EQ(error.GetMessage().toUtf8(), LookupTStr(1237050406).toUtf8());
    }
}

} // namespace HanaInputParameterTests
