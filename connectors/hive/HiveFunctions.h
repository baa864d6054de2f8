#pragma once

#include "platform/cordata/DialectFunctions.h"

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
    explicit HiveReplaceFunction(const BaseDialect &dialect);

    TString Format(const Expression::FormatArguments &arguments, bool flag) const override;

private:
    const BaseDialect &m_dialect;
};
