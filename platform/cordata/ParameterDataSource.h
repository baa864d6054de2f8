#pragma once

#include "platform/cordata/DataSource.h"
#include "platform/corquery/QueryExpression.h"

class Parameter;

// The data source that holds a workbook's parameters: fields with values and no database behind
// them (its connection is a plain one that never connects).
class ParameterDataSource : public DataSource
{
public:
    explicit ParameterDataSource(const TString &name);

    // The parameter must belong to this data source (its owner name is this one's name).
    void AddParameter(RefCntPtr<Parameter> parameter);
    // Null when the field is not a parameter of this data source.
    RefCntPtr<Parameter> GetParameter(const FieldName &name) const;

    // What a query's references to the parameters stand for while it is expanded: each
    // parameter's value by its name's leaf.
    Expression::ParameterContext MakeParameterContext() const;
};
