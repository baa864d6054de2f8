#pragma once

#include "platform/cordata/GenericODBCDialect.h"

#include <memory>

// BigQuery's SQL. BigQueryDialect is the base and has an instance of its own, which the BigQuery
// connection hands to its SQLConnection before it picks its dialect: BigQueryBQLDialect for legacy
// SQL (one instance per pair of its join-each and group-each flags) or BigQuerySQLDialect for
// standard SQL. All three are built on one record (GetProperties); the standard dialect changes its
// own copy of it.
//
// The legacy dialects write a name as one bracketed path ([project:dataset.table]); a closing
// bracket cannot stand inside one, so a name holding it is refused. The standard dialect writes
// each component between back quotes, a back quote or a backslash inside escaped by a backslash and
// a control character as in a string literal.
class BigQueryDialect : public GenericODBCDetectedDialect
{
public:
    BigQueryDialect();
    ~BigQueryDialect() override;

    static const BigQueryDialect *Singleton();
    // The record of every BigQuery dialect, built once.
    static const GenericODBC::DialectProperties &GetProperties();
    static std::unique_ptr<GenericODBC::DialectProperties> BuildProperties();

    // The delimiter of the split rows as it stands in a regular expression inside one of the
    // dialect's string literals: the pattern's special characters escaped for the pattern, then the
    // whole escaped for the literal (QuoteStringLiteral's escapes, without its quotes).
    static TString EscapeRegexDelimiter(const TString &delimiter);

    // Balanced (CASE WHEN ... END) levels over the table's equality row of the case type; "=" where
    // the table has none for it.
    TString FormatSimpleCase(
        Expression::Type resultType, Expression::Type caseType, const std::vector<TString> &arguments) const override;
    // The components joined by '.' inside one pair of quotes. A component the quotes cannot hold (a
    // closing bracket, a NUL) is refused (DataSourceException, type 14).
    TString QuoteQualifiedName(const QualifiedName &name) const override;
    TString QuoteIdentifier(const TString &name) const override;
    // Backslash escapes: \n, \r, \' and \\, every other character below 32 as three octal digits.
    TString QuoteStringLiteral(const TString &text) const override;
    // The platform's mangling, then a letter first: a leading digit d becomes the letter 'A' + d,
    // any other leading non-letter 'X'; after it every character but letters, digits and '_' is '_'.
    TString MangleIdentifier(const TString &name) const override;
    // The expression and ASC or DESC; the alias is not read.
    TString FormatOrderBy(const TString &alias, const TString &expression, SortDirection direction) const override;
    // The conversion from real to int.
    TString FormatIntegerPart(const TString &expression) const override;

    // The name quoted with the project before its first component (an empty project: the name alone).
    virtual TString QuoteIdentifierWithProject(const TString &project, const QualifiedName &name) const;
    // The project, the separator (':' legacy, '.' standard) and the name.
    virtual TString QualifyWithProject(const TString &project, const TString &name) const;
    // The text without any "<project><separator>", compared with case; an empty project takes nothing out.
    virtual TString RemoveProjectQualifier(const TString &project, const TString &text) const;

protected:
    // For the derived dialects, which call InitDialect themselves.
    BigQueryDialect(const GenericODBC::DialectProperties &properties, const TString &openQuote,
        const TString &closeQuote, const TString &projectSeparator);

private:
    // A name or component as it stands between the quotes.
    TString NameInQuotes(const TString &name) const;

    TString m_openQuote;
    TString m_closeQuote;
    TString m_projectSeparator;
};

// Legacy SQL: JOIN EACH and GROUP EACH BY by its two flags, a comma-separated list of SELECTs as a
// union, LIMIT n (or n PERCENT), and the legacy conversion functions.
class BigQueryBQLDialect : public BigQueryDialect
{
public:
    class BigQueryDataValueFormatter;

    BigQueryBQLDialect(bool joinEach, bool groupEach);

    // The instance of the pair of flags, built on its first request with that pair.
    static const BigQueryBQLDialect *Singleton(bool joinEach, bool groupEach);

    DataValueFormatter *MakeDataValueFormatter() const override;
    // (a = b) when not distinct, else (a != b): legacy joins take only equality conditions.
    TString FormatIsDistinct(const TString &left, const TString &right, DataType type, bool notDistinct) const override;
    // Only the join types of the record (smallSetB, inner and left) are written; any other gives
    // an empty text, which the compiler's capability check keeps away.
    TString FormatJoin(
        const TString &left, const TString &right, SQLJoinType type, const TString &condition) const override;
    // The members as parenthesised SELECTs separated by commas, each of the select list (or of a
    // constant flag column when it is empty) from its query.
    TString FormatUnion(
        const std::vector<TString> &queries, const TString &selectList, bool all, const TString &alias) const override;
    // INSERT INTO the target (when given) on a line of its own, the SELECT, then LIMIT n or LIMIT
    // n PERCENT. A sample, or a limit added to a query, cannot be written (DataSourceException,
    // type 14).
    std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const override;
    // The cast function of the target's ODBC type (the record's odbcTypeOf), even to the same
    // type; a target without one keeps the expression.
    TString AddCorvaneTypeConversion(const TString &formula, Expression::Type from, Expression::Type to) const override;
    // NULL, STRING(NULL) and TIMESTAMP(NULL) (for dates too).
    TString FormatNULLExpression(Expression::Type type) const override;

    // INTEGER, STRING, FLOAT or TIMESTAMP around the expression by the ODBC type; any other type
    // keeps the expression.
    virtual TString FormatODBCTypeCast(const TString &expression, int32_t odbcType) const;

protected:
    void DefineIndependentFunctions() override;

private:
    bool m_joinEach;
    bool m_groupEach;
};

// Standard SQL: CAST ... AS with BigQuery's types, DATE literals, and the platform's joins,
// unions and selects.
class BigQuerySQLDialect : public BigQueryDialect
{
public:
    class BigQueryDataValueFormatter;

    BigQuerySQLDialect();

    static const BigQuerySQLDialect *Singleton();

    // Each component between back quotes on its own, joined by '.'.
    TString QuoteQualifiedName(const QualifiedName &name) const override;
    DataValueFormatter *MakeDataValueFormatter() const override;
    // IS [NOT] DISTINCT FROM: null-safe, as the legacy form is not.
    TString FormatIsDistinct(const TString &left, const TString &right, DataType type, bool notDistinct) const override;
    TString AddCorvaneTypeConversion(const TString &formula, Expression::Type from, Expression::Type to) const override;
    // CAST(NULL AS <type>) but for booleans.
    TString FormatNULLExpression(Expression::Type type) const override;

protected:
    void DefineIndependentFunctions() override;
};

// Dates as timestamps at midnight, date-times as TIMESTAMP('...') to the millisecond.
class BigQueryBQLDialect::BigQueryDataValueFormatter : public GenericODBCDialect::GenericODBCDataValueFormatter
{
public:
    using GenericODBCDataValueFormatter::GenericODBCDataValueFormatter;

    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
};

// Dates as DATE('...'), date-times as TIMESTAMP('...') to the millisecond.
class BigQuerySQLDialect::BigQueryDataValueFormatter : public GenericODBCDialect::GenericODBCDataValueFormatter
{
public:
    using GenericODBCDataValueFormatter::GenericODBCDataValueFormatter;

    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
};
