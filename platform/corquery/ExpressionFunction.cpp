/*
 * Describes the functions a SQL dialect can write, formats calls to them, and keeps them in a set
 * searched by name and argument types. A template function fills "%1" to "%9" in its formula with
 * argument texts, and a plain one writes its name and a bracketed list. The set keeps its rows in
 * the order they were added, beside an index from upper-case name to row positions; the two must
 * change together. Range checks and name lookups turn plain integers and words into the date and
 * aggregate codes.
 */
#include "platform/corquery/ExpressionFunction.h"

#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/StringHelpers.h"

namespace {

// One digit from 1 to 9 makes a placeholder: "%0" and a final '%' are ordinary text, and "%12" is
// placeholder 1 followed by a '2'. The position must lie inside the formula.
bool IsPlaceholderAt(const TString &formula, size_t position)
{
    return formula[position] == u'%' && position + 1 < formula.size() && formula[position + 1] >= u'1' &&
        formula[position + 1] <= u'9';
}

TString UpperName(const TString &name)
{
    return name.toUpper();
}

} // namespace

namespace Expression {

// The file and line are the caller's, so the exception points at the place that passed the bad
// number.
DateFunction CheckDateFunction(int function, const char *file, int line)
{
    if (function < 0 || function >= static_cast<int>(kDateFunctionCount))
        ThrowLogicException(TString(file), line, TString(u"function >= 0 && function < kDateFunctionCount"));
    return static_cast<DateFunction>(function);
}

DatePart CheckDatePart(int part, const char *file, int line)
{
    if (part < 0 || part >= static_cast<int>(kDatePartCount))
        ThrowLogicException(TString(file), line, TString(u"part >= 0 && part < kDatePartCount"));
    return static_cast<DatePart>(part);
}

DateStartOfWeek CheckStartOfWeek(int sow, const char *file, int line)
{
    // Tested before the range so that an unset start of week gets a message of its own.
    if (sow == DSW_INVALID)
        ThrowLogicException(TString(file), line, TString(u"sow != Expression::DSW_INVALID"));
    if (sow < DSW_SUNDAY || sow > DSW_SATURDAY)
        ThrowLogicException(TString(file), line, TString(u"sow >= 0 && sow <= 6"));
    return static_cast<DateStartOfWeek>(sow);
}

// Makes one pass over the template, and inserted text is not scanned again, so an argument that
// contains "%2" stays as it is. "-%1" with "-3" becomes "- -3".
TString TranslateFormula(const TString &formula, const std::vector<TString> &arguments)
{
    size_t length = formula.size();
    for (const TString &argument : arguments)
        length += argument.size();
    TString result;
    // Leaves room for a blank on either side of each argument. It is only a hint: a template that
    // repeats a placeholder may outgrow it and the string then grows by itself.
    result.reserve(length + 2 * arguments.size());
    // Where an argument meets the template, a negative number after a minus ("-%1" with "-3") or
    // a '*' after a '/' would start a comment and hide the rest of the statement: a blank keeps
    // the two tokens apart.
    bool atSeam = false;
    const auto separate = [&result](char16_t next) {
        if (!result.empty() && ((result.back() == u'-' && next == u'-') || (result.back() == u'/' && next == u'*')))
            result.push_back(u' ');
    };
    for (size_t position = 0; position < formula.size(); ++position) {
        if (!IsPlaceholderAt(formula, position)) {
            // Only the first template character after an argument is examined; a "--" that stands
            // in the template itself is copied unchanged.
            if (atSeam)
                separate(formula[position]);
            atSeam = false;
            result.push_back(formula[position]);
            continue;
        }
        // Placeholders count from 1 and the arguments from 0, so "%3" reads index 2. A placeholder
        // beyond the arguments given fails the check that follows.
        const size_t index = static_cast<size_t>(formula[position + 1] - u'1');
        COR_CHECK(index < arguments.size());
        // An empty argument adds no text, and front() may not be called on it.
        if (!arguments[index].empty()) {
            separate(arguments[index].front());
            result += arguments[index];
            atSeam = true;
        }
        // Steps onto the digit; the loop's own increment then moves past it.
        ++position;
    }
    return result;
}

// Gives 0 for a formula without placeholders and 2 for "%2 + %1"; the constructor of
// TemplateFunction holds this number against the argument count.
int HighestPlaceholder(const TString &formula)
{
    int highest = 0;
    for (size_t position = 0; position < formula.size(); ++position) {
        if (IsPlaceholderAt(formula, position))
            highest = std::max(highest, static_cast<int>(formula[position + 1] - u'0'));
    }
    return highest;
}

namespace {

struct NamedCode
{
    const char16_t *name;
    int code;
};

// The codes have gaps (10, 13, then 41), so each is written out and cannot be taken from its place
// in the table.
constexpr NamedCode kAggTypes[] = {{u"SUM", 0}, {u"AVG", 1}, {u"COUNT", 2}, {u"COUNTD", 3}, {u"MIN", 4}, {u"MAX", 5},
    {u"STDEV", 6}, {u"STDEVP", 7}, {u"VAR", 8}, {u"VARP", 9}, {u"MEDIAN", 10}, {u"PERCENTILE", 13}, {u"COLLECT", 41},
    {u"CORR", 42}, {u"COVAR", 43}, {u"COVARP", 44}};

constexpr NamedCode kDateFunctions[] = {{u"DATENAME", DATENAME}, {u"DATEPART", DATEPART}, {u"DATEADD", DATEADD},
    {u"DATEDIFF", DATEDIFF}, {u"DATETRUNC", DATETRUNC}};

constexpr NamedCode kDateParts[] = {{u"year", DP_YEAR}, {u"quarter", DP_QUARTER}, {u"month", DP_MONTH},
    {u"dayofyear", DP_DAYOFYEAR}, {u"day", DP_DAY}, {u"weekday", DP_WEEKDAY}, {u"week", DP_WEEK}, {u"hour", DP_HOUR},
    {u"minute", DP_MINUTE}, {u"second", DP_SECOND}};

// Compares without case and gives nullopt for an unknown name. The array's size is deduced, so a
// table can grow without a count to keep in step.
template<size_t count>
std::optional<int> CodeOf(const NamedCode (&codes)[count], const TString &name)
{
    for (const NamedCode &entry : codes) {
        if (name.EqualsNoCase(entry.name))
            return entry.code;
    }
    return std::nullopt;
}

} // namespace

std::optional<int> AggTypeOf(const TString &name)
{
    return CodeOf(kAggTypes, name);
}

std::optional<DateFunction> DateFunctionOf(const TString &name)
{
    const std::optional<int> code = CodeOf(kDateFunctions, name);
    // The cast is sound because the table holds only the enumeration's own constants.
    return code ? std::optional<DateFunction>(static_cast<DateFunction>(*code)) : std::nullopt;
}

std::optional<DatePart> DatePartOf(const TString &name)
{
    const std::optional<int> code = CodeOf(kDateParts, name);
    return code ? std::optional<DatePart>(static_cast<DatePart>(*code)) : std::nullopt;
}

Function::Function(TString functionName, uint32_t functionFlags, Type result, bool flag, std::vector<Type> arguments)
    : name(std::move(functionName))
    , flags(functionFlags)
    , argumentTypes(std::move(arguments))
    , resultType(result)
    , registrationFlag(flag)
{ }

Function::~Function() = default;

// With two listed types only a count of 2 passes, while a function of variable arguments takes any
// count, even one below its listed types.
bool Function::CheckArgs(size_t count) const
{
    // A function known by name only takes what the caller gives.
    return argumentTypes.empty() || IsVarArgs() ? true : count == argumentTypes.size();
}

void Function::RequireArgs(size_t count) const
{
    COR_CHECK(CheckArgs(count));
}

// Joins with bare commas, giving "NAME(a,b)", or "NAME()" when there are no arguments.
TString Function::Format(const FormatArguments &arguments, bool) const
{
    RequireArgs(arguments.size());
    return name + u"(" + JoinString(ArgumentTexts(arguments), TString(u",")) + u")";
}

std::vector<TString> ArgumentTexts(const FormatArguments &arguments)
{
    std::vector<TString> texts;
    texts.reserve(arguments.size());
    for (const FormatArgument &argument : arguments)
        texts.push_back(argument.text);
    return texts;
}

namespace {

// The template a row listed by name only writes: "NAME(%1,%2)".
TString TrivialFormula(const TString &name, size_t arity)
{
    TString formula = name + u"(";
    for (size_t index = 0; index < arity; ++index) {
        if (index > 0)
            formula += u",";
        formula += u"%" + TString::number(static_cast<unsigned long long>(index + 1));
    }
    return formula + u")";
}

} // namespace

TemplateFunction::TemplateFunction(TString functionName, uint32_t functionFlags, Type result, TString formula,
    std::vector<Type> arguments, bool flag, Kind kind, TString singleRowFormula)
    : Function(std::move(functionName), functionFlags, result, flag, std::move(arguments))
    , m_kind(kind)
    , m_formula(std::move(formula))
    , m_singleRowFormula(std::move(singleRowFormula))
{
    // Uses the stored name, since the functionName parameter has been moved from by now.
    if (m_formula.empty())
        m_formula = TrivialFormula(name, Arity());
    // Checked at construction, so a template that uses "%3" with two arguments fails when the
    // function is defined and not when a query is written.
    COR_CHECK(HighestPlaceholder(m_formula) <= static_cast<int>(Arity()));
    COR_CHECK(HighestPlaceholder(m_singleRowFormula) <= static_cast<int>(argumentTypes.size()));
    // Only an aggregate may carry a single-row formula; for the other kinds it must be empty.
    COR_CHECK(m_kind == Kind::Aggregate || m_singleRowFormula.empty());
}

// RequireArgs lets any count through for variable arguments, so there it is TranslateFormula that
// stops a placeholder with no argument. Arguments the template does not mention are dropped
// silently.
TString TemplateFunction::Format(const FormatArguments &arguments, bool) const
{
    RequireArgs(arguments.size());
    return TranslateFormula(m_formula, ArgumentTexts(arguments));
}

// Stricter than Format: the count must equal the listed types even for variable arguments. An
// aggregate without a single-row formula gives an empty string.
TString TemplateFunction::FormatSingleRow(const std::vector<TString> &arguments) const
{
    COR_CHECK(m_kind == Kind::Aggregate);
    COR_CHECK(arguments.size() == argumentTypes.size());
    return TranslateFormula(m_singleRowFormula, arguments);
}

// Name (without case) and argument types together identify a row. Adding the same pair again
// replaces the row where it stands, so its place in the order is kept; a new type list becomes
// another overload at the end.
void FunctionSet::AddFunction(FunctionRef function, bool flag)
{
    COR_CHECK(function);
    if (const std::vector<size_t> *positions = Positions(function->name)) {
        for (const size_t position : *positions) {
            if (m_rows[position].function->argumentTypes == function->argumentTypes) {
                m_rows[position] = Row{std::move(function), flag};
                // Must return at once, because the function has been moved into the row.
                return;
            }
        }
    }
    // The index is written first: the size before the push is the new row's position, and the name
    // has to be read before the function is moved away.
    m_byName[UpperName(function->name)].push_back(m_rows.size());
    m_rows.push_back(Row{std::move(function), flag});
}

void FunctionSet::AddFunctions(const std::vector<FunctionRef> &functions)
{
    for (const FunctionRef &function : functions)
        AddFunction(function);
}

// Returns how many rows went, 0 when none matched. The argument types are ignored when all
// overloads are to go.
size_t FunctionSet::RemoveFunctions(const TString &name, bool allOverloads, const std::vector<Type> &argumentTypes)
{
    const size_t before = m_rows.size();
    std::vector<Row> kept;
    kept.reserve(m_rows.size());
    for (Row &row : m_rows) {
        const bool removed =
            row.function->name.EqualsNoCase(name) && (allOverloads || row.function->argumentTypes == argumentTypes);
        if (!removed)
            kept.push_back(std::move(row));
    }
    m_rows = std::move(kept);
    // Rows behind a removed one have moved forward, so the stored positions are stale until the
    // index is rebuilt.
    Reindex();
    return before - m_rows.size();
}

void FunctionSet::Clear()
{
    m_rows.clear();
    m_byName.clear();
}

// Visits rows in the order they were added. The visitor must not add to or remove from this set,
// as that would invalidate the loop over the rows.
void FunctionSet::ForEach(const std::function<void(const FunctionRef &)> &visit) const
{
    for (const Row &row : m_rows)
        visit(row.function);
}

void FunctionSet::ForEachRow(const std::function<void(const Row &)> &visit) const
{
    for (const Row &row : m_rows)
        visit(row);
}

bool FunctionSet::HasFunction(const TString &name) const
{
    return Positions(name) != nullptr;
}

// Overloads come in row order, and an unknown name gives an empty list.
std::vector<FunctionRef> FunctionSet::GetOverloads(const TString &name) const
{
    std::vector<FunctionRef> overloads;
    if (const std::vector<size_t> *positions = Positions(name)) {
        for (const size_t position : *positions)
            overloads.push_back(m_rows[position].function);
    }
    return overloads;
}

// The type lists must be equal, with no conversion or variable-argument matching tried; without
// such a row the result is an empty reference.
FunctionRef FunctionSet::Find(const TString &name, const std::vector<Type> &argumentTypes) const
{
    if (const std::vector<size_t> *positions = Positions(name)) {
        for (const size_t position : *positions) {
            if (m_rows[position].function->argumentTypes == argumentTypes)
                return m_rows[position].function;
        }
    }
    return FunctionRef();
}

// The pointer leads into the index and lasts only until that is cleared or rebuilt. A name without
// rows has no entry, which is why HasFunction need only test for null.
const std::vector<size_t> *FunctionSet::Positions(const TString &name) const
{
    const auto found = m_byName.find(UpperName(name));
    return found == m_byName.end() ? nullptr : &found->second;
}

// Rebuilds from nothing, so names whose last row was removed disappear, and walks the rows forward
// to keep each position list ascending.
void FunctionSet::Reindex()
{
    m_byName.clear();
    for (size_t position = 0; position < m_rows.size(); ++position)
        m_byName[UpperName(m_rows[position].function->name)].push_back(position);
}

} // namespace Expression
