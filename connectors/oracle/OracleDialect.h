#pragma once

#include "platform/corcore/Collation.h"
#include "platform/cordata/BaseDialect.h"

// The SQL of the Oracle connector. The connection chooses the class from the server's version
// (OracleConstants): from 10.2 Oracle102Dialect, up to 10g OracleDialect, Oracle10Dialect between;
// it uses OracleDialect before the version is known, and the protocol asks OracleDialect for the
// collation of the server's NLS_SORT setting.
class OracleDialect : public SQLDialect
{
public:
    class OracleDataValueFormatter;

    OracleDialect();
    ~OracleDialect() override;
    static const OracleDialect *Singleton();

    // TO_CHAR for a first collation of character set 1, else TO_NCHAR, when the two character sets
    // differ; unchanged when the first has none (0).
    TString FormatCollationCast(const TString &expression, const Collation &from, const Collation &to) const override;
    // Format models for DATENAME, DATEPART and DATETRUNC, interval units for DATEADD and DATEDIFF.
    TString FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const override;
    TString FormatStartOfWeek(Expression::DateStartOfWeek sow) const override;
    // ICU patterns as TO_CHAR / TO_TIMESTAMP format models.
    ICUDateFormatConverter *MakeDateFormatConverter() const override;
    // Quotes doubled; the modifier letter apostrophe (U+02BC) and the fullwidth one (U+FF07) are
    // written as quotes too, since the server may read them so. A NUL is refused.
    TString QuoteStringLiteral(const TString &text) const override;
    // Cut to 30 characters (25 for a "#T" name that carries no number yet, so that one fits), a
    // double quote written as '_'.
    TString MangleIdentifier(const TString &name) const override;
    // Read committed and serializable only: the server has no other level.
    TString FormatSetIsolationLevel(IsolationLevel level) const override;
    DataValueFormatter *MakeDataValueFormatter() const override;
    // TRUNCATE first: dropping an emptied table is quick.
    std::vector<TString> FormatDropTable(const TString &table) const override;
    // The statements of a definition's initial SQL: split at each ';' outside literals, quoted
    // names and comments, unless it holds a PL/SQL block (the word begin), whose ';' are its own.
    // Pieces of only blanks and comments are dropped.
    std::vector<TString> FormatInitialSQL(const TString &text) const override;
    TString FormatOrderBy(const TString &alias, const TString &expression, SortDirection direction) const override;
    // A global temporary table that keeps its rows over a commit; row limits by ROWNUM, samples by
    // dbms_random and ORA_HASH.
    std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const override;
    // A table function: select * from table( <procedure>( <arguments> ) ).
    TString FormatStoredProcCall(const QualifiedName &procedure, const TString &argumentList) const override;
    TString FormatStoredProcArgList(const std::vector<std::pair<TString, DataValue>> &arguments) const override;
    // The plan stored under an id of the local time, and the query that reads it back as a tree.
    std::vector<TString> FormatExplainPlan(const TString &query) const override;
    std::vector<TString> FormatCreateTable(const QualifiedName &table, bool temporary, bool global,
        const std::vector<SQL::ColumnDefinition> &columns) const override;
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override;

    // The collation of an NLS_SORT value ("GERMAN_CI"); the unknown collation for a name the table
    // lacks.
    virtual Collation GetCollationFromNLSSort(const TString &nlsSort) const;
    // The locale name of an NLS setting of the form LANGUAGE_TERRITORY.CHARSET ("english_united
    // states" for AMERICAN_AMERICA...); "C" for the binary sorts.
    virtual TString GetLocaleNameFromNLS(const TString &nls) const;
};

class Oracle10Dialect : public OracleDialect
{
public:
    Oracle10Dialect();
    static const Oracle10Dialect *Singleton();

    // The DROP TABLE skips the recycle bin.
    std::vector<TString> FormatDropTable(const TString &table) const override;
};

class Oracle102Dialect : public Oracle10Dialect
{
public:
    Oracle102Dialect();
    static const Oracle102Dialect *Singleton();

    // Truncation to the hour and the minute by TRUNC's own units.
    TString FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const override;
};

// Dates as TO_DATE, date-times as TO_DATE on the whole second or TO_TIMESTAMP with a fraction, text
// as a national literal (N'') unless its character set is 1; every other value as the base writes it.
class OracleDialect::OracleDataValueFormatter : public BaseDialect::DataValueFormatter
{
public:
    explicit OracleDataValueFormatter(const OracleDialect &dialect) : DataValueFormatter(dialect) { }

    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
    void InspectString(const Collation &collation, const TString &text) override;
};
