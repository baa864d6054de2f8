#pragma once

#include "platform/corcore/DataValue.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/corquery/MetadataRecord.h"

#include <map>
#include <vector>

class DataSource;

// One argument of a procedure call: a literal value, or a parameter of the data source bound by
// its name (a name with no components means none is bound).
class ActualParameter
{
public:
    ActualParameter() = default;
    ActualParameter(const TString &name, const DataValue &value, const QualifiedName &parameter)
        : m_name(name), m_value(value), m_parameter(parameter)
    { }

    const TString &GetName() const { return m_name; }
    const DataValue &GetDataValue() const { return m_value; }
    const QualifiedName &GetParameter() const { return m_parameter; }

private:
    TString m_name;
    DataValue m_value;
    QualifiedName m_parameter;
};

// A relation that reads a stored procedure's result. A connection that reads procedures readies
// it (SQLConnection::PrepareStoredProcRelationImpl) by giving it a delegated relation, the query
// that really reads the rows, and the key of the argument values that query was made for. Until
// then it reads nothing; visitors see the delegated relation.
class SQLStoredProcRelation : public SQLRelation
{
public:
    using ActualParameters = std::map<TString, ActualParameter>;

    SQLStoredProcRelation(const TString &connectionName, const TString &name, const QualifiedName &procedure,
        const AttributeMap &attributes, const Columns &columns, const std::vector<MetadataRecord> &formalParameters,
        const ActualParameters &actualParameters, RefCntPtr<SQLRelation> delegatedRelation,
        const TString &delegatedRelationKey, const QualifiedName &tempTableName);
    void Accept(SQLRelationVisitor &visitor) const override;

    const QualifiedName &GetStoredProcName() const { return m_procedure; }
    const std::vector<MetadataRecord> &GetFormalParameters() const { return m_formalParameters; }
    const ActualParameters &GetActualParameters() const { return m_actualParameters; }
    const RefCntPtr<SQLRelation> &GetDelegatedRelation() const { return m_delegatedRelation; }
    const TString &GetDelegatedRelationKey() const { return m_delegatedRelationKey; }
    const QualifiedName &GetTempTableName() const { return m_tempTableName; }

private:
    QualifiedName m_procedure;
    std::vector<MetadataRecord> m_formalParameters;
    ActualParameters m_actualParameters;
    RefCntPtr<SQLRelation> m_delegatedRelation;
    TString m_delegatedRelationKey;
    QualifiedName m_tempTableName;
};

namespace SQLStoredProcRelationHelper {
// The key of the values the arguments have now: each argument's name and value, a bound one read
// from the parameters data source (NULL when it has no such parameter), in the map's order. Two
// preparations with equal keys read the same rows.
TString ResolveParameterValues(
    const RefCntPtr<DataSource> &parameters, const SQLStoredProcRelation::ActualParameters &arguments);
} // namespace SQLStoredProcRelationHelper

namespace SQLStoredProcedureMetadataHelpers {
// The literal argument as the parameter takes it: a special value keeps its kind under the
// parameter's type, an integer becomes a real for a real parameter, a value of the parameter's own type
// (or of any type for a parameter of unknown type) stays. Anything else is refused
// (DataSourceException, type 4, naming the parameter).
DataValue ValidateActualArgument(const MetadataRecord &parameter, const DataValue &argument);
} // namespace SQLStoredProcedureMetadataHelpers
