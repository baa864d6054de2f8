#pragma once

#include "platform/corcore/DataValue.h"
#include "platform/corsys/TString.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// The codes and the function rows that dialects and the query compiler share: expression types,
// date functions and parts, the operator and system names, and the function table of a dialect.
namespace Expression {

// The value types of expressions, as function signatures number them. Code reads the names only.
enum class Type : uint8_t {
    Unknown = 0,
    Bool = 1,
    Real = 2,
    Int = 3,
    Str = 4,
    DateTime = 5,
    Date = 6,
    // The operands of the IN-set operator objects.
    InSetOperand = 10,
    // A constant real argument (the fraction of PERCENTILE).
    ConstantReal = 13,
    Spatial = 15,
};

enum DateFunction : uint8_t { DATENAME = 0, DATEPART = 1, DATEADD = 2, DATEDIFF = 3, DATETRUNC = 4 };
constexpr size_t kDateFunctionCount = 5;

enum DatePart : uint8_t {
    DP_YEAR = 0,
    DP_QUARTER = 1,
    DP_MONTH = 2,
    DP_DAYOFYEAR = 3,
    DP_DAY = 4,
    DP_WEEKDAY = 5,
    DP_WEEK = 6,
    DP_HOUR = 7,
    DP_MINUTE = 8,
    DP_SECOND = 9,
};
constexpr size_t kDatePartCount = 10;

// The day a week starts on: 0 Sunday to 6 Saturday; DSW_INVALID when the query sets none.
using DateStartOfWeek = int8_t;
constexpr DateStartOfWeek DSW_INVALID = -1;
constexpr DateStartOfWeek DSW_SUNDAY = 0;
constexpr DateStartOfWeek DSW_SATURDAY = 6;

// Operator and system-function names of the query model; rows are registered under these texts.
constexpr const char16_t *OPFN_LOGICAL_OR = u"OR";
constexpr const char16_t *OPFN_LOGICAL_AND = u"AND";
constexpr const char16_t *OPFN_LOGICAL_NOT = u"NOT";
constexpr const char16_t *OPFN_EQUALS = u"=";
constexpr const char16_t *OPFN_NEQUAL = u"<>";
constexpr const char16_t *OPFN_GREATER = u">";
constexpr const char16_t *OPFN_LESS = u"<";
constexpr const char16_t *OPFN_GEQUAL = u">=";
constexpr const char16_t *OPFN_LEQUAL = u"<=";
constexpr const char16_t *OPFN_PLUS = u"+";
constexpr const char16_t *OPFN_MINUS = u"-";
constexpr const char16_t *OPFN_MULTIPLY = u"*";
constexpr const char16_t *OPFN_DIVIDE = u"/";
constexpr const char16_t *OPFN_MODULO = u"%";
constexpr const char16_t *OPFN_POWER = u"^";
constexpr const char16_t *SYSFN_NUMBIN = u"SYS_NUMBIN";
constexpr const char16_t *SYSFN_IN_SET = u"SYS_IN_SET";
constexpr const char16_t *SYSFN_NOT_IN_SET = u"SYS_NOT_IN_SET";

// Category bits of a function row.
enum FunctionCategory : uint32_t {
    FC_NUMBER = 1,
    FC_STRING = 2,
    FC_DATE = 4,
    FC_TYPE_CONVERSION = 8,
    FC_LOGICAL = 16,
    FC_AGGREGATE = 32,
    FC_OPERATOR = 64,
    FC_INTERNAL = 128,
};

// The checked lookups of the code tables: a date function outside 0 to 4, a date part outside 0
// to 9 or a start of week outside 0 to 6 is a logic exception naming the caller's file and line
// ("sow != Expression::DSW_INVALID" for DSW_INVALID), so no table is read past its end.
DateFunction CheckDateFunction(int function, const char *file = __builtin_FILE(), int line = __builtin_LINE());
DatePart CheckDatePart(int part, const char *file = __builtin_FILE(), int line = __builtin_LINE());
DateStartOfWeek CheckStartOfWeek(int sow, const char *file = __builtin_FILE(), int line = __builtin_LINE());
template<typename Entry>
const Entry &DatePartEntry(
    const Entry (&table)[kDatePartCount], int part, const char *file = __builtin_FILE(), int line = __builtin_LINE())
{
    return table[CheckDatePart(part, file, line)];
}
// The entry of the function's table (one per date function, DATENAME to DATETRUNC) at the part,
// both checked.
template<typename Entry>
const Entry &DateFunctionEntry(const Entry (*const (&tables)[kDateFunctionCount])[kDatePartCount], int function,
    int part, const char *file = __builtin_FILE(), int line = __builtin_LINE())
{
    return DatePartEntry(*tables[CheckDateFunction(function, file, line)], part, file, line);
}

// The template with "%1" to "%9" replaced by the arguments in one pass from left to right: text
// that came from an argument is never read again, and any other '%' stays as written. A
// placeholder without its argument is a logic exception, so no unfilled template reaches SQL.
// Where an argument and the template would join into "--" or "/*", a blank is put between them.
TString TranslateFormula(const TString &formula, const std::vector<TString> &arguments);
// The highest placeholder number the template uses (0 for none).
int HighestPlaceholder(const TString &formula);

// The aggregation kind (AggType) a dialect declares for an aggregation of the query model: SUM 0,
// AVG 1, COUNT 2, COUNTD 3, MIN 4, MAX 5, STDEV 6, STDEVP 7, VAR 8, VARP 9, MEDIAN 10, PERCENTILE 13,
// COLLECT 41, CORR 42, COVAR 43, COVARP 44 (any case); none for another name.
std::optional<int> AggTypeOf(const TString &name);
// The date function of a date-part row of the name (DATENAME to DATETRUNC, any case); none for
// another name.
std::optional<DateFunction> DateFunctionOf(const TString &name);
// The date part of its name ("year", "quarter", "month", "dayofyear", "day", "weekday", "week",
// "hour", "minute", "second", any case); none for another name.
std::optional<DatePart> DatePartOf(const TString &name);

// A function name with the argument types of one overload.
struct FunctionReference
{
    TString name;
    std::vector<Type> argumentTypes;
};

// One argument of a call as the compiler hands it to a function row: its SQL text and, when the
// argument is a literal, its value (function objects that treat literal arguments apart read it).
struct FormatArgument
{
    FormatArgument(TString sql) : text(std::move(sql)) { }
    FormatArgument(const char16_t *sql) : text(sql) { }
    FormatArgument(TString sql, DataValue value) : text(std::move(sql)), literal(std::move(value)) { }

    TString text;
    std::optional<DataValue> literal;
};
using FormatArguments = std::vector<FormatArgument>;

// One signature of one function that a dialect can write, and the base of the function objects
// that write their own SQL. A function known by name only (a driver's reported function) writes
// its name applied to the arguments. Rows are shared and never change once made.
class Function
{
public:
    Function() = default;
    // flag: the registration call's trailing bool, kept for the platform.
    Function(TString name, uint32_t flags, Type resultType, bool flag, std::vector<Type> argumentTypes = {});
    Function(const Function &) = default;
    Function &operator=(const Function &) = delete;
    virtual ~Function();

    // Whether the row takes any number of arguments (at least one).
    virtual bool IsVarArgs() const { return false; }
    // Whether a call with that many arguments can be written.
    virtual bool CheckArgs(size_t count) const;
    // The SQL of a call with the arguments in order; the bool is the compiler's and the platform's
    // rows do not read it. A call CheckArgs refuses is a logic exception.
    virtual TString Format(const FormatArguments &arguments, bool flag) const;

    TString name;
    uint32_t flags = 0;
    std::vector<Type> argumentTypes;
    Type resultType = Type::Unknown;
    bool registrationFlag = false;

protected:
    void RequireArgs(size_t count) const;
};
using FunctionRef = std::shared_ptr<const Function>;

std::vector<TString> ArgumentTexts(const FormatArguments &arguments);

// A row whose SQL is a template: "%1" to "%4" are the arguments in order (a date-part function's
// "%1" is the date-part keyword, its arguments follow). An empty template is the name applied to
// the arguments. A placeholder above the row's arity is a logic exception when the row is made.
class TemplateFunction : public Function
{
public:
    enum class Kind : uint8_t { Plain, Aggregate, DatePart };

    TemplateFunction(TString name, uint32_t flags, Type resultType, TString formula, std::vector<Type> argumentTypes,
        bool flag, Kind kind = Kind::Plain, TString singleRowFormula = TString());

    bool CheckArgs(size_t count) const override { return count == Arity(); }
    TString Format(const FormatArguments &arguments, bool flag) const override;
    // An aggregate's value over exactly one row (the second template).
    TString FormatSingleRow(const std::vector<TString> &arguments) const;

    Kind GetKind() const { return m_kind; }
    const TString &GetTemplate() const { return m_formula; }
    const TString &GetSingleRowTemplate() const { return m_singleRowFormula; }
    // The argument texts a call takes: a date-part function's keyword counts.
    size_t Arity() const { return argumentTypes.size() + (m_kind == Kind::DatePart ? 1 : 0); }

private:
    Kind m_kind;
    TString m_formula;
    TString m_singleRowFormula;
};

// The rows of a dialect in the order they were added. A row with the name (compared without case)
// and the argument types of an earlier row takes that row's place; another signature is added.
class FunctionSet
{
public:
    struct Row
    {
        FunctionRef function;
        bool flag;
    };

    void AddFunction(FunctionRef function) { AddFunction(function, function ? function->registrationFlag : false); }
    void AddFunction(FunctionRef function, bool flag);
    void AddFunctions(const std::vector<FunctionRef> &functions);
    // Every row of the name (allOverloads), else the one row of the name and argument types.
    // Returns the number of rows removed.
    size_t RemoveFunctions(const TString &name, bool allOverloads, const std::vector<Type> &argumentTypes);
    void Clear();

    void ForEach(const std::function<void(const FunctionRef &)> &visit) const;
    void ForEachRow(const std::function<void(const Row &)> &visit) const;
    bool HasFunction(const TString &name) const;
    // The overloads of a name, in the order they were added.
    std::vector<FunctionRef> GetOverloads(const TString &name) const;
    // The row of the name and argument types; null when there is none.
    FunctionRef Find(const TString &name, const std::vector<Type> &argumentTypes) const;
    size_t GetCount() const { return m_rows.size(); }

private:
    const std::vector<size_t> *Positions(const TString &name) const;
    void Reindex();

    std::vector<Row> m_rows;
    // Upper-cased name to the rows' positions: the compiler resolves a row per call it writes.
    std::unordered_map<TString, std::vector<size_t>> m_byName;
};

} // namespace Expression
