// The Drill dialect's construction, its statements and its literals.
#include "connectors/drill/DrillDialect.h"

#include "connectors/dialects/DatePartNames.h"
#include "connectors/dialects/DialectInstance.h"
#include "connectors/drill/DrillFunctionTable.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/TLocale.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/corsys/TFormatString.h"

namespace {

// The part names FormatDatepart writes, by date part: DATENAME's Java patterns, DATEPART's fields,
// and the units of DATEADD, DATEDIFF and DATETRUNC.
constexpr const char16_t *kDateNamePatterns[Expression::kDatePartCount] = {
    u"YYYY", u"QUARTER", u"MMM", u"DDD", u"dd", u"EEE", u"ww", u"HH", u"mm", u"ss"};
// Entry n of this array names the same date part as entry n of its two neighbours, so an insertion
// must be made in all three at once. With fewer texts than kDatePartCount the array still compiles
// and ends in null pointers.
constexpr const char16_t *kDatePartFields[Expression::kDatePartCount] = {
    u"year", u"QUARTER", u"month", u"DOY", u"day", u"DOW", u"WEEK", u"hour", u"minute", u"second"};
// The fourth to sixth entries, DAY, cover day of year, day and weekday, since a step in any of
// them is one whole day: adding 3 weekdays writes 3 * INTERVAL '1' DAY. Quarters and weeks have
// formulas of their own in the function table.
constexpr const char16_t *kDateUnits[Expression::kDatePartCount] = {
    u"YEAR", u"QUARTER", u"MONTH", u"DAY", u"DAY", u"DAY", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"};

// The SQL types of the NULLs, by value type.
constexpr const char16_t *kNullTypes[] = {u"INT", u"DOUBLE", u"VARCHAR", u"TIMESTAMP", u"BOOLEAN", u"TIMESTAMP"};

// A clause is written whenever it is given, an empty one too.
void AppendGivenClause(TString &statement, const char16_t *keyword, const char16_t *clause)
{
    // The test is for a null pointer, not for an empty text. The keyword is made a TString first
    // because two raw pointers cannot be added.
    if (clause)
        statement += TString(keyword) + clause;
}

} // namespace

DrillDialect::DrillDialect()
    : SQLDialect(TString(DrillConstants::valueClassAttr), VersionNumber(0, 0, 0), TString(u"`"), TString(u"`"))
{
    m_maxIdentifierLength = 1024;
    AddFunctionTable(DrillFunctionTable(), false);
    AddSupportedAggs(DrillSupportedAggs());
}

DrillDialect::~DrillDialect() = default;

const DrillDialect *DrillDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<DrillDialect>(&slot);
}

TString DrillDialect::FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const
{
    // The three arrays have the same type, so swapping two of them would compile and give the
    // wrong names.
    return DatePartNames{kDateNamePatterns, kDatePartFields, kDateUnits}.For(function, part);
}

TString DrillDialect::FormatStartOfWeek(Expression::DateStartOfWeek sow) const
{
    const int day = Expression::CheckStartOfWeek(sow);
    // Sunday is moved to 7 and any other day keeps its number, because the custom week formulas
    // subtract this number from TO_CHAR's "e".
    return TString::number(day == Expression::DSW_SUNDAY ? 7 : day);
}

TString DrillDialect::FormatNULL(DataType type) const
{
    // The unsigned conversion turns a negative type into a very large index, so the single upper
    // bound check catches it too.
    const size_t index = static_cast<size_t>(type);
    return TFormatString(u"CAST(NULL AS %1)").arg(index < std::size(kNullTypes) ? kNullTypes[index] : u"INT").str();
}

BaseDialect::DataValueFormatter *DrillDialect::MakeDataValueFormatter() const
{
    return new DrillDataValueFormatter(*this);
}

TString DrillDialect::FormatJoin(
    const TString &left, const TString &right, SQLJoinType type, const TString &condition) const
{
    // 1=1 holds for every pair of rows, so an inner join without a condition yields their full
    // product.
    return SQLDialect::FormatJoin(left, right, type, condition.empty() ? TString(u"1=1") : condition);
}

TString DrillDialect::FormatOrderBy(const TString &alias, const TString &, SortDirection direction) const
{
    // NULLs rank below every value both ways: first when ascending, last when descending.
    return alias + (direction == SD_ASCENDING ? u" ASC NULLS FIRST" : u" DESC NULLS LAST");
}

std::vector<TString> DrillDialect::FormatSelectInto(const char16_t *selectList, const std::vector<TString> &,
    const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
    const char16_t *orderBy, double top, SortUnits units, const char16_t *) const
{
    // LIMIT can only count rows, so a limit in another unit is refused; without a limit the unit
    // does not matter.
    if (top != SQL::SelectTop::kNoLimit && units != ST_RECORDS)
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"topUnits == SortUnits::ST_RECORDS"));
    const SQL::SelectTop limit(top, units);
    const TString rowLimit = limit.IsLimited() ? u"\nLIMIT " + limit.Int32Text() + u" " : TString();
    // The select list is the one clause that must be given; the others may be null.
    COR_CHECK(selectList);
    TString statement = TString(u"SELECT ") + selectList;
    AppendGivenClause(statement, u"\nFROM ", from);
    AppendGivenClause(statement, u"\nWHERE ", where);
    AppendGivenClause(statement, u"\nGROUP BY ", groupBy);
    AppendGivenClause(statement, u"\nHAVING ", having);
    AppendGivenClause(statement, u"\nORDER BY ", orderBy);
    // The row limit goes last, since LIMIT follows ORDER BY in SQL.
    return {statement + rowLimit};
}

void DrillDialect::DrillDataValueFormatter::InspectDate(const DateTime &value)
{
    // The fixed ISO locale keeps the literal independent of the user's regional settings.
    SetResult(
        u"{d '" + value.Format(LookupDateTimeParsingFormatString(DTPF_DATE), TLocale::GetISODefaultLocale()) + u"'}");
}

void DrillDialect::DrillDataValueFormatter::InspectDatetime(const DateTime &value)
{
    // The server keeps milliseconds: below one the fraction is left out.
    const int format = value.GetMilliseconds() < 1 ? DTPF_DATETIME : DTPF_DATETIME_FRACTION;
    SetResult(
        u"{ts '" + value.Format(LookupDateTimeParsingFormatString(format), TLocale::GetISODefaultLocale()) + u"'}");
}
