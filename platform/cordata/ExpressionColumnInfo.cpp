#include "platform/cordata/ExpressionColumnInfo.h"

#include "platform/cordata/Column.h"
#include "platform/cordata/FieldValidator.h"

namespace Expression {

namespace {

// Functions over the rows of a query's result (their partition and order), which only the client
// that holds the result can compute.
constexpr const char16_t *kTableCalculationFunctions[] = {u"FIRST", u"INDEX", u"LAST", u"LOOKUP", u"PREVIOUS_VALUE",
    u"RANK", u"RANK_DENSE", u"RANK_MODIFIED", u"RANK_PERCENTILE", u"RANK_UNIQUE", u"RUNNING_AVG", u"RUNNING_COUNT",
    u"RUNNING_MAX", u"RUNNING_MIN", u"RUNNING_SUM", u"SIZE", u"TOTAL", u"WINDOW_AVG", u"WINDOW_COUNT", u"WINDOW_MAX",
    u"WINDOW_MEDIAN", u"WINDOW_MIN", u"WINDOW_PERCENTILE", u"WINDOW_STDEV", u"WINDOW_STDEVP", u"WINDOW_SUM",
    u"WINDOW_VAR", u"WINDOW_VARP"};

} // namespace

ColumnInfo::ColumnInfo(const FieldValidator &validator, const DataSource &home, const Column &column)
    : m_valid(validator.IsValidFormula(home, column.GetFormula()))
    , m_local(validator.CallsAnyFunction(home, column, LocalFunctions()))
    , m_dimNodes(FieldValidator::HasLevelOfDetail(column.GetFormula()))
{ }

const std::set<TString> &ColumnInfo::LocalFunctions()
{
    static const std::set<TString> functions(
        std::begin(kTableCalculationFunctions), std::end(kTableCalculationFunctions));
    return functions;
}

} // namespace Expression
