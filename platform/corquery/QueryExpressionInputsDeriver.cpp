/*
 * Adds every field one expression reads to the caller's set, which drops repeats.
 */
#include "platform/corquery/QueryExpressionInputsDeriver.h"

void QueryExpressionInputsDeriver::Derive(const QueryExpression &expression)
{
    std::vector<FieldName> fields;
    QueryExpressions::CollectFields(expression, fields);
    m_inputs.insert(fields.begin(), fields.end());
}
