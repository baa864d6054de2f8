#pragma once

#include "platform/cordata/GenericODBCDialect.h"

#include <memory>

// The SQL of Informatica Data Services, reached through ODBC whatever the server's version: date
// parts by the keywords of its date functions, SELECT INTO as CREATE TABLE AS, LIMIT, and TO_DATE
// literals.
class InformaticaDialect : public GenericODBCDetectedDialect
{
public:
    class InformaticaDataValueFormatter;

    InformaticaDialect();

    static const InformaticaDialect *Singleton();
    static const GenericODBC::DialectProperties &GetProperties();
    static std::unique_ptr<GenericODBC::DialectProperties> BuildProperties();

    // DATENAME takes TO_CHAR's format letters, DATETRUNC and the others their unit names; a date
    // function outside the five is a logic exception.
    TString FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const override;
    // The condition itself: the server's booleans are values.
    TString FormatBoolAsValue(const TString &expression) const override;
    DataValueFormatter *MakeDataValueFormatter() const override;
    // The clauses given and LIMIT n of the rows (a percentage has no form: type 14). With a target
    // and no rows, a table of the query's shape: without WHERE, HAVING, ORDER BY or LIMIT, WITH NO
    // DATA; with a target otherwise, the whole query WITH DATA.
    std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const override;

    // CREATE TABLE <table> AS <query> WITH [NO] DATA, the table as given (quoted by the caller); the
    // column list and the temporary and global flags are not used.
    virtual std::vector<TString> FormatCreateTableAs(const char16_t *table, const std::vector<TString> &columns,
        const char16_t *query, bool withData, bool temporary, bool global) const;
    // The same of a name this dialect quotes.
    virtual std::vector<TString> FormatCreateTableAs(const QualifiedName &table, const std::vector<TString> &columns,
        const char16_t *query, bool withData, bool temporary, bool global) const;

protected:
    void DefineIndependentFunctions() override;
};

// Dates and date-times by TO_DATE with a mask of their form.
class InformaticaDialect::InformaticaDataValueFormatter : public BaseDialect::DataValueFormatter
{
public:
    explicit InformaticaDataValueFormatter(const InformaticaDialect &dialect) : DataValueFormatter(dialect) { }

    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
};
