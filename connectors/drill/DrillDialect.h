#pragma once

#include "platform/cordata/BaseDialect.h"

// The SQL of the Drill connector over ODBC, one class for every server version. Names are quoted in
// backquotes, a backquote inside doubled (the base's quoting with the server's quote character).
class DrillDialect : public SQLDialect
{
public:
    class DrillDataValueFormatter;

    DrillDialect();
    ~DrillDialect() override;
    static const DrillDialect *Singleton();

    // Java date patterns for DATENAME, field names for DATEPART, units for DATEADD, DATEDIFF and
    // DATETRUNC.
    TString FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const override;
    // The day as TO_CHAR's "e" numbers it: Monday 1 to Sunday 7.
    TString FormatStartOfWeek(Expression::DateStartOfWeek sow) const override;
    // A NULL cast to the value type's SQL type; a date is a TIMESTAMP, an unknown type an INT.
    TString FormatNULL(DataType type) const override;
    DataValueFormatter *MakeDataValueFormatter() const override;
    // Without a condition the join is ON 1=1.
    TString FormatJoin(
        const TString &left, const TString &right, SQLJoinType type, const TString &condition) const override;
    // The first text, then ASC NULLS FIRST, or DESC NULLS LAST for any other direction.
    TString FormatOrderBy(const TString &alias, const TString &expression, SortDirection direction) const override;
    // A plain SELECT: every clause given, an empty one too, and a row count as LIMIT. The server
    // creates no table from a select: the column list and the target are not used.
    std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const override;
};

// Dates and date-times as the ODBC escapes {d '...'} and {ts '...'}, the latter with its fraction
// from one millisecond; every other value as the base writes it.
class DrillDialect::DrillDataValueFormatter : public BaseDialect::DataValueFormatter
{
public:
    explicit DrillDataValueFormatter(const DrillDialect &dialect) : DataValueFormatter(dialect) { }

    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
};
