#include "connectors/hana/HanaConnection.h"

#include "platform/corcore/XMLTokens.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/TFormatString.h"

#include <set>

namespace {

// The schema that holds the server's generated (analytic, calculation) views.
constexpr const char16_t *kGeneratedViewsSchema = u"_SYS_BIC";

} // namespace

HanaConnection::HanaConnection(const AttributeMap &attributes) : SQLConnection(attributes, nullptr, false)
{ }

HanaConnection::HanaConnection(const HanaConnection &other) = default;

int HanaConnection::CheckAnalyticView(const QualifiedName &table)
{
    const std::vector<TString> &components = table.GetComponents();
    if (components.size() < 2 || components[components.size() - 2] != kGeneratedViewsSchema)
        return 0;
    throw DataSourceException(
        TFormatString(u"Whether %1 is an analytic view cannot be asked of the server in this version.")
            .arg(table.GetFullValue()),
        DataSourceExceptionTypes::kUnsupportedOperation);
}

DBVariablesRef HanaConnection::GetVariablesForRelation() const
{
    const DBVariablesRef &held = GetVariables();
    if (!held)
        return nullptr;
    std::set<TString> aliases;
    if (GetRelation())
        ForEachReadRelation(*GetRelation(), [&aliases](const SQLRelation &read) { aliases.insert(read.GetName()); });
    DBVariablesRef inUse = new Database_VariablesCollection_DataModel();
    for (const DBVariableRef &variable : held->GetVariables()) {
        const DataValue relation = variable->GetAttribute(TString(XMLTokens::attrDBVarRelationName));
        const TString *name = relation.GetStringIfText();
        if (name && aliases.count(*name) != 0)
            inUse->AddVariable(DBVariablesDataModelBuilder::CopyVariableDataModel(*variable));
    }
    return inUse;
}

void HanaConnection::SetVariables(DBVariablesRef variables)
{
    if (variables)
        SetConnectionAttribute(
            DataConnectionAttrs::attrDatabaseVariables, DBVariablesDataModelBuilder::ToXMLString(*variables, false));
    else
        RemoveConnectionAttribute(DataConnectionAttrs::attrDatabaseVariables);
    SQLConnection::SetVariables(std::move(variables));
}

RefCntPtr<DataConnection> HanaConnection::CloneImpl() const
{
    return new HanaConnection(*this);
}
