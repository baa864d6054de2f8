#pragma once

#include "platform/corcore/Collation.h"
#include "platform/cordata/BaseDialect.h"

#include <map>
#include <mutex>
#include <utility>

class DateTime;

// The SQL of DB2 servers before 9.7. The DB2 connection takes DB2Cobra97Dialect from 9.7 on and
// DB2ZOSDialect for a server on z/OS; BigSQLDialect derives from this class. It also turns the
// server's territory into a collation (GetTerritoryCollation).
//
// Statements that take a table text take the caller's, quoted by this dialect; those that take a
// QualifiedName quote it themselves.
class DB2Dialect : public SQLDialect
{
public:
    class DB2DataValueFormatter;

    DB2Dialect();
    ~DB2Dialect() override;
    static const DB2Dialect *Singleton();

    // Month and day names for DATENAME, DAYOFWEEK for a weekday's number, DAY for the parts DATEADD
    // counts in days, and for DATETRUNC the text appended to the part of the timestamp it keeps.
    TString FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const override;
    // DAYOFWEEK's numbering: 1 (Sunday) to 7 (Saturday).
    TString FormatStartOfWeek(Expression::DateStartOfWeek sow) const override;
    // A typed NULL; a boolean one compared with 0, so that it is a condition.
    TString FormatNULL(DataType type) const override;
    // Levels 1 to 8 only: any other is a logic exception; 3, 5, 6 and 7 have no keyword.
    TString FormatSetIsolationLevel(IsolationLevel level) const override;
    DataValueFormatter *MakeDataValueFormatter() const override;
    // A date-time into a TIME column as TIME('hh:mm:ss'); booleans as 1 and 0.
    TString FormatInsertDataValue(const DataValue &value, const SQL::ColumnDefinition &column) const override;
    // The bulk insert, statements below 32767 characters.
    std::vector<TString> FormatInsert(const TString &table, const std::vector<SQL::ColumnDefinition> &columns,
        const std::vector<RefCntPtr<Tuple>> &tuples) const override;
    // Without a condition the join is ON 1=1.
    TString FormatJoin(
        const TString &left, const TString &right, SQLJoinType type, const TString &condition) const override;
    // The row limit as FETCH FIRST n ROWS ONLY: the servers before 11.1 and on z/OS refuse LIMIT.
    // A percentage or a sample is the base's refusal (type 14).
    TString FormatSelect(const char16_t *selectList, const char16_t *from, const char16_t *where,
        const char16_t *groupBy, const char16_t *having, const char16_t *orderBy, double top,
        SortUnits units) const override;
    // FETCH FIRST n ROWS ONLY, the two samples drawn with rand(), and a target made by
    // FormatCreateTableAs: a declared temporary table for a target in "SESSION", else a permanent
    // one. The first rows as a percentage cannot be written (DataSourceException, type 14).
    std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const override;
    // EXPLAIN PLAN under a query tag of this process's own, then the query of the explain tables
    // that reads the plan of that tag.
    std::vector<TString> FormatExplainPlan(const TString &query) const override;
    // A temporary table is declared (DECLARE GLOBAL TEMPORARY TABLE) and keeps its rows on commit;
    // the global flag is not read.
    std::vector<TString> FormatCreateTable(const QualifiedName &table, bool temporary, bool global,
        const std::vector<SQL::ColumnDefinition> &columns) const override;
    // Strings stored narrow, booleans as SMALLINT.
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override;

    // The table as the query's result: CREATE TABLE ... AS (definition) WITH DATA, or when
    // temporary the declared table WITH NO DATA and an INSERT of the query when withData.
    virtual std::vector<TString> FormatCreateTableAs(const TString &table, const TString &query,
        const TString &definitionQuery, bool withData, bool temporary) const;
    virtual std::vector<TString> FormatCreateTableAs(
        const QualifiedName &table, const TString &query, bool withData, bool temporary) const;
    // The collation of the server's territory and country code (the code exact, the territory in
    // any case); en-US's for a pair the table lacks.
    virtual Collation GetTerritoryCollation(const TString &territory, int32_t countryCode) const;

    // FormatExplainPlan with the clock read by the caller.
    std::vector<TString> FormatExplainPlanAt(const TString &query, const DateTime &localTime) const;

protected:
    void AddTerritoryCollation(const TString &territory, int32_t countryCode, const TString &collation);

private:
    struct TerritoryLess
    {
        bool operator()(const std::pair<TString, int32_t> &left, const std::pair<TString, int32_t> &right) const;
    };

    void DefineFunctions();

    std::map<std::pair<TString, int32_t>, TString, TerritoryLess> m_territoryCollations;
};

// DB2 9.7 on: DATEPART and DATENAME read their date directly, and a join without a condition is
// written as the platform writes it.
class DB2Cobra97Dialect : public DB2Dialect
{
public:
    DB2Cobra97Dialect();
    ~DB2Cobra97Dialect() override;
    static const DB2Cobra97Dialect *Singleton();

    TString FormatJoin(
        const TString &left, const TString &right, SQLJoinType type, const TString &condition) const override;

private:
    void DefineFunctions();
};

// DB2 for z/OS: DATENAME takes DATEPART's keywords (numbers, not names), its own STR and COT
// rows, and MEDIAN once the connection finds an accelerator attached (AddMedianSupport).
class DB2ZOSDialect : public DB2Cobra97Dialect
{
public:
    DB2ZOSDialect();
    ~DB2ZOSDialect() override;
    static const DB2ZOSDialect *Singleton();

    TString FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const override;

    // Adds the MEDIAN row and its aggregation for the rest of the process. Connections may be
    // reading the table meanwhile: the row was prepared with the dialect, hidden, and is published
    // once, so a reader sees the table with or without it, never in between, and takes no lock.
    virtual void AddMedianSupport() const;

private:
    void DefineFunctions();

    size_t m_medianRows = 0;
    mutable std::once_flag m_medianAdded;
};

// Booleans as 1 and 0, dates as DATE('...') and date-times as TIMESTAMP('...'), with the fraction
// of a second only when there is one.
class DB2Dialect::DB2DataValueFormatter : public BaseDialect::DataValueFormatter
{
public:
    explicit DB2DataValueFormatter(const DB2Dialect &dialect) : DataValueFormatter(dialect) { }

    void InspectBool(bool value) override;
    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
};
