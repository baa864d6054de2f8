#pragma once

#include "platform/cordata/BaseDialect.h"

// What the SQL Server and Sybase ASE dialects share: the T-SQL function table, names in square
// brackets, literals with the N prefix, SELECT INTO with TOP and random sampling, drops guarded by
// OBJECT_ID and columns of T-SQL types. A base only: it writes no literals of its own
// (MakeDataValueFormatter stays pure), so each server's dialect derives from it, replaces the rows
// its server writes otherwise and has the one instance.
//
// Every name inside a statement goes through the virtual quoting, so a derived class's quoting is
// used throughout.
class TSQLDialect : public SQLDialect
{
public:
    ~TSQLDialect() override;

    // The keyword of the date part, whatever the date function.
    TString FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const override;
    // 1 (Sunday) to 7 (Saturday); DSW_INVALID and codes outside 0 to 6 are logic exceptions.
    TString FormatStartOfWeek(Expression::DateStartOfWeek sow) const override;
    // "[name]" with a ']' inside doubled; a NUL is refused (DataSourceException, type 14).
    TString QuoteIdentifier(const TString &name) const override;
    // "N'text'" with a quote inside doubled, "'text'" when every character is ASCII; a NUL is
    // refused.
    TString QuoteStringLiteral(const TString &text) const override;
    // The drop guarded by OBJECT_ID, so that a missing table is no error.
    std::vector<TString> FormatDropTable(const TString &table) const override;
    // TOP n, TOP x PERCENT, or random sampling as an outer query over the select (without its
    // ORDER BY: the server takes none in a derived table without TOP).
    std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const override;
    TString FormatDropSchema(const TString &schema) const override;
    // Temporary and global tables are written by the servers' own names: the flags are not read.
    std::vector<TString> FormatCreateTable(const QualifiedName &table, bool temporary, bool global,
        const std::vector<SQL::ColumnDefinition> &columns) const override;
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override;
    TString FormatCreateIndex(
        const QualifiedName &index, const QualifiedName &table, const SQL::ColumnDefinition &column) const override;
    // Aliases compare without regard to letter case, as the servers' names do.
    AliasLessThan GetAliasLessThanFunc() const override;

    DataValueFormatter *MakeDataValueFormatter() const override = 0;

protected:
    // The derived dialect's class name and version; the table and the aggregations are T-SQL's.
    TSQLDialect(TString connectionClass, VersionNumber version);

private:
    void DefineFunctions();
};

// CONTAINS, STARTSWITH and ENDSWITH of two texts. A literal searched for becomes a LIKE pattern
// with its wildcards escaped, which the server can match by index; anything else is tested by
// position (CHARINDEX, LEFT, RIGHT).
class TSQLStringMatchFunction : public Expression::Function
{
public:
    enum Kind : int32_t { Contains = 0, StartsWith = 1, EndsWith = 2 };

    explicit TSQLStringMatchFunction(int32_t kind);
    ~TSQLStringMatchFunction() override;

    // The searched text and the text searched for; any other count is a logic exception.
    TString Format(const Expression::FormatArguments &arguments, bool flag) const override;

    // Whether the text is one string literal, alone or inside upper('...') or lower('...') of any
    // letter case: every quote inside doubled.
    static bool IsStringLiteral(const TString &text);

private:
    int32_t m_kind;
};

// The T-SQL rows, one per registration call in order (TSQLFunctionTable.cpp).
const FunctionTable::Table &TSQLFunctionTable();
