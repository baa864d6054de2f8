#pragma once

#include "platform/cordata/GenericODBCDialect.h"

#include <cstddef>
#include <memory>
#include <optional>

// The SQL of Hive servers, and of Spark SQL servers reached through a Hive driver: names between
// backticks, string literals with backslash escapes (text outside printable ASCII as the bytes it
// is stored as), IF for conditions, TABLESAMPLE for samples. The version variants derive from it
// (HiveVariantDialects.h), and so do the dialects of the servers that speak Hive's SQL with their
// own record (its protected constructor).
class HiveDialect : public GenericODBCDetectedDialect
{
public:
    class HiveDataValueFormatter;

    // A conversion's template: to a type, from any of the types listed (none listed: from any);
    // "%1" the expression, no template the expression unchanged.
    struct ConversionRule
    {
        Expression::Type to;
        Expression::Type from[3];
        const char16_t *formula;

        bool Takes(Expression::Type type) const;
    };

    HiveDialect();

    static const HiveDialect *Singleton();
    // The record every Hive dialect is built with, built once.
    static const GenericODBC::DialectProperties &GetProperties();
    static std::unique_ptr<GenericODBC::DialectProperties> BuildProperties();
    // The delimiter as a pattern that matches it literally, written as the dialect's literal: Hive's
    // SPLIT reads its delimiter as a regular expression.
    static TString EscapeSplitDelimiter(const TString &delimiter, const BaseDialect &dialect);
    // The characters a regular expression reads as its own with a backslash before each.
    static TString EscapeRegexCharacters(const TString &text);

    // "IF(%1,%2,%3)"; empty for a type without one.
    TString GetIfThenElseFormula(Expression::Type type) const override;
    // Nested IF calls over the dialect's equality of the case type.
    TString FormatSimpleCase(
        Expression::Type resultType, Expression::Type caseType, const std::vector<TString> &arguments) const override;
    // The name between backticks, a backtick inside doubled; a NUL is refused (type 14).
    TString QuoteIdentifier(const TString &name) const override;
    // The text between single quotes, the quote, the backslash and the control characters Hive
    // unescapes written with a backslash; a NUL is refused (type 14).
    TString QuoteStringLiteral(const TString &text) const override;
    // Lower case, the base's mangling, and a leading '_' made 'z'.
    TString MangleIdentifier(const TString &name) const override;
    TString FormatTrueFalse(bool value) const override;
    DataValueFormatter *MakeDataValueFormatter() const override;
    // Null-safe: two NULLs equal, a NULL and a value different, in the form every release takes
    // (the variants of the releases with <=> write that).
    TString FormatIsDistinct(const TString &left, const TString &right, DataType type, bool notDistinct) const override;
    // The join keywords on a line of their own; no ON without a condition.
    TString FormatJoin(
        const TString &left, const TString &right, SQLJoinType type, const TString &condition) const override;
    TString FormatOrderBy(const TString &alias, const TString &expression, SortDirection direction) const override;
    // One statement: the select with INTO when a target is given, then its sample or limit.
    std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const override;
    // The quoted name and Hive's type of the value and storage type; empty for an unknown value
    // type; any other value type is a logic exception.
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override;

    TString AddCorvaneTypeConversion(const TString &formula, Expression::Type from, Expression::Type to) const override;
    using GenericODBCDetectedDialect::AddSQL92TypeConversion;
    // CAST(%1 AS <FormatTypeName>); a type without a name is a logic exception.
    TString AddSQL92TypeConversion(const TString &formula, Expression::Type to) const override;
    TString FormatIntegerPart(const TString &expression) const override;
    // A NULL cast to the type's name; plain NULL for a type without one.
    TString FormatNULLExpression(Expression::Type type) const override;

    // The name of an expression type after AS in a CAST; empty for a type without one.
    virtual TString FormatTypeName(Expression::Type type) const;

protected:
    // The dialect of the record with Hive's operations, its table not yet filled: the deriving
    // class installs its operations and then calls InitDialect.
    explicit HiveDialect(const GenericODBC::DialectProperties &properties);

    void DefineIndependentFunctions() override;

    // What every record of the family has after its build: the identifier characters Hive's
    // names are stored with, and member 7 cleared.
    static void AdjustFamilyProperties(GenericODBC::DialectProperties &properties);

    // The first rule that takes the pair, applied to the expression; none when no rule does.
    template<size_t count>
    static std::optional<TString> ApplyConversionRules(
        const ConversionRule (&rules)[count], const TString &formula, Expression::Type from, Expression::Type to)
    {
        return ApplyConversionRules(rules, count, formula, from, to);
    }
    static std::optional<TString> ApplyConversionRules(
        const ConversionRule *rules, size_t count, const TString &formula, Expression::Type from, Expression::Type to);
    // "CAST(<formula> AS <FormatTypeName>)", the name empty for a type without one.
    TString CastToTypeName(const TString &formula, Expression::Type to) const;

    // The select with its row limit: a share of rows sampled in FROM (FormatTableSample), a number
    // of rows at random ordered by rand() in the place of the given order, else LIMIT n.
    TString ComposeLimitedSelect(const char16_t *selectList, const char16_t *target, const char16_t *from,
        const char16_t *where, const char16_t *groupBy, const char16_t *having, const char16_t *orderBy,
        const SQL::SelectTop &limit) const;
    // The FROM text with the share of its rows sampled where the engine's grammar takes a sample:
    // Hive's bucket of 100 / percent after the table's name, before its alias. Above 100 percent
    // every row is wanted and the bucket count would be 0, which the server refuses: no clause.
    // A FROM that is not one table is refused (type 14).
    virtual TString FormatTableSample(const char16_t *from, double percent) const;
    // Where the name of the one table in the FROM text ends (names quoted with the quote, or plain
    // letters, digits and '_'; an alias after a blank, AS optional); none for anything else, a join
    // or a subquery.
    static std::optional<size_t> SingleTableNameEnd(const TString &from, char16_t quote);
    [[noreturn]] static void RefuseTableSample(const char16_t *why);
    // "(a <=> b)", or its negation: the null-safe equality of Hive from 0.9 and of Spark SQL.
    static TString NullSafeEquality(const TString &left, const TString &right, bool notDistinct);
};

// Booleans as true and false, integral reals with a point, dates and timestamps cast from ISO
// text, and strings beyond printable ASCII as a CONCAT of quoted runs and the other bytes in hex.
class HiveDialect::HiveDataValueFormatter : public GenericODBCDialect::GenericODBCDataValueFormatter
{
public:
    explicit HiveDataValueFormatter(const HiveDialect &dialect) : GenericODBCDataValueFormatter(dialect) { }

    void InspectBool(bool value) override;
    void InspectReal(double value, int8_t precision, int8_t scale) override;
    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
    void InspectString(const Collation &collation, const TString &text) override;

    // The string of the bytes in hex (two lower-case digits each).
    virtual TString FormatHexString(const TString &hex) const;

protected:
    // The value in the numbered date-time format of the ISO locale.
    static TString FormatIsoDateTime(const DateTime &value, int format);
    // "CAST('<value in the numbered format>' AS <type>)".
    void SetCastResult(const DateTime &value, int format, const char16_t *type);
    // "CONCAT(...)" of the text's UTF-8 bytes cut into runs: a run of printable ASCII as the
    // dialect's literal, any other run through FormatHexString. Nothing of the text is left out.
    TString ConcatOfRuns(const TString &text) const;
};
