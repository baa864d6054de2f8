#pragma once

#include "connectors/hive/HiveDialect.h"

// The SQL of Presto servers, and of Athena: on Hive's base with Presto's record, names between
// double quotes, literals with only the quote doubled (text outside printable ASCII as
// from_utf8(from_hex(...)) parts), the platform's joins, BERNOULLI samples, Presto's type names and
// conversions, and a function table of its own. One class serves every server version.
class PrestoDialect : public HiveDialect
{
public:
    class PrestoDataValueFormatter;

    PrestoDialect();

    static const PrestoDialect *Singleton();
    // The record of the Presto dialect, built once.
    static const GenericODBC::DialectProperties &GetProperties();
    static std::unique_ptr<GenericODBC::DialectProperties> BuildProperties();

    // The name between double quotes, a double quote inside doubled; a NUL is refused (type 14).
    TString QuoteIdentifier(const TString &name) const override;
    // The text between single quotes, a quote inside doubled; Presto reads no backslash escapes, so
    // every other character is copied. A NUL is refused (type 14).
    TString QuoteStringLiteral(const TString &text) const override;
    DataValueFormatter *MakeDataValueFormatter() const override;
    // The platform's joins, not Hive's.
    TString FormatJoin(
        const TString &left, const TString &right, SQLJoinType type, const TString &condition) const override;
    // IS [NOT] DISTINCT FROM: null-safe.
    TString FormatIsDistinct(const TString &left, const TString &right, DataType type, bool notDistinct) const override;
    // Dates and timestamps are TIMESTAMP columns; every other column has Hive's type.
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override;

    TString AddCorvaneTypeConversion(const TString &formula, Expression::Type from, Expression::Type to) const override;
    using HiveDialect::AddSQL92TypeConversion;
    // CAST(%1 AS <FormatTypeName>); a type without a name leaves the name empty.
    TString AddSQL92TypeConversion(const TString &formula, Expression::Type to) const override;
    // Toward zero: FLOOR of a positive value, CEIL of a negative one.
    TString FormatIntegerPart(const TString &expression) const override;
    // A NULL cast to the type's name (empty for a type without one).
    TString FormatNULLExpression(Expression::Type type) const override;
    // BIGINT, VARCHAR, dates as TIMESTAMP.
    TString FormatTypeName(Expression::Type type) const override;

protected:
    void DefineIndependentFunctions() override;
    // A BERNOULLI sample of the percentage after the one table and its alias.
    TString FormatTableSample(const char16_t *from, double percent) const override;
};

// Every value as Hive writes it; a string is cut as Hive cuts it, its printable runs in Presto's
// quoting and its other bytes as from_utf8(from_hex(...)).
class PrestoDialect::PrestoDataValueFormatter : public HiveDialect::HiveDataValueFormatter
{
public:
    using HiveDataValueFormatter::HiveDataValueFormatter;

    TString FormatHexString(const TString &hex) const override;
};
