#pragma once

#include "platform/cordata/GenericODBCDialect.h"

#include <memory>

// The SQL of Kognitio servers, every version: names between double quotes, DATE'' and TIMESTAMP''
// literals, a sample as TABLESAMPLE after FROM and a row limit as LIMIT last, SELECT INTO as a
// local temporary table that keeps its rows on commit, and hexagonal binning in its function table.
class KognitioDialect : public GenericODBCDetectedDialect
{
public:
    class KognitioDataValueFormatter;

    KognitioDialect();

    static const KognitioDialect *Singleton();
    static const GenericODBC::DialectProperties &GetProperties();
    static std::unique_ptr<GenericODBC::DialectProperties> BuildProperties();

    // The platform's SQL mangling, then no blank at the end.
    TString MangleIdentifier(const TString &name) const override;
    // "CAST(NULL AS INT)" for a value of unknown type, "NULL" for the others.
    TString FormatNULL(DataType type) const override;
    DataValueFormatter *MakeDataValueFormatter() const override;
    // Bulk INSERT statements of at most 32768 characters.
    std::vector<TString> FormatInsert(const TString &table, const std::vector<SQL::ColumnDefinition> &columns,
        const std::vector<RefCntPtr<Tuple>> &tuples) const override;
    // The clauses given, a sample percentage as TABLESAMPLE right after FROM (none above 100: the
    // whole table) and a row limit as LIMIT last. A limit of another unit cannot be written
    // (DataSourceException, type 14). With a target, a local temporary table of the query WITH DATA.
    std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const override;
    // "EXPLAIN " and the query.
    std::vector<TString> FormatExplainPlan(const TString &query) const override;
    // The definitions that are not empty; a temporary table keeps its rows on commit.
    std::vector<TString> FormatCreateTable(const QualifiedName &table, bool temporary, bool global,
        const std::vector<SQL::ColumnDefinition> &columns) const override;
    // FLOAT and DOUBLE reals and TINYINT booleans; the other columns as the platform writes them.
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override;

    TString AddCorvaneTypeConversion(const TString &formula, Expression::Type from, Expression::Type to) const override;
    // The part toward zero as an INT, and what is left of the number.
    TString FormatIntegerPart(const TString &expression) const override;
    TString FormatFractionalPart(const TString &expression) const override;

    // CREATE [LOCAL|GLOBAL TEMPORARY] TABLE <table> AS <query> WITH [NO] DATA, a temporary one
    // keeping its rows on commit. The table as given (the caller quoted it); the column list is
    // not used.
    virtual std::vector<TString> FormatCreateTableAs(const char16_t *table, const std::vector<TString> &columns,
        const char16_t *query, bool withData, bool temporary, bool global) const;

protected:
    void DefineIndependentFunctions() override;
};

// DATE'yyyy-mm-dd', and TIMESTAMP'yyyy-mm-dd hh:mm:ss' with the fraction when there are milliseconds.
class KognitioDialect::KognitioDataValueFormatter : public GenericODBCDialect::GenericODBCDataValueFormatter
{
public:
    explicit KognitioDataValueFormatter(const KognitioDialect &dialect) : GenericODBCDataValueFormatter(dialect) { }

    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
};
