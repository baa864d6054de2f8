/*
 * Writes SQL for Impala by overriding the places where it departs from Hive and handing the rest
 * to the Hive dialect. Type conversions go down a chain: the 2.0 rules are tried first, then
 * Impala's, then Hive's, and the first match wins. The constructors run from the oldest stage to
 * the newest, and each adds its function rows over those already there. Properties are built
 * separately from the dialect objects, because the Hive base needs them before an Impala object
 * exists.
 */
#include "connectors/impala/ImpalaDialect.h"

#include "connectors/dialects/DialectInstance.h"
#include "connectors/impala/ImpalaFunctionTable.h"
#include "platform/corcore/DateTime.h"

namespace ImpalaText {

using Expression::Type;

// Impala's own conversions; a pair without a rule is Hive's.
const HiveDialect::ConversionRule kConversionRules[] = {
    {Type::DateTime, {Type::Str}, nullptr},
    {Type::Date, {Type::Str}, u"TO_DATE(%1)"},
    {Type::DateTime, {Type::Int}, u"FROM_UNIXTIME(%1)"},
    {Type::Date, {Type::Int}, u"TO_DATE(FROM_UNIXTIME(%1))"},
    {Type::DateTime, {Type::Real}, u"FROM_UNIXTIME(CAST((%1) AS BIGINT))"},
    {Type::Date, {Type::Real}, u"TO_DATE(FROM_UNIXTIME(CAST((%1) AS BIGINT)))"},
    {Type::Int, {Type::Date, Type::DateTime}, u"UNIX_TIMESTAMP(%1)"},
    {Type::Real, {Type::Date, Type::DateTime}, u"CAST(UNIX_TIMESTAMP(%1) AS DOUBLE)"},
    {Type::DateTime, {Type::Date, Type::DateTime}, nullptr},
    {Type::Str, {Type::Date, Type::DateTime}, u"CAST(%1 AS STRING)"},
    {Type::Date, {Type::Date}, nullptr},
    {Type::Date, {Type::DateTime}, u"TO_DATE(%1)"},
};

// From 2.0 a date is the timestamp truncated to its day.
const HiveDialect::ConversionRule kImpala2ConversionRules[] = {
    {Type::Date, {Type::Str, Type::DateTime}, u"TRUNC(%1, 'DD')"},
    {Type::Date, {Type::Int}, u"TRUNC(FROM_UNIXTIME(%1),'DD')"},
    {Type::Date, {Type::Real}, u"TRUNC(FROM_UNIXTIME(CAST((%1) AS BIGINT)),'DD')"},
};

} // namespace ImpalaText

ImpalaDialect::ImpalaDialect() : HiveDialect(GetProperties())
{
    // During construction a virtual call reaches the class whose constructor is running, so this
    // call sees Impala's functions even when a later stage is being built. That is why each later
    // constructor calls InitDialect again; without it, that stage's rows would not be added.
    InitDialect();
}

const ImpalaDialect *ImpalaDialect::Singleton()
{
    // Each class has a slot of its own, so the three stages remain separate instances.
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<ImpalaDialect>(&slot);
}

const GenericODBC::DialectProperties &ImpalaDialect::GetProperties()
{
    static void *slot = nullptr;
    return DialectInstance::GetProperties(&slot, &ImpalaDialect::BuildProperties);
}

std::unique_ptr<GenericODBC::DialectProperties> ImpalaDialect::BuildProperties()
{
    // Hive's record but for the longer names, member 10, the aggregations and all of member 28.
    auto properties = std::make_unique<GenericODBC::DialectProperties>(HiveDialect::GetProperties());
    properties->maxIdentifierLength = 127;
    properties->identifierChars = TString(u"_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    properties->flag1 = true;
    properties->flag4 = true;
    properties->supportedAggregations = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 41};
    properties->smallSetA = {0, 1, 2, 3};
    // Runs on the filled record, so whatever it changes prevails over the assignments above.
    AdjustFamilyProperties(*properties);
    return properties;
}

BaseDialect::DataValueFormatter *ImpalaDialect::MakeDataValueFormatter() const
{
    return new ImpalaDataValueFormatter(*this);
}

TString ImpalaDialect::FormatJoin(
    const TString &left, const TString &right, SQLJoinType type, const TString &condition) const
{
    // Joining a and b without a condition gives a, a line break and CROSS JOIN b. An outer join
    // with an empty condition still goes to Hive's version.
    if (type == JT_INNER && condition.empty())
        return left + u"\n  CROSS JOIN " + right;
    return HiveDialect::FormatJoin(left, right, type, condition);
}

TString ImpalaDialect::FormatColumnDefinition(const SQL::ColumnDefinition &column) const
{
    if (column.dataType == DT_DATETIME || column.dataType == DT_DATE)
        return QuoteIdentifier(column.name) + u" TIMESTAMP";
    return HiveDialect::FormatColumnDefinition(column);
}

TString ImpalaDialect::AddCorvaneTypeConversion(
    const TString &formula, Expression::Type from, Expression::Type to) const
{
    // A rule names the target type first, then the sources. Real to Date on x gives
    // TO_DATE(FROM_UNIXTIME(CAST((x) AS BIGINT))); a pair without a rule returns an empty optional
    // and falls through to Hive.
    if (std::optional<TString> converted = ApplyConversionRules(ImpalaText::kConversionRules, formula, from, to))
        return *std::move(converted);
    return HiveDialect::AddCorvaneTypeConversion(formula, from, to);
}

TString ImpalaDialect::AddSQL92TypeConversion(const TString &formula, Expression::Type to) const
{
    return CastToTypeName(formula, to);
}

TString ImpalaDialect::FormatNULLExpression(Expression::Type type) const
{
    // The cast gives the NULL a type: for a date it is CAST(NULL AS TIMESTAMP), by way of
    // FormatTypeName.
    return AddSQL92TypeConversion(TString(u"NULL"), type);
}

TString ImpalaDialect::FormatTypeName(Expression::Type type) const
{
    if (type == Expression::Type::Date)
        return TString(u"TIMESTAMP");
    return HiveDialect::FormatTypeName(type);
}

std::vector<TString> ImpalaDialect::FormatSelectIntoWithOrderByLimit(const char16_t *selectList,
    const std::vector<TString> &, const char16_t *from, const char16_t *where, const char16_t *groupBy,
    const char16_t *having, const char16_t *orderBy, double top, SortUnits units, const char16_t *target,
    int32_t orderByLimit) const
{
    if (top == SQL::SelectTop::kNoLimit) {
        TString statement = ComposeSelect(selectList, target, from, where, groupBy, having, orderBy);
        // orderByLimit counts only in this branch, where top is kNoLimit. With an ORDER BY and
        // 1000 the statement ends in LIMIT 1000; with 0, a negative number or a null orderBy
        // nothing is added.
        if (orderBy && orderByLimit > 0)
            statement += u"\nLIMIT " + TString::number(orderByLimit);
        return {statement};
    }
    const SQL::SelectTop limit(top, units, SQL::SelectTop::NonPositiveSample::NoClause);
    if (!limit.IsLimited())
        return {ComposeSelect(selectList, target, from, where, groupBy, having, orderBy)};
    if (units == ST_PERCENT || units == ST_SAMPLE_PERCENT) {
        // Kept in a variable because ComposeSelect takes a pointer into its text. A top of 150
        // percent leaves from as it is, while 50 percent ends in the refusal.
        const TString sampled = FormatTableSample(from, top);
        return {ComposeSelect(selectList, target, sampled.c_str(), where, groupBy, having, orderBy)};
    }
    return {ComposeSelect(selectList, target, from, where, groupBy, having, orderBy) + u"\nLIMIT " + limit.Int32Text()};
}

TString ImpalaDialect::FormatTableSample(const char16_t *from, double percent) const
{
    // Every row is wanted: nothing to sample.
    if (percent > 100.0)
        return TString(from ? from : u"");
    // No return follows, so RefuseTableSample must not come back to this function.
    RefuseTableSample(u"Impala samples a table (TABLESAMPLE SYSTEM) only from release 2.9, later than this dialect's");
}

void ImpalaDialect::DefineIndependentFunctions()
{
    // The platform's rows, not Hive's: Impala's table is its own.
    GenericODBCDetectedDialect::DefineIndependentFunctions();
    // Comes after the platform's rows, so that Impala's text is the one that stays where both have
    // a row.
    AddFunctionTable(ImpalaFunctionTable(), true);
}

void ImpalaDialect::ImpalaDataValueFormatter::InspectDate(const DateTime &value)
{
    // Only the date part is written: 5 March 2024 becomes TO_DATE('2024-03-05').
    SetResult(u"TO_DATE('" + FormatIsoDateTime(value, DTPF_DATE) + u"')");
}

Impala2Dialect::Impala2Dialect() : ImpalaDialect()
{
    // Impala's table stays; this stage's rows are added over it with its operations in place.
    InitDialect();
}

const Impala2Dialect *Impala2Dialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<Impala2Dialect>(&slot);
}

TString Impala2Dialect::AddCorvaneTypeConversion(
    const TString &formula, Expression::Type from, Expression::Type to) const
{
    // Covers only some sources for a date. Text to Date gives TRUNC(x, 'DD') here, while Date to
    // Date has no rule in this list and is answered by Impala's.
    if (std::optional<TString> converted = ApplyConversionRules(ImpalaText::kImpala2ConversionRules, formula, from, to))
        return *std::move(converted);
    return ImpalaDialect::AddCorvaneTypeConversion(formula, from, to);
}

void Impala2Dialect::DefineIndependentFunctions()
{
    // Does not call the base version: the ImpalaDialect constructor has already put those rows in
    // place, and calling it would lay them over the table again.
    AddFunctionTable(Impala2FunctionTable(), true);
}

Impala23Dialect::Impala23Dialect() : Impala2Dialect()
{
    InitDialect();
}

const Impala23Dialect *Impala23Dialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<Impala23Dialect>(&slot);
}

void Impala23Dialect::DefineIndependentFunctions()
{
    // Adds just this stage's rows, on top of the two tables that the base constructors have
    // entered.
    AddFunctionTable(Impala23FunctionTable(), true);
}
