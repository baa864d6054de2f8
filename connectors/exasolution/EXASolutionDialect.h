#pragma once

#include "platform/cordata/GenericODBCDialect.h"

#include <memory>

// The SQL of EXASolution servers before version 5: FETCH FIRST for a row limit, nulls first in
// ascending and last in descending order, and date-part keywords in upper case (lower case inside
// DATE_TRUNC).
class EXASolutionDialect : public GenericODBCDetectedDialect
{
public:
    EXASolutionDialect();

    static const EXASolutionDialect *Singleton();
    static const GenericODBC::DialectProperties &GetProperties();
    static std::unique_ptr<GenericODBC::DialectProperties> BuildProperties();

    // A day of the year or of the week is DAY. A date function outside 0 to 4 is a logic exception.
    TString FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const override;
    // The base's ordering with NULLS FIRST (ascending) or NULLS LAST (descending).
    TString FormatOrderBy(const TString &alias, const TString &expression, SortDirection direction) const override;

protected:
    // The dialect of the record with EXASolution's operations, its table not yet filled: the
    // deriving class calls InitDialect.
    explicit EXASolutionDialect(const GenericODBC::DialectProperties &properties);

    void DefineIndependentFunctions() override;
};

// EXASolution from version 5: the same dialect, with LIMIT for a row limit.
class EXASolution5Dialect : public EXASolutionDialect
{
public:
    EXASolution5Dialect();

    static const EXASolution5Dialect *Singleton();
    // The older record with LIMIT.
    static const GenericODBC::DialectProperties &GetProperties();
    static std::unique_ptr<GenericODBC::DialectProperties> BuildProperties();
};
