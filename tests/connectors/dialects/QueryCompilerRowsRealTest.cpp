// Every function row of each leaf's dialect pushed over a table of inputs, in the select list, in a
// filter and as a group key (an aggregation row as a measure of one-row groups), against what the
// probe reads for the row on each input alone; the aggregations the engine lacks over the whole
// table against a small reference.
#include "platform/corcore/Tuple.h"
#include "platform/cordata/EngineFunctions.h"
#include "platform/cordata/QueryCompiler.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/QueryExpression.h"
#include "tests/connectors/dialects/QueryCompilerLeaves.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

using namespace QueryCompilerReal;
using namespace LogicalQuery;
using Expression::Type;

constexpr const char16_t *kInputs = u"qc_rows_inputs";
constexpr const char16_t *kNumbers = u"qc_rows_numbers";
constexpr int kInputCount = 7;
// The inputs whose real is NaN or an infinity (where the server holds them).
constexpr int kFirstInfinite = 4;
constexpr int kLastInfinite = 6;

// NULL, zero, negatives, the int64 limits, NaN and the infinities where the type holds them, empty
// and non-ASCII text with a 4-byte UTF-8 character, the first and last dates.
std::vector<std::string> InputTable(Server server)
{
    const bool postgres = server == Server::Postgres;
    const bool mariadb = server == Server::MariaDb;
    const std::string text = mariadb ? "VARCHAR(64) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin" : "TEXT";
    const std::string real = postgres ? "DOUBLE PRECISION" : mariadb ? "DOUBLE" : "REAL";
    const std::string timestamp = mariadb ? "DATETIME" : "TIMESTAMP";
    const std::string nan = postgres ? "'NaN'" : "1e300";
    const std::string infinity = postgres ? "'Infinity'" : mariadb ? "1.5e-300" : "9e999";
    const std::string minusInfinity = postgres ? "'-Infinity'" : mariadb ? "-1e300" : "-9e999";
    const std::string no = postgres ? "false" : "0";
    const std::string yes = postgres ? "true" : "1";
    // The SQLite driver writes a character above U+FFFF into the statement as its two surrogates'
    // bytes, which end the literal: it gets a 3-byte one.
    const std::string wide = server == Server::Sqlite ? "\xEF\xBD\xB1x" : "\xF0\x9F\x98\x80x";
    const std::string table = "qc_rows_inputs";
    return {"DROP TABLE IF EXISTS " + table,
        "CREATE TABLE " + table + " (k INTEGER NOT NULL, i BIGINT, r " + real + ", s " + text + ", d DATE, t " +
            timestamp + ", b BOOLEAN)",
        "INSERT INTO " + table +
            " VALUES (1, NULL, NULL, NULL, NULL, NULL, NULL), (2, 0, 0, '', '0001-01-01', "
            "'0001-01-01 00:00:00', " +
            no + "), (3, -7, -2.5, 'K\xC3\xB6ln', '9999-12-31', '9999-12-31 23:59:59', " + yes +
            "), (4, 9223372036854775807, " + nan +
            ", '\xE6\x9D\xB1\xE4\xBA\xAC', '2024-02-29', "
            "'2024-02-29 12:34:56', " +
            no + "), (5, -9223372036854775808, " + infinity + ", '" + wide +
            "', "
            "'1970-01-01', '1970-01-01 00:00:00', " +
            yes + "), (6, 42, " + minusInfinity +
            ", ' padded ', "
            "'2000-03-01', '2000-03-01 23:59:59', NULL), (7, 1, 0.5, 'ABC', '1999-12-31', '1999-12-31 06:30:00', " +
            yes + ")"};
}

// Small groups of numbers for the aggregations the engine lacks.
std::vector<std::string> NumberTable(Server server)
{
    const std::string real = server == Server::Postgres ? "DOUBLE PRECISION"
        : server == Server::MariaDb                     ? "DOUBLE"
                                                        : "REAL";
    const std::string table = "qc_rows_numbers";
    return {"DROP TABLE IF EXISTS " + table,
        "CREATE TABLE " + table + " (k INTEGER NOT NULL, g INTEGER, x " + real + ", y " + real + ")",
        "INSERT INTO " + table +
            " VALUES (1, 1, 2, 1), (2, 1, 4, 3), (3, 1, 4, 2), (4, 1, 5, NULL), (5, 1, NULL, 7), "
            "(6, 2, -1.5, 2), (7, 2, 3.25, -4), (8, 2, 3.25, 1), (9, 3, 8, 8)"};
}

const char16_t *ColumnOf(Type type)
{
    switch (type) {
    case Type::Int:
        return u"i";
    case Type::Real:
        return u"r";
    case Type::Str:
        return u"s";
    case Type::Date:
        return u"d";
    case Type::DateTime:
        return u"t";
    case Type::Bool:
        return u"b";
    default:
        return nullptr;
    }
}

// Where a leaf's server answers a check otherwise than the probe does, by the server's design: the
// leaves (a prefix of their names), the row and its argument columns, the check.
struct Disagreement
{
    const char *leaves;
    const char *row;
    const char *check;
    const char *reason;
};

const Disagreement kDisagreements[] = {
    // MariaDB groups a rounded double as a decimal of 17 digits: 1e300 and -1e300 fall into the groups
    // 1e17 and -1e17, while the same call in the select list keeps the double.
    {"MariaDB 4", "CEILING(r)", "group", "a rounded double is grouped as a 17-digit decimal"},
    {"MariaDB 4", "FLOOR(r)", "group", "a rounded double is grouped as a 17-digit decimal"},
    {"MariaDB 4", "ROUND(r)", "group", "a rounded double is grouped as a 17-digit decimal"},
    {"MariaDB 4", "HEXBINX(r,r)", "group", "a rounded double is grouped as a 17-digit decimal"},
    {"MariaDB 4", "HEXBINY(r,r)", "group", "a rounded double is grouped as a 17-digit decimal"},
    // A date out of range is MariaDB's zero date, which is not NULL to the server, but the driver
    // reads it as NULL.
    {"MariaDB 4.0", "DATE(r)", "filter", "FROM_DAYS beyond the calendar gives the zero date"},
    {"MariaDB 4.1", "DATE(r)", "filter", "FROM_DAYS beyond the calendar gives the zero date"},
    {"MariaDB 4.1", "DATE(s)", "filter", "DATE of the empty text gives the zero date"},
    {"MariaDB 4.1", "DATETIME(s)", "filter", "TIMESTAMP of the empty text gives the zero date"},
    // SQLite under the MarkLogic dialect: DATETIME answers a date row with a date and a time, which
    // the engine reads as the date alone; TRUNC, POWER and FLOOR answer reals where the row gives an
    // integer, which the engine refuses; the driver types COALESCE's column by its first value, the
    // integer 0, and reads the reals after it as integers.
    {"SQLite MarkLogic", "+(d,i)", "value", "DATETIME of a date row gives a date and time"},
    {"SQLite MarkLogic", "+(d,i)", "group", "DATETIME of a date row gives a date and time"},
    {"SQLite MarkLogic", "+(i,d)", "value", "DATETIME of a date row gives a date and time"},
    {"SQLite MarkLogic", "+(i,d)", "group", "DATETIME of a date row gives a date and time"},
    {"SQLite MarkLogic", "-(d,i)", "value", "DATETIME of a date row gives a date and time"},
    {"SQLite MarkLogic", "-(d,i)", "group", "DATETIME of a date row gives a date and time"},
    {"SQLite MarkLogic", "INT(d)", "value", "TRUNC gives a real"},
    {"SQLite MarkLogic", "INT(d)", "group", "TRUNC gives a real"},
    {"SQLite MarkLogic", "INT(t)", "value", "TRUNC gives a real"},
    {"SQLite MarkLogic", "INT(t)", "group", "TRUNC gives a real"},
    {"SQLite MarkLogic", "SQUARE(i)", "value", "POWER gives a real"},
    {"SQLite MarkLogic", "SQUARE(i)", "group", "POWER gives a real"},
    {"SQLite MarkLogic", "SYS_NUMBIN(r,r)", "value", "FLOOR gives a real"},
    {"SQLite MarkLogic", "SYS_NUMBIN(r,r)", "group", "FLOOR gives a real"},
    {"SQLite MarkLogic", "ZN(r)", "value", "the driver types COALESCE by its first value, an integer"},
};

const Disagreement *DisagreementOf(const std::string &leaf, const std::string &row, const char *check)
{
    for (const Disagreement &known : kDisagreements) {
        if (leaf.rfind(known.leaves, 0) == 0 && row == known.row && std::string(check) == known.check)
            return &known;
    }
    return nullptr;
}

// One call of a row and how the probe writes it for one input.
struct RowCall
{
    TString name;
    std::vector<QueryExpressionRef> arguments;
    DataType type = DT_UNKNOWN;
    // The text of the call over the argument texts given.
    std::function<TString(const std::vector<TString> &)> write;
    std::vector<const char16_t *> columns;
    // Per argument: a condition written as the column's comparison with 1 (MariaDB holds a boolean
    // as a number).
    std::vector<bool> compared;

    // The row and its argument columns, as the disagreements name them.
    std::string Label() const
    {
        std::string label = name.toUtf8() + "(";
        for (size_t index = 0; index < columns.size(); ++index)
            label += (index ? "," : "") + TString(columns[index]).toUtf8();
        return label + ")";
    }
};

// What a run of a row over one leaf checks, and what it found.
class RowRun
{
public:
    RowRun(const Leaf &leaf, std::map<std::string, std::pair<bool, std::string>> &probed)
        : m_leaf(leaf), m_probed(probed), m_table(leaf.Table(kInputs, true))
    { }

    // The call in the select list, in a filter and as a group key (aggregate: the measure of one-row
    // groups, against the single-row text).
    void Check(const RowCall &call, bool aggregate)
    {
        std::map<int, std::string> expected;
        std::vector<int> failing;
        // The single-row text of an aggregation holds for finite numbers (CORR and COVARP of one
        // NaN are NaN on the server, NULL and 0 in the text).
        const bool finiteOnly =
            aggregate && std::count(call.columns.begin(), call.columns.end(), std::u16string_view(u"r"));
        for (int k = 1; k <= kInputCount; ++k) {
            const std::optional<std::string> value =
                finiteOnly && k >= kFirstInfinite && k <= kLastInfinite ? std::nullopt : Probe(call, k);
            if (value)
                expected[k] = *value;
            else
                failing.push_back(k);
        }
        m_compared += expected.size();
        m_leftOut += failing.size();
        if (expected.empty())
            return;
        const LogicalOpRef inputs = Without(failing);
        const auto binding = [&]() { return QueryBindings{{Name(u"v"), Call(call.name, call.arguments)}}; };
        // A call without arguments reads nothing of the inputs (NOW): pushed, its value is the server's
        // moment.
        if (call.columns.empty()) {
            QueryBindings selected{{Name(u"k"), Field(u"k")}};
            selected.push_back(binding().front());
            Pushed(*std::make_shared<ProjectLogicalOp>(inputs, selected), call, "value");
            return;
        }
        if (aggregate) {
            const auto grouped =
                std::make_shared<AggregateLogicalOp>(inputs, QueryBindings{{Name(u"k"), Field(u"k")}}, binding());
            ExpectValues(*grouped, expected, call);
            return;
        }
        QueryBindings selected{{Name(u"k"), Field(u"k")}};
        selected.push_back(binding().front());
        ExpectValues(*std::make_shared<ProjectLogicalOp>(inputs, selected), expected, call);

        // A filter: the call itself when it is a condition, else its NULL test.
        const bool condition = call.type == DT_BOOLEAN;
        QueryExpressionRef predicate = Call(call.name, call.arguments);
        if (!condition)
            predicate = Call(TString(u"ISNULL"), {predicate});
        std::map<int, std::string> kept;
        for (const auto &[k, value] : expected) {
            if (condition ? value == "true" : value == "<null>")
                kept[k] = std::to_string(k);
        }
        const auto filtered = std::make_shared<ProjectLogicalOp>(
            std::make_shared<SelectLogicalOp>(inputs, predicate), QueryBindings{{Name(u"k"), Field(u"k")}});
        ExpectKeys(*filtered, kept, call);

        // A group key: each value with the number of inputs that give it.
        std::map<std::string, int64_t> groups;
        for (const auto &[k, value] : expected)
            ++groups[value];
        const auto grouped = std::make_shared<AggregateLogicalOp>(
            inputs, binding(), QueryBindings{{Name(u"n"), Call(TString(u"COUNT"), {Field(u"k")})}});
        ExpectGroups(*grouped, groups, call);
    }

    size_t Pushed() const { return m_pushed; }
    // Inputs compared, and left out where the server refuses the call on them or answers another
    // type.
    size_t Compared() const { return m_compared; }
    size_t LeftOut() const { return m_leftOut; }
    const std::vector<std::string> &InMemory() const { return m_inMemory; }
    const std::vector<std::string> &Disagreements() const { return m_disagreements; }

private:
    // What the probe reads for the call on one input alone: each argument the input's value of its
    // column; none when the server refuses it for that input.
    std::optional<std::string> Probe(const RowCall &call, int k)
    {
        const SQLDialect &dialect = *m_leaf.dialect;
        std::vector<TString> texts;
        for (size_t index = 0; index < call.columns.size(); ++index) {
            const TString value = u"(SELECT " + dialect.QuoteIdentifier(TString(call.columns[index])) + u" FROM " +
                dialect.QuoteIdentifier(TString(kInputs)) + u" WHERE " + dialect.QuoteIdentifier(TString(u"k")) +
                u" = " + TString::number(k) + u")";
            texts.push_back(call.compared[index] ? u"(" + value + u" = 1)" : value);
        }
        const TString text = call.write(texts);
        const std::string key = m_leaf.name.substr(0, m_leaf.name.find(' ')) + "|" + text.toUtf8();
        const auto known = m_probed.find(key);
        if (known != m_probed.end())
            return known->second.first ? std::optional<std::string>(known->second.second) : std::nullopt;
        std::optional<std::string> value;
        try {
            value = Canonical(m_leaf.probe->Select(text), call.type);
            // The server's answer is not of the row's type (a square beyond the integers): the
            // engine cannot read it, and the input is left out.
            if (value->rfind("<not ", 0) == 0)
                value.reset();
        } catch (const DataSourceException &) { }
        m_probed[key] = {value.has_value(), value.value_or(std::string())};
        return value;
    }

    LogicalOpRef Without(const std::vector<int> &failing) const
    {
        LogicalOpRef inputs = std::make_shared<RelationLogicalOp>(QualifiedName::ParseUnquoted(TString(kInputs)));
        if (failing.empty())
            return inputs;
        std::vector<QueryExpressionRef> others;
        for (const int k : failing)
            others.push_back(Call(TString(u"<>"), {Field(u"k"), Int(k)}));
        return std::make_shared<SelectLogicalOp>(
            inputs, others.size() == 1 ? others.front() : Call(TString(u"AND"), std::move(others)));
    }

    // The query's rows through the engine, which must push it whole; none when it is not pushed,
    // or when the engine refuses the server's answer where the server disagrees so by design.
    std::optional<std::vector<std::vector<std::string>>> Pushed(
        const LogicalOp &query, const RowCall &call, const char *check)
    {
        const std::vector<FederatedTable> tables{m_table};
        TString reason;
        const std::optional<PushedQuery> pushed = QueryCompiler(tables).Compile(query, &reason);
        if (!pushed) {
            m_inMemory.push_back(reason.toUtf8());
            return std::nullopt;
        }
        ++m_pushed;
        m_leaf.protocol->Reset();
        try {
            RefCntPtr<TupleSource> rows = FederationEngine(tables).Eval(query);
            std::vector<std::vector<std::string>> read = CanonicalRows(*rows);
            EXPECT_EQ(m_leaf.protocol->Statements().size(), 1u);
            EXPECT_EQ(m_leaf.protocol->RowsRead(), read.size());
            return read;
        } catch (const DataSourceException &error) {
            if (const Disagreement *known = DisagreementOf(m_leaf.name, call.Label(), check))
                m_disagreements.push_back(call.Label() + " " + check + ": " + known->reason);
            else
                ADD_FAILURE() << pushed->sql.toUtf8() << "\n" << error.GetMessage().toUtf8();
            return std::nullopt;
        }
    }

    // The rows read equal the probe's, or differ where the server disagrees by design (and still
    // does).
    template<typename Rows>
    void ExpectAgreement(const Rows &read, const Rows &expected, const RowCall &call, const char *check)
    {
        const Disagreement *known = DisagreementOf(m_leaf.name, call.Label(), check);
        if (!known) {
            EXPECT_EQ(read, expected) << call.Label() << " " << check;
            return;
        }
        EXPECT_NE(read, expected) << call.Label() << " " << check << " now agrees: " << known->reason;
        m_disagreements.push_back(call.Label() + " " + check + ": " + known->reason);
    }

    void ExpectValues(const LogicalOp &query, const std::map<int, std::string> &expected, const RowCall &call)
    {
        const auto rows = Pushed(query, call, "value");
        if (!rows)
            return;
        std::map<int, std::string> read;
        for (const std::vector<std::string> &row : *rows)
            read[std::stoi(row.at(0))] = row.at(1);
        ExpectAgreement(read, expected, call, "value");
    }

    void ExpectKeys(const LogicalOp &query, const std::map<int, std::string> &expected, const RowCall &call)
    {
        const auto rows = Pushed(query, call, "filter");
        if (!rows)
            return;
        std::map<int, std::string> read;
        for (const std::vector<std::string> &row : *rows)
            read[std::stoi(row.at(0))] = row.at(0);
        ExpectAgreement(read, expected, call, "filter");
    }

    void ExpectGroups(const LogicalOp &query, const std::map<std::string, int64_t> &expected, const RowCall &call)
    {
        const auto rows = Pushed(query, call, "group");
        if (!rows)
            return;
        std::map<std::string, int64_t> read;
        for (const std::vector<std::string> &row : *rows)
            read[row.at(0)] += std::stoll(row.at(1));
        ExpectAgreement(read, expected, call, "group");
    }

    const Leaf &m_leaf;
    std::map<std::string, std::pair<bool, std::string>> &m_probed;
    FederatedTable m_table;
    size_t m_pushed = 0;
    size_t m_compared = 0;
    size_t m_leftOut = 0;
    std::vector<std::string> m_inMemory;
    std::vector<std::string> m_disagreements;
};

// The call of a plain row, its arguments the input columns of its types; none for a type the
// inputs lack.
std::optional<RowCall> PlainCall(const Expression::Function &row, bool booleanColumn)
{
    if (row.resultType == Type::Unknown)
        return std::nullopt;
    RowCall call;
    call.name = row.name;
    call.type = ExpressionEnumResolver::ExprTypeToDataType(row.resultType);
    for (const Type type : row.argumentTypes) {
        const char16_t *column = ColumnOf(type);
        if (!column)
            return std::nullopt;
        call.columns.push_back(column);
        const bool compared = type == Type::Bool && !booleanColumn;
        call.compared.push_back(compared);
        call.arguments.push_back(compared ? Call(TString(u"="), {Field(column), Int(1)}) : Field(column));
    }
    call.write = [&row](const std::vector<TString> &texts) {
        Expression::FormatArguments arguments;
        for (const TString &text : texts)
            arguments.emplace_back(text);
        return row.Format(arguments, false);
    };
    return call;
}

constexpr const char16_t *kDatePartNames[] = {
    u"year", u"quarter", u"month", u"dayofyear", u"day", u"weekday", u"week", u"hour", u"minute", u"second"};

// A date-part row's call for one date part: its first argument the part's name, as a query gives
// it; the text through GetDatepartFormula or the row's template with FormatDatepart's keyword.
std::optional<RowCall> DatePartCall(
    const SQLDialect &dialect, const Expression::Function &row, const char16_t *partName, bool booleanColumn)
{
    std::optional<RowCall> call = PlainCall(row, booleanColumn);
    const std::optional<Expression::DateFunction> function = Expression::DateFunctionOf(row.name);
    const std::optional<Expression::DatePart> part = Expression::DatePartOf(TString(partName));
    if (!call || !function || !part)
        return std::nullopt;
    call->arguments.insert(
        call->arguments.begin(), new LiteralQueryExpression(DataValue(GetUnknownCollation(), TString(partName))));
    call->write = [&dialect, &row, function = *function, part = *part](const std::vector<TString> &texts) {
        Expression::FormatArguments arguments{Expression::FormatArgument(dialect.FormatDatepart(function, part))};
        for (const TString &text : texts)
            arguments.emplace_back(text);
        const TString formula = dialect.GetDatepartFormula(function, part, false);
        return formula.empty() ? row.Format(arguments, false)
                               : Expression::TranslateFormula(formula, Expression::ArgumentTexts(arguments));
    };
    return call;
}

std::vector<std::string> RowTables(const Leaf &leaf)
{
    std::vector<std::string> statements = InputTable(leaf.server);
    const std::vector<std::string> numbers = NumberTable(leaf.server);
    statements.insert(statements.end(), numbers.begin(), numbers.end());
    return statements;
}

using QueryCompilerRealRows = LeafSuite<&RowTables>;

TEST_F(QueryCompilerRealRows, EveryRowInTheSelectListAFilterAndAGroupByGivesWhatItGivesOnEachInputAlone)
{
    std::map<std::string, std::pair<bool, std::string>> probed;
    for (const std::unique_ptr<Leaf> &leaf : s_leaves) {
        SCOPED_TRACE(leaf->name);
        RowRun run(*leaf, probed);
        const FederatedTable inputs = leaf->Table(kInputs, true);
        const bool booleanColumn =
            std::any_of(inputs.columns.begin(), inputs.columns.end(), [](const MetadataRecord &column) {
                return column.GetRemoteName() == TString(u"b") && column.GetLocalType() == DT_BOOLEAN;
            });
        size_t rows = 0;
        leaf->dialect->GetFunctionSet().ForEachRow([&](const Expression::FunctionSet::Row &entry) {
            const Expression::Function &row = *entry.function;
            const auto *templated = dynamic_cast<const Expression::TemplateFunction *>(&row);
            const bool aggregate = (row.flags & Expression::FC_AGGREGATE) != 0;
            if (row.IsVarArgs())
                return;
            // The engine's comparison of a date with a datetime is written through the datetimes'
            // row, the date as its midnight: a row of the two types is never pushed for it.
            const auto typed = [&row](Type type) {
                return std::find(row.argumentTypes.begin(), row.argumentTypes.end(), type) != row.argumentTypes.end();
            };
            if (EngineFunctions::IsComparison(row.name) && typed(Type::Date) && typed(Type::DateTime))
                return;
            if (templated && templated->GetKind() == Expression::TemplateFunction::Kind::DatePart) {
                for (const char16_t *part : kDatePartNames) {
                    std::optional<RowCall> call = DatePartCall(*leaf->dialect, row, part, booleanColumn);
                    if (!call)
                        return;
                    SCOPED_TRACE(row.name.toUtf8() + "/" + TString(part).toUtf8());
                    run.Check(*call, false);
                }
                ++rows;
                return;
            }
            std::optional<RowCall> call = PlainCall(row, booleanColumn);
            if (!call)
                return;
            SCOPED_TRACE(row.name.toUtf8() + "/" + std::to_string(row.argumentTypes.size()));
            if (aggregate) {
                // The one-row group's value is the single-row text's.
                if (!templated || templated->GetSingleRowTemplate().empty())
                    return;
                const TString single = templated->GetSingleRowTemplate();
                call->write = [single](const std::vector<TString> &texts) {
                    return Expression::TranslateFormula(single, texts);
                };
            }
            ++rows;
            run.Check(*call, aggregate);
        });
        std::cout << leaf->name << ": " << rows << " rows, " << run.Pushed() << " queries pushed, "
                  << run.InMemory().size() << " in memory; " << run.Compared() << " inputs compared, " << run.LeftOut()
                  << " left out\n";
        for (const std::string &reason : run.InMemory())
            std::cout << "  in memory: " << reason << "\n";
        for (const std::string &reason : run.Disagreements())
            std::cout << "  the server's own answer: " << reason << "\n";
    }
}

// The numbers of qc_rows_numbers by group: x and y, NULL as none.
struct NumberRow
{
    int g;
    std::optional<double> x;
    std::optional<double> y;
};
const NumberRow kNumberRows[] = {{1, 2, 1}, {1, 4, 3}, {1, 4, 2}, {1, 5, std::nullopt}, {1, std::nullopt, 7},
    {2, -1.5, 2}, {2, 3.25, -4}, {2, 3.25, 1}, {3, 8, 8}};

// The aggregations the engine lacks, as SQL defines them: NULLs left out, a sample's statistic of
// fewer than two values NULL.
std::string Reference(const TString &name, const std::vector<NumberRow> &rows)
{
    std::vector<double> xs;
    std::vector<std::pair<double, double>> pairs;
    for (const NumberRow &row : rows) {
        if (row.x)
            xs.push_back(*row.x);
        if (row.x && row.y)
            pairs.emplace_back(*row.x, *row.y);
    }
    const auto real = [](std::optional<double> value) {
        return value ? Canonical(DataValue(*value), DT_REAL) : std::string("<null>");
    };
    if (name == u"COUNTD")
        return std::to_string(std::set<double>(xs.begin(), xs.end()).size());
    const bool paired = name == u"CORR" || name == u"COVAR" || name == u"COVARP";
    const size_t n = paired ? pairs.size() : xs.size();
    const bool sample = name == u"STDEV" || name == u"VAR" || name == u"COVAR" || name == u"CORR";
    if (n == 0 || (sample && n < 2))
        return "<null>";
    double meanX = 0, meanY = 0;
    for (size_t index = 0; index < n; ++index) {
        meanX += paired ? pairs[index].first : xs[index];
        meanY += paired ? pairs[index].second : 0;
    }
    meanX /= n;
    meanY /= n;
    double xx = 0, yy = 0, xy = 0;
    for (size_t index = 0; index < n; ++index) {
        const double dx = (paired ? pairs[index].first : xs[index]) - meanX;
        const double dy = paired ? pairs[index].second - meanY : 0;
        xx += dx * dx;
        yy += dy * dy;
        xy += dx * dy;
    }
    const double divisor = sample ? double(n - 1) : double(n);
    if (name == u"VAR" || name == u"VARP")
        return real(xx / divisor);
    if (name == u"STDEV" || name == u"STDEVP")
        return real(std::sqrt(xx / divisor));
    if (name == u"COVAR" || name == u"COVARP")
        return real(xy / divisor);
    if (xx == 0 || yy == 0)
        return "<null>";
    return real(xy / std::sqrt(xx * yy));
}

// Equal, numbers within a relative 1e-9 (a server and the engine add in their own orders).
bool Near(const std::vector<std::string> &left, const std::vector<std::string> &right)
{
    if (left.size() != right.size())
        return false;
    for (size_t index = 0; index < left.size(); ++index) {
        if (left[index] == right[index])
            continue;
        char *end = nullptr;
        const double a = std::strtod(left[index].c_str(), &end);
        const double b = std::strtod(right[index].c_str(), &end);
        if (!(std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b))))
            return false;
    }
    return true;
}

std::vector<std::vector<std::string>> Sorted(std::vector<std::vector<std::string>> rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ExpectNear(
    const std::vector<std::vector<std::string>> &read, const std::vector<std::vector<std::string>> &expected)
{
    bool near = read.size() == expected.size();
    for (size_t index = 0; near && index < read.size(); ++index)
        near = Near(read[index], expected[index]);
    EXPECT_TRUE(near) << ::testing::PrintToString(read) << "\nexpected " << ::testing::PrintToString(expected);
}

// The aggregation rows over the whole table and over groups: the engine's own against its
// evaluation in memory, the others against the reference.
TEST_F(QueryCompilerRealRows, AggregationsOverGroupsGiveTheEnginesAnswerOrTheReferences)
{
    for (const std::unique_ptr<Leaf> &leaf : s_leaves) {
        SCOPED_TRACE(leaf->name);
        const std::vector<FederatedTable> pushed{leaf->Table(kNumbers, true)};
        const std::vector<FederatedTable> inMemory{leaf->Table(kNumbers, false)};
        size_t checked = 0;
        leaf->dialect->GetFunctionSet().ForEachRow([&](const Expression::FunctionSet::Row &entry) {
            const Expression::Function &row = *entry.function;
            const bool reals = std::all_of(
                row.argumentTypes.begin(), row.argumentTypes.end(), [](Type type) { return type == Type::Real; });
            if ((row.flags & Expression::FC_AGGREGATE) == 0 || !reals || row.argumentTypes.empty() ||
                row.argumentTypes.size() > 2)
                return;
            SCOPED_TRACE(row.name.toUtf8());
            std::vector<QueryExpressionRef> arguments{Field(u"x")};
            if (row.argumentTypes.size() == 2)
                arguments.push_back(Field(u"y"));
            for (const bool grouped : {false, true}) {
                const LogicalOpRef numbers =
                    std::make_shared<RelationLogicalOp>(QualifiedName::ParseUnquoted(TString(kNumbers)));
                const auto query = std::make_shared<AggregateLogicalOp>(numbers,
                    grouped ? QueryBindings{{Name(u"g"), Field(u"g")}} : QueryBindings{},
                    QueryBindings{{Name(u"v"), Call(row.name, arguments)}});
                ASSERT_TRUE(QueryCompiler(pushed).Compile(*query));
                RefCntPtr<TupleSource> rows = FederationEngine(pushed).Eval(*query);
                const std::vector<std::vector<std::string>> read = Sorted(CanonicalRows(*rows));
                std::vector<std::vector<std::string>> expected;
                if (EngineFunctions::IsAggregation(row.name)) {
                    RefCntPtr<TupleSource> evaluated = FederationEngine(inMemory).Eval(*query);
                    expected = Sorted(CanonicalRows(*evaluated));
                } else {
                    std::map<int, std::vector<NumberRow>> groups;
                    for (const NumberRow &number : kNumberRows)
                        groups[grouped ? number.g : 0].push_back(number);
                    for (const auto &[g, members] : groups) {
                        std::vector<std::string> line;
                        if (grouped)
                            line.push_back(std::to_string(g));
                        line.push_back(Reference(row.name, members));
                        expected.push_back(std::move(line));
                    }
                    expected = Sorted(expected);
                }
                ExpectNear(read, expected);
                ++checked;
            }
        });
        EXPECT_GE(checked, 10u);
        std::cout << leaf->name << ": " << checked << " aggregations over groups\n";
    }
}

} // namespace
