#pragma once

#include "connectors/hive/HiveDialect.h"

// The SQL of Impala servers: Hive's names, literals and most of its statements, with Impala's own
// record, function table, conversions (FROM_UNIXTIME, TO_DATE), column types (dates as TIMESTAMP),
// CROSS JOIN for a join without a condition and TO_DATE for date literals. Impala 2.0 and 2.3 are
// the variants below: each builds on the complete dialect of the stage before it and fills the
// table once more with its own operations in place, so a row keeps the text of the stage that
// added it last.
class ImpalaDialect : public HiveDialect
{
public:
    class ImpalaDataValueFormatter;

    ImpalaDialect();

    static const ImpalaDialect *Singleton();
    // The record of every Impala dialect, built once.
    static const GenericODBC::DialectProperties &GetProperties();
    static std::unique_ptr<GenericODBC::DialectProperties> BuildProperties();

    DataValueFormatter *MakeDataValueFormatter() const override;
    // An inner join without a condition is a CROSS JOIN; every other join is Hive's.
    TString FormatJoin(
        const TString &left, const TString &right, SQLJoinType type, const TString &condition) const override;
    // Dates and timestamps are TIMESTAMP columns; every other column is Hive's.
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override;

    TString AddCorvaneTypeConversion(const TString &formula, Expression::Type from, Expression::Type to) const override;
    using HiveDialect::AddSQL92TypeConversion;
    // CAST(%1 AS <FormatTypeName>); a type without a name leaves the name empty.
    TString AddSQL92TypeConversion(const TString &formula, Expression::Type to) const override;
    // A NULL cast to the type's name (empty for a type without one).
    TString FormatNULLExpression(Expression::Type type) const override;
    // Hive's names, with dates as TIMESTAMP.
    TString FormatTypeName(Expression::Type type) const override;

    // The select of a server before 2.0, which takes an ORDER BY only with a LIMIT: the ORDER BY
    // limit follows an ORDER BY when nothing is sampled; a percentage (units 0 and 2) is sampled as
    // FormatTableSample has it, any other units are a LIMIT. One statement.
    virtual std::vector<TString> FormatSelectIntoWithOrderByLimit(const char16_t *selectList,
        const std::vector<TString> &columns, const char16_t *from, const char16_t *where, const char16_t *groupBy,
        const char16_t *having, const char16_t *orderBy, double top, SortUnits units, const char16_t *target,
        int32_t orderByLimit) const;

protected:
    void DefineIndependentFunctions() override;
    // No sample of a share of the rows (type 14): Impala has no bucket sample, and its TABLESAMPLE
    // SYSTEM comes with 2.9, after every release these classes tell apart. Above 100 percent every
    // row is wanted and nothing is written.
    TString FormatTableSample(const char16_t *from, double percent) const override;
};

// A date as TO_DATE of its ISO text; every other value as Hive writes it.
class ImpalaDialect::ImpalaDataValueFormatter : public HiveDialect::HiveDataValueFormatter
{
public:
    using HiveDataValueFormatter::HiveDataValueFormatter;

    void InspectDate(const DateTime &value) override;
};

// Impala from 2.0: TRUNC for dates and their truncations, DAYOFWEEK.
class Impala2Dialect : public ImpalaDialect
{
public:
    Impala2Dialect();
    static const Impala2Dialect *Singleton();

    // Conversions to a date through TRUNC(…, 'DD'); every other pair is Impala's.
    TString AddCorvaneTypeConversion(const TString &formula, Expression::Type from, Expression::Type to) const override;

protected:
    void DefineIndependentFunctions() override;
};

// Impala from 2.3: SPLIT_PART and REGEXP_LIKE.
class Impala23Dialect : public Impala2Dialect
{
public:
    Impala23Dialect();
    static const Impala23Dialect *Singleton();

protected:
    void DefineIndependentFunctions() override;
};
