/*
 * Keeps a workbook's parameters as columns of a data source and hands their values to query
 * expansion. A parameter records its owner's name when made, AddParameter checks that name, and
 * MakeParameterContext later collects the values.
 */
#include "platform/cordata/ParameterDataSource.h"

#include "platform/cordata/Parameter.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"

TString Parameter::GetDataSourceName()
{
    return TString(u"Parameters");
}

Parameter::Parameter(const TString &ownerName, FieldName name, DataType dataType)
    : Column(std::move(name), dataType, kColumnClassParameter), m_ownerName(ownerName)
{ }

Parameter::Parameter(const DataSource &owner, const Column &from, const FieldName &name)
    : Column(from), m_ownerName(owner.GetName())
{
    COR_CHECK(from.IsParameter());
    // The base copy brought the source's own name along, so the new one is set over it.
    SetName(name);
}

RefCntPtr<Parameter> Parameter::Clone(const DataSource &owner) const
{
    return new Parameter(owner, *this, GetName());
}

ParameterDataSource::ParameterDataSource(const TString &name)
    : DataSource(
          name, RefCntPtr<DataConnection>(new DataConnection(AttributeMap{{DataConnectionAttrs::attrName, name}})))
{ }

void ParameterDataSource::AddParameter(RefCntPtr<Parameter> parameter)
{
    COR_CHECK(parameter && parameter->GetOwnerName() == GetName());
    AddColumn(std::move(parameter));
}

RefCntPtr<Parameter> ParameterDataSource::GetParameter(const FieldName &name) const
{
    return RefCntPtr<Parameter>(dynamic_cast<Parameter *>(GetColumn(name).get()));
}

Expression::ParameterContext ParameterDataSource::MakeParameterContext() const
{
    std::map<TString, DataValue> values;
    // emplace keeps the first value it meets: of two parameters whose names end in the same leaf,
    // the earlier column wins.
    for (const RefCntPtr<Column> &column : GetColumns()) {
        if (column->IsParameter())
            values.emplace(column->GetName().GetLeafValue(), column->GetValue());
    }
    return Expression::ParameterContext(GetName(), std::move(values));
}
