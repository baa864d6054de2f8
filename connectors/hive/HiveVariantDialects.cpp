/*
 * Adapts Hive's SQL text to server releases through three subclasses of HiveDialect, each
 * overriding only what its releases write differently. Every constructor runs InitDialect again
 * after the base is built, because virtual calls made while the base constructor runs cannot reach
 * the subclass. Each DefineIndependentFunctions fills in Hive's functions first and then adds the
 * table of its own class. Callers share one instance per class through Singleton.
 */
#include "connectors/hive/HiveVariantDialects.h"

#include "connectors/dialects/DialectInstance.h"
#include "connectors/hive/HiveFunctionTable.h"
#include "platform/corcore/DateTime.h"
#include "platform/corsys/TFormatString.h"

HivePre0_12Dialect::HivePre0_12Dialect() : HiveDialect()
{
    // Hive's table again, now with this class's conversions and column types in place.
    InitDialect();
}

const HivePre0_12Dialect *HivePre0_12Dialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<HivePre0_12Dialect>(&slot);
}

BaseDialect::DataValueFormatter *HivePre0_12Dialect::MakeDataValueFormatter() const
{
    return new HivePre0_12DataValueFormatter(*this);
}

TString HivePre0_12Dialect::FormatColumnDefinition(const SQL::ColumnDefinition &column) const
{
    if (column.dataType == DT_DATE)
        return QuoteIdentifier(column.name) + u" TIMESTAMP";
    return HiveDialect::FormatColumnDefinition(column);
}

TString HivePre0_12Dialect::AddCorvaneTypeConversion(
    const TString &formula, Expression::Type from, Expression::Type to) const
{
    using Expression::Type;
    // Text, datetimes and dates all pass through TO_DATE, which drops the time of day, and then
    // get midnight appended. A datetime of 2015-03-04 17:30:00 becomes '2015-03-04', then
    // '2015-03-04 00:00:00', then a TIMESTAMP. Other source types are left to Hive's own
    // conversion.
    const bool fromDateOrText = from == Type::Str || from == Type::DateTime || from == Type::Date;
    if (to == Type::Date && fromDateOrText)
        return Expression::TranslateFormula(TString(u"CAST(CONCAT(TO_DATE(%1),' 00:00:00') AS TIMESTAMP)"), {formula});
    // A date is already a timestamp at midnight in this dialect, so it serves as a datetime
    // without a cast.
    if (to == Type::DateTime && from == Type::Date)
        return formula;
    return HiveDialect::AddCorvaneTypeConversion(formula, from, to);
}

TString HivePre0_12Dialect::FormatTypeName(Expression::Type type) const
{
    if (type == Expression::Type::Date)
        return TString(u"TIMESTAMP");
    return HiveDialect::FormatTypeName(type);
}

void HivePre0_12Dialect::DefineIndependentFunctions()
{
    HiveDialect::DefineIndependentFunctions();
    // Must follow the base call, since this table builds on the functions Hive has already
    // defined.
    AddFunctionTable(HivePre0_12FunctionTable(), true);
}

void HivePre0_12Dialect::HivePre0_12DataValueFormatter::InspectDate(const DateTime &value)
{
    SetCastResult(value, DTPF_DATETIME, u"TIMESTAMP");
}

HivePre11Dialect::HivePre11Dialect() : HiveDialect()
{
    InitDialect();
}

const HivePre11Dialect *HivePre11Dialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<HivePre11Dialect>(&slot);
}

TString HivePre11Dialect::FormatIsDistinct(const TString &left, const TString &right, DataType, bool notDistinct) const
{
    // The operator compares NULLs as values, so the operands' data type plays no part and is
    // ignored.
    return NullSafeEquality(left, right, notDistinct);
}

void HivePre11Dialect::DefineIndependentFunctions()
{
    HiveDialect::DefineIndependentFunctions();
    AddFunctionTable(HivePre11FunctionTable(), true);
}

Hive12Dialect::Hive12Dialect() : HiveDialect(HiveDialect::GetProperties())
{
    InitDialect();
}

const Hive12Dialect *Hive12Dialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<Hive12Dialect>(&slot);
}

TString Hive12Dialect::FormatStartOfWeek(Expression::DateStartOfWeek sow) const
{
    static constexpr const char16_t *kDays[] = {u"'SU'", u"'MO'", u"'TU'", u"'WE'", u"'TH'", u"'FR'", u"'SA'"};
    // Tested before the range check, which could otherwise turn a missing start of week into 'SU'
    // instead of an exception.
    if (sow == Expression::DSW_INVALID)
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"sow != Expression::DSW_INVALID"));
    if (sow < Expression::DSW_SUNDAY || sow > Expression::DSW_SATURDAY)
        return TString(kDays[0]);
    // The enum value is the index, so DSW_SATURDAY, 6, gives 'SA'. The quotes belong to the text,
    // which goes into the formula as a string literal.
    return TString(kDays[sow]);
}

TString Hive12Dialect::FormatIsDistinct(const TString &left, const TString &right, DataType, bool notDistinct) const
{
    return NullSafeEquality(left, right, notDistinct);
}

TString Hive12Dialect::FormatNULL(DataType type) const
{
    // Stays in place for every type without a case below, integers included, so the cast always
    // names a type.
    const char16_t *name = u"INT";
    switch (type) {
    case DT_REAL:
        name = u"DOUBLE";
        break;
    case DT_STRING:
        name = u"STRING";
        break;
    case DT_DATETIME:
    case DT_DATE:
        name = u"TIMESTAMP";
        break;
    case DT_BOOLEAN:
        name = u"BOOLEAN";
        break;
    default:
        break;
    }
    return TFormatString(u"CAST(NULL AS %1)").arg(name).str();
}

void Hive12Dialect::DefineIndependentFunctions()
{
    HiveDialect::DefineIndependentFunctions();
    AddFunctionTable(Hive12FunctionTable(), true);
}
