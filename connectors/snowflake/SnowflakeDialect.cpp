// The Snowflake dialect's construction, its statements and its literals.
#include "connectors/snowflake/SnowflakeDialect.h"

#include "connectors/dialects/DatePartNames.h"
#include "connectors/dialects/DialectInstance.h"
#include "connectors/snowflake/SnowflakeFunctionTable.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/TLocale.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/TFormatString.h"

namespace {

// The part names FormatDatepart writes, by date part: DATENAME's TO_CHAR elements, DATEPART's
// fields, and the units of DATEADD, DATEDIFF and DATETRUNC.
constexpr const char16_t *kDateNameParts[Expression::kDatePartCount] = {
    u"YYYY", u"QUARTER", u"MON", u"DOY", u"DD", u"DY", u"WEEK", u"HH24", u"MI", u"SS"};
// This array and its two neighbours are parallel: one position stands for the same date part in
// all three, in the order of the DatePart values. Position 4, for example, is DD, DAY and DAY. An
// entry moved in one array alone would give that part another part's name.
constexpr const char16_t *kDatePartFields[Expression::kDatePartCount] = {
    u"YEAR", u"QUARTER", u"MONTH", u"DOY", u"DAY", u"DOW", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"};
// Day of year and weekday have DAY here, since stepping or counting by either moves one day at a
// time.
constexpr const char16_t *kDateUnits[Expression::kDatePartCount] = {
    u"YEAR", u"QUARTER", u"MONTH", u"DAY", u"DAY", u"DAY", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"};

// A clause is written whenever it is given, an empty one too.
void AppendGivenClause(TString &statement, const char16_t *keyword, const char16_t *clause)
{
    if (clause)
        statement += TString(keyword) + clause;
}

} // namespace

SnowflakeDialect::SnowflakeDialect()
    : SQLDialect(TString(SnowflakeConstants::valueClassAttr), VersionNumber(0, 0, 0), true)
{
    m_maxIdentifierLength = 63;
    AddFunctionTable(SnowflakeFunctionTable(), false);
    AddSupportedAggs(SnowflakeSupportedAggs());
}

SnowflakeDialect::~SnowflakeDialect() = default;

const SnowflakeDialect *SnowflakeDialect::Singleton()
{
    // The slot is static so that it outlives the call. InitSingleton gets the same address each
    // time and can hand back the instance stored there.
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<SnowflakeDialect>(&slot);
}

TString SnowflakeDialect::FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const
{
    // The braces take the arrays by position: names, fields, units. The chosen name carries no
    // quotes of its own because the formulas in the function table supply them, as in
    // DATE_PART('%1',%2).
    return DatePartNames{kDateNameParts, kDatePartFields, kDateUnits}.For(function, part);
}

TString SnowflakeDialect::FormatStartOfWeek(Expression::DateStartOfWeek sow) const
{
    // The number is written as bare digits because the custom-week formulas calculate with it, as
    // in (7 + DATE_PART('DOW',%2) - %3) % 7.
    return TString::number(static_cast<int>(Expression::CheckStartOfWeek(sow)));
}

TString SnowflakeDialect::QuoteStringLiteral(const TString &text) const
{
    RefuseNul(text, u"text");
    TString literal;
    // The 8 spare places hold the two outer quotes and up to six doubled characters before the
    // text has to grow.
    literal.reserve(text.size() + 8);
    literal.push_back(u'\'');
    for (const char16_t character : text) {
        // The character is pushed here and again below, so it's comes out as 'it''s' and a\b as
        // 'a\\b'.
        if (character == u'\'' || character == u'\\')
            literal.push_back(character);
        literal.push_back(character);
    }
    literal.push_back(u'\'');
    return literal;
}

BaseDialect::DataValueFormatter *SnowflakeDialect::MakeDataValueFormatter() const
{
    // Each call makes a new formatter and keeps no pointer to it, so its release falls to the
    // caller.
    return new SnowflakeDataValueFormatter(*this);
}

// Works in one or two passes. A sample first becomes a plain inner SELECT without a limit, then
// this method calls itself with that SELECT as the FROM source and ST_RECORDS as the units, which
// leads to the plain path at the end. The target goes to the outer call alone, because a CREATE
// cannot stand inside a subquery.
std::vector<TString> SnowflakeDialect::FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
    const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
    const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const
{
    // A sampling percentage of 0 or less is written as it is: it chooses no rows.
    const SQL::SelectTop limit(top, units, SQL::SelectTop::NonPositiveSample::Keep);
    constexpr double kNoLimit = SQL::SelectTop::kNoLimit;
    if (limit.IsLimited() && units == ST_SAMPLE_PERCENT) {
        const TString inner = FormatSelect(selectList, from, where, groupBy, having, orderBy, kNoLimit, ST_RECORDS);
        const TString source = TFormatString(u"(%1) AS \"CorvaneSamplePercent\"").arg(inner).str();
        const TString condition = TFormatString(u"random() < (%1 / 100.0)").arg(limit.RealText()).str();
        return FormatSelectInto(
            u"*", columns, source.c_str(), condition.c_str(), nullptr, nullptr, nullptr, kNoLimit, ST_RECORDS, target);
    }
    if (limit.IsLimited() && units == ST_SAMPLE_RECORDS) {
        // The inner query keeps its own ORDER BY, but the outer random order decides which rows
        // stay. A sample of 10 ends in ORDER BY random() and LIMIT 10.
        const TString inner = FormatSelect(selectList, from, where, groupBy, having, orderBy, kNoLimit, ST_RECORDS);
        const TString source = TFormatString(u"(%1) AS \"CorvaneSampleRecords\"").arg(inner).str();
        return FormatSelectInto(
            u"*", columns, source.c_str(), nullptr, nullptr, nullptr, u"random()", top, ST_RECORDS, target);
    }
    // The first rows as a share of all rows cannot be written as a LIMIT.
    if (limit.IsLimited() && units == ST_PERCENT)
        throw DataSourceException(
            TString(u"The server takes no percentage of rows."), DataSourceExceptionTypes::kQueryCompile);

    // The units tested above have returned or thrown by now, so a limit that gets here is written
    // as a count of rows.
    const TString rowLimit = limit.IsLimited() ? u"\nLIMIT " + limit.Int32Text() : TString();
    TString statement;
    // The target is written exactly as given, so any quoting it needs must already be in it.
    if (target)
        statement += TString(u"CREATE TEMPORARY TABLE ") + target + u" AS\n";
    AppendGivenClause(statement, u"SELECT ", selectList);
    AppendGivenClause(statement, u"\nFROM ", from);
    AppendGivenClause(statement, u"\nWHERE ", where);
    AppendGivenClause(statement, u"\nGROUP BY ", groupBy);
    AppendGivenClause(statement, u"\nHAVING ", having);
    AppendGivenClause(statement, u"\nORDER BY ", orderBy);
    return {statement + rowLimit};
}

void SnowflakeDialect::SnowflakeDataValueFormatter::InspectDate(const DateTime &value)
{
    // The ISO locale keeps the digits and separators the same whatever the user's own locale is,
    // so the server can read the text back.
    SetResult(
        u"'" + value.Format(LookupDateTimeParsingFormatString(DTPF_DATE), TLocale::GetISODefaultLocale()) + u"'::DATE");
}

void SnowflakeDialect::SnowflakeDataValueFormatter::InspectDatetime(const DateTime &value)
{
    // TIMESTAMP_NTZ carries no time zone, so the session's zone does not shift the value.
    SetResult(u"'" +
        value.Format(LookupDateTimeParsingFormatString(DTPF_DATETIME_FRACTION), TLocale::GetISODefaultLocale()) +
        u"'::TIMESTAMP_NTZ");
}
