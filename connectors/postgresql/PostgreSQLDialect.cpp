/*
 * Writes the SQL text that a PostgreSQL server of a given version accepts, from literals and date
 * keywords to SELECT INTO, index definitions and bulk inserts. The dialect constructors run base
 * first, each setting the version again and some adding function rows or switching a flag.
 * FormatInsert reaches the virtual FormatBulkInsert, which joins rows with UNION ALL in the base
 * class and passes to SQLDialect's form from PostgreSQL82Dialect on. FormatSelectInto rewrites a
 * random sample as an outer SELECT and calls itself for it.
 */
#include "connectors/postgresql/PostgreSQLDialect.h"

#include "connectors/dialects/DialectInstance.h"
#include "connectors/postgresql/PostgreSQLFunctionTable.h"
#include "connectors/postgresql/PostgresSQLDateFormatConverter.h"
#include "platform/corcore/CollationAdapter.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/ICUUtils.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/StringHelpers.h"
#include "platform/corsys/TFormatString.h"

#include <cmath>

namespace {

using DataSourceExceptionTypes::kQueryCompile;

// The keywords FormatDatepart writes, by date part: TO_CHAR codes, EXTRACT fields, interval units.
constexpr const char16_t *kDateNameCodes[Expression::kDatePartCount] = {
    u"YYYY", u"Q", u"FMMonth", u"FMDDD", u"FMDD", u"FMDay", u"FMD", u"FMHH24", u"FMMI", u"FMSS"};
// DOW counts from Sunday as 0, so the function table has its own DATEPART formula for the weekday,
// which adds 1. The week has its own formulas too, since EXTRACT's WEEK is the ISO week.
constexpr const char16_t *kExtractFields[Expression::kDatePartCount] = {
    u"YEAR", u"QUARTER", u"MONTH", u"DOY", u"DAY", u"DOW", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"};
// A quarter is written in months: the DATEADD formula for quarters multiplies by 3, so adding 2
// quarters becomes 2 * 3 * INTERVAL '1 MONTH'. Day of year, day and weekday all step by one DAY.
constexpr const char16_t *kIntervalUnits[Expression::kDatePartCount] = {
    u"YEAR", u"MONTH", u"MONTH", u"DAY", u"DAY", u"DAY", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"};

// The NULL of each value type in a bulk insert before 8.2, by DataType: the rows' UNION ALL takes
// a column's type from its values, and an untyped NULL there is text.
constexpr const char16_t *kInsertNullTypes[] = {
    u"INTEGER", u"DOUBLE PRECISION", u"TEXT", u"TIMESTAMP", u"BOOLEAN", u"DATE"};

// The maximum length of the statements FormatInsert writes.
constexpr uint64_t kInsertStatementLength = 32768;

const std::vector<int> kSupportedAggs = {8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 42, 43, 44, 39, 41, 14, 15, 16, 17, 21, 22, 23,
    24, 18, 19, 20, 26, 27, 28, 30, 29, 31, 32, 33};

// A null pointer and an empty string both mean that the clause is absent.
bool IsClause(const char16_t *clause)
{
    return clause && *clause;
}

TString Operands(const char16_t *formula, const TString &left, const TString &right)
{
    return TFormatString(formula).arg(left).arg(right).str();
}

// An absent clause adds nothing, its keyword included, so callers can append clauses in turn
// without testing them first.
void AppendClause(TString &statement, const char16_t *keyword, const char16_t *clause)
{
    if (IsClause(clause))
        statement += TString(keyword) + clause;
}

} // namespace

// Changes the two places where a NULL would come out untyped, missing values and non-finite reals;
// booleans, dates and finite numbers keep the inherited form.
class PostgreSQLDialect::InsertDataFormatter : public PostgreSQLDialect::PostgreSQLDataValueFormatter
{
public:
    explicit InsertDataFormatter(const PostgreSQLDialect &dialect)
        : PostgreSQLDataValueFormatter(dialect), m_postgres(dialect)
    { }

    // Strings and values of no type as the base writes them; the others typed. A type without a
    // name is an untyped NULL, logged once.
    void InspectSpecial(DataValueTypes::Special kind, DataType type) override
    {
        // In a UNION ALL an untyped NULL resolves to text, which already suits a string column, so
        // it needs no cast.
        if (type == DT_STRING || type == DT_UNKNOWN) {
            PostgreSQLDataValueFormatter::InspectSpecial(kind, type);
            return;
        }
        SetResult(TypedNull(type));
    }

    // NaN and the infinities are NULL as everywhere, but typed here.
    void InspectReal(double value, int8_t precision, int8_t scale) override
    {
        if (!std::isfinite(value)) {
            SetResult(TypedNull(DT_REAL));
            return;
        }
        PostgreSQLDataValueFormatter::InspectReal(value, precision, scale);
    }

private:
    TString TypedNull(DataType type) const
    {
        return m_postgres.FormatTypedNULL(kInsertNullTypes, std::size(kInsertNullTypes), type);
    }

    const PostgreSQLDialect &m_postgres;
};

PostgreSQLDialect::PostgreSQLDialect() : SQLDialect(TString(PostgreSQLConstants::valueClassAttr), VersionNumber(), true)
{
    // The server by default cuts longer identifiers to 63 bytes, so two long names that differ
    // only after that point would become one.
    m_maxIdentifierLength = 63;
    BuildFunctionTable();
    AddSupportedAggs(kSupportedAggs);
}

PostgreSQLDialect::~PostgreSQLDialect() = default;

const PostgreSQLDialect *PostgreSQLDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<PostgreSQLDialect>(&slot);
}

void PostgreSQLDialect::BuildFunctionTable()
{
    AddFunctionTable(PostgreSQLFunctionTable(), false);
}

// The keyword fills %1 in the date formulas of the function table: for DATEPART of a month it is
// MONTH, and TRUNC(EXTRACT(%1 FROM %2)) becomes TRUNC(EXTRACT(MONTH FROM ...)).
TString PostgreSQLDialect::FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const
{
    switch (function) {
    case Expression::DATENAME:
        return TString(Expression::DatePartEntry(kDateNameCodes, part));
    case Expression::DATEPART:
    case Expression::DATEDIFF:
        return TString(Expression::DatePartEntry(kExtractFields, part));
    case Expression::DATEADD:
    case Expression::DATETRUNC:
        return TString(Expression::DatePartEntry(kIntervalUnits, part));
    }
    ThrowLogicException(TString(__FILE__), __LINE__, TString(u"0"));
}

TString PostgreSQLDialect::FormatStartOfWeek(Expression::DateStartOfWeek sow) const
{
    return TString::number(static_cast<int>(Expression::CheckStartOfWeek(sow)));
}

ICUDateFormatConverter *PostgreSQLDialect::MakeDateFormatConverter() const
{
    return new PostgresSQLDateFormatConverter();
}

TString PostgreSQLDialect::QuoteStringLiteral(const TString &text) const
{
    RefuseNul(text, u"text");
    // Before 8.2 the server reads escapes in plain literals and knows no E''.
    return QuoteWithBackslashes(text, m_useEscapeStrings);
}

TString PostgreSQLDialect::FormatTrueFalse(bool value) const
{
    return TString(value ? u"TRUE" : u"FALSE");
}

// The literal comes in already quoted. The cast settles its type, which the server would otherwise
// have to find from the context.
TString PostgreSQLDialect::FormatStringLiteralColumn(const TString &literal) const
{
    return TFormatString(u"(%1::text)").arg(literal).str();
}

BaseDialect::DataValueFormatter *PostgreSQLDialect::MakeDataValueFormatter() const
{
    return new PostgreSQLDataValueFormatter(*this);
}

std::vector<TString> PostgreSQLDialect::FormatInsert(const TString &table,
    const std::vector<SQL::ColumnDefinition> &columns, const std::vector<RefCntPtr<Tuple>> &tuples) const
{
    return FormatBulkInsert(table, columns, tuples, kInsertStatementLength);
}

std::vector<TString> PostgreSQLDialect::FormatSelectInto(const char16_t *selectList,
    const std::vector<TString> &columns, const char16_t *from, const char16_t *where, const char16_t *groupBy,
    const char16_t *having, const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const
{
    const SQL::SelectTop limit(top, units);
    if (limit.IsLimited() && limit.IsSample()) {
        // The sample is drawn from the finished result, after grouping and HAVING, so the whole
        // query goes inside without a limit and the sampling is applied outside.
        const TString inner =
            FormatSelect(selectList, from, where, groupBy, having, orderBy, SQL::SelectTop::kNoLimit, ST_RECORDS);
        if (units == ST_SAMPLE_PERCENT) {
            const TString source = TFormatString(u"(%1) AS ").arg(inner).str() + u"\"CorvaneSamplePercent\"";
            // Each row is kept or dropped on its own: for 10 percent the test is random() below
            // 0.1, so 1000 rows give about 100, not exactly 100.
            const TString condition = TFormatString(u"random() < (%1 / 100.0)").arg(limit.RealText()).str();
            // The outer call has no limit, so it does not come back to this branch. The target
            // goes only to the outer statement, because the inner SELECT must return its rows to
            // it.
            return FormatSelectInto(u"*", columns, source.c_str(), condition.c_str(), nullptr, nullptr, nullptr,
                SQL::SelectTop::kNoLimit, ST_RECORDS, target);
        }
        const TString source = TFormatString(u"(%1) AS ").arg(inner).str() + u"\"CorvaneSampleRecords\"";
        // Shuffling all rows and taking the first ones gives exactly the number asked, or all rows
        // if there are fewer. ST_RECORDS replaces the sample unit, which ends the recursion after
        // one step.
        return FormatSelectInto(
            u"*", columns, source.c_str(), nullptr, nullptr, nullptr, u"random()", top, ST_RECORDS, target);
    }
    // The first rows as a share of all rows cannot be written as a LIMIT.
    if (limit.IsLimited() && units == ST_PERCENT)
        throw DataSourceException(TString(u"The server takes no percentage of rows."), kQueryCompile);

    TString statement;
    // The note's line break matters: without it the SELECT would belong to the comment.
    if (IsClause(selectList) && IsClause(target))
        statement += u"-- statement does not return rows\n";
    AppendClause(statement, u"SELECT ", selectList);
    AppendClause(statement, u"\nINTO TEMPORARY TABLE ", target);
    AppendClause(statement, u"\nFROM ", from);
    AppendClause(statement, u"\nWHERE ", where);
    AppendClause(statement, u"\nGROUP BY ", groupBy);
    AppendClause(statement, u"\nHAVING ", having);
    AppendClause(statement, u"\nORDER BY ", orderBy);
    if (limit.IsLimited())
        statement += u"\nLIMIT " + limit.Int32Text();
    return {statement};
}

std::vector<TString> PostgreSQLDialect::FormatExplainPlan(const TString &query) const
{
    // Without ANALYZE the server plans the query but does not run it.
    return {u"EXPLAIN VERBOSE " + query};
}

TString PostgreSQLDialect::FormatColumnDefinition(const SQL::ColumnDefinition &column) const
{
    constexpr int32_t kNarrowString = 129;
    if (column.dataType == DT_STRING)
        return SQLDialect::FormatColumnDefinition(column.WithType(DT_STRING, kNarrowString));
    return SQLDialect::FormatColumnDefinition(column);
}

TString PostgreSQLDialect::FormatCreateIndex(
    const QualifiedName &index, const QualifiedName &table, const SQL::ColumnDefinition &column) const
{
    // CREATE INDEX accepts no schema before the index name, so a qualified name would be a syntax
    // error.
    return SQLDialect::FormatCreateIndex(QualifiedName({index.GetLeafValue()}), table, column);
}

Collation PostgreSQLDialect::GetCollationForLocale(const TString &locale) const
{
    const TString name = SplitString(locale, TString(u".")).front();
    const uint32_t fallback = CollationAdapter::LCIDFromLocale(TString(u"en-US"), ICUUtils::GetLCID(TString(u"en_US")));
    return CollationAdapter::GetCollation(CollationAdapter::LCIDFromLocale(name, fallback), Collation::CaseDefault, 0);
}

// Adds rows to one statement until it reaches the length limit, then takes back the row that went
// over. With a limit of 100, a first row reaching 60 characters, a second 90 and a third 120, the
// text is cut back to 90 and stored, and the third row is formatted again behind a fresh head.
std::vector<TString> PostgreSQLDialect::FormatBulkInsert(const TString &table,
    const std::vector<SQL::ColumnDefinition> &columns, const std::vector<RefCntPtr<Tuple>> &tuples,
    uint64_t maxLength) const
{
    COR_CHECK(!tuples.empty());
    const size_t nCols = columns.size();
    COR_CHECK(nCols > 0);
    std::vector<TString> names;
    names.reserve(nCols);
    for (const SQL::ColumnDefinition &column : columns)
        names.push_back(QuoteIdentifier(column.name));
    const TString head =
        TFormatString(u"INSERT INTO %1 (%2)\n      SELECT ").arg(table).arg(JoinString(names, TString(u", "))).str();

    std::vector<TString> statements;
    TString current;
    current.reserve(65536);
    // Length of the text up to the last row that fitted; 0 while the current statement has none.
    size_t remembered = 0;
    for (size_t index = 0; index < tuples.size();) {
        const RefCntPtr<Tuple> &tuple = tuples[index];
        if (!tuple)
            ThrowLogicException(TString(__FILE__), __LINE__, TString(u"m_ptr"));
        const Tuple::Values values = tuple->GetValues();
        // Values match the names by position alone, so a row of another width would put them under
        // the wrong columns.
        COR_CHECK(values.size() == nCols);
        // Rows equal in every column are rows all the same: UNION would keep one of them.
        current += current.empty() ? head : TString(u"\nUNION ALL SELECT ");
        for (size_t column = 0; column < nCols; ++column) {
            if (column > 0)
                current += u", ";
            InsertDataFormatter formatter(*this);
            values[column].Accept(formatter);
            current += formatter.GetResult();
        }
        ++index;
        // Zero means no limit: all rows go into one statement.
        if (maxLength == 0)
            continue;
        // The test is strict: a text of exactly maxLength characters counts as too long.
        if (current.size() < maxLength) {
            remembered = current.size();
            continue;
        }
        // With nothing remembered, the row is too long by itself. It is sent alone as it is;
        // stepping back would format the same row forever.
        if (remembered > 0) {
            // The previous tuples make the statement; this one starts the next.
            current.resize(remembered);
            --index;
        }
        statements.push_back(std::move(current));
        current = TString();
        current.reserve(65536);
        remembered = 0;
    }
    if (!current.empty())
        statements.push_back(std::move(current));
    return statements;
}

void PostgreSQLDialect::PostgreSQLDataValueFormatter::InspectBool(bool value)
{
    SetResult(TString(value ? u"TRUE" : u"FALSE"));
}

void PostgreSQLDialect::PostgreSQLDataValueFormatter::InspectDate(const DateTime &value)
{
    SetParenthesizedLiteral(u"DATE", value, DTPF_DATE);
}

void PostgreSQLDialect::PostgreSQLDataValueFormatter::InspectDatetime(const DateTime &value)
{
    SetParenthesizedLiteral(u"TIMESTAMP", value, DTPF_DATETIME_FRACTION);
}

PostgreSQL73Dialect::PostgreSQL73Dialect()
{
    SetVersion(PostgreSQLConstants::sVersion73);
}

const PostgreSQL73Dialect *PostgreSQL73Dialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<PostgreSQL73Dialect>(&slot);
}

// This server version knows IS DISTINCT FROM but not its negated form, so NOT is put around it.
// The result is never NULL: two NULLs are not distinct, and a NULL is distinct from a value.
TString PostgreSQL73Dialect::FormatIsDistinct(
    const TString &left, const TString &right, DataType, bool notDistinct) const
{
    return Operands(notDistinct ? u"(NOT (%1 IS DISTINCT FROM %2))" : u"(%1 IS DISTINCT FROM %2)", left, right);
}

PostgreSQL82Dialect::PostgreSQL82Dialect()
{
    SetVersion(PostgreSQLConstants::sVersion82);
    m_useEscapeStrings = true;
}

const PostgreSQL82Dialect *PostgreSQL82Dialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<PostgreSQL82Dialect>(&slot);
}

TString PostgreSQL82Dialect::FormatIsDistinct(
    const TString &left, const TString &right, DataType, bool notDistinct) const
{
    return Operands(notDistinct ? u"(%1 IS NOT DISTINCT FROM %2)" : u"(%1 IS DISTINCT FROM %2)", left, right);
}

std::vector<TString> PostgreSQL82Dialect::FormatBulkInsert(const TString &table,
    const std::vector<SQL::ColumnDefinition> &columns, const std::vector<RefCntPtr<Tuple>> &tuples,
    uint64_t maxLength) const
{
    return SQLDialect::FormatBulkInsert(table, columns, tuples, maxLength);
}

PostgreSQL83Dialect::PostgreSQL83Dialect()
{
    SetVersion(PostgreSQLConstants::sVersion83);
    BuildFunctionTable();
}

const PostgreSQL83Dialect *PostgreSQL83Dialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<PostgreSQL83Dialect>(&slot);
}

// Hides the base's function of the same name rather than overriding it. The base's has already run
// in the base constructor, so these rows come on top of that table.
void PostgreSQL83Dialect::BuildFunctionTable()
{
    AddFunctionTable(PostgreSQL83FunctionTable(), false);
}

TString PostgreSQL83Dialect::FormatOrderBy(
    const TString &alias, const TString &expression, SortDirection direction) const
{
    // The server sorts NULL as larger than every value, so ascending order would put it last
    // without an explicit NULLS FIRST.
    return WithNullsSmallest(SQLDialect::FormatOrderBy(alias, expression, direction), direction);
}

PostgreSQL90Dialect::PostgreSQL90Dialect()
{
    SetVersion(PostgreSQLConstants::sVersion90);
    AddFunctionTable(PostgreSQL90FunctionTable(), false);
}

const PostgreSQL90Dialect *PostgreSQL90Dialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<PostgreSQL90Dialect>(&slot);
}
