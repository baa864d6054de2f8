#pragma once

#include "platform/cordata/FunctionRow.h"
#include "platform/cordata/GenericODBCDialect.h"

#include <memory>

// The SQL of Splunk through its ODBC driver: the family's writing of its record, with booleans
// converted by CASE, != for unequal texts, and the simple CASE as a searched one.
class SplunkDialect : public GenericODBCDetectedDialect
{
public:
    SplunkDialect();

    static const SplunkDialect *Singleton();
    static const GenericODBC::DialectProperties &GetProperties();
    static std::unique_ptr<GenericODBC::DialectProperties> BuildProperties();

    // The operand, then (value, result) pairs, then the ELSE result: "(CASE  WHEN <operand> =
    // <value> THEN <result> … ELSE <result> END)". Fewer than two texts or an odd count is a logic
    // exception.
    TString FormatSimpleCase(
        Expression::Type resultType, Expression::Type caseType, const std::vector<TString> &args) const override;
    // The expression (the second text) and ASC or DESC; the alias is not used.
    TString FormatOrderBy(const TString &alias, const TString &expression, SortDirection direction) const override;

protected:
    void DefineIndependentFunctions() override;
};

// The four rows the dialect adds to the family's, every flag true.
const FunctionTable::Table &SplunkFunctionTable();
