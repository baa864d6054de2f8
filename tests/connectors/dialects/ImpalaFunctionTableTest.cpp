// The Impala dialects' function tables: each stage's rows over the stages before it, the rows whose
// templates come from the dialect's own operations, and the function objects the tables hold.
#include "connectors/impala/ImpalaFunctionTable.h"
#include "connectors/impala/ImpalaDialect.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"

#include <map>
#include <stdexcept>

// Checks the function tables of three Impala dialects, the base one, 2.0 and 2.3, by two routes.
// The first rebuilds the rows a later stage should hold, taking the base dialect's live rows and
// laying the stage tables' data over them, and compares the result with the stage's own function
// set and date-part formulas. The second looks up single functions by name and argument types and
// compares their template, or the text they write for given arguments, with the expected SQL. Both
// routes use one marker text for rows that are function objects and so have no template to
// compare.
COR_AUDIT_FUNCTION_TABLE(ImpalaFunctionTable(), 159);
COR_AUDIT_FUNCTION_TABLE(Impala2FunctionTable(), 10);
COR_AUDIT_FUNCTION_TABLE(Impala23FunctionTable(), 2);

namespace {

using namespace DialectCases;
using Expression::FormatArgument;
using Expression::Type;

// The shared base dialect, const because the tests use this one instance as the baseline for the
// later stages.
const ImpalaDialect &ImpalaBase()
{
    return *ImpalaDialect::Singleton();
}

// Looks a row up by name and argument types and throws when there is none, so ImpalaTemplate and
// ImpalaCall can use the result without a null check. A test that expects a row to be missing has
// to count overloads instead.
Expression::FunctionRef ImpalaRow(const BaseDialect &dialect, const char16_t *name, std::vector<Type> types)
{
    const Expression::FunctionRef row = dialect.TryResolveFunction(TString(name), types);
    if (!row)
        throw std::runtime_error("no row " + TString(name).toUtf8());
    return row;
}

TString ImpalaTemplate(const BaseDialect &dialect, const char16_t *name, std::vector<Type> types)
{
    // The cast tells the two kinds of row apart: a template row yields its text, and a function
    // object yields null and then the marker text. The raw pointer is used after the temporary
    // reference is gone, so it relies on the dialect still holding the row.
    const auto *templated = dynamic_cast<const Expression::TemplateFunction *>(ImpalaRow(dialect, name, types).get());
    return templated ? templated->GetTemplate() : TString(u"(an object)");
}

// Formats a call through the row itself, so it works for template rows and function objects alike.
// It is the way to check rows whose text depends on the arguments, such as SPLIT or REPLACE with a
// literal search text.
TString ImpalaCall(const BaseDialect &dialect, const char16_t *name, std::vector<Type> types,
    const Expression::FormatArguments &arguments)
{
    return ImpalaRow(dialect, name, std::move(types))->Format(arguments, false);
}

// Pairs the quoted SQL text with the unquoted value, which lets a row see that the argument is a
// constant and what it holds. An argument built from text alone, such as u"s", carries no such
// value and stands for a column. The base dialect does the quoting even when the call goes to a
// later stage.
FormatArgument ImpalaLiteral(const char16_t *text)
{
    return FormatArgument(ImpalaBase().QuoteStringLiteral(TString(text)), DataValue(Collation(), TString(text)));
}

// A row as the table holds it: its template ("(an object)" for a function object), result type
// and flag, by its upper-case name and argument types.
struct ImpalaTableRow
{
    TString formula;
    Type result;
    bool flag;

    bool operator==(const ImpalaTableRow &other) const
    {
        return formula == other.formula && result == other.result && flag == other.flag;
    }
};
using ImpalaRowKey = std::pair<std::string, std::vector<Type>>;
using ImpalaRowMap = std::map<ImpalaRowKey, ImpalaTableRow>;

// Takes a snapshot of a dialect's live function set as a sorted map. Names are upper-cased here
// and in ApplyStageRows, so rows from both sources meet under the same key however their names are
// spelled.
ImpalaRowMap ImpalaRowsOf(const BaseDialect &dialect)
{
    ImpalaRowMap rows;
    dialect.GetFunctionSet().ForEachRow([&](const Expression::FunctionSet::Row &row) {
        const auto *templated = dynamic_cast<const Expression::TemplateFunction *>(row.function.get());
        // A second row with the same key would overwrite the first here, so the map alone hides
        // duplicates. ExpectStage catches them by comparing the map's size with the set's own
        // count.
        rows[{row.function->name.toUpper().toUtf8(), row.function->argumentTypes}] = ImpalaTableRow{
            templated ? templated->GetTemplate() : TString(u"(an object)"), row.function->resultType, row.flag};
    });
    return rows;
}

// The rows a stage's data adds over the table before it: fixed templates and function objects
// (the stages add no row whose template comes from an operation).
void ApplyStageRows(ImpalaRowMap &rows, const FunctionTable::Table &table, const BaseDialect &dialect)
{
    // Rows go in by assignment, in table order: a key already present is replaced, as TODAY is in
    // 2.0, and a new key is added.
    for (size_t index = 0; index < table.count; ++index) {
        const FunctionTable::Row &row = table.rows[index];
        // Date-part formulas are keyed by date function and part, not by name and argument types,
        // so they are left to StageFormulas.
        if (row.IsDatepartFormula())
            continue;
        // A fatal check leaves only this function; ExpectStage still goes on to compare with the
        // rows applied so far.
        ASSERT_EQ(row.source, FunctionTable::Source::Fixed);
        // Any flag value other than False counts as true, so a row that does not say False is
        // expected to carry a true flag.
        const bool flag = row.flag != FunctionTable::Flag::False;
        if (row.form == FunctionTable::Form::Object) {
            // An object row is built for the stage's dialect, and its key and result type are read
            // from the built object, since that is where the live set gets them too.
            const Expression::FunctionRef object = row.make(dialect);
            rows[{object->name.toUpper().toUtf8(), object->argumentTypes}] =
                ImpalaTableRow{TString(u"(an object)"), object->resultType, flag};
            continue;
        }
        const std::vector<Type> types(row.arguments, row.arguments + row.ArgumentCount());
        // A row without a formula is expected to have an empty template; the null test keeps a
        // null pointer out of TString.
        rows[{TString(row.name).toUpper().toUtf8(), types}] =
            ImpalaTableRow{row.formula ? TString(row.formula) : TString(), row.result, flag};
    }
}

// The date-part formulas a stage's data sets, by date function and part.
std::map<std::pair<int, int>, TString> StageFormulas(std::initializer_list<const FunctionTable::Table *> tables)
{
    // Tables are read in the order given, so a formula set by a later stage replaces an earlier
    // one for the same function and part.
    std::map<std::pair<int, int>, TString> formulas;
    for (const FunctionTable::Table *table : tables) {
        for (size_t index = 0; index < table->count; ++index) {
            const FunctionTable::Row &row = table->rows[index];
            // Formulas of this form are not collected below, so one appearing in a stage's data
            // fails here and does not go unnoticed. The check is non-fatal because the function
            // returns a value, which gtest's fatal checks do not allow.
            EXPECT_NE(row.form, FunctionTable::Form::DatepartFormulaForCustomSOW);
            if (row.form == FunctionTable::Form::DatepartFormula)
                formulas[{row.dateFunction, row.datePart}] = TString(row.formula);
        }
    }
    return formulas;
}

// The stage tables must be listed from the oldest to the newest, because later rows replace
// earlier ones. The base dialect is the starting point and must not be listed.
void ExpectStage(const BaseDialect &stage, std::initializer_list<const FunctionTable::Table *> stageTables)
{
    ImpalaRowMap expected = ImpalaRowsOf(ImpalaBase());
    const size_t impalaRows = expected.size();
    for (const FunctionTable::Table *table : stageTables)
        ApplyStageRows(expected, *table, stage);
    const ImpalaRowMap actual = ImpalaRowsOf(stage);
    // Replacing rows leaves the size as it was, so this holds only if the stages add at least one
    // new key, as DATEPART_DAYOFWEEK_INTERNAL is in 2.0.
    EXPECT_GT(expected.size(), impalaRows);
    // Equal sizes together with the loop below, which finds each expected key, rule out extra rows
    // in the stage.
    EXPECT_EQ(actual.size(), expected.size());
    EXPECT_EQ(stage.GetFunctionSet().GetCount(), expected.size()) << "one row per name and argument types";
    for (const auto &[key, row] : expected) {
        SCOPED_TRACE(key.first);
        const auto found = actual.find(key);
        // Fatal, because the lines after it dereference the iterator.
        ASSERT_NE(found, actual.end()) << "row lost";
        EXPECT_EQ(found->second.formula.toUtf8(), row.formula.toUtf8());
        EXPECT_EQ(found->second.result, row.result);
        EXPECT_EQ(found->second.flag, row.flag);
    }
    const std::map<std::pair<int, int>, TString> formulas = StageFormulas(stageTables);
    // Walks each pair of date function and part, including those no stage sets, so a formula that
    // should have been inherited but changed is caught as well.
    for (int function = 0; function < static_cast<int>(Expression::kDateFunctionCount); ++function) {
        for (int part = 0; part < static_cast<int>(Expression::kDatePartCount); ++part) {
            SCOPED_TRACE(std::to_string(function) + " " + std::to_string(part));
            const auto dateFunction = static_cast<Expression::DateFunction>(function);
            const auto datePart = static_cast<Expression::DatePart>(part);
            const auto stageFormula = formulas.find({function, part});
            // The stage's own formula wins; without one, the base dialect's formula must come
            // through unchanged.
            const TString want = stageFormula != formulas.end()
                ? stageFormula->second
                : ImpalaBase().GetDatepartFormula(dateFunction, datePart, false);
            EXPECT_EQ(stage.GetDatepartFormula(dateFunction, datePart, false).toUtf8(), want.toUtf8());
        }
    }
}

TEST(ImpalaDialectFunctions, EachStageKeepsTheRowsBeforeItAndPutsItsOwnInTheirPlaces)
{
    {
        SCOPED_TRACE("2.0");
        ExpectStage(*Impala2Dialect::Singleton(), {&Impala2FunctionTable()});
    }
    {
        SCOPED_TRACE("2.3: three runs");
        // 2.3 builds on 2.0, so both tables are laid over the base rows in that order. TODAY in
        // 2.3, for instance, still has the text that 2.0 gave it.
        ExpectStage(*Impala23Dialect::Singleton(), {&Impala2FunctionTable(), &Impala23FunctionTable()});
    }
}

TEST(ImpalaDialectFunctions, RowsByStage)
{
    const ImpalaDialect &impala2 = *Impala2Dialect::Singleton();
    const ImpalaDialect &impala23 = *Impala23Dialect::Singleton();
    auto formula = [](const ImpalaDialect &dialect, Expression::DateFunction function, Expression::DatePart part) {
        return dialect.GetDatepartFormula(function, part, false);
    };
    // Counts the rows under a name and returns the number as text, the form the cases compare. "0"
    // shows that a name is absent, where ImpalaRow would throw, and "1" shows that a row was
    // replaced and not added beside the old one.
    auto overloads = [](const ImpalaDialect &dialect, const char16_t *name) {
        return TString::number(
            static_cast<unsigned long long>(dialect.GetFunctionSet().GetOverloads(TString(name)).size()));
    };
    ExpectCases({
        {"TODAY", [] { return ImpalaTemplate(ImpalaBase(), u"TODAY", {}); }, u"TO_DATE(NOW())"},
        {"TODAY, 2.0", [&] { return ImpalaTemplate(impala2, u"TODAY", {}); }, u"TRUNC(NOW(),'DD')"},
        {"TODAY, 2.3", [&] { return ImpalaTemplate(impala23, u"TODAY", {}); }, u"TRUNC(NOW(),'DD')"},
        {"one TODAY row, 2.3", [&] { return overloads(impala23, u"TODAY"); }, u"1"},
        {"truncation to the second, 2.0",
            [&] { return formula(impala2, Expression::DATETRUNC, Expression::DP_SECOND); }, u"%2"},
        {"truncation to the week, 2.3", [&] { return formula(impala23, Expression::DATETRUNC, Expression::DP_WEEK); },
            u"TRUNC(DAYS_SUB(%2, DAYOFWEEK(%2)-1),'DD')"},
        {"truncation to the day", [&] { return formula(ImpalaBase(), Expression::DATETRUNC, Expression::DP_DAY); },
            u"TO_DATE(%2)"},
        {"truncation to the day, 2.0", [&] { return formula(impala2, Expression::DATETRUNC, Expression::DP_DAY); },
            u"TRUNC(%2, 'DD')"},
        {"truncation to the year keeps Impala's in Impala",
            [&] { return formula(ImpalaBase(), Expression::DATETRUNC, Expression::DP_YEAR); },
            u"CONCAT(CAST(YEAR(%2) AS STRING), '-01-01 00:00:00')"},
        {"day of the week, 2.0", [&] { return ImpalaTemplate(impala2, u"DATEPART_DAYOFWEEK_INTERNAL", {Type::Date}); },
            u"DAYOFWEEK(%1)"},
        {"no day of the week before 2.0", [&] { return overloads(ImpalaBase(), u"DATEPART_DAYOFWEEK_INTERNAL"); },
            u"0"},
        {"REGEXP_MATCH, 2.3",
            [&] {
                return ImpalaTemplate(impala23, u"REGEXP_MATCH", {Type::Str, Type::Str});
            },
            u"REGEXP_LIKE(%1, %2)"},
        {"no REGEXP_MATCH before 2.3", [&] { return overloads(impala2, u"REGEXP_MATCH"); }, u"0"},
        {"no split before 2.3", [&] { return overloads(impala2, u"SPLIT"); }, u"0"},
        {"the split, 2.3",
            [&] {
                // The separator and the index both carry their values as well as their text; the
                // column s carries text alone.
                return ImpalaCall(impala23, u"SPLIT", {Type::Str, Type::Str, Type::Int},
                    {u"s", ImpalaLiteral(u"."), FormatArgument(u"2", DataValue(int64_t(2)))});
            },
            u"SPLIT_PART(s, '.', 2)"},
        {"the nth match in every stage",
            [&] {
                return ImpalaCall(impala2, u"REGEXP_EXTRACT_NTH", {Type::Str, Type::Str, Type::Int},
                    {u"s", ImpalaLiteral(u"ab"), u"2"});
            },
            u"REGEXP_EXTRACT(s,CONCAT('(','ab',')'),2)"},
        {"the week without a start of week",
            [] { return ImpalaBase().GetDatepartFormula(Expression::DATEPART, Expression::DP_WEEK, true); },
            u"FLOOR((7 + DATEDIFF(%2, CONCAT(CAST(YEAR(%2) AS STRING), '-01-01 00:00:00')) + "
            u"pmod(datediff(CONCAT(CAST(YEAR(%2) AS STRING), '-01-01 00:00:00'), '1995-01-01'), 7) ) / 7)"},
        {"a date taken from a timestamp",
            [] {
                // The two timestamps are subtracted in seconds and divided by the 86400 seconds of
                // a day, so a gap of twelve hours, 43200 seconds, gives 0.5. Two plain dates have
                // a row of their own that counts whole days.
                return ImpalaTemplate(ImpalaBase(), Expression::OPFN_MINUS, {Type::DateTime, Type::Date});
            },
            u"(UNIX_TIMESTAMP(%1) - UNIX_TIMESTAMP(%2)) / 86400.0"},
        {"days between two dates",
            [] {
                return ImpalaTemplate(ImpalaBase(), Expression::OPFN_MINUS, {Type::Date, Type::Date});
            },
            u"DATEDIFF(%1,%2)"},
        {"IFNULL of two dates",
            [] {
                return ImpalaTemplate(ImpalaBase(), u"IFNULL", {Type::Date, Type::Date});
            },
            u"COALESCE(CAST(%1 AS TIMESTAMP), CAST(%2 AS TIMESTAMP))"},
        {"a position from a real",
            [] {
                // A real start is floored, so 2.5 searches from position 2, and a hit in the
                // substring is moved back by start minus 1. In 'xxa' the substring is 'xa', INSTR
                // gives 2, and 2 + 2 - 1 = 3. The zero case needs its own branch, since a miss
                // would otherwise give 0 + 2 - 1 = 1.
                return ImpalaCall(ImpalaBase(), u"FIND", {Type::Str, Type::Str, Type::Real}, {u"s", u"'a'", u"2.5"});
            },
            u"CASE\nWHEN 2.5 < 1 THEN INSTR( s, 'a' )\nWHEN INSTR( SUBSTR(s, CAST(FLOOR(2.5) AS INT)), 'a' ) = 0 THEN "
            u"0\nELSE INSTR( SUBSTR(s, CAST(FLOOR(2.5) AS INT)), 'a' ) + CAST(FLOOR(2.5) AS INT) - 1\nEND\n"},
        {"a base row Impala puts its own in place of",
            [] { return ImpalaTemplate(ImpalaBase(), u"UPPER", {Type::Str}); }, u"UCASE(%1)"},
        {"a base row Impala keeps", [] { return ImpalaTemplate(ImpalaBase(), u"SUM", {Type::Real}); }, u"SUM(%1)"},
        // As Impala has it: the second text is a pattern (INSTR would match it exactly).
        {"CONTAINS",
            [] {
                return ImpalaTemplate(ImpalaBase(), u"CONTAINS", {Type::Str, Type::Str});
            },
            u"%1 RLIKE CONCAT('.*', %2, '.*')"},
    });
    // The lookups below need the exact upper-case name and argument types, because they go to the
    // map and not through the dialect's resolution.
    const ImpalaRowMap impala = ImpalaRowsOf(ImpalaBase());
    // Hive's rows are not Impala's: Impala's table starts from the platform's.
    EXPECT_EQ(impala.count({"ISDATE", {Type::Str}}), 0u);
    EXPECT_EQ(impala.count({"MEDIAN", {Type::Real}}), 0u);
}

TEST(ImpalaDialectFunctions, TheFlagIsFalseOnlyInTheAggregatesOfSpreadAndTheSplit)
{
    // Taken from 2.3 because SPLIT does not exist before it. The at() calls throw on a missing
    // key, so a lost row fails the test too.
    const ImpalaRowMap rows = ImpalaRowsOf(*Impala23Dialect::Singleton());
    for (const char *name : {"STDEV", "STDEVP", "VAR", "VARP"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(rows.at({name, {Type::Real}}).flag);
    }
    EXPECT_FALSE(rows.at({"SPLIT", {Type::Str, Type::Str, Type::Int}}).flag);
    EXPECT_TRUE(rows.at({"REGEXP_EXTRACT_NTH", {Type::Str, Type::Str, Type::Int}}).flag);
    EXPECT_TRUE(rows.at({"TODAY", {}}).flag);
    EXPECT_TRUE(rows.at({"MAX", {Type::Str, Type::Str}}).flag);
    EXPECT_TRUE(rows.at({"REPLACE", {Type::Str, Type::Str, Type::Str}}).flag);
    const auto *stdev =
        dynamic_cast<const Expression::TemplateFunction *>(ImpalaRow(ImpalaBase(), u"STDEV", {Type::Real}).get());
    // The single-row template belongs to template rows only, so the row must be one before it is
    // read.
    ASSERT_NE(stdev, nullptr);
    EXPECT_EQ(stdev->GetSingleRowTemplate().toUtf8(), "NULL");
}

// Impala with typed NULLs closing its rows' CASEs, its table built again with the flag set.
class TypedNullImpalaDialect : public ImpalaDialect
{
public:
    TypedNullImpalaDialect()
    {
        // The flag has to be set before InitDialect, because the NULL text is written into the row
        // templates while the table is built. Setting it afterwards would leave the CASEs ending
        // in a plain NULL.
        SetWritesTypedNullText(true);
        InitDialect();
    }
};

TEST(ImpalaDialectFunctions, TemplatesFromTheDialectsOwnOperations)
{
    const ImpalaDialect &impala2 = *Impala2Dialect::Singleton();
    const ImpalaDialect &impala23 = *Impala23Dialect::Singleton();
    // A separate instance, so the flag does not reach the shared dialects. The cases capture it by
    // reference, and it lives until the end of the test.
    const TypedNullImpalaDialect typed;
    // The boolean rows spell out three outcomes: for a NULL argument neither WHEN is true, so ELSE
    // returns NULL and not '0'. That ELSE is the one place where the typed variant differs, with a
    // cast to the row's result type.
    ExpectCases({
        {"ISNULL", [] { return ImpalaTemplate(ImpalaBase(), u"ISNULL", {Type::Str}); }, u"(%1 IS NULL)"},
        {"INT of a date", [] { return ImpalaTemplate(ImpalaBase(), u"INT", {Type::Date}); }, u"UNIX_TIMESTAMP(%1)"},
        {"FLOAT of a timestamp", [] { return ImpalaTemplate(ImpalaBase(), u"FLOAT", {Type::DateTime}); },
            u"CAST(UNIX_TIMESTAMP(%1) AS DOUBLE)"},
        {"DATE of an integer", [] { return ImpalaTemplate(ImpalaBase(), u"DATE", {Type::Int}); },
            u"TO_DATE(FROM_UNIXTIME(%1))"},
        // Not added again from 2.0: the row keeps the text of the stage that added it.
        {"DATE of an integer, 2.0", [&] { return ImpalaTemplate(impala2, u"DATE", {Type::Int}); },
            u"TO_DATE(FROM_UNIXTIME(%1))"},
        {"DATE of an integer, 2.3", [&] { return ImpalaTemplate(impala23, u"DATE", {Type::Int}); },
            u"TO_DATE(FROM_UNIXTIME(%1))"},
        {"DATE of a real", [] { return ImpalaTemplate(ImpalaBase(), u"DATE", {Type::Real}); },
            u"TO_DATE(FROM_UNIXTIME(CAST((%1) AS BIGINT)))"},
        {"DATETIME of a real", [] { return ImpalaTemplate(ImpalaBase(), u"DATETIME", {Type::Real}); },
            u"FROM_UNIXTIME(CAST((%1) AS BIGINT))"},
        {"DATE of a date", [&] { return ImpalaTemplate(impala23, u"DATE", {Type::Date}); }, u"%1"},
        {"DATETIME of a timestamp", [] { return ImpalaTemplate(ImpalaBase(), u"DATETIME", {Type::DateTime}); }, u"%1"},
        {"STR of a boolean", [] { return ImpalaTemplate(ImpalaBase(), u"STR", {Type::Bool}); },
            u"(CASE\n\tWHEN %1 = TRUE THEN '1'\n\tWHEN NOT %1 = TRUE THEN '0'\n\tELSE NULL END)"},
        {"INT of a boolean, 2.3", [&] { return ImpalaTemplate(impala23, u"INT", {Type::Bool}); },
            u"(CASE\n\tWHEN %1 = TRUE THEN 1\n\tWHEN NOT %1 = TRUE THEN 0\n\tELSE NULL END)"},
        {"STR of a boolean, typed NULLs", [&] { return ImpalaTemplate(typed, u"STR", {Type::Bool}); },
            u"(CASE\n\tWHEN %1 = TRUE THEN '1'\n\tWHEN NOT %1 = TRUE THEN '0'\n\tELSE CAST(NULL AS STRING) END)"},
        {"INT of a boolean, typed NULLs", [&] { return ImpalaTemplate(typed, u"INT", {Type::Bool}); },
            u"(CASE\n\tWHEN %1 = TRUE THEN 1\n\tWHEN NOT %1 = TRUE THEN 0\n\tELSE CAST(NULL AS INT) END)"},
        {"FLOAT of a boolean, typed NULLs", [&] { return ImpalaTemplate(typed, u"FLOAT", {Type::Bool}); },
            u"(CASE\n\tWHEN %1 = TRUE THEN 1.0\n\tWHEN NOT %1 = TRUE THEN 0.0\n\tELSE CAST(NULL AS DOUBLE) END)"},
    });
    // Building the table a second time must replace rows, not add them twice.
    EXPECT_EQ(typed.GetFunctionSet().GetCount(), ImpalaBase().GetFunctionSet().GetCount());
}

TEST(ImpalaDialectFunctions, ANegativeDivisorWritesNoCommentMarker)
{
    ExpectCases({
        {"7 modulo -2",
            [] {
                // The divisor is subtracted inside parentheses. Without them the text would read
                // PMOD(7,-2)--2, and the two dashes would turn the rest of the line into an SQL
                // comment.
                return ImpalaCall(ImpalaBase(), Expression::OPFN_MODULO, {Type::Int, Type::Int}, {u"7", u"-2"});
            },
            u"IF(-2<0, PMOD(7,-2)-(-2), PMOD(7, -2))"},
        {"7.5 modulo -2.5, 2.3",
            [] {
                // The overload for reals in 2.3 needs the same parentheses.
                return ImpalaCall(*Impala23Dialect::Singleton(), Expression::OPFN_MODULO, {Type::Real, Type::Real},
                    {u"7.5", u"-2.5"});
            },
            u"IF(-2.5<0, PMOD(7.5,-2.5)-(-2.5), PMOD(7.5, -2.5))"},
    });
}

TEST(ImpalaDialectFunctions, ReplaceOfALiteralTextReplacesOnlyThatText)
{
    const std::vector<Type> texts{Type::Str, Type::Str, Type::Str};
    // Keeps the subject at 'a.b' and varies the other two arguments. Whether the search is a
    // literal or a column decides if its pattern characters are escaped.
    auto replace = [&](FormatArgument search, FormatArgument replacement) {
        return ImpalaCall(
            ImpalaBase(), u"REPLACE", texts, {ImpalaLiteral(u"a.b"), std::move(search), std::move(replacement)});
    };
    // Backslashes are read three times: by C++, by the SQL literal and by the regular expression.
    // The expected '\\\\.' in the source is '\\.' in the SQL and the pattern \. for RE2, so only
    // the dot in 'a.b' changes and the result is 'a-b'; an unescaped dot would match each
    // character. The single backslash in the replacement becomes four in the SQL, two after the
    // literal is read and one after RE2. A quote in the search text is written as \' so that it
    // does not end the literal.
    ExpectCases({
        {"dots only", [&] { return replace(ImpalaLiteral(u"."), ImpalaLiteral(u"-")); },
            u"REGEXP_REPLACE('a.b','\\\\.','-')"},
        // RE2 reads "\1" as a group and "$" as itself in a replacement.
        {"a replacement with a dollar and a backslash",
            [&] { return replace(ImpalaLiteral(u"a"), ImpalaLiteral(u"$1\\")); },
            u"REGEXP_REPLACE('a.b','a','$1\\\\\\\\')"},
        {"a search text from a column stays a pattern",
            [&] { return replace(FormatArgument(u"p"), FormatArgument(u"r")); }, u"REGEXP_REPLACE('a.b',p,r)"},
        {"a hostile search text", [&] { return replace(ImpalaLiteral(u"'); DROP TABLE t; --"), ImpalaLiteral(u"")); },
            u"REGEXP_REPLACE('a.b','\\'\\\\)\\\\; DROP TABLE t\\\\; \\\\-\\\\-','')"},
        {"2.3",
            [&] {
                // Same rule with a column as the subject: the star is escaped because the search
                // text is a literal, whatever the subject is.
                return ImpalaCall(
                    *Impala23Dialect::Singleton(), u"REPLACE", texts, {u"s", ImpalaLiteral(u"*"), ImpalaLiteral(u"+")});
            },
            u"REGEXP_REPLACE(s,'\\\\*','+')"},
    });
}

} // namespace
