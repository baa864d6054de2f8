/*
 * Adapts the generic ODBC dialect to Informatica's SQL through a property set, a few overrides and
 * a function table laid over the inherited one. The properties are built first, since the
 * constructor passes them to the base class before it calls InitDialect; both they and the dialect
 * are reached through static slots. FormatDatepart returns the keywords that the function table's
 * templates put between quotes, so the keyword arrays and those templates depend on each other.
 * FormatSelectInto composes the query text and passes it to FormatCreateTableAs when there is a
 * target table.
 */
#include "connectors/informatica/InformaticaDialect.h"

#include "connectors/dialects/DialectInstance.h"
#include "connectors/informatica/InformaticaFunctionTable.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/TLocale.h"
#include "platform/cordata/SelectTop.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/TFormatString.h"

namespace InformaticaText {

// The date-part keywords, by date part: TO_CHAR's format letters for DATENAME, the unit names of
// GET_DATE_PART, ADD_TO_DATE, DATE_DIFF and TRUNC for the other four.
constexpr const char16_t *kNameKeywords[Expression::kDatePartCount] = {
    u"YYYY", u"Q", u"MONTH", u"DDD", u"DD", u"Day", u"WW", u"HH24", u"MI", u"SS"};
// The entries stand in the same date-part order as kNameKeywords and have to keep it, as one index
// serves both arrays. Day of year, day and weekday share DAY, since a step of any of them is one
// day.
constexpr const char16_t *kUnitKeywords[Expression::kDatePartCount] = {
    u"YEAR", u"QUARTER", u"MONTH", u"DAY", u"DAY", u"DAY", u"WEEK", u"HH", u"MI", u"SS"};

// Formatting under the ISO locale keeps the text in the form that the fixed TO_DATE masks expect,
// whatever the user's own locale is.
TString FormatIso(const DateTime &value, int format)
{
    return value.Format(LookupDateTimeParsingFormatString(format), TLocale::GetISODefaultLocale());
}

} // namespace InformaticaText

InformaticaDialect::InformaticaDialect()
    : GenericODBCDetectedDialect(TString(InformaticaConstants::valueClassAttr), VersionNumber(), GetProperties())
{
    // Runs in this constructor's body, where virtual calls already reach this class's overrides;
    // from the base constructor they would stop at the base versions.
    InitDialect();
}

const InformaticaDialect *InformaticaDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<InformaticaDialect>(&slot);
}

const GenericODBC::DialectProperties &InformaticaDialect::GetProperties()
{
    static void *slot = nullptr;
    return DialectInstance::GetProperties(&slot, &InformaticaDialect::BuildProperties);
}

std::unique_ptr<GenericODBC::DialectProperties> InformaticaDialect::BuildProperties()
{
    auto properties = std::make_unique<GenericODBC::DialectProperties>();
    properties->leadCode = 1;
    properties->leadFlag = true;
    properties->maxIdentifierLength = 65535;
    properties->identifierQuote = TString(u"\"");
    properties->identifierChars = TString(u"_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    properties->flag1 = false;
    properties->flag4 = false;
    properties->supportedAggregations = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31, 32, 33, 41};
    properties->capabilities = {28241181, 196429201, 245420800, 495250335, 556628422, 668273753, 767024100, 862665345,
        981948050, 1044427931, 1117358723, 1156474453, 1402415088, 1455028237, 1527459550, 1621516105, 1712423702,
        1903654490, 1920502042, 2095811703};
    properties->secondaryCapabilities = {
        196429201, 245420800, 767024100, 1156474453, 1667510472, 1712423702, 1818300289, 2095811703};
    properties->codeSet = {0, 1, 2, 3, 8, 11, 13, 16, 22};
    properties->datePartSet = {0, 2, 5, 6, 7, 8, 9};
    properties->typeConversions =
        GenericODBC::TypeConversionPairs({{1, 1}, {1, 4}, {2, 2}, {2, 3}, {2, 4}, {3, 2}, {3, 3}, {3, 4}, {4, 1},
            {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}, {5, 4}, {5, 5}, {5, 6}, {6, 4}, {6, 5}, {6, 6}});
    properties->smallSetA = {0, 1, 2, 3};
    properties->smallSetB = {0, 1, 2, 3};
    properties->topStyle = GenericODBC::TS_SELECT_FIRST;
    return properties;
}

TString InformaticaDialect::FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const
{
    // The year, for example, becomes YYYY for DATENAME, to give TO_CHAR(%2,'YYYY'), but YEAR for
    // DATEPART, to give GET_DATE_PART(%2, 'YEAR').
    const bool name = Expression::CheckDateFunction(function) == Expression::DATENAME;
    return TString(
        Expression::DatePartEntry(name ? InformaticaText::kNameKeywords : InformaticaText::kUnitKeywords, part));
}

TString InformaticaDialect::FormatBoolAsValue(const TString &expression) const
{
    return Expression::TranslateFormula(TString(u"%1"), {expression});
}

BaseDialect::DataValueFormatter *InformaticaDialect::MakeDataValueFormatter() const
{
    return new InformaticaDataValueFormatter(*this);
}

std::vector<TString> InformaticaDialect::FormatSelectInto(const char16_t *selectList,
    const std::vector<TString> &columns, const char16_t *from, const char16_t *where, const char16_t *groupBy,
    const char16_t *having, const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const
{
    const SQL::SelectTop limit(top, units);
    // Tested before the target is looked at, so a percentage is refused for a plain query and for
    // a SELECT INTO alike.
    if (limit.IsLimited() && (units == ST_PERCENT || units == ST_SAMPLE_PERCENT))
        // LIMIT of the percentage would be that many rows.
        throw DataSourceException(
            TString(u"The server takes no percentage of rows."), DataSourceExceptionTypes::kQueryCompile);
    // A null target and an empty one both mean a plain query.
    const bool hasTarget = target && *target;
    if (hasTarget && top == 0.0) {
        // The inner call has no target, so it cannot come back to this branch and returns the bare
        // query as its one element. GROUP BY is kept because the select list may hold aggregates
        // beside grouped columns, which would not compile without it; the clauses left out affect
        // only which rows come back and their order, not the columns.
        const std::vector<TString> shape = FormatSelectInto(selectList, columns, from, nullptr, groupBy, nullptr,
            nullptr, SQL::SelectTop::kNoLimit, ST_RECORDS, nullptr);
        return FormatCreateTableAs(target, columns, shape.front().c_str(), false, true, false);
    }
    TString query = ComposeClauses(selectList, from, where, groupBy, having, orderBy);
    // The limit follows the composed clauses, so a top of 10 ends the text with LIMIT 10 after any
    // ORDER BY, and a table created from the query holds the same rows.
    if (limit.IsLimited())
        query += u"\nLIMIT " + limit.Int32Text();
    if (!hasTarget)
        return {query};
    return FormatCreateTableAs(target, columns, query.c_str(), true, true, false);
}

std::vector<TString> InformaticaDialect::FormatCreateTableAs(
    const char16_t *table, const std::vector<TString> &, const char16_t *query, bool withData, bool, bool) const
{
    // With an empty name or query the template would still yield text, but not a valid statement.
    // The check sits here because the other overload and FormatSelectInto both end in this one.
    COR_CHECK(table && *table);
    COR_CHECK(query && *query);
    return {TFormatString(u"CREATE TABLE %1 AS \n%2\n %3")
                .arg(table)
                .arg(query)
                .arg(withData ? u"WITH DATA" : u"WITH NO DATA")
                .str()};
}

std::vector<TString> InformaticaDialect::FormatCreateTableAs(const QualifiedName &table,
    const std::vector<TString> &columns, const char16_t *query, bool withData, bool temporary, bool global) const
{
    // The quoted name needs a local of its own: the pointer from c_str() has to stay valid until
    // the call below returns.
    const TString quoted = QuoteQualifiedName(table);
    return FormatCreateTableAs(quoted.c_str(), columns, query, withData, temporary, global);
}

void InformaticaDialect::DefineIndependentFunctions()
{
    // The inherited functions go in first so that the Informatica rows are laid over them; in the
    // reverse order the generic definitions would come last.
    GenericODBCDetectedDialect::DefineIndependentFunctions();
    AddFunctionTable(InformaticaFunctionTable(), true);
}

void InformaticaDialect::InformaticaDataValueFormatter::InspectDate(const DateTime &value)
{
    SetResult(u"TO_DATE('" + InformaticaText::FormatIso(value, DTPF_DATE) + u"', 'YYYY-MM-DD')");
}

void InformaticaDialect::InformaticaDataValueFormatter::InspectDatetime(const DateTime &value)
{
    const int format = value.GetMilliseconds() > 0 ? DTPF_DATETIME_FRACTION : DTPF_DATETIME;
    SetResult(
        TFormatString(u"TO_DATE('%1', 'YYYY-MM-DD HH24:MI:SS')").arg(InformaticaText::FormatIso(value, format)).str());
}
