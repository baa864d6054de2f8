#pragma once

#include "platform/cordata/DialectFunctions.h"

#include <string_view>

class BaseDialect;

// IN and NOT IN of servers without an IN list that takes every operand: the first argument
// compared with each other one, the tests joined by OR ("(x = 1 OR x = 2)", NOT IN inside
// "(NOT (...))"). It takes the expression and at least one value.
class HiveInSetOperator : public SQLInSetOperator
{
public:
    HiveInSetOperator(TString name, bool isIn);

    TString Format(const Expression::FormatArguments &arguments, bool flag) const override;
};

// REPLACE(text, search, replacement) through REGEXP_REPLACE, which reads the search text as a
// pattern and the replacement as one with group references: a literal search text is escaped to
// match itself, a literal replacement to stand for itself. A search text from a column stays a
// pattern.
class HiveReplaceFunction : public Expression::Function
{
public:
    // The characters the server's replacement reads as its own: "$" (a group) and "\" (an escape)
    // in Java's and Presto's, only "\" where "\1" names a group and "$" is plain (RE2's, Impala).
    static constexpr const char16_t *kDollarAndBackslash = u"$\\";
    static constexpr const char16_t *kBackslash = u"\\";

    explicit HiveReplaceFunction(const BaseDialect &dialect, const char16_t *replacementSpecials = kDollarAndBackslash);

    TString Format(const Expression::FormatArguments &arguments, bool flag) const override;

private:
    const BaseDialect &m_dialect;
    std::u16string_view m_replacementSpecials;
};

// What the function tables of Hive and of the servers speaking its SQL share.
namespace HiveFamilyRows {
// STR, INT and FLOAT of a boolean: a CASE closed by the dialect's null text of the result type (an
// ODBC-family dialect's FormatNullText).
TString BooleanToText(const BaseDialect &dialect);
TString BooleanToInteger(const BaseDialect &dialect);
TString BooleanToReal(const BaseDialect &dialect);
// REGEXP_EXTRACT_NTH through REGEXP_EXTRACT, a pattern without a group made one.
Expression::FunctionRef MakeRegexpExtractNth(const BaseDialect &dialect);
// SPLIT through SPLIT_PART, which takes its delimiter as text and counts tokens from 1.
Expression::FunctionRef MakeSplitPart(const BaseDialect &dialect);
} // namespace HiveFamilyRows
