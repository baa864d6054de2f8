#pragma once

#include "platform/corcore/Collation.h"
#include "platform/cordata/GenericODBCDialect.h"

#include <memory>

// The SQL of ParAccel servers before 3.0; the later versions derive from it. The server derives
// from PostgreSQL: TRUE and FALSE, typed NULLs in INSERTs, TOP and random() for samples.
class ParAccelDialect : public GenericODBCDetectedDialect
{
public:
    class ParAccelDataValueFormatter;

    ParAccelDialect();

    static const ParAccelDialect *Singleton();
    // One record for the four versions.
    static const GenericODBC::DialectProperties &GetProperties();
    static std::unique_ptr<GenericODBC::DialectProperties> BuildProperties();

    // The start of the week counted from 1 (Sunday).
    TString FormatStartOfWeek(Expression::DateStartOfWeek sow) const override;
    // The server reads backslash escapes in plain literals (as RedShift's does): a backslash is
    // doubled and the controls written as escapes, quotes doubled; a NUL is refused (type 14).
    TString QuoteStringLiteral(const TString &text) const override;
    // The base's mangling in lower case.
    TString MangleIdentifier(const TString &name) const override;
    DataValueFormatter *MakeDataValueFormatter() const override;
    // FormatBulkInsert of at most 32768 characters a text.
    std::vector<TString> FormatInsert(const TString &table, const std::vector<SQL::ColumnDefinition> &columns,
        const std::vector<RefCntPtr<Tuple>> &tuples) const override;
    // TOP n, TOP n PERCENT, or TOP n ORDER BY random() for a sample of rows; a sample percentage
    // keeps the query's rows whose random() falls below the share. With a target, CREATE
    // TEMPORARY TABLE <target> AS <select>. An empty ORDER BY writes no clause.
    std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const override;
    std::vector<TString> FormatExplainPlan(const TString &query) const override;
    // Strings as narrow strings, times of day as timestamps; the rest the base's.
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override;
    // One INSERT a row, the statements joined by ";\n" into texts below maxLength (0: one text),
    // a statement that alone reaches it in a text of its own.
    std::vector<TString> FormatBulkInsert(const TString &table, const std::vector<SQL::ColumnDefinition> &columns,
        const std::vector<RefCntPtr<Tuple>> &tuples, uint64_t maxLength) const override;

    TString FormatIntegerPart(const TString &expression) const override;
    TString FormatFractionalPart(const TString &expression) const override;
    // INTERVAL '<count> <unit>' (FormatUnitInIntervalLiteral).
    TString FormatIntervalLiteral(int32_t count, Expression::DatePart part) const override;

    // The collation of a server locale ("en_US.UTF-8": the text before the dot); English (United
    // States) for a locale without one.
    virtual Collation GetCollationForLocale(const TString &locale) const;

protected:
    void DefineIndependentFunctions() override;

private:
    friend class ParAccelInsertDataFormatter;
    // CAST(NULL AS <type>) of a value type that has a name here, else NULL.
    TString FormatInsertNull(DataType type) const;
};

// Booleans as TRUE and FALSE, dates as (DATE '…') and timestamps as (TIMESTAMP '…'), with the
// fraction of a second when there is one.
class ParAccelDialect::ParAccelDataValueFormatter : public BaseDialect::DataValueFormatter
{
public:
    explicit ParAccelDataValueFormatter(const ParAccelDialect &dialect) : DataValueFormatter(dialect) { }

    void InspectBool(bool value) override;
    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
};

// ParAccel 3.0: the same table; one INSERT statement a row.
class ParAccel30Dialect : public ParAccelDialect
{
public:
    ParAccel30Dialect();

    static const ParAccel30Dialect *Singleton();

    // The SQL base's multi-row INSERTs.
    std::vector<TString> FormatBulkInsert(const TString &table, const std::vector<SQL::ColumnDefinition> &columns,
        const std::vector<RefCntPtr<Tuple>> &tuples, uint64_t maxLength) const override;
};

// ParAccel 3.5: date formulas of its own.
class ParAccel35Dialect : public ParAccel30Dialect
{
public:
    ParAccel35Dialect();

    static const ParAccel35Dialect *Singleton();

protected:
    // Only the 3.5 rows: the constructor adds them over the inherited table.
    void DefineIndependentFunctions() override;
};

// ParAccel 4.0: CHAR of a number below 256.
class ParAccel40Dialect : public ParAccel35Dialect
{
public:
    ParAccel40Dialect();

    static const ParAccel40Dialect *Singleton();

protected:
    // Only the 4.0 rows.
    void DefineIndependentFunctions() override;
};
