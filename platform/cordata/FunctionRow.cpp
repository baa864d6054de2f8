/*
 * Checks function table rows as plain data and works out how many placeholders a row's template
 * may use. CheckRow tests the fields that the row's form needs, then compares the highest
 * placeholder of a given template with Arity or ArgumentCount. It returns the first problem it
 * finds as text, so a row with several problems reports one at a time.
 */
#include "platform/cordata/FunctionRow.h"

#include "platform/corsys/TFormatString.h"

#include <algorithm>

namespace FunctionTable {

namespace {

// The category bits (and their two combinations) a function row may carry.
constexpr uint32_t kCategories[] = {1, 2, 4, 8, 16, 17, 20, 32, 64, 128};

} // namespace

size_t FormulaArity(Expression::DateFunction function, bool customStartOfWeek)
{
    switch (function) {
    case Expression::DATENAME:
    case Expression::DATEPART:
    case Expression::DATETRUNC:
        return customStartOfWeek ? 3 : 2;
    // The count is 3 whatever customStartOfWeek says: keyword, number and date.
    case Expression::DATEADD:
        return 3;
    case Expression::DATEDIFF:
        return customStartOfWeek ? 4 : 3;
    }
    return 0;
}

size_t Row::ArgumentCount() const
{
    switch (form) {
    case Form::Function0:
    case Form::Real0:
    // Date-part formulas count 0 here because their placeholders follow from the date function;
    // Arity handles them.
    case Form::DatepartFormula:
    case Form::DatepartFormulaForCustomSOW:
    case Form::Object:
        return 0;
    case Form::Function1:
    case Form::Real1:
    case Form::Int1:
    case Form::Agg:
    case Form::DatepartFunction1:
        return 1;
    case Form::Function2:
    case Form::Real2:
    case Form::Int2:
    case Form::Agg2:
    case Form::DatepartFunction2:
        return 2;
    case Form::Function3:
        return 3;
    case Form::Function4:
        return 4;
    }
    return 0;
}

size_t Row::Arity() const
{
    if (IsDatepartFormula())
        return FormulaArity(dateFunction, form == Form::DatepartFormulaForCustomSOW);
    // The date-part keyword takes "%1", so DatepartFunction2 with its two arguments may use up to
    // "%3".
    if (form == Form::DatepartFunction1 || form == Form::DatepartFunction2)
        return ArgumentCount() + 1;
    return ArgumentCount();
}

std::optional<TString> CheckRow(const Row &row)
{
    // Object rows carry neither name nor category, so they must leave before those checks.
    if (row.form == Form::Object)
        return row.make ? std::nullopt : std::optional<TString>(TString(u"a function object row makes nothing"));
    if (row.IsDatepartFormula()) {
        // Both codes are checked before Arity is asked, because FormulaArity gives 0 for an
        // unknown function.
        if (row.dateFunction >= Expression::kDateFunctionCount || row.datePart >= Expression::kDatePartCount)
            return TFormatString(u"the date function %1 or the date part %2 is not a code")
                .arg(static_cast<int>(row.dateFunction))
                .arg(static_cast<int>(row.datePart))
                .str();
        if (row.form == Form::DatepartFormulaForCustomSOW && row.dateFunction == Expression::DATEADD)
            return TString(u"DATEADD takes no start of week");
    } else {
        if (!row.name || !*row.name)
            return TString(u"a function row has no name");
        // Only the listed values pass: 17 (1 and 16) is accepted, while 3 and the default 0 are
        // refused.
        if (std::find(std::begin(kCategories), std::end(kCategories), row.category) == std::end(kCategories))
            return TFormatString(u"%1: the category %2 is none of 1, 2, 4, 8, 16, 17, 20, 32, 64, 128")
                .arg(row.name)
                .arg(static_cast<unsigned>(row.category))
                .str();
    }
    const TString label = row.name ? TString(row.name) : TString(u"a date-part formula");
    // A Function1 row with "%2" is refused, 2 being above its arity of 1. Rows of other sources
    // skip this test, as their template is not the row's own text.
    if (row.source == Source::Fixed && row.formula &&
        Expression::HighestPlaceholder(TString(row.formula)) > static_cast<int>(row.Arity()))
        return TFormatString(u"%1: the template \"%2\" uses a placeholder above its %3 arguments")
            .arg(label)
            .arg(row.formula)
            .arg(static_cast<unsigned>(row.Arity()))
            .str();
    if (row.singleRow && Expression::HighestPlaceholder(TString(row.singleRow)) > static_cast<int>(row.ArgumentCount()))
        return TFormatString(u"%1: the single-row template uses a placeholder above its arguments").arg(label).str();
    if (row.source == Source::Operation && !row.operation)
        return TFormatString(u"%1: the template's operation is missing").arg(label).str();
    if (row.source == Source::Helper2 && (!row.helperName || !row.helperTexts[0] || !row.helperTexts[1]))
        return TFormatString(u"%1: the helper reference is incomplete").arg(label).str();
    return std::nullopt;
}

} // namespace FunctionTable
