#pragma once

// Toy dialects of both families, built exactly as a connector's dialects are: a process-wide
// instance, a function table as data read by the loader, and version variants in each style. They
// write SQL that PostgreSQL and MariaDB (in ANSI mode) both read, so the probe can run them.
#include "platform/cordata/GenericODBCDialect.h"

#include <atomic>

namespace ToyDialects {

constexpr const char16_t *kSQLClass = u"toy-sql";
constexpr const char16_t *kODBCClass = u"toy-odbc";

// The capability the style (a) variant's record drops from its parent's.
constexpr uint32_t kDroppedCapability = 1430333930;

// The data files' tables (ToyFunctionTables.cpp).
const FunctionTable::Table &ToySQLFunctionTable();
const FunctionTable::Table &ToySQL2FunctionTable();
const FunctionTable::Table &ToyODBCFunctionTable();
const FunctionTable::Table &ToyODBCVariantFunctionTable();

} // namespace ToyDialects

// The SQL family: SQLDialect with its own rows and aggregations.
class ToySQLDialect : public SQLDialect
{
public:
    ToySQLDialect();
    static const ToySQLDialect *Singleton();
    static std::atomic<int> s_constructed;

    DataValueFormatter *MakeDataValueFormatter() const override;
    // "ISNULL" rows take this text: the variant's override shows in its table.
    TString FormatIsNull(const TString &expression) const override;

protected:
    explicit ToySQLDialect(const TString &connectionClass);

private:
    void DefineFunctions();
};

// A version variant: its parent's table with its own rows in place of some and beside others,
// its own version and one more aggregation.
class ToySQL2Dialect : public ToySQLDialect
{
public:
    ToySQL2Dialect();
    static const ToySQL2Dialect *Singleton();
    static std::atomic<int> s_constructed;

    TString FormatIsNull(const TString &expression) const override;

private:
    void DefineFunctions();
};

// The ODBC family: its record built once, its table filled by InitDialect.
class ToyODBCDialect : public GenericODBCDetectedDialect
{
public:
    ToyODBCDialect();
    static const ToyODBCDialect *Singleton();
    static const GenericODBC::DialectProperties &GetProperties();
    static std::unique_ptr<GenericODBC::DialectProperties> BuildProperties();
    static std::atomic<int> s_constructed;
    static std::atomic<int> s_definitions;

    TString AddCorvaneTypeConversion(const TString &formula, Expression::Type from, Expression::Type to) const override;

protected:
    // For a variant of style (a): the record given, no table yet.
    explicit ToyODBCDialect(const GenericODBC::DialectProperties &properties);
    void DefineIndependentFunctions() override;
};

// Style (a): its own record, a copy of its parent's without one capability; the parent's protected
// constructor, then InitDialect once with its own operations in place.
class ToyODBCVariantA : public ToyODBCDialect
{
public:
    ToyODBCVariantA();
    static const ToyODBCVariantA *Singleton();
    static const GenericODBC::DialectProperties &GetProperties();
    static std::unique_ptr<GenericODBC::DialectProperties> BuildProperties();

protected:
    void DefineIndependentFunctions() override;
};

// Style (b): the parent's public constructor (its table built with the parent's operations), then
// InitDialect again with its own: rows of the same signature take the earlier rows' places.
class ToyODBCVariantB : public ToyODBCDialect
{
public:
    ToyODBCVariantB();
    static const ToyODBCVariantB *Singleton();

    TString AddCorvaneTypeConversion(const TString &formula, Expression::Type from, Expression::Type to) const override;

protected:
    void DefineIndependentFunctions() override;
};

namespace ToyDialects {

// The toy singletons by their family's base, for the tests that need any dialect of a family.
inline const SQLDialect &Sql()
{
    return *ToySQLDialect::Singleton();
}

inline const GenericODBCDialect &Odbc()
{
    return *ToyODBCDialect::Singleton();
}

} // namespace ToyDialects
