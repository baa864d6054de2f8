/*
 * Writes the SQL of Presto by overriding HiveDialect where the two differ and handing the rest
 * back to it. The single instance is made on first request: its properties start as a copy of
 * Hive's record, go to the base constructor, and only then does the constructor body start the
 * set-up. Conversions try the rule table above Hive's rules, while typed casts and typed NULLs
 * take their type names from FormatTypeName, so a change there reaches both. Joins and the base
 * function rows come from the platform class, passing over Hive's versions.
 */
#include "connectors/presto/PrestoDialect.h"

#include "connectors/dialects/DialectInstance.h"
#include "connectors/presto/PrestoFunctionTable.h"

namespace PrestoText {

using Expression::Type;

// A number cut toward zero.
constexpr const char16_t *kTowardZero = u"CAST(CASE WHEN %1 >=0 THEN FLOOR(%1) ELSE CEIL(%1) END AS BIGINT)";

// Presto's own conversions; a pair without a rule is Hive's.
const HiveDialect::ConversionRule kConversionRules[] = {
    {Type::DateTime, {Type::Str}, u"CAST(%1 AS TIMESTAMP)"},
    {Type::Date, {Type::Str, Type::DateTime}, u"CAST(%1 AS DATE)"},
    {Type::Real, {Type::Str}, u"TRY_CAST(%1 AS DOUBLE)"},
    {Type::Int, {Type::Str},
        u"CAST(CASE WHEN TRY_CAST((%1) AS DOUBLE) >= 0 THEN FLOOR(TRY_CAST((%1) AS DOUBLE)) ELSE CEIL(TRY_CAST((%1) AS "
        u"DOUBLE)) END AS BIGINT)"},
    {Type::DateTime, {Type::Int}, u"FROM_UNIXTIME(%1)"},
    {Type::Date, {Type::Int}, u"CAST(FROM_UNIXTIME(%1) AS DATE)"},
    {Type::DateTime, {Type::Real}, u"FROM_UNIXTIME(CAST((%1) AS BIGINT))"},
    {Type::Date, {Type::Real}, u"CAST(FROM_UNIXTIME(CAST((%1) AS BIGINT)) AS DATE)"},
    {Type::Int, {Type::Real}, kTowardZero},
    {Type::Int, {Type::Date, Type::DateTime}, u"TO_UNIXTIME(%1)"},
    {Type::Real, {Type::Date, Type::DateTime}, u"CAST(TO_UNIXTIME(%1) AS DOUBLE)"},
    {Type::DateTime, {Type::Date, Type::DateTime}, nullptr},
    {Type::Date, {Type::Date}, nullptr},
    {Type::Str, {}, u"CAST(%1 AS VARCHAR)"},
};

} // namespace PrestoText

PrestoDialect::PrestoDialect() : HiveDialect(GetProperties())
{
    // Called from the body, not left to a base constructor: only here is the object already a
    // PrestoDialect, so virtual calls made during the set-up reach the overrides of this class.
    InitDialect();
}

const PrestoDialect *PrestoDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<PrestoDialect>(&slot);
}

const GenericODBC::DialectProperties &PrestoDialect::GetProperties()
{
    static void *slot = nullptr;
    return DialectInstance::GetProperties(&slot, &PrestoDialect::BuildProperties);
}

std::unique_ptr<GenericODBC::DialectProperties> PrestoDialect::BuildProperties()
{
    // Hive's record but for the shorter names, member 10, the aggregations and all of member 28.
    auto properties = std::make_unique<GenericODBC::DialectProperties>(HiveDialect::GetProperties());
    properties->maxIdentifierLength = 18;
    properties->identifierChars = TString(u"_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    properties->flag1 = true;
    properties->flag4 = true;
    properties->supportedAggregations = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 41, 42, 43, 44};
    properties->smallSetA = {0, 1, 2, 3};
    // Comes after Presto's own values are set, because it works on the same record; called
    // earlier, the assignments above would have the last word.
    AdjustFamilyProperties(*properties);
    return properties;
}

TString PrestoDialect::QuoteIdentifier(const TString &name) const
{
    RefuseNul(name, u"name");
    // The name a"b becomes "a""b".
    return u"\"" + TString(name).replace(u"\"", u"\"\"") + u"\"";
}

TString PrestoDialect::QuoteStringLiteral(const TString &text) const
{
    RefuseNul(text, u"text");
    return u"'" + TString(text).replace(u"'", u"''") + u"'";
}

BaseDialect::DataValueFormatter *PrestoDialect::MakeDataValueFormatter() const
{
    return new PrestoDataValueFormatter(*this);
}

TString PrestoDialect::FormatJoin(
    const TString &left, const TString &right, SQLJoinType type, const TString &condition) const
{
    // The qualified name makes this a direct call, so Hive's override is passed over.
    return GenericODBCDetectedDialect::FormatJoin(left, right, type, condition);
}

TString PrestoDialect::FormatIsDistinct(const TString &left, const TString &right, DataType, bool notDistinct) const
{
    // Two NULLs compare as not distinct, so the result is true or false and not NULL. The
    // parentheses keep the comparison whole inside a larger condition.
    return u"(" + left + (notDistinct ? u" IS NOT DISTINCT FROM " : u" IS DISTINCT FROM ") + right + u")";
}

// The test against 100 is strict and comes first: at 100.5 the text is returned as it came, even
// with several tables, while at 100 or 50 the one-table check applies.
TString PrestoDialect::FormatTableSample(const char16_t *from, double percent) const
{
    // The server refuses a percentage above 100; every row is wanted then.
    if (percent > 100.0)
        return TString(from ? from : u"");
    const TString table(from ? from : u"");
    if (!SingleTableNameEnd(table, u'"'))
        RefuseTableSample(u"TABLESAMPLE samples one table only");
    // The sample follows the table and its alias.
    const SQL::SelectTop share(percent, ST_RECORDS);
    return table + u" TABLESAMPLE BERNOULLI(" + share.Int64Text() + u")";
}

TString PrestoDialect::FormatColumnDefinition(const SQL::ColumnDefinition &column) const
{
    // Agrees with FormatTypeName, which also names dates TIMESTAMP; change both together, or casts
    // and created columns will differ in type.
    if (column.dataType == DT_DATETIME || column.dataType == DT_DATE)
        return QuoteIdentifier(column.name) + u" TIMESTAMP";
    return HiveDialect::FormatColumnDefinition(column);
}

void PrestoDialect::DefineIndependentFunctions()
{
    // The platform's rows, not Hive's: Presto's table is its own.
    GenericODBCDetectedDialect::DefineIndependentFunctions();
    AddFunctionTable(PrestoFunctionTable(), true);
}

// Hive's rules are asked only when the table here has no match. For text to integer, '-3.7' is
// read as -3.7, fails the >= 0 test and goes through CEIL to -3; text that is no number becomes
// NULL through TRY_CAST and stays NULL.
TString PrestoDialect::AddCorvaneTypeConversion(
    const TString &formula, Expression::Type from, Expression::Type to) const
{
    if (std::optional<TString> converted = ApplyConversionRules(PrestoText::kConversionRules, formula, from, to))
        return *std::move(converted);
    return HiveDialect::AddCorvaneTypeConversion(formula, from, to);
}

TString PrestoDialect::AddSQL92TypeConversion(const TString &formula, Expression::Type to) const
{
    return CastToTypeName(formula, to);
}

TString PrestoDialect::FormatIntegerPart(const TString &expression) const
{
    // The expression is written into the text three times. For 2.7 FLOOR gives 2, for -2.7 CEIL
    // gives -2.
    return Expression::TranslateFormula(TString(PrestoText::kTowardZero), {expression});
}

TString PrestoDialect::FormatNULLExpression(Expression::Type type) const
{
    return AddSQL92TypeConversion(TString(u"NULL"), type);
}

TString PrestoDialect::FormatTypeName(Expression::Type type) const
{
    switch (type) {
    case Expression::Type::Int:
        return TString(u"BIGINT");
    case Expression::Type::Str:
        return TString(u"VARCHAR");
    case Expression::Type::Date:
        return TString(u"TIMESTAMP");
    default:
        return HiveDialect::FormatTypeName(type);
    }
}

TString PrestoDialect::PrestoDataValueFormatter::FormatHexString(const TString &hex) const
{
    // The digits C3A9 decode to one accented letter. The bytes of one character must arrive in the
    // same call, since from_utf8 puts a replacement character for an incomplete sequence.
    return u"from_utf8(from_hex('" + hex + u"'))";
}
