#pragma once

#include "platform/corcore/Collation.h"
#include "platform/cordata/BaseDialect.h"

// The SQL of the PostgreSQL connector. The connection chooses the class from the server's version
// (PostgreSQLConstants): 9.0 on, 8.3 on, 8.2 on, 7.3 on, else PostgreSQLDialect, which it also
// uses before the version is known and to read the server's collation.
class PostgreSQLDialect : public SQLDialect
{
public:
    class PostgreSQLDataValueFormatter;

    PostgreSQLDialect();
    ~PostgreSQLDialect() override;
    static const PostgreSQLDialect *Singleton();

    // TO_CHAR format codes for DATENAME, EXTRACT fields for DATEPART and DATEDIFF, interval units
    // for DATEADD and DATETRUNC.
    TString FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const override;
    TString FormatStartOfWeek(Expression::DateStartOfWeek sow) const override;
    ICUDateFormatConverter *MakeDateFormatConverter() const override;
    // Quotes doubled, backslashes and control characters as backslash escapes; the E'' form only
    // where the server reads it (m_useEscapeStrings) and an escape was written. A NUL is refused.
    TString QuoteStringLiteral(const TString &text) const override;
    TString FormatTrueFalse(bool value) const override;
    TString FormatStringLiteralColumn(const TString &literal) const override;
    DataValueFormatter *MakeDataValueFormatter() const override;
    // The bulk insert, statements below 32768 characters.
    std::vector<TString> FormatInsert(const TString &table, const std::vector<SQL::ColumnDefinition> &columns,
        const std::vector<RefCntPtr<Tuple>> &tuples) const override;
    // A target makes it a temporary table; the two samples draw with random().
    std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const override;
    std::vector<TString> FormatExplainPlan(const TString &query) const override;
    // String columns are stored as narrow (VARCHAR) columns.
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override;
    // An index lives in its table's schema: only the last part of its name is written.
    TString FormatCreateIndex(
        const QualifiedName &index, const QualifiedName &table, const SQL::ColumnDefinition &column) const override;

    // The collation of the server's locale setting ("lc_collate", such as "en_US.UTF-8"); a setting
    // that names no known locale gives en-US's.
    virtual Collation GetCollationForLocale(const TString &locale) const;

protected:
    // The literals of the bulk insert before 8.2.
    class InsertDataFormatter;

    // Servers before 8.2 take no multi-row VALUES: one INSERT ... SELECT of the rows joined by
    // UNION ALL, each NULL cast to its column's type.
    std::vector<TString> FormatBulkInsert(const TString &table, const std::vector<SQL::ColumnDefinition> &columns,
        const std::vector<RefCntPtr<Tuple>> &tuples, uint64_t maxLength) const override;

    void BuildFunctionTable();

    // Whether the server reads E'' literals (8.2 on); before, escapes are read in plain literals.
    bool m_useEscapeStrings = false;
};

class PostgreSQL73Dialect : public PostgreSQLDialect
{
public:
    PostgreSQL73Dialect();
    static const PostgreSQL73Dialect *Singleton();

    TString FormatIsDistinct(const TString &left, const TString &right, DataType type, bool notDistinct) const override;
};

class PostgreSQL82Dialect : public PostgreSQLDialect
{
public:
    PostgreSQL82Dialect();
    static const PostgreSQL82Dialect *Singleton();

    TString FormatIsDistinct(const TString &left, const TString &right, DataType type, bool notDistinct) const override;

protected:
    // The multi-row VALUES of SQLDialect.
    std::vector<TString> FormatBulkInsert(const TString &table, const std::vector<SQL::ColumnDefinition> &columns,
        const std::vector<RefCntPtr<Tuple>> &tuples, uint64_t maxLength) const override;
};

class PostgreSQL83Dialect : public PostgreSQL82Dialect
{
public:
    PostgreSQL83Dialect();
    static const PostgreSQL83Dialect *Singleton();

    TString FormatOrderBy(const TString &alias, const TString &expression, SortDirection direction) const override;
    // NULLS FIRST ascending and NULLS LAST descending are written.
    bool OrderByPutsNullsFirst() const override { return true; }

protected:
    // The regular-expression functions.
    void BuildFunctionTable();
};

class PostgreSQL90Dialect : public PostgreSQL83Dialect
{
public:
    PostgreSQL90Dialect();
    static const PostgreSQL90Dialect *Singleton();
};

// Dates as (DATE '...'), date-times as (TIMESTAMP '...') with microseconds, booleans as TRUE and
// FALSE; every other value as the base writes it.
class PostgreSQLDialect::PostgreSQLDataValueFormatter : public BaseDialect::DataValueFormatter
{
public:
    explicit PostgreSQLDataValueFormatter(const SQLDialect &dialect) : DataValueFormatter(dialect) { }

    void InspectBool(bool value) override;
    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
};
