#pragma once

#include "platform/corcore/Collation.h"
#include "platform/cordata/GenericODBCDialect.h"

#include <memory>

// The SQL of MonetDB servers, reached through ODBC: names between double quotes, SELECT INTO as a
// local temporary table kept across commits, samples by SAMPLE, DATE'' and TIMESTAMP'' literals.
//
// A text holding a backslash is written as an E'' literal with the backslash doubled: older servers
// read backslash escapes in plain literals too, where a backslash before a quote would end it.
class MonetDBDialect : public GenericODBCDetectedDialect
{
public:
    class MonetDBDataValueFormatter;

    MonetDBDialect();

    static const MonetDBDialect *Singleton();
    static const GenericODBC::DialectProperties &GetProperties();
    static std::unique_ptr<GenericODBC::DialectProperties> BuildProperties();

    // The text between single quotes, a quote inside doubled; with a backslash, E'' with each
    // backslash doubled too. A NUL is refused (type 14).
    TString QuoteStringLiteral(const TString &text) const override;
    // The base's name (cut to the longest identifier, '_' before a leading digit) keeping only the
    // characters of a mangled name, without trailing white space.
    TString MangleIdentifier(const TString &name) const override;
    DataValueFormatter *MakeDataValueFormatter() const override;
    // Rows gathered into INSERT statements of at most 32768 characters.
    std::vector<TString> FormatInsert(const TString &table, const std::vector<SQL::ColumnDefinition> &columns,
        const std::vector<RefCntPtr<Tuple>> &tuples) const override;
    // The clauses given; a percentage sample as SAMPLE of its fraction (none for the whole table or
    // more), a number of sample rows as SAMPLE n, rows as LIMIT n. With a target, a local temporary
    // table made of the query with its data.
    std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const override;
    // CREATE SCHEMA AUTHORIZATION and the quoted name.
    TString FormatCreateSchema(const TString &schema) const override;
    // The definitions that are not empty, in order; none at all is a logic exception.
    std::vector<TString> FormatCreateTable(const QualifiedName &table, bool temporary, bool global,
        const std::vector<SQL::ColumnDefinition> &columns) const override;
    // FLOAT and DOUBLE reals, strings of 255 characters unless told (twice as many for wide ones),
    // BOOLEAN, DATE; other columns as the base writes them.
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override;
    // The characters a mangled name keeps: letters, digits, blank and "_:#@()-".
    bool IsValidIdentifierChar(char16_t character) const override;

    TString AddCorvaneTypeConversion(const TString &formula, Expression::Type from, Expression::Type to) const override;
    // FLOOR of a positive number, CEIL of a negative one (the base's fractional part takes it).
    TString FormatIntegerPart(const TString &expression) const override;

    // CREATE [LOCAL|GLOBAL TEMPORARY] TABLE <table> AS (<query>) WITH [NO] DATA, a temporary one
    // ON COMMIT PRESERVE ROWS; the table as given (quoted by the caller), the column list not used.
    virtual std::vector<TString> FormatCreateTableAs(const char16_t *table, const std::vector<TString> &columns,
        const char16_t *query, bool withData, bool temporary, bool global) const;
    virtual Collation GetCollation() const;

protected:
    void DefineIndependentFunctions() override;
};

// Dates as DATE'yyyy-mm-dd', date-times as TIMESTAMP'yyyy-mm-dd hh:mm:ss' with six fraction digits
// when there is a millisecond.
class MonetDBDialect::MonetDBDataValueFormatter : public GenericODBCDialect::GenericODBCDataValueFormatter
{
public:
    explicit MonetDBDataValueFormatter(const MonetDBDialect &dialect) : GenericODBCDataValueFormatter(dialect) { }

    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
};
