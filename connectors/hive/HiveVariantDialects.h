#pragma once

#include "connectors/hive/HiveDialect.h"

// Hive before 0.12: no DATE type, so dates are timestamps at midnight. Built on HiveDialect's
// complete dialect, its table filled again with its own operations in place.
class HivePre0_12Dialect : public HiveDialect
{
public:
    class HivePre0_12DataValueFormatter;

    HivePre0_12Dialect();
    static const HivePre0_12Dialect *Singleton();

    DataValueFormatter *MakeDataValueFormatter() const override;
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override;
    TString AddCorvaneTypeConversion(const TString &formula, Expression::Type from, Expression::Type to) const override;
    TString FormatTypeName(Expression::Type type) const override;

protected:
    void DefineIndependentFunctions() override;
};

// A date is written as the timestamp of its midnight.
class HivePre0_12Dialect::HivePre0_12DataValueFormatter : public HiveDialect::HiveDataValueFormatter
{
public:
    using HiveDataValueFormatter::HiveDataValueFormatter;

    void InspectDate(const DateTime &value) override;
};

// Hive before 1.1: IN and NOT IN as chains of equalities. Built as HivePre0_12Dialect is.
class HivePre11Dialect : public HiveDialect
{
public:
    HivePre11Dialect();
    static const HivePre11Dialect *Singleton();

    // <=>: every release this class serves (0.12 on) has it.
    TString FormatIsDistinct(const TString &left, const TString &right, DataType type, bool notDistinct) const override;

protected:
    void DefineIndependentFunctions() override;
};

// Hive from 1.2 on, and Spark SQL from 1.5: PMOD, NEXT_DAY, TRUNC and ADD_MONTHS, typed NULLs.
// Built on HiveDialect's protected constructor with Hive's record.
class Hive12Dialect : public HiveDialect
{
public:
    Hive12Dialect();
    static const Hive12Dialect *Singleton();

    // 'SU' to 'SA'; another day than 0 to 6 is 'SU', and no start of week at all a logic exception.
    TString FormatStartOfWeek(Expression::DateStartOfWeek sow) const override;
    // CAST(NULL AS <type>) of the value type; INT for a type without a name.
    TString FormatNULL(DataType type) const override;
    // <=>, which Hive 1.2 and Spark SQL 1.5 have.
    TString FormatIsDistinct(const TString &left, const TString &right, DataType type, bool notDistinct) const override;

protected:
    void DefineIndependentFunctions() override;
};
