/*
 * Rewrites the column lists of temporary tables so that a rename is carried by the columns
 * themselves instead of a projection on top. AddColumn keeps the three lists of the result in
 * step: entry i of the columns, bindings and names describes the same column. Aliasing takes the
 * new names from the remote aliases, folding from the projection. The refusal function logs and
 * throws, and never returns.
 */
#include "dataserver/layered/TempTableColumns.h"

#include "platform/corcore/LogImpl.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"

#include <unordered_map>

namespace {

const IdentifierQueryExpression *AsFoldableRename(const QueryExpressionRef &expression)
{
    const auto *identifier = dynamic_cast<const IdentifierQueryExpression *>(expression.get());
    if (!identifier)
        return nullptr;
    // The leaf "X_a" qualifies; "X" is too short and "x_a" differs in case, so both return null
    // and stop the fold.
    const TString leaf = identifier->GetName().GetLeafValue();
    return leaf.size() >= 2 && leaf[0] == u'X' && leaf[1] == u'_' ? identifier : nullptr;
}

void AddColumn(TempTableColumns &result, const MetadataRecord &column, const FieldName &name)
{
    // The binding refers to the column's old local name, while the copied record below takes the
    // new one.
    result.bindings.emplace_back(
        name, QueryExpressionRef(new IdentifierQueryExpression(FieldName(column.GetLocalName()))));
    result.names.push_back(name);
    MetadataRecord renamed = column;
    renamed.SetLocalName(name);
    result.columns.push_back(std::move(renamed));
}

} // namespace

TempTableColumns AliasTempTableColumns(const QueryColumns &definitionColumns)
{
    TempTableColumns result;
    for (const MetadataRecord &column : definitionColumns)
        AddColumn(result, column, FieldName::ParseUnquoted(column.GetRemoteAlias()));
    return result;
}

std::optional<TempTableColumns> FoldTempTableRenames(const QueryColumns &columns, const QueryBindings &projection)
{
    if (columns.size() != projection.size())
        return std::nullopt;
    std::unordered_map<FieldName, FieldName> renames;
    for (const QueryBinding &binding : projection) {
        const IdentifierQueryExpression *rename = AsFoldableRename(binding.second);
        if (!rename)
            return std::nullopt;
        // If two bindings name the same source column, the first one's new name is kept.
        renames.emplace(rename->GetName(), binding.first);
    }
    TempTableColumns result;
    for (const MetadataRecord &column : columns) {
        const FieldName local(column.GetLocalName());
        const auto rename = renames.find(local);
        AddColumn(result, column, rename == renames.end() ? local : rename->second);
    }
    return result;
}

void RefuseOrderedTempTable(const QualifiedName &table, const char16_t *top0Form)
{
    const TString text = u"Temp table " + table.GetLeafValue() + u" must be defined with unordered " + top0Form;
    LogMessage(TLog::Error, text);
    throw DataSourceException(text, DataSourceExceptionTypes::kGeneral);
}
