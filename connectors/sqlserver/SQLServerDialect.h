#pragma once

#include "connectors/tsql/TSQLDialect.h"
#include "platform/corcore/Collation.h"

// The SQL of the SQL Server connector. The connection chooses the class: on a parallel data
// warehouse SQLServerPDWDialect (its _Datetime2 class when a column holds datetime2), elsewhere
// SQLServer10Dialect_Datetime2 when a column holds datetime2, else by the server's version
// (SQLServerConstants): SQLServer10Dialect from 2008, SQLServer9Dialect from 2005, SQLServerDialect
// below and before the version is known. Each class starts from the whole of the class above it.
class SQLServerDialect : public TSQLDialect
{
public:
    class SQLServerDataValueFormatter;

    SQLServerDialect();
    ~SQLServerDialect() override;
    static const SQLServerDialect *Singleton();

    // "CAST(NULL AS <type>)" of the value types 0 to 5; "NULL" above.
    TString FormatNULL(DataType type) const override;
    // Dates as {d '...'}, date-times as {ts '...'} with milliseconds when they have any.
    DataValueFormatter *MakeDataValueFormatter() const override;
    // INSERT statements of many rows, each at most 16384 characters.
    std::vector<TString> FormatInsert(const TString &table, const std::vector<SQL::ColumnDefinition> &columns,
        const std::vector<RefCntPtr<Tuple>> &tuples) const override;

    // The platform's collation of a collation name the server reports (SQLServerCollations).
    virtual Collation GetCollationForName(const TString &name) const;

private:
    void BuildFunctionTable();
};

// SQL Server 2005: sessions ended by KILL, impersonation by EXECUTE AS.
class SQLServer9Dialect : public SQLServerDialect
{
public:
    SQLServer9Dialect();
    static const SQLServer9Dialect *Singleton();

    // Empty for no session; the session id reaches the statement unquoted, so only a decimal
    // number is taken (anything else: DataSourceException, type 14).
    TString FormatKillSession(const TString &session) const override;
    TString FormatExecuteAsUser(const TString &user, const TString &session) const override;
};

// SQL Server 2008: DATE columns and date rows of their own, SPLIT.
class SQLServer10Dialect : public SQLServer9Dialect
{
public:
    SQLServer10Dialect();
    static const SQLServer10Dialect *Singleton();

    // Date and date-time columns as DATE and DATETIME, or both as DATETIME2 where the data holds it.
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override;

protected:
    bool m_useDatetime2 = false;

private:
    void BuildFunctionTable();
};

// SQL Server 2008 where the data holds datetime2: truncations from the year 1.
class SQLServer10Dialect_Datetime2 : public SQLServer10Dialect
{
public:
    SQLServer10Dialect_Datetime2();
    static const SQLServer10Dialect_Datetime2 *Singleton();
};

// The parallel data warehouse: quoted date literals, tables created in the user database, plain
// drops.
class SQLServerPDWDialect : public SQLServer10Dialect
{
public:
    class SQLServerPDWDataValueFormatter;

    SQLServerPDWDialect();
    static const SQLServerPDWDialect *Singleton();

    DataValueFormatter *MakeDataValueFormatter() const override;
    std::vector<TString> FormatDropTable(const TString &table) const override;
    std::vector<TString> FormatCreateTable(const QualifiedName &name, bool temporary, bool global,
        const std::vector<SQL::ColumnDefinition> &columns) const override;
};

class SQLServerPDWDialect_Datetime2 : public SQLServerPDWDialect
{
public:
    SQLServerPDWDialect_Datetime2();
    static const SQLServerPDWDialect_Datetime2 *Singleton();
};

class SQLServerDialect::SQLServerDataValueFormatter : public BaseDialect::DataValueFormatter
{
public:
    explicit SQLServerDataValueFormatter(const SQLServerDialect &dialect) : DataValueFormatter(dialect) { }

    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
};

class SQLServerPDWDialect::SQLServerPDWDataValueFormatter : public BaseDialect::DataValueFormatter
{
public:
    explicit SQLServerPDWDataValueFormatter(const SQLServerPDWDialect &dialect) : DataValueFormatter(dialect) { }

    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
};

// The rows each class registers over the table of the class above it (SQLServerFunctionTable.cpp).
const FunctionTable::Table &SQLServerFunctionTable();
const FunctionTable::Table &SQLServer10FunctionTable();
const FunctionTable::Table &SQLServerPDWFunctionTable();
// The datetime2 rows of both _Datetime2 classes.
const FunctionTable::Table &SQLServerDatetime2FunctionTable();
