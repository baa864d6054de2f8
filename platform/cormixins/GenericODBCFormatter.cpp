/*
 * Gives generic ODBC classes their table names, connection element and validation by forwarding
 * each call unchanged to the platform's defaults. Having functions of its own lets this class
 * change one of them without touching DataClassFormatter or ValidatingConnector.
 */
#include "platform/cormixins/GenericODBCFormatter.h"

#include "platform/cordata/DataConnection.h"
#include "platform/cordata/DataSource.h"

TString GenericODBCFormatter::FormatTableName(const QualifiedName &table, const AttributeMap &attributes)
{
    return DataClassFormatter::FormatTableName(table, attributes);
}

void GenericODBCFormatter::OutputConnection(
    DataConnectionFormatter &formatter, const IDataConnectionModel &connection, const XMLOutputContext &context)
{
    DataClassFormatter::OutputConnection(formatter, connection, context);
}

// The connection arrives by value and is moved on, so it must not be used here after the call.
RefCntPtr<DataSource> GenericODBCFormatter::ValidateConnectionImpl(NamespaceEditor &editor, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
    ValidatingConnector::Authenticator &authenticator)
{
    return ValidatingConnector::ValidateConnectionDefault(
        editor, attributes, dataSource, std::move(connection), authenticator);
}
