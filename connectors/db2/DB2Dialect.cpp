/*
 * Writes the SQL text that DB2 servers take, for selects, joins, inserts, table creation, literals
 * and explain plans, and maps a server's territory to a collation. Three dialects build on one
 * another: the base, the one for 9.7 on, and the z/OS one, each constructor adding its own
 * functions after its parent's. Each is a process-wide singleton, filled while it is constructed
 * and read afterwards through const methods; the MEDIAN rows of z/OS are the one later change.
 * Most formatters adjust an argument and hand the rest to SQLDialect. FormatSelectInto writes its
 * own clauses and passes any target on to FormatCreateTableAs, which may answer with two
 * statements that must run in order.
 */
#include "connectors/db2/DB2Dialect.h"

#include "connectors/db2/DB2FunctionTable.h"
#include "connectors/dialects/DialectInstance.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/TLocale.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/StringHelpers.h"
#include "platform/corsys/TFormatString.h"

#include <atomic>

namespace {

using DataSourceExceptionTypes::kQueryCompile;

// The keywords FormatDatepart writes, by date part.
constexpr const char16_t *kDateNameKeywords[Expression::kDatePartCount] = {
    u"YEAR", u"QUARTER", u"MONTHNAME", u"DAYOFYEAR", u"DAY", u"DAYNAME", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"};
// Serves DATEPART and DATEDIFF, and on z/OS DATENAME as well. It differs from the name table only
// for the month and the weekday, where it asks for a number.
constexpr const char16_t *kDatePartKeywords[Expression::kDatePartCount] = {
    u"YEAR", u"QUARTER", u"MONTH", u"DAYOFYEAR", u"DAY", u"DAYOFWEEK", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"};
// Gives the unit only. A quarter shares MONTH and a week shares DAY, so the amount has to be
// scaled where the expression is written: 2 weeks are 14 DAY.
constexpr const char16_t *kDateAddKeywords[Expression::kDatePartCount] = {
    u"YEAR", u"MONTH", u"MONTH", u"DAY", u"DAY", u"DAY", u"DAY", u"HOUR", u"MINUTE", u"SECOND"};
// What DATETRUNC appends to the part of the timestamp it keeps; week and second have formulas of
// their own.
constexpr const char16_t *kDateTruncSuffixes[Expression::kDatePartCount] = {u"-01-01 00:00:00", u"-01 00:00:00",
    u"-01 00:00:00", u" 00:00:00", u" 00:00:00", u" 00:00:00", u"1900-01-01 00:00:00", u":00:00", u":00",
    u"YYYY-MM-DD HH24:MI:SS"};

// The NULL of each value type, by DataType; 6 and 7 have none (an untyped NULL, logged).
constexpr const char16_t *kNullTypes[] = {
    u"INTEGER", u"DOUBLE", u"CHAR", u"TIMESTAMP", u"SMALLINT", u"DATE", nullptr, nullptr, u"INTEGER"};

// The aggregations that every DB2 dialect built on this one offers. kMedianAgg is kept out of the
// list because only the z/OS dialect may add it, and only later.
const std::vector<int> kSupportedAggs = {
    8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 39, 41, 14, 15, 16, 17, 21, 22, 23, 24, 18, 19, 20, 26, 27, 28, 30, 29, 31, 32, 33};
constexpr int kMedianAgg = 10;

// Neither column identifies a row alone: code 1 belongs to both US and CA, code 7 to both KZ and
// RU, and CA has one row for code 1 and another for code 2. Lookups therefore need the pair.
struct TerritoryRow
{
    const char16_t *territory;
    int32_t countryCode;
    const char16_t *collation;
};

// DB2's territories and country codes, with the collation of each.
constexpr TerritoryRow kTerritories[] = {
    {u"AL", 355, u"LSQ_RAL"},
    {u"AA", 785, u"LAR_REG"},
    {u"AU", 61, u"LEN_RAU"},
    {u"AT", 43, u"LDE_RAT"},
    {u"BY", 375, u"LBE_RBY"},
    {u"BE", 32, u"LFR_RBE"},
    {u"BG", 359, u"LBG_RBG"},
    {u"BR", 55, u"LPT_RBR"},
    {u"CA", 1, u"LEN_RCA"},
    {u"CA", 2, u"LFR_RCA"},
    {u"CN", 86, u"LZH_RCN"},
    {u"HR", 385, u"LHR_RHR"},
    {u"CZ", 421, u"LCS_RCZ"},
    {u"DK", 45, u"LDA_RDK"},
    {u"EE", 372, u"LET_REE"},
    {u"FI", 358, u"LFI_RFI"},
    {u"MK", 389, u"LMK_RMK"},
    {u"FR", 33, u"LFR_RFR"},
    {u"DE", 49, u"LDE_RDE"},
    {u"GR", 30, u"LEL_RGR"},
    {u"HU", 36, u"LHU_RHU"},
    {u"IS", 354, u"LIS_RIS"},
    {u"IN", 91, u"LHI_RIN"},
    {u"ID", 62, u"LID_RID"},
    {u"IE", 353, u"LEN_RIE"},
    {u"IL", 972, u"LHE_RIL"},
    {u"IT", 39, u"LIT_RIT"},
    {u"JP", 81, u"LJA_RJP"},
    {u"KR", 82, u"LKO_RKR"},
    {u"KZ", 7, u"LKK_RKZ"},
    {u"Lat", 3, u"LES_RMX"},
    {u"LV", 371, u"LLV_RLV"},
    {u"LT", 370, u"LLT_RLT"},
    {u"NL", 31, u"LNL_RNL"},
    {u"NZ", 64, u"LEN_RNZ"},
    {u"NO", 47, u"LNO_RNO"},
    {u"PL", 48, u"LPL_RPL"},
    {u"PT", 351, u"LPT_RPT"},
    {u"RO", 40, u"LRO_RRO"},
    {u"RU", 7, u"LRU_RRU"},
    {u"SP", 381, u"LSR_RCS_ZCYRL"},
    {u"SK", 422, u"LSK_RSK"},
    {u"SI", 386, u"LSL_RSI"},
    {u"ZA", 27, u"LEN_RZA"},
    {u"ES", 34, u"LES_RES"},
    {u"SE", 46, u"LSV_RSE"},
    {u"CH", 41, u"LDE_RCH"},
    {u"TW", 88, u"LZH_RTW_ZHANT"},
    {u"TH", 66, u"LTH_RTH"},
    {u"TR", 90, u"LTR_RTR"},
    {u"GB", 44, u"LEN_RGB"},
    {u"UA", 380, u"LUK_RUA"},
    {u"US", 1, u"LEN_RUS"},
    {u"VN", 84, u"LVI_RVN"},
};
constexpr const char16_t *kDefaultTerritoryCollation = u"LEN_RUS";

// A target in DB2's schema of declared temporary tables, as this dialect quotes it.
constexpr std::u16string_view kSessionSchema = u"\"SESSION\".";

// The row limit every DB2 release named here takes (LIMIT only from LUW 11.1).
TString FetchFirstClause(const SQL::SelectTop &limit)
{
    // Starts on a new line because it is appended to a finished statement, after any ORDER BY.
    // Callers test IsLimited() first; a limit of 10 gives FETCH FIRST 10 ROWS ONLY.
    return TFormatString(u"\nFETCH FIRST %1 ROWS ONLY").arg(limit.Int32Text()).str();
}

// The maximum length of the statements FormatInsert writes.
constexpr uint64_t kInsertStatementLength = 32767;

// OLE DB storage types the dialect tells apart.
constexpr int32_t kOleDbSmallInt = 2;
constexpr int32_t kOleDbNarrowString = 129;
constexpr int32_t kOleDbTime = 134;

// DB2 keeps at most 20 bytes of a query tag: "Corvane", the time and a serial of up to 7 digits.
constexpr uint32_t kQueryTagSerials = 10000000;

// The outer joins keep an operator that has no arguments or no predicates. The test on
// when_evaluated sits in the ON clause for the same reason: in WHERE it would drop those
// operators. An operator with 3 arguments and 2 matching predicates comes back as 6 rows, so a
// reader must expect repeats. %1 is the tag the plan was explained under.
constexpr const char16_t *kExplainTablesQuery = u"SELECT es.queryno,\n"
                                                u"       eo.operator_id, \n"
                                                u"       eo.operator_type,\n"
                                                u"       argument_type, \n"
                                                u"       argument_value,\n"
                                                u"       when_evaluated as subquery\n"
                                                u"FROM explain_argument ea RIGHT OUTER JOIN\n"
                                                u"     explain_operator eo LEFT OUTER JOIN\n"
                                                u"     explain_predicate ep \n"
                                                u"        ON eo.operator_id = ep.operator_id \n"
                                                u"        AND eo.explain_time = ep.explain_time \n"
                                                u"        AND ep.when_evaluated <> ''\n"
                                                u"        \n"
                                                u"        ON eo.operator_id = ea.operator_id \n"
                                                u"        AND eo.explain_time = ea.explain_time,\n"
                                                u"     explain_statement es\n"
                                                u"WHERE eo.explain_time = es.explain_time\n"
                                                u"AND '%1' = es.querytag\n";

// A null pointer and an empty string both mean that the clause is absent.
bool IsClause(const char16_t *clause)
{
    return clause && *clause;
}

// The keyword is written only together with its clause, so an absent WHERE leaves no dangling
// keyword behind.
void AppendClause(TString &statement, const char16_t *keyword, const char16_t *clause)
{
    if (IsClause(clause))
        statement += TString(keyword) + clause;
}

// Two plans explained in the same second must not share a tag, or one connection reads the other's
// plan: a serial of the process follows the time.
TString QueryTag(const DateTime &localTime)
{
    // Relaxed order is enough: the increment itself is atomic, and no other data is published
    // through the counter.
    static std::atomic<uint32_t> explained{0};
    // The remainder keeps the serial at 9999999 or less, so the tag fits: 7 letters, 6 digits of
    // time and at most 7 of serial make 20. Serial 12 at 14:05:09 gives Corvane14050912.
    const uint32_t serial = explained.fetch_add(1, std::memory_order_relaxed) % kQueryTagSerials;
    return localTime.Format(TString(u"Corvane%H%M%s")) + TString::number(serial);
}

} // namespace

// The base constructor runs before those of the derived dialects, so their function tables are
// added on top of this one. DefineFunctions is not virtual: each constructor calls the one of its
// own class.
DB2Dialect::DB2Dialect() : SQLDialect(TString(DB2Constants::valueClassAttr), VersionNumber(), true)
{
    m_maxIdentifierLength = 30;
    DefineFunctions();
    AddSupportedAggs(kSupportedAggs);
    for (const TerritoryRow &row : kTerritories)
        AddTerritoryCollation(TString(row.territory), row.countryCode, TString(row.collation));
}

DB2Dialect::~DB2Dialect() = default;

const DB2Dialect *DB2Dialect::Singleton()
{
    // The slot is untyped, so each dialect class needs one of its own; sharing it would hand out
    // an object of another class under the wrong type.
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<DB2Dialect>(&slot);
}

void DB2Dialect::DefineFunctions()
{
    AddFunctionTable(DB2FunctionTable(), false);
}

// Orders by code, then by territory without regard to case, so "us" and "US" with code 1 are one
// key, while CA 1 and CA 2 stay two.
bool DB2Dialect::TerritoryLess::operator()(
    const std::pair<TString, int32_t> &left, const std::pair<TString, int32_t> &right) const
{
    if (left.second != right.second)
        return left.second < right.second;
    return left.first.CompareNoCase(right.first) < 0;
}

void DB2Dialect::AddTerritoryCollation(const TString &territory, int32_t countryCode, const TString &collation)
{
    // Adding a pair that is already there replaces its collation. The map has no lock, so add
    // pairs only during construction, before other threads can look them up.
    m_territoryCollations[{territory, countryCode}] = collation;
}

// A miss raises no error and can't be told from a match: an unlisted pair returns the same
// collation as US with code 1.
Collation DB2Dialect::GetTerritoryCollation(const TString &territory, int32_t countryCode) const
{
    const auto found = m_territoryCollations.find({territory, countryCode});
    return Collation(found == m_territoryCollations.end() ? TString(kDefaultTerritoryCollation) : found->second);
}

TString DB2Dialect::FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const
{
    // The function picks the table and the part picks the entry. For a month, DATENAME gives
    // MONTHNAME and DATEPART gives MONTH, while DATETRUNC gives "-01 00:00:00", which turns a kept
    // "2024-05" into the first of May at midnight.
    switch (function) {
    case Expression::DATENAME:
        return TString(Expression::DatePartEntry(kDateNameKeywords, part));
    case Expression::DATEPART:
    case Expression::DATEDIFF:
        return TString(Expression::DatePartEntry(kDatePartKeywords, part));
    case Expression::DATEADD:
        return TString(Expression::DatePartEntry(kDateAddKeywords, part));
    case Expression::DATETRUNC:
        return TString(Expression::DatePartEntry(kDateTruncSuffixes, part));
    }
    // Reached only when the function matches no case above, so a new date function fails loudly
    // here until it has a table.
    ThrowLogicException(TString(__FILE__), __LINE__, TString(u"0"));
}

TString DB2Dialect::FormatStartOfWeek(Expression::DateStartOfWeek sow) const
{
    // The enumeration counts from 0 and DB2 from 1: 0 becomes 1, and 6 becomes 7.
    return TString::number(static_cast<int>(Expression::CheckStartOfWeek(sow)) + 1);
}

TString DB2Dialect::FormatNULL(DataType type) const
{
    const TString typed = FormatTypedNULL(kNullTypes, std::size(kNullTypes), type);
    // Comparing 0 with a NULL yields SQL's unknown, so the result is still null but can stand
    // where DB2 expects a predicate.
    if (type == DT_BOOLEAN)
        return TFormatString(u"(0 = %1)").arg(typed).str();
    return typed;
}

TString DB2Dialect::FormatSetIsolationLevel(IsolationLevel level) const
{
    // A caller without a definite level must not come here: the check stops it before a SET
    // statement without a usable level is built.
    if (level < ReadUncommitted || level > Serializable)
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"il > Unspecified && il <= Serializable"));
    return u"SET CURRENT ISOLATION = " + GetIsolationLevelString(level);
}

BaseDialect::DataValueFormatter *DB2Dialect::MakeDataValueFormatter() const
{
    // The dialect keeps no pointer to the formatter; it belongs to the caller.
    return new DB2DataValueFormatter(*this);
}

TString DB2Dialect::FormatInsertDataValue(const DataValue &value, const SQL::ColumnDefinition &column) const
{
    // Only a date-time bound for a TIME column is handled here, and its date part is dropped.
    // Other date-times go to the base at the end.
    if (value.GetDataType() == DT_DATETIME && column.oleDbType == kOleDbTime) {
        // Tested before the value is read, since a special value such as null holds no time to
        // format. The cast gives the NULL the column's type.
        if (value.IsSpecial())
            return TString(u"CAST(NULL AS TIME)");
        return value.GetDatetime().Format(TString(u"TIME('%H:%M:%s')"));
    }
    // Matches FormatColumnDefinition, which makes boolean columns SMALLINT; change the two
    // together.
    if (value.GetDataType() == DT_BOOLEAN) {
        if (value.IsSpecial())
            return TString(u"CAST(NULL AS SMALLINT)");
        return TString(value.GetBool() ? u"1" : u"0");
    }
    return SQLDialect::FormatInsertDataValue(value, column);
}

std::vector<TString> DB2Dialect::FormatInsert(const TString &table, const std::vector<SQL::ColumnDefinition> &columns,
    const std::vector<RefCntPtr<Tuple>> &tuples) const
{
    return FormatBulkInsert(table, columns, tuples, kInsertStatementLength);
}

TString DB2Dialect::FormatJoin(
    const TString &left, const TString &right, SQLJoinType type, const TString &condition) const
{
    // An outer or inner join needs an ON clause in these releases, and a condition that is true
    // for each pair of rows leaves the result of the join unchanged.
    return SQLDialect::FormatJoin(left, right, type, condition.empty() ? TString(u"1=1") : condition);
}

TString DB2Dialect::FormatSelect(const char16_t *selectList, const char16_t *from, const char16_t *where,
    const char16_t *groupBy, const char16_t *having, const char16_t *orderBy, double top, SortUnits units) const
{
    const SQL::SelectTop limit(top, units);
    // Selects without a limit go to the base as they are, and so do the units that are not a plain
    // row count.
    if (!limit.IsLimited() || (units != ST_RECORDS && units != ST_QUERY_LIMIT))
        return SQLDialect::FormatSelect(selectList, from, where, groupBy, having, orderBy, top, units);
    // The base is told there is no limit, so that it writes none of its own; the DB2 clause then
    // ends the statement. ST_QUERY_LIMIT counts rows just as ST_RECORDS does.
    return SQLDialect::FormatSelect(
               selectList, from, where, groupBy, having, orderBy, SQL::SelectTop::kNoLimit, ST_RECORDS) +
        FetchFirstClause(limit);
}

std::vector<TString> DB2Dialect::FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
    const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
    const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const
{
    // The cases are tested in a fixed order: a percentage is refused, a target that stays empty is
    // only defined, a sample is rewritten as a plain select around the query, and what remains is
    // written directly. Both the definition query and the samples call this method again, with
    // units that can't lead back to the same case.
    const SQL::SelectTop limit(top, units);
    // FETCH FIRST counts rows: the first rows as a share of all rows cannot be written.
    if (limit.IsLimited() && units == ST_PERCENT)
        throw DataSourceException(TString(u"The server takes no percentage of rows."), kQueryCompile);
    // Without a target the result is a single SELECT and no table is made.
    const bool hasTarget = IsClause(target);
    // The comparison is with the quoted form, so the target "SESSION"."t" is declared as temporary
    // while SESSION.t without quotes gets a permanent table.
    const bool session = hasTarget && TString(target).startsWith(kSessionSchema);
    const bool empty = limit.IsLimited() && top == 0.0;
    // The result's columns without its rows: the query without its conditions and limit.
    auto definitionQuery = [&] {
        // GROUP BY stays because the select list may hold aggregates beside grouped columns and
        // would not be valid without it. With no target the call returns exactly one statement, so
        // front() has an element, and the lambda returns a copy that outlives the vector.
        return FormatSelectInto(selectList, columns, from, nullptr, groupBy, nullptr, nullptr, SQL::SelectTop::kNoLimit,
            ST_RECORDS, nullptr)
            .front();
    };
    // A limit of 0 needs the columns only, so the full query is never run. This comes before the
    // sampling step and so covers samples of 0 as well.
    if (hasTarget && empty) {
        const TString definition = definitionQuery();
        return FormatCreateTableAs(TString(target), definition, definition, false, session);
    }

    if (limit.IsLimited() && limit.IsSample()) {
        // The caller's conditions, grouping and order stay inside the derived table, so the sample
        // is drawn from the finished result and not from the source rows.
        const TString inner =
            FormatSelect(selectList, from, where, groupBy, having, orderBy, SQL::SelectTop::kNoLimit, ST_RECORDS);
        // Each row is kept by its own draw, so 25 percent of 1000 rows gives about 250, not
        // exactly 250. The divisor is 100.0 because 25 / 100 in whole numbers would be 0 and keep
        // nothing.
        if (units == ST_SAMPLE_PERCENT) {
            const TString source = TFormatString(u"(%1) AS \"CorvaneSamplePercent\"").arg(inner).str();
            const TString condition = TFormatString(u"rand() < (%1 / 100.0)").arg(limit.RealText()).str();
            return FormatSelectInto(u"*", columns, source.c_str(), condition.c_str(), nullptr, nullptr, nullptr,
                SQL::SelectTop::kNoLimit, ST_RECORDS, target);
        }
        // Sorting by rand() and taking the first rows gives exactly the number asked for, or all
        // rows when there are fewer, at the price of sorting the whole result.
        const TString source = TFormatString(u"(%1) AS \"CorvaneSampleRecords\"").arg(inner).str();
        return FormatSelectInto(
            u"*", columns, source.c_str(), nullptr, nullptr, nullptr, u"rand()", top, ST_RECORDS, target);
    }

    // SQL fixes the order of these clauses, and the row limit has to follow ORDER BY to apply to
    // the sorted rows.
    TString query;
    AppendClause(query, u"SELECT ", selectList);
    AppendClause(query, u"\nFROM ", from);
    AppendClause(query, u"\nWHERE ", where);
    AppendClause(query, u"\nGROUP BY ", groupBy);
    AppendClause(query, u"\nHAVING ", having);
    AppendClause(query, u"\nORDER BY ", orderBy);
    if (limit.IsLimited())
        query += FetchFirstClause(limit);
    if (!hasTarget)
        return {query};
    // A declared table is described by the bare definition and filled by the full query. A
    // permanent table gets the full query as its definition, since its single statement both
    // describes and fills it.
    return FormatCreateTableAs(TString(target), query, session ? definitionQuery() : query, true, session);
}

// For a permanent table only definitionQuery reaches the statement and query is not read, so a
// caller that wants rows must pass the full query as the definition.
std::vector<TString> DB2Dialect::FormatCreateTableAs(
    const TString &table, const TString &query, const TString &definitionQuery, bool withData, bool temporary) const
{
    const char16_t *kind = temporary ? u"DECLARE GLOBAL TEMPORARY TABLE" : u"CREATE TABLE";
    // A declared table is always made empty; a second statement fills it.
    const char16_t *data = withData && !temporary ? u"WITH DATA" : u"WITH NO DATA";
    TString create = TFormatString(u"%1 %2 AS (\n%3\n) %4").arg(kind).arg(table).arg(definitionQuery).arg(data).str();
    // Without this clause DB2 empties a declared table at each commit, and rows from the INSERT
    // below could vanish before they are read.
    if (temporary)
        create += u"\n ON COMMIT PRESERVE ROWS";
    // The order matters: the INSERT needs the table that the first statement declares. For a
    // permanent table, or without data, the list holds one statement.
    std::vector<TString> statements{std::move(create)};
    if (withData && temporary)
        statements.push_back(TFormatString(u"INSERT INTO %1\n%2").arg(table).arg(query).str());
    return statements;
}

std::vector<TString> DB2Dialect::FormatCreateTableAs(
    const QualifiedName &table, const TString &query, bool withData, bool temporary) const
{
    // Quotes the name, then uses the query as its own definition, so a temporary table has the
    // whole query in its AS clause too.
    return FormatCreateTableAs(QuoteQualifiedName(table), query, query, withData, temporary);
}

std::vector<TString> DB2Dialect::FormatExplainPlan(const TString &query) const
{
    return FormatExplainPlanAt(query, DateTime::GetLocalTime());
}

std::vector<TString> DB2Dialect::FormatExplainPlanAt(const TString &query, const DateTime &localTime) const
{
    // One tag goes into both statements; calling QueryTag twice would take two serials, and the
    // second statement would find no plan. The query is appended after formatting, so its text is
    // never read as a format.
    const TString tag = QueryTag(localTime);
    return {TFormatString(u"EXPLAIN PLAN SET QUERYTAG = '%1' FOR\n").arg(tag).str() + query,
        TFormatString(kExplainTablesQuery).arg(tag).str()};
}

std::vector<TString> DB2Dialect::FormatCreateTable(
    const QualifiedName &table, bool temporary, bool, const std::vector<SQL::ColumnDefinition> &columns) const
{
    COR_CHECK(!columns.empty());
    std::vector<TString> definitions;
    for (const SQL::ColumnDefinition &column : columns) {
        // A column for which the base writes no definition is left out before the join, so no
        // empty entry lands between the commas.
        TString definition = FormatColumnDefinition(column);
        if (!definition.empty())
            definitions.push_back(std::move(definition));
    }
    TString statement = TFormatString(u"%1%2 (\n\t%3\n\t)")
                            .arg(temporary ? u"DECLARE GLOBAL TEMPORARY TABLE " : u"CREATE TABLE ")
                            .arg(QuoteQualifiedName(table))
                            .arg(JoinString(definitions, TString(u",\n\t")))
                            .str();
    if (temporary)
        statement += u" ON COMMIT PRESERVE ROWS";
    return {statement};
}

TString DB2Dialect::FormatColumnDefinition(const SQL::ColumnDefinition &column) const
{
    // Replaces whatever storage type the string column came with; the remaining attributes are
    // those of the column passed in.
    if (column.dataType == DT_STRING)
        return SQLDialect::FormatColumnDefinition(column.WithType(DT_STRING, kOleDbNarrowString));
    if (column.dataType == DT_BOOLEAN)
        return SQLDialect::FormatColumnDefinition(column.WithType(DT_INTEGER, kOleDbSmallInt));
    return SQLDialect::FormatColumnDefinition(column);
}

void DB2Dialect::DB2DataValueFormatter::InspectBool(bool value)
{
    SetResult(TString(value ? u"1" : u"0"));
}

void DB2Dialect::DB2DataValueFormatter::InspectDate(const DateTime &value)
{
    SetResult(
        u"DATE('" + value.Format(LookupDateTimeParsingFormatString(DTPF_DATE), TLocale::GetISODefaultLocale()) + u"')");
}

void DB2Dialect::DB2DataValueFormatter::InspectDatetime(const DateTime &value)
{
    // The fraction decides the format: 10:15:00 exactly is written without one, 10:15:00.25 with
    // it. The ISO locale keeps the literal independent of the user's regional settings.
    const int format = value.GetFraction() > 0.0 ? DTPF_DATETIME_FRACTION : DTPF_DATETIME;
    SetResult(u"TIMESTAMP('" + value.Format(LookupDateTimeParsingFormatString(format), TLocale::GetISODefaultLocale()) +
        u"')");
}

DB2Cobra97Dialect::DB2Cobra97Dialect()
{
    DefineFunctions();
}

DB2Cobra97Dialect::~DB2Cobra97Dialect() = default;

const DB2Cobra97Dialect *DB2Cobra97Dialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<DB2Cobra97Dialect>(&slot);
}

void DB2Cobra97Dialect::DefineFunctions()
{
    AddFunctionTable(DB2Cobra97FunctionTable(), true);
}

TString DB2Cobra97Dialect::FormatJoin(
    const TString &left, const TString &right, SQLJoinType type, const TString &condition) const
{
    // Calls SQLDialect directly, past DB2Dialect, whose version would put 1=1 in place of an empty
    // condition.
    return SQLDialect::FormatJoin(left, right, type, condition);
}

DB2ZOSDialect::DB2ZOSDialect()
{
    DefineFunctions();
    // The aggregation and its function row are prepared in one step, so that publishing shows
    // both. The number kept here is what AddMedianSupport publishes; it is set during construction
    // and not changed afterwards.
    m_medianRows = PrepareHiddenRows([this] {
        AddSupportedAgg(kMedianAgg);
        AddFunctionTable(DB2ZOSMedianFunctionTable(), true);
    });
}

DB2ZOSDialect::~DB2ZOSDialect() = default;

const DB2ZOSDialect *DB2ZOSDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<DB2ZOSDialect>(&slot);
}

void DB2ZOSDialect::DefineFunctions()
{
    AddFunctionTable(DB2ZOSFunctionTable(), true);
}

TString DB2ZOSDialect::FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const
{
    // Only DATENAME is redirected: the name of a month yields MONTH instead of MONTHNAME. Other
    // functions keep their tables.
    return DB2Dialect::FormatDatepart(function == Expression::DATENAME ? Expression::DATEPART : function, part);
}

void DB2ZOSDialect::AddMedianSupport() const
{
    // Every connection that finds an accelerator may call this. The first call publishes, one
    // running at the same time waits for it, and later ones do nothing, so the rows are in place
    // whenever the call returns. Should publishing throw, the flag stays unset and the next call
    // tries again.
    std::call_once(m_medianAdded, [this] { PublishHiddenRows(m_medianRows); });
}
