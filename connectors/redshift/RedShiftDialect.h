#pragma once

#include "platform/cordata/BaseDialect.h"

// The SQL of the RedShift connector: one instance for every server version. The connection also
// runs FormatTempTableCheck to learn whether the server lets it create temporary tables.
class RedShiftDialect : public SQLDialect
{
public:
    class RedShiftDataValueFormatter;

    RedShiftDialect();
    ~RedShiftDialect() override;
    static const RedShiftDialect *Singleton();

    // Nested CASE forms of the type's if-then-else formula.
    TString FormatIfThenElse(Expression::Type type, const std::vector<TString> &arguments) const override;
    // TO_CHAR patterns for DATENAME, keywords for the other date functions.
    TString FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const override;
    // The server reads backslash escapes in plain literals: a backslash is doubled, the format
    // controls are written as \b \t \n \f \r and every other control in octal; quotes doubled.
    TString QuoteStringLiteral(const TString &text) const override;
    // Lower case, non-ASCII characters as their hexadecimal codes, within 63 characters.
    TString MangleIdentifier(const TString &name) const override;
    TString FormatTrueFalse(bool value) const override;
    TString FormatBoolAsValue(const TString &expression) const override;
    DataValueFormatter *MakeDataValueFormatter() const override;
    std::vector<TString> FormatDropTable(const TString &table) const override;
    // Rows in INSERT statements of at most 32767 characters.
    std::vector<TString> FormatInsert(const TString &table, const std::vector<SQL::ColumnDefinition> &columns,
        const std::vector<RefCntPtr<Tuple>> &tuples) const override;
    // NVL to a sentinel of the type, and NVL2 to tell a NULL from a value equal to the sentinel.
    TString FormatIsDistinct(const TString &left, const TString &right, DataType type, bool notDistinct) const override;
    // TOP for a row count in any unit but the two samples: a percentage of random() values, or the
    // rows ordered by random(). The target is a temporary table ("INTO TEMP" and the name).
    std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const override;
    // TEMP for a global temporary table, LOCAL TEMP for a temporary one.
    std::vector<TString> FormatCreateTable(const QualifiedName &table, bool temporary, bool global,
        const std::vector<SQL::ColumnDefinition> &columns) const override;
    // A column of an unknown value type (8) has no definition: an empty text.
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override;
    // Blanks too.
    bool IsValidIdentifierChar(char16_t character) const override;

    // A local temporary table created and rolled back in one transaction, as one text.
    std::vector<TString> FormatTempTableCheck(
        const QualifiedName &table, const std::vector<SQL::ColumnDefinition> &columns) const;

protected:
    // Reals as FLOAT(24) and FLOAT(53) but for a decimal of a known precision, strings by their
    // storage (NVARCHAR unless narrow), date-times as DATETIME.
    TString FormatColumnType(const SQL::ColumnDefinition &column) const override;
};

// Booleans as 1 and 0; dates and date-times as typed literals.
class RedShiftDialect::RedShiftDataValueFormatter : public BaseDialect::DataValueFormatter
{
public:
    explicit RedShiftDataValueFormatter(const RedShiftDialect &dialect) : DataValueFormatter(dialect) { }

    void InspectBool(bool value) override;
    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
};
