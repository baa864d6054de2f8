/*
 * Holds a dialect's functions, aggregation codes and date-part formulas, and makes them visible to
 * readers. While a constructor runs, AddFunctionTable turns rows of data into registration calls,
 * which end in AddFunction or SetFormula; aggregation codes come in through AddSupportedAgg.
 * Inside PrepareHiddenRows, functions and codes go to a group kept aside instead.
 * PublishHiddenRows later copies the visible tables, adds the group and swaps the view pointers
 * that readers load without a lock. Ordinary registration must therefore be over before the
 * dialect is shared.
 */
#include "platform/cordata/BaseDialect.h"

#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/GenericODBCDialect.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/StringHelpers.h"
#include "platform/corsys/TFormatString.h"

namespace {

using Expression::Type;

// Gives the braced lists below a type: std::make_shared cannot deduce one from a bare braced list.
std::vector<Type> TypesOf(std::initializer_list<Type> types)
{
    return std::vector<Type>(types);
}

} // namespace

// All three fields take part in the order, so the plain and the custom start-of-week formula of
// the same function and part are separate entries of the map.
bool BaseDialect::FormulaKey::operator<(const FormulaKey &other) const
{
    return std::tie(function, part, customStartOfWeek) < std::tie(other.function, other.part, other.customStartOfWeek);
}

// The views start out pointing at this object's own tables, so rows registered during construction
// are visible at once, also to later registrations that look a row up.
BaseDialect::BaseDialect(TString connectionClass, VersionNumber version)
    : m_class(std::move(connectionClass))
    , m_version(std::move(version))
    , m_functionView(&m_functions)
    , m_aggView(&m_aggTypes)
{ }

// The tables are copied from what readers of the other dialect see, so rows it has published
// become ordinary rows here. The new views must point at this object's own members: copied
// pointers would dangle once the other dialect is gone.
BaseDialect::BaseDialect(const BaseDialect &other)
    : m_class(other.m_class)
    , m_version(other.m_version)
    , m_functions(other.GetFunctionSetView())
    , m_aggTypes(other.GetSupportedAggTypes())
    , m_formulas(other.m_formulas)
    , m_functionView(&m_functions)
    , m_aggView(&m_aggTypes)
{
    const std::lock_guard<std::mutex> lock(other.m_publishMutex);
    // Groups keep their numbers and published flags, so a number obtained from the other dialect
    // means the same group here. The lock is needed because a publisher may be changing a flag.
    m_hiddenGroups = other.m_hiddenGroups;
}

BaseDialect::~BaseDialect() = default;

const Expression::FunctionSet &BaseDialect::GetFunctionSetView() const
{
    // The acquire load pairs with the release store in PublishHiddenRows: a reader that gets the
    // new pointer also sees the filled table behind it.
    return *m_functionView.load(std::memory_order_acquire);
}

void BaseDialect::SetSupportedAggTypes(std::set<int> aggTypes)
{
    m_aggTypes = std::move(aggTypes);
}

// Hands out the table filled at construction, not the view. After the first PublishHiddenRows the
// view is a separate copy, and changes made here no longer reach readers.
Expression::FunctionSet &BaseDialect::GetFunctionSetMutable()
{
    return m_functions;
}

bool BaseDialect::SupportsFunction(
    const TString &name, const std::function<bool(const Expression::Function &)> &test) const
{
    for (const Expression::FunctionRef &function : GetFunctionSet().GetOverloads(name)) {
        if (test(*function))
            return true;
    }
    return false;
}

Expression::FunctionRef BaseDialect::TryResolveFunction(const TString &name, const std::vector<Type> &types) const
{
    return GetFunctionSet().Find(name, types);
}

TString BaseDialect::FormatDataValue(const DataValue &value) const
{
    // One formatter serves one value, as it carries the result. The unique_ptr frees it even when
    // Accept throws, for instance on a text that cannot be quoted.
    const std::unique_ptr<DataValueFormatter> formatter(MakeDataValueFormatter());
    COR_CHECK(formatter);
    value.Accept(*formatter);
    return formatter->GetResult();
}

const BaseDialect *BaseDialect::GetDialect(const TString &connectionClass, const VersionNumber &version)
{
    // The registry looks dialects up by connection attributes, so the class is wrapped in a map
    // that holds nothing else.
    const AttributeMap attributes{{TString(DataConnectionAttrs::attrClass), connectionClass}};
    return DataConnectionImpls::GetDialect(attributes, version, nullptr);
}

Expression::FunctionRef BaseDialect::ResolveDependentFunction(
    const Expression::FunctionReference &reference, bool allowPromotion) const
{
    if (Expression::FunctionRef exact = TryResolveFunction(reference.name, reference.argumentTypes))
        return exact;
    if (!allowPromotion)
        return Expression::FunctionRef();
    // The first overload that fits wins, with no ranking by closeness. A call with (Int, Real) can
    // take a row of (Real, Real), while a Real argument never takes an Int parameter, which could
    // lose its fraction.
    for (const Expression::FunctionRef &candidate : GetFunctionSet().GetOverloads(reference.name)) {
        if (candidate->argumentTypes.size() != reference.argumentTypes.size())
            continue;
        bool takes = true;
        for (size_t index = 0; takes && index < reference.argumentTypes.size(); ++index) {
            const Type given = reference.argumentTypes[index];
            const Type wanted = candidate->argumentTypes[index];
            takes = given == wanted || (given == Type::Int && wanted == Type::Real);
        }
        if (takes)
            return candidate;
    }
    return Expression::FunctionRef();
}

// Registration.

void BaseDialect::AddFunction(const Expression::FunctionRef &function, bool flag)
{
    COR_CHECK(function);
    // While PrepareHiddenRows runs, the row is only recorded, together with its flag, and no
    // lookup finds it.
    if (m_collecting) {
        m_collecting->rows.push_back(Expression::FunctionSet::Row{function, flag});
        return;
    }
    m_functions.AddFunction(function, flag);
}

size_t BaseDialect::RemoveFunctions(const TString &name, bool allOverloads, const std::vector<Type> &types)
{
    // A hidden group can record additions only, so a removal inside one is refused instead of
    // acting on the visible table at once.
    COR_CHECK(!m_collecting);
    return m_functions.RemoveFunctions(name, allOverloads, types);
}

void BaseDialect::AddFunction0(const TString &name, uint32_t flags, Type result, const TString &formula, bool flag)
{
    // The flag is given twice, to the function object and to its row in the set; the other
    // registration calls do the same.
    AddFunction(std::make_shared<Expression::TemplateFunction>(name, flags, result, formula, TypesOf({}), flag), flag);
}

void BaseDialect::AddFunction1(
    const TString &name, uint32_t flags, Type result, const TString &formula, Type a, bool flag)
{
    AddFunction(std::make_shared<Expression::TemplateFunction>(name, flags, result, formula, TypesOf({a}), flag), flag);
}

void BaseDialect::AddFunction2(
    const TString &name, uint32_t flags, Type result, const TString &formula, Type a, Type b, bool flag)
{
    AddFunction(
        std::make_shared<Expression::TemplateFunction>(name, flags, result, formula, TypesOf({a, b}), flag), flag);
}

void BaseDialect::AddFunction3(
    const TString &name, uint32_t flags, Type result, const TString &formula, Type a, Type b, Type c, bool flag)
{
    AddFunction(
        std::make_shared<Expression::TemplateFunction>(name, flags, result, formula, TypesOf({a, b, c}), flag), flag);
}

void BaseDialect::AddFunction4(
    const TString &name, uint32_t flags, Type result, const TString &formula, Type a, Type b, Type c, Type d, bool flag)
{
    AddFunction(
        std::make_shared<Expression::TemplateFunction>(name, flags, result, formula, TypesOf({a, b, c, d}), flag),
        flag);
}

void BaseDialect::AddFunctionReal0(const TString &name, uint32_t flags, const TString &formula, bool flag)
{
    AddFunction0(name, flags, Type::Real, formula, flag);
}

void BaseDialect::AddFunctionReal1(const TString &name, uint32_t flags, const TString &formula, bool flag)
{
    AddFunction1(name, flags, Type::Real, formula, Type::Real, flag);
}

void BaseDialect::AddFunctionReal2(const TString &name, uint32_t flags, const TString &formula, bool flag)
{
    AddFunction2(name, flags, Type::Real, formula, Type::Real, Type::Real, flag);
}

void BaseDialect::AddFunctionInt1(const TString &name, uint32_t flags, const TString &formula, bool flag)
{
    AddFunction1(name, flags, Type::Int, formula, Type::Int, flag);
}

void BaseDialect::AddFunctionInt2(const TString &name, uint32_t flags, const TString &formula, bool flag)
{
    AddFunction2(name, flags, Type::Int, formula, Type::Int, Type::Int, flag);
}

void BaseDialect::AddFunctionAgg(const TString &name, uint32_t flags, Type result, const TString &formula,
    const TString &singleRowFormula, Type a, bool flag)
{
    // Differs from AddFunction1 in the Aggregate kind and in the second formula, which the
    // function carries beside its normal one.
    AddFunction(std::make_shared<Expression::TemplateFunction>(name, flags, result, formula, TypesOf({a}), flag,
                    Expression::TemplateFunction::Kind::Aggregate, singleRowFormula),
        flag);
}

void BaseDialect::AddFunctionAgg2(const TString &name, uint32_t flags, Type result, const TString &formula,
    const TString &singleRowFormula, Type a, Type b, bool flag)
{
    AddFunction(std::make_shared<Expression::TemplateFunction>(name, flags, result, formula, TypesOf({a, b}), flag,
                    Expression::TemplateFunction::Kind::Aggregate, singleRowFormula),
        flag);
}

void BaseDialect::AddDatepartFunction1(const TString &name, Type result, const TString &formula, Type a, bool flag)
{
    AddFunction(std::make_shared<Expression::TemplateFunction>(name, Expression::FC_DATE, result, formula, TypesOf({a}),
                    flag, Expression::TemplateFunction::Kind::DatePart),
        flag);
}

void BaseDialect::AddDatepartFunction2(
    const TString &name, Type result, const TString &formula, Type a, Type b, bool flag)
{
    AddFunction(std::make_shared<Expression::TemplateFunction>(name, Expression::FC_DATE, result, formula,
                    TypesOf({a, b}), flag, Expression::TemplateFunction::Kind::DatePart),
        flag);
}

void BaseDialect::SetFormula(FormulaKey key, const TString &formula)
{
    // Formulas are read without a lock: none may join after construction.
    COR_CHECK(!m_collecting);
    const Expression::DateFunction function = Expression::CheckDateFunction(key.function);
    Expression::CheckDatePart(key.part);
    // Adding an interval gives the same result whatever day a week starts on, so DATEADD has no
    // custom start-of-week formula.
    COR_CHECK(!(key.customStartOfWeek && function == Expression::DATEADD));
    // A placeholder above the function's argument count would have nothing to fill it. Checking
    // here makes the mistake surface while the dialect is built, not when a query is written.
    COR_CHECK(Expression::HighestPlaceholder(formula) <=
        static_cast<int>(FunctionTable::FormulaArity(function, key.customStartOfWeek)));
    if (formula.empty())
        m_formulas.erase(key);
    else
        m_formulas[key] = formula;
}

void BaseDialect::AddDatepartFormula(
    Expression::DateFunction function, Expression::DatePart part, const TString &formula)
{
    SetFormula(FormulaKey{function, part, false}, formula);
}

void BaseDialect::AddDatepartFormulaForCustomSOW(
    Expression::DateFunction function, Expression::DatePart part, const TString &formula)
{
    SetFormula(FormulaKey{function, part, true}, formula);
}

void BaseDialect::AddSupportedAgg(int aggType)
{
    if (m_collecting) {
        m_collecting->aggTypes.push_back(aggType);
        return;
    }
    m_aggTypes.insert(aggType);
}

void BaseDialect::AddSupportedAggs(const std::vector<int> &aggTypes)
{
    for (const int aggType : aggTypes)
        AddSupportedAgg(aggType);
}

// Gets a row's formula, either from the row or by asking the dialect to format placeholder texts.
// When this runs in a constructor, virtual calls and dynamic_cast see only the class whose
// constructor is running, so overrides of classes derived further have no effect on the template.
TString BaseDialect::TemplateOf(const FunctionTable::Row &row) const
{
    switch (row.source) {
    case FunctionTable::Source::Fixed:
        return row.formula ? TString(row.formula) : TString();
    case FunctionTable::Source::IsNull: {
        const auto *sql = dynamic_cast<const SQLDialect *>(this);
        COR_CHECK(sql);
        // Passing "%1" as the expression turns the answer into a template: a dialect that writes
        // "(x IS NULL)" for x yields "(%1 IS NULL)".
        return sql->FormatIsNull(TString(u"%1"));
    }
    case FunctionTable::Source::TypeConversion: {
        const auto *odbc = dynamic_cast<const GenericODBCDialect *>(this);
        COR_CHECK(odbc);
        return odbc->AddCorvaneTypeConversion(TString(u"%1"), row.arguments[0], row.result);
    }
    case FunctionTable::Source::Helper2: {
        // The helper's row is looked up in the visible table, so it must be registered before this
        // row and cannot be in the hidden group being collected.
        Expression::FunctionReference reference{TString(row.helperName), {row.helperTypes[0], row.helperTypes[1]}};
        return FunctionFormatHelper2(reference, TString(row.helperTexts[0]), TString(row.helperTexts[1]), true);
    }
    case FunctionTable::Source::Operation:
        return row.operation(*this);
    }
    return TString();
}

void BaseDialect::AddFunctionTable(const FunctionTable::Row *rows, size_t count, bool defaultFlag)
{
    using FunctionTable::Form;
    for (size_t index = 0; index < count; ++index) {
        const FunctionTable::Row &row = rows[index];
        // Rows before a malformed one are already registered when this throws. The message counts
        // from one, so the first row of the table is row 1.
        if (const std::optional<TString> fault = FunctionTable::CheckRow(row)) {
            ThrowLogicException(TString(__FILE__), __LINE__,
                TFormatString(u"function table row %1: %2")
                    .arg(static_cast<unsigned long long>(index + 1))
                    .arg(*fault)
                    .str());
        }
        // A row may fix its flag as true or false; only one marked TableDefault takes the caller's
        // defaultFlag.
        const bool flag =
            row.flag == FunctionTable::Flag::TableDefault ? defaultFlag : row.flag == FunctionTable::Flag::True;
        const TString name = row.name ? TString(row.name) : TString();
        const TString singleRow = row.singleRow ? TString(row.singleRow) : TString();
        const Type *types = row.arguments;
        // These forms are finished here because they do not fit the calls below: an object builds
        // its own function, and a formula is keyed by date function and part instead of by name.
        // Each continue moves on to the next row.
        switch (row.form) {
        case Form::Object:
            AddFunction(row.make(*this), flag);
            continue;
        case Form::DatepartFormula:
            AddDatepartFormula(row.dateFunction, row.datePart, TemplateOf(row));
            continue;
        case Form::DatepartFormulaForCustomSOW:
            AddDatepartFormulaForCustomSOW(row.dateFunction, row.datePart, TemplateOf(row));
            continue;
        default:
            break;
        }
        const TString formula = TemplateOf(row);
        // A template supplied by the dialect is known only now, so its placeholders are checked
        // here: one that uses %3 in a row of two arguments is refused.
        if (row.source != FunctionTable::Source::Fixed &&
            Expression::HighestPlaceholder(formula) > static_cast<int>(row.Arity())) {
            ThrowLogicException(TString(__FILE__), __LINE__,
                TFormatString(
                    u"function table row %1: %2: the dialect's template \"%3\" uses a placeholder above its arguments")
                    .arg(static_cast<unsigned long long>(index + 1))
                    .arg(name)
                    .arg(formula)
                    .str());
        }
        // The Real and Int forms share the general calls, as the row itself already holds their
        // result and argument types.
        switch (row.form) {
        case Form::Function0:
        case Form::Real0:
            AddFunction0(name, row.category, row.result, formula, flag);
            break;
        case Form::Function1:
        case Form::Real1:
        case Form::Int1:
            AddFunction1(name, row.category, row.result, formula, types[0], flag);
            break;
        case Form::Function2:
        case Form::Real2:
        case Form::Int2:
            AddFunction2(name, row.category, row.result, formula, types[0], types[1], flag);
            break;
        case Form::Function3:
            AddFunction3(name, row.category, row.result, formula, types[0], types[1], types[2], flag);
            break;
        case Form::Function4:
            AddFunction4(name, row.category, row.result, formula, types[0], types[1], types[2], types[3], flag);
            break;
        case Form::Agg:
            AddFunctionAgg(name, row.category, row.result, formula, singleRow, types[0], flag);
            break;
        case Form::Agg2:
            AddFunctionAgg2(name, row.category, row.result, formula, singleRow, types[0], types[1], flag);
            break;
        case Form::DatepartFunction1:
            AddDatepartFunction1(name, row.result, formula, types[0], flag);
            break;
        case Form::DatepartFunction2:
            AddDatepartFunction2(name, row.result, formula, types[0], types[1], flag);
            break;
        // Already handled by the first switch; listed because this one has no default.
        case Form::DatepartFormula:
        case Form::DatepartFormulaForCustomSOW:
        case Form::Object:
            break;
        }
    }
}

TString BaseDialect::FunctionFormatHelper2(
    const Expression::FunctionReference &reference, const TString &first, const TString &second, bool required) const
{
    // The types must match exactly: unlike ResolveDependentFunction, this does not let an integer
    // argument take a real parameter.
    const Expression::FunctionRef function = TryResolveFunction(reference.name, reference.argumentTypes);
    if (!function) {
        if (required) {
            ThrowLogicException(TString(__FILE__), __LINE__,
                TFormatString(u"the dialect has no row %1 of two arguments").arg(reference.name).str());
        }
        return TString();
    }
    return function->Format({first, second}, false);
}

size_t BaseDialect::PrepareHiddenRows(const std::function<void()> &registrations)
{
    // Groups cannot nest, as there is only one m_collecting to redirect registrations.
    COR_CHECK(!m_collecting);
    HiddenGroup group;
    m_collecting = &group;
    try {
        registrations();
    } catch (...) {
        // m_collecting points at a local variable, so it must be cleared on this path too;
        // otherwise the next AddFunction would write through a dangling pointer.
        m_collecting = nullptr;
        throw;
    }
    m_collecting = nullptr;
    const std::lock_guard<std::mutex> lock(m_publishMutex);
    m_hiddenGroups.push_back(std::move(group));
    // The index is the group's number. Groups are only ever appended, so a number stays valid for
    // the life of the dialect.
    return m_hiddenGroups.size() - 1;
}

void BaseDialect::PublishHiddenRows(size_t group) const
{
    const std::lock_guard<std::mutex> lock(m_publishMutex);
    COR_CHECK(group < m_hiddenGroups.size());
    HiddenGroup &hidden = m_hiddenGroups[group];
    // Publishing twice would only make another copy of the same tables, and each copy is kept
    // until the dialect is destroyed.
    if (hidden.published)
        return;
    // The copy starts from the current view, not from m_functions, which never receives published
    // rows. Publishing group 1 and then group 0 thus leaves the rows of both visible.
    auto functions = std::make_unique<Expression::FunctionSet>(GetFunctionSetView());
    for (const Expression::FunctionSet::Row &row : hidden.rows)
        functions->AddFunction(row.function, row.flag);
    auto aggTypes = std::make_unique<std::set<int>>(GetSupportedAggTypes());
    aggTypes->insert(hidden.aggTypes.begin(), hidden.aggTypes.end());
    // Readers load each view once per use: the old copies stay alive for those still reading them.
    m_functionView.store(functions.get(), std::memory_order_release);
    m_aggView.store(aggTypes.get(), std::memory_order_release);
    // Moving a unique_ptr changes the owner, not the address, so the pointer just stored in the
    // view stays valid.
    m_publishedFunctions.push_back(std::move(functions));
    m_publishedAggTypes.push_back(std::move(aggTypes));
    hidden.published = true;
}

bool BaseDialect::IsHiddenGroupPublished(size_t group) const
{
    // The flag is set under this lock after both views are stored, so once this answers true, a
    // reader that loads the views finds the group's rows and codes.
    const std::lock_guard<std::mutex> lock(m_publishMutex);
    COR_CHECK(group < m_hiddenGroups.size());
    return m_hiddenGroups[group].published;
}
