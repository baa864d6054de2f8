#pragma once

#include "platform/corquery/QueryExpression.h"

#include <set>

// Collects the inputs of expressions: every field they read, gathered into one set so that a
// field read by several expressions is named once.
class QueryExpressionInputsDeriver
{
public:
    explicit QueryExpressionInputsDeriver(std::set<FieldName> &inputs) : m_inputs(inputs) { }

    void Derive(const QueryExpression &expression);

private:
    std::set<FieldName> &m_inputs;
};
