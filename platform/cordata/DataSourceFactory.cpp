/*
 * Chooses the kind of data source by whether the attributes name a class, and gives a SQL
 * connection its table relation before the DataSource is built around it. Looking up the class,
 * and the exception for an unknown one, are left to DataConnectionFactory.
 */
#include "platform/cordata/DataSourceFactory.h"

#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/Parameter.h"
#include "platform/cordata/ParameterDataSource.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"

RefCntPtr<DataSource> DataSourceFactory(const AttributeMap &attributes)
{
    const TString name = LookupString(attributes, DataConnectionAttrs::attrName);
    // Settled before DataConnectionFactory is called, since that needs a class with a registered
    // factory.
    if (LookupString(attributes, DataConnectionAttrs::attrClass).isEmpty()) {
        if (name == Parameter::GetDataSourceName())
            return new ParameterDataSource(name);
        return new DataSource(name, RefCntPtr<DataConnection>(new DataConnection(attributes)));
    }
    RefCntPtr<DataConnection> connection = DataConnectionFactory(attributes);
    const TString table = LookupString(attributes, DataConnectionAttrs::attrTablename);
    // A table name given for a connection that is not SQL is ignored.
    if (auto *sqlConnection = dynamic_cast<SQLConnection *>(connection.get()); sqlConnection && !table.isEmpty()) {
        QualifiedName tableName = QualifiedName::ParseUnquoted(table);
        const TString schema = LookupString(attributes, DataConnectionAttrs::attrSchema);
        // Table Orders with schema Sales gives the qualified name Sales, Orders, while the
        // relation's own name and its name attribute stay Orders.
        if (!schema.isEmpty())
            tableName.PushRoot(schema);
        sqlConnection->SetRelation(
            new SQLTableRelation(TString(), table, tableName, AttributeMap{{TString(XMLTokens::attrName), table}}, {}));
    }
    return new DataSource(name, connection);
}
