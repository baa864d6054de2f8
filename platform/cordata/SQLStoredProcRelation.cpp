/*
 * Represents a procedure call as a relation that stands in front of the query really reading its
 * rows, and holds two helpers for the call's arguments. Visitors are passed straight on to that
 * delegated relation. ResolveParameterValues turns the current argument values into a text key,
 * the kind of key the relation stores beside its delegated relation. ValidateActualArgument fits a
 * literal to the type of a formal parameter.
 */
#include "platform/cordata/SQLStoredProcRelation.h"

#include "platform/cordata/Column.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"

namespace {

// A name given separately wins over the one in the attributes; an empty one leaves theirs. The map
// is a copy, so the caller's is not changed.
AttributeMap WithProcRelationName(AttributeMap attributes, const TString &name)
{
    if (!name.isEmpty())
        attributes[DataConnectionAttrs::attrName] = name;
    return attributes;
}

} // namespace

SQLStoredProcRelation::SQLStoredProcRelation(const TString &connectionName, const TString &name,
    const QualifiedName &procedure, const AttributeMap &attributes, const Columns &columns,
    const std::vector<MetadataRecord> &formalParameters, const ActualParameters &actualParameters,
    RefCntPtr<SQLRelation> delegatedRelation, const TString &delegatedRelationKey, const QualifiedName &tempTableName)
    : SQLRelation(connectionName, WithProcRelationName(attributes, name), columns)
    , m_procedure(procedure)
    , m_formalParameters(formalParameters)
    , m_actualParameters(actualParameters)
    , m_delegatedRelation(std::move(delegatedRelation))
    , m_delegatedRelationKey(delegatedRelationKey)
    , m_tempTableName(tempTableName)
{ }

void SQLStoredProcRelation::Accept(SQLRelationVisitor &visitor) const
{
    // Without a delegated relation no visit method is called, so a visitor must allow for getting
    // no answer.
    if (m_delegatedRelation)
        m_delegatedRelation->Accept(visitor);
}

TString SQLStoredProcRelationHelper::ResolveParameterValues(
    const RefCntPtr<DataSource> &parameters, const SQLStoredProcRelation::ActualParameters &arguments)
{
    TString key;
    for (const auto &[name, argument] : arguments) {
        DataValue value = argument.GetDataValue();
        if (!argument.GetParameter().IsEmpty()) {
            const RefCntPtr<Column> column =
                parameters ? parameters->GetColumn(FieldName(argument.GetParameter())) : RefCntPtr<Column>();
            // A bound parameter replaces the literal value altogether: if it is not found, the
            // value is NULL and not the argument's literal.
            value = column ? column->GetValue() : DataValue::MakeNull(DT_UNKNOWN);
        }
        // Lengths first, so that no value can pass for two.
        const TString text = value.IsSpecial() ? TString(u"<special ") + TString::number(int(value.GetSpecial())) + u">"
                                               : value.GetString();
        // An argument id with the text 42 adds "2:id=2:42;".
        key += TString::number(static_cast<unsigned long long>(name.size())) + u":" + name + u"=" +
            TString::number(static_cast<unsigned long long>(text.size())) + u":" + text + u";";
    }
    return key;
}

DataValue SQLStoredProcedureMetadataHelpers::ValidateActualArgument(
    const MetadataRecord &parameter, const DataValue &argument)
{
    const DataType type = parameter.GetLocalType();
    // Comes before the type checks, because a special value such as NULL fits a parameter of any
    // type.
    if (argument.IsSpecial())
        return DataValue::MakeSpecial(argument.GetSpecial(), type);
    if (type == DT_UNKNOWN || argument.GetDataType() == type)
        return argument;
    // Only this direction is converted; a real given for an integer parameter is refused, as its
    // fraction could be lost.
    if (type == DT_REAL && argument.GetDataType() == DT_INTEGER)
        return DataValue(static_cast<double>(argument.GetInt()));
    DataSourceException failure(TString(u"The argument for the procedure parameter ") + parameter.GetRemoteName() +
        u" does not have its type.");
    failure.SetType(DataSourceExceptionTypes::kGeneral);
    throw failure;
}
