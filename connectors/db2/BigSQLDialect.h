#pragma once

#include "connectors/db2/DB2Dialect.h"

// The SQL of BigSQL servers: DB2's, with the sample deviation and variance counting in DOUBLE and
// reals written with their scale or 17 significant digits.
class BigSQLDialect : public DB2Dialect
{
public:
    class BigSQLDataValueFormatter;

    BigSQLDialect();
    ~BigSQLDialect() override;
    static const BigSQLDialect *Singleton();

    DataValueFormatter *MakeDataValueFormatter() const override;

    // The level of the isolation name DB2 reports (UR, CS, RR, in any case); Unspecified for any
    // other text, which is compared whole, blanks included.
    static IsolationLevel ParseIsolationLevel(const TString &name);

private:
    void DefineFunctions();
};

// A real with its scale in fixed notation when it has a precision and a scale, else with 17
// significant digits; NaN and the infinities as NULL.
class BigSQLDialect::BigSQLDataValueFormatter : public DB2Dialect::DB2DataValueFormatter
{
public:
    explicit BigSQLDataValueFormatter(const BigSQLDialect &dialect) : DB2DataValueFormatter(dialect) { }

    void InspectReal(double value, int8_t precision, int8_t scale) override;
};
