#pragma once

#include "platform/cordata/BaseDialect.h"

// The SQL of MarkLogic's SQL interface, reached through ODBC: dates through DATE, DATETIME,
// STRFTIME and JULIANDAY with textual modifiers ('1 DAYS', 'START OF YEAR'), conditions as 1 and
// 0, a row limit as LIMIT. It writes queries only: it makes no tables.
class MarkLogicDialect : public SQLDialect
{
public:
    class MarkLogicDataValueFormatter;

    MarkLogicDialect();
    ~MarkLogicDialect() override;

    static const MarkLogicDialect *Singleton();

    // The keyword of the part for DATENAME, for DATEPART, or for DATEADD, DATEDIFF and DATETRUNC.
    TString FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const override;
    // "1" and "0".
    TString FormatTrueFalse(bool value) const override;
    DataValueFormatter *MakeDataValueFormatter() const override;
    // The clauses given (every one absent: an empty text) and any limit as LIMIT, whatever its
    // units. A target table cannot be made (DataSourceException, type 14).
    std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const override;

private:
    void DefineFunctions();
};

// Booleans as 1 and 0, dates as DATE('yyyy-mm-dd'), date-times as DATETIME('yyyy-mm-dd hh:mm:ss')
// or, without a date, DATETIME('hh:mm:ss').
class MarkLogicDialect::MarkLogicDataValueFormatter : public BaseDialect::DataValueFormatter
{
public:
    explicit MarkLogicDataValueFormatter(const MarkLogicDialect &dialect) : DataValueFormatter(dialect) { }

    void InspectBool(bool value) override;
    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
};
