/*
 * Answers two questions about a table by passing them to the HANA connection behind the
 * configuration. Federation passes the qualified name straight on, while the editing command
 * starts from an alias, which is first resolved to a table.
 */
#include "connectors/infrastructure/HanaConnectionConfig.h"

#include "connectors/hana/HanaConnection.h"
#include "platform/cordata/SQLRelationEditor.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DatabaseVariables.h"

#include <set>
#include <vector>

bool HanaConnectionConfig::ShouldDisableTableForFederation(const QualifiedName &table)
{
    auto *hanaConnection = dynamic_cast<HanaConnection *>(GetDataConnection().get());
    if (!hanaConnection)
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"hanaConnection"));
    return hanaConnection->CheckAnalyticView(table) == 1;
}

TString HanaConnectionConfig::ValueForProperty(const TString &table, const TString &property)
{
    if (property != JoinDescription::HasTableEditingCommand)
        return TableConnectionConfig::ValueForProperty(table, property);
    // Unlike the federation check, a missing HANA connection is an ordinary answer here: no
    // editing command.
    auto *hanaConnection = dynamic_cast<HanaConnection *>(GetDataConnection().get());
    if (!hanaConnection)
        return TString();
    const RefCntPtr<const Database_VariablesCollection_DataModel> variables =
        hanaConnection->EnumerateVariables(FindTableByAlias(table), TString());
    if (!variables || variables->GetVariableCount() == 0)
        return TString();
    return TString(DataConnectionAttrs::valueYesAttr);
}

QualifiedName HanaConnectionConfig::FindTableByAlias(const TString &alias)
{
    // The relations come first because an alias in use need not be the one that would be
    // generated, for example when the same table is joined twice.
    for (const TableRelationDescriptor &descriptor : GetTableRelations()) {
        if (descriptor.alias == alias)
            return descriptor.table;
    }
    std::vector<TableInfo> tables;
    // A list that cannot be had leaves nothing to find.
    EnumerateTables(tables);
    const RefCntPtr<DataConnection> &connection = GetDataConnection();
    COR_CHECK_REFERENCE(connection);
    const RefCntPtr<SQLConnection> clone = connection->Clone().DynamicCast<SQLConnection>();
    const SQLRelationEditor editor(clone);
    // Each alias is the one its table would get as the first table of a relation.
    const std::set<TString> noneTaken;
    // The set stays empty throughout, so no alias depends on the tables before it. When two tables
    // would get the same alias, the first in the enumerated list wins.
    for (const TableInfo &info : tables) {
        if (editor.GenerateAlias(GetTableAliasBase(info.name), TString(), noneTaken) == alias)
            return info.name;
    }
    return QualifiedName();
}
