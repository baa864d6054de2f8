#pragma once

#include "platform/corcore/Collation.h"
#include "platform/cordata/GenericODBCDialect.h"

#include <memory>
#include <unordered_map>

namespace boost {
class any;
} // namespace boost

// The SQL of Sybase IQ servers before 15.1; 15.1 derives from it. Temporary tables are "#" names,
// a plan is asked of HTML_PLAN, and a sample of rows is the first rows in RAND() order.
//
// The constructor leaves the function table empty: the instance's creator fills it (InitDialect)
// on the finished object, so the most derived class's rows are loaded and no caller of Singleton
// sees a dialect without them.
class SybaseIQDialect : public GenericODBCDetectedDialect
{
public:
    SybaseIQDialect();
    ~SybaseIQDialect() override;

    static const SybaseIQDialect *Singleton();
    // One record for both versions.
    static const GenericODBC::DialectProperties &GetProperties();
    static std::unique_ptr<GenericODBC::DialectProperties> BuildProperties();

    // A temporary table's name ("#" alone, or "#" and letters, digits, "_", "#", "@", "$") bare;
    // every other name quoted by the SQL base, so that a name from outside stays one token.
    TString QuoteIdentifier(const TString &name) const override;
    // The text between single quotes, a quote inside doubled and a backslash too: the server reads
    // \\, \n and \x with two hex digits in a plain literal as escapes. A NUL is refused (type 14).
    TString QuoteStringLiteral(const TString &text) const override;
    // A sample of rows (units 3) is the first rows of the query in RAND() order; otherwise the
    // select with TOP n for a row count, "1=0" as its condition for 0 rows, and the table to fill
    // after FormatIntoClause. A clause given empty is written as given; a percentage of the first
    // rows is refused (type 14): the server has no form of it.
    std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const override;
    // SELECT HTML_PLAN ('<query>').
    std::vector<TString> FormatExplainPlan(const TString &query) const override;
    // Every string column narrow, a boolean its name and TINYINT alone; the rest the SQL base's.
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override;

    // The collation of the server's collation name (any case): binary, unknown, or the platform's
    // collation of the name's locale with the options given.
    virtual Collation GetCollationFromName(const TString &name, Collation::CaseOpt caseOpt,
        Collation::AccentOpt accentOpt, Collation::SortOpt sortOpt, Collation::PunctOpt punctOpt) const;
    // 1 (Sunday) to 7 (Saturday), as DATEPART(DW, ...) counts the days in the week formulas;
    // DSW_INVALID and codes outside 0 to 6 are logic exceptions.
    TString FormatStartOfWeek(Expression::DateStartOfWeek sow) const override;

    // What opens the clause that names the table a select fills.
    virtual TString FormatIntoClause() const;

protected:
    void DefineIndependentFunctions() override;

    // The creator of a class's instance: built, then filled by the most derived rows.
    template<typename Dialect>
    static boost::any *Create(void *context);

private:
    // The server's collation names (upper case) to the platform's.
    std::unordered_map<TString, TString> m_collations;
};

// Sybase IQ 15.1: MEDIAN and PERCENTILE, truncations by DATEFLOOR, weeks of a chosen first day,
// and local temporary tables.
class SybaseIQ151Dialect : public SybaseIQDialect
{
public:
    SybaseIQ151Dialect();
    ~SybaseIQ151Dialect() override;

    static const SybaseIQ151Dialect *Singleton();

    TString FormatIntoClause() const override;

protected:
    // The base's rows, then 15.1's.
    void DefineIndependentFunctions() override;
};
