/*
 * Resolves a connection's full name within one data source, and fills a database variable's
 * choices by querying the relation and column its attributes name. The smart-pointer lookup
 * screens out null and passes on to the reference form, which HasConnection also uses. The
 * variable path checks the connection's kind and the attributes before it connects, and stores the
 * values only after the result is read, so an exception on the way leaves the variable's selection
 * values unset by this call.
 */
#include "platform/cordata/NamespaceUtils.h"

#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/Tuple.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordatamodel/ConnectionFullName.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DatabaseVariables.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corsys/TFormatString.h"

RefCntPtr<DataConnection> NamespaceUtils::GetConnection(
    const RefCntPtr<DataSource> &dataSource, const ConnectionFullName &name)
{
    if (!dataSource)
        return nullptr;
    return GetConnection(*dataSource, name);
}

RefCntPtr<DataConnection> NamespaceUtils::GetConnection(const DataSource &dataSource, const ConnectionFullName &name)
{
    if (name.GetDataSourceName() != dataSource.GetName())
        return nullptr;
    const RefCntPtr<DataConnection> &root = dataSource.GetDataConnection();
    // The root is tried before the leaves, so a leaf that shares the root's name is not reached
    // from here.
    if (name.NamesRootConnection() || name.GetConnectionName() == root->GetName())
        return root;
    return dataSource.FindLeafConnection(name.GetConnectionName());
}

bool NamespaceUtils::HasConnection(const DataSource &dataSource, const ConnectionFullName &name)
{
    return static_cast<bool>(GetConnection(dataSource, name));
}

void EnumerateVariableSelectionValues(DataConnection &connection, Database_Variable_DataModel &variable)
{
    auto *sqlConnection = dynamic_cast<SQLConnection *>(&connection);
    if (!sqlConnection)
        throw DataSourceException(
            TFormatString(u"The connection of class %1 has no values to offer for the variable %2.")
                .arg(connection.GetClass())
                .arg(variable.GetVariableName().GetFullValue()),
            DataSourceExceptionTypes::kUnsupportedOperation);
    const DataValue relationText = variable.GetAttribute(TString(XMLTokens::attrDBVarRelationName));
    const DataValue columnText = variable.GetAttribute(TString(XMLTokens::attrDBVarValueAttribute));
    const TString *relationName = relationText.GetStringIfText();
    const TString *columnName = columnText.GetStringIfText();
    // A null pointer, meaning the attribute is not text, becomes an empty name and is rejected
    // below along with blank attributes.
    const QualifiedName relation = relationName ? QualifiedName::ParseLocal(*relationName) : QualifiedName();
    const TString column = columnName ? *columnName : TString();
    if (relation.IsEmpty() || column.isEmpty())
        throw DataSourceException(TFormatString(u"The variable %1 names no relation and value column to read.")
                                      .arg(variable.GetVariableName().GetFullValue()),
            DataSourceExceptionTypes::kGeneral);

    TString from;
    // Each component is quoted on its own and the dots stay outside the quotes; quoting the joined
    // text would make it a single identifier.
    for (const TString &component : relation.GetComponents()) {
        if (!from.isEmpty())
            from += u".";
        from += sqlConnection->QuoteIdentifier(component);
    }
    const TString quotedColumn = sqlConnection->QuoteIdentifier(column);
    if (!connection.IsConnected())
        connection.Connect(false);
    const RefCntPtr<TupleSource> rows = sqlConnection->ReadQuery(
        TString(u"SELECT DISTINCT ") + quotedColumn + u" FROM " + from + u" ORDER BY " + quotedColumn);
    DBVariableValues values;
    // A null result skips the loop, and an empty list is then stored.
    while (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        if (!row)
            break;
        // The query selects one column, so index 0 holds the value.
        const DataValue &value = row->GetValues()[0];
        values.push_back(new DBVariableValueDataModel(value, TString()));
    }
    variable.SetSelectionValues(std::move(values));
}
