/*
 * Writes the SQL of the MarkLogic dialect: keywords for date parts, literals, and whole SELECT
 * statements. The constructor sets the identifier length, loads the function rows and adds the
 * supported aggregates, and Singleton hands out one shared instance built that way. Values become
 * literals through the formatter made by MakeDataValueFormatter, which shares one ISO date helper
 * for dates and date-times. SELECT statements are put together clause by clause, and a target
 * table is refused before any text is written.
 */
#include "connectors/marklogic/MarkLogicDialect.h"

#include "connectors/dialects/DialectInstance.h"
#include "connectors/marklogic/MarkLogicFunctionTable.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/TLocale.h"
#include "platform/cordata/SelectClauses.h"
#include "platform/cordata/SelectTop.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"

namespace MarkLogicText {

// The keywords FormatDatepart writes, by date part.
constexpr const char16_t *kDateNameKeywords[Expression::kDatePartCount] = {
    u"YEAR", u"QUARTER", u"MONTHNAME", u"DAYOFYEAR", u"DAY", u"DAYNAME", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"};
// Read by the part's position, so the order has to follow the DatePart enumeration, as in the
// tables beside it. Month and weekday are numbers here, where DATENAME uses MONTHNAME and DAYNAME.
constexpr const char16_t *kDatePartKeywords[Expression::kDatePartCount] = {
    u"YEAR", u"QUARTER", u"MONTH", u"DAYOFYEAR", u"DAY", u"DAYOFWEEK", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"};
// Day of year, day and weekday all become DAY, because a step of one in any of them is one day:
// adding 3 weekdays adds 3 days.
constexpr const char16_t *kIntervalKeywords[Expression::kDatePartCount] = {
    u"YEAR", u"QUARTER", u"MONTH", u"DAY", u"DAY", u"DAY", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"};

const std::vector<int> kSupportedAggs = {
    8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 39, 41, 14, 15, 16, 17, 21, 22, 23, 24, 18, 19, 20, 26, 27, 28, 30, 29, 31, 32, 33};

// The base's setting of the SQL family: the longest identifier.
constexpr int32_t kMaxIdentifierLength = 63;

// The ISO locale is fixed so that a literal has the same text whatever the user's regional
// settings are; the server has to read it back.
TString FormatIsoDateTime(const DateTime &value, int format)
{
    return value.Format(LookupDateTimeParsingFormatString(format), TLocale::GetISODefaultLocale());
}

} // namespace MarkLogicText

MarkLogicDialect::MarkLogicDialect() : SQLDialect(TString(MarkLogicConstants::valueClassAttr), VersionNumber(), true)
{
    m_maxIdentifierLength = MarkLogicText::kMaxIdentifierLength;
    DefineFunctions();
    AddSupportedAggs(MarkLogicText::kSupportedAggs);
}

MarkLogicDialect::~MarkLogicDialect() = default;

const MarkLogicDialect *MarkLogicDialect::Singleton()
{
    // The slot is static and so starts null and outlives the call; every call passes the same one,
    // which is how they share an instance.
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<MarkLogicDialect>(&slot);
}

void MarkLogicDialect::DefineFunctions()
{
    AddFunctionTable(MarkLogicFunctionTable(), true);
}

TString MarkLogicDialect::FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const
{
    switch (function) {
    case Expression::DATENAME:
        return TString(Expression::DatePartEntry(MarkLogicText::kDateNameKeywords, part));
    case Expression::DATEPART:
        return TString(Expression::DatePartEntry(MarkLogicText::kDatePartKeywords, part));
    case Expression::DATEADD:
    case Expression::DATEDIFF:
    case Expression::DATETRUNC:
        return TString(Expression::DatePartEntry(MarkLogicText::kIntervalKeywords, part));
    }
    // Reached by a function outside the five cases above, since each case returns.
    ThrowLogicException(TString(__FILE__), __LINE__, TString(u"0"));
}

TString MarkLogicDialect::FormatTrueFalse(bool value) const
{
    return TString(value ? u"1" : u"0");
}

BaseDialect::DataValueFormatter *MarkLogicDialect::MakeDataValueFormatter() const
{
    return new MarkLogicDataValueFormatter(*this);
}

// Clauses are appended in the order SQL requires. LIMIT goes after ORDER BY, so the rows kept are
// the first of the sorted result.
std::vector<TString> MarkLogicDialect::FormatSelectInto(const char16_t *selectList, const std::vector<TString> &,
    const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
    const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const
{
    using SQL::AppendClause;
    // Writing the query alone would leave the caller reading a table that was never made.
    if (SQL::IsClause(target)) {
        throw DataSourceException(
            TString(u"SELECT INTO a table is not supported by this dialect."), DataSourceExceptionTypes::kQueryCompile);
    }
    const SQL::SelectTop limit(top, units);
    TString statement;
    AppendClause(statement, u"SELECT ", selectList);
    AppendClause(statement, u"\nFROM ", from);
    AppendClause(statement, u"\nWHERE ", where);
    AppendClause(statement, u"\nGROUP BY ", groupBy);
    AppendClause(statement, u"\nHAVING ", having);
    AppendClause(statement, u"\nORDER BY ", orderBy);
    if (limit.IsLimited())
        statement += u"\nLIMIT " + limit.Int32Text();
    // One statement in the list: a query needs no preparing or clearing statement around it.
    return {statement};
}

void MarkLogicDialect::MarkLogicDataValueFormatter::InspectBool(bool value)
{
    // The same text as FormatTrueFalse, so a boolean value and a constant condition look alike in
    // the SQL.
    SetResult(TString(value ? u"1" : u"0"));
}

void MarkLogicDialect::MarkLogicDataValueFormatter::InspectDate(const DateTime &value)
{
    SetResult(u"DATE('" + MarkLogicText::FormatIsoDateTime(value, DTPF_DATE) + u"')");
}

void MarkLogicDialect::MarkLogicDataValueFormatter::InspectDatetime(const DateTime &value)
{
    // A value without a date is written with its time alone, so no made-up day enters the literal.
    const int format = value.HasDate() ? DTPF_DATETIME : DTPF_TIME;
    SetResult(u"DATETIME('" + MarkLogicText::FormatIsoDateTime(value, format) + u"')");
}
