#pragma once

#include "connectors/tsql/TSQLDialect.h"

// The SQL of the Sybase ASE connector, for every server version: the T-SQL base with Sybase's date
// arithmetic, string tests, column types, literals, joins and procedure calls. A procedure's result
// is read through a proxy table over the remote procedure (FormatCreateProxyTable).
class SybaseASEDialect : public TSQLDialect
{
public:
    class SybaseASEDataValueFormatter;

    SybaseASEDialect();
    ~SybaseASEDialect() override;
    static const SybaseASEDialect *Singleton();

    TString FormatIfThenElse(Expression::Type type, const std::vector<TString> &arguments) const override;
    // A temporary table's name ('#' first, then identifier characters only) as it is; every other
    // name in brackets.
    TString QuoteIdentifier(const TString &name) const override;
    // Letters, digits, '#', '$', '@' and '_' are kept; any other character becomes '_'.
    TString MangleIdentifier(const TString &name) const override;
    TString FormatTrueFalse(bool value) const override;
    TString FormatBoolAsValue(const TString &expression) const override;
    // Booleans as 1 and 0, dates in double quotes, date-times in single quotes.
    DataValueFormatter *MakeDataValueFormatter() const override;
    std::vector<TString> FormatDropTable(const TString &table) const override;
    // No full outer join (empty); "1=1" where no condition is given.
    TString FormatJoin(
        const TString &left, const TString &right, SQLJoinType type, const TString &condition) const override;
    // The T-SQL base's select, but no random sample (type 14): its form draws with CHECKSUM, which
    // the server does not have.
    std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const override;
    // EXEC of the quoted procedure name and the arguments.
    TString FormatStoredProcCall(const QualifiedName &procedure, const TString &argumentList) const override;
    bool IsValidIdentifierChar(char16_t character) const override;
    // The Sybase types, with an explicit NULL or NOT NULL; nothing for a column of unknown type. The
    // value types 6, 7 and from 9 are logic exceptions.
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override;
    // The application context set for the user, by the database's own function.
    TString FormatExecuteAsUser(const TString &user, const TString &session) const override;

    // CREATE EXISTING TABLE of the result columns and then the parameters, over the procedure at
    // 'server.database.owner.procedure' (owner "dbo" for a one-part name). The four parts are
    // written unquoted into the literal, so a part that is empty or holds a quote, a '.', a NUL or
    // another control character is refused (DataSourceException, type 14).
    TString FormatCreateProxyTable(const QualifiedName &table, const std::vector<SQL::ColumnDefinition> &results,
        const std::vector<SQL::ColumnDefinition> &parameters, const TString &server, const TString &database,
        const QualifiedName &procedure) const;

private:
    void BuildFunctionTable();
};

class SybaseASEDialect::SybaseASEDataValueFormatter : public BaseDialect::DataValueFormatter
{
public:
    explicit SybaseASEDataValueFormatter(const SybaseASEDialect &dialect) : DataValueFormatter(dialect) { }

    void InspectBool(bool value) override;
    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
};

// The rows the dialect registers over the T-SQL table (SybaseASEFunctionTable.cpp).
const FunctionTable::Table &SybaseASEFunctionTable();
