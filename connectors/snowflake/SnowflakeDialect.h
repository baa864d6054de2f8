#pragma once

#include "platform/cordata/BaseDialect.h"

// The SQL of the Snowflake connector, one class for every server version: the connection installs
// the same instance whatever version the server reports.
class SnowflakeDialect : public SQLDialect
{
public:
    class SnowflakeDataValueFormatter;

    SnowflakeDialect();
    ~SnowflakeDialect() override;
    static const SnowflakeDialect *Singleton();

    // Format elements for DATENAME, field names for DATEPART, units for DATEADD, DATEDIFF and
    // DATETRUNC.
    TString FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const override;
    TString FormatStartOfWeek(Expression::DateStartOfWeek sow) const override;
    // Quotes and backslashes doubled: the server reads a backslash in a literal as an escape, so a
    // lone one would take the closing quote into the text. A NUL is refused.
    TString QuoteStringLiteral(const TString &text) const override;
    DataValueFormatter *MakeDataValueFormatter() const override;
    // CREATE TEMPORARY TABLE ... AS for a target; samples by random() in a subquery; a row count as
    // LIMIT. Every clause given, an empty one too, is written.
    std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const override;
};

// Dates as '...'::DATE, date-times as '...'::TIMESTAMP_NTZ with their fraction; every other value
// as the base writes it.
class SnowflakeDialect::SnowflakeDataValueFormatter : public BaseDialect::DataValueFormatter
{
public:
    explicit SnowflakeDataValueFormatter(const SnowflakeDialect &dialect) : DataValueFormatter(dialect) { }

    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
};
