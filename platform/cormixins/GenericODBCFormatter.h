#pragma once

#include "platform/cordata/DataClassFormatter.h"
#include "platform/cordata/ValidatingConnector.h"

// The connection-element functions and the validation of ODBC classes that describe their driver
// only by the generic attributes (driver, server, port, database, extras).
class GenericODBCFormatter : public DataClassFormatter
{
public:
    // The full (bracketed) form: the driver's own quoting is applied when the query is written.
    static TString FormatTableName(const QualifiedName &table, const AttributeMap &attributes);
    // The platform's element over the connection's document attributes (no secrets), left open.
    static void OutputConnection(
        DataConnectionFormatter &formatter, const IDataConnectionModel &connection, const XMLOutputContext &context);
    // The connection takes the attributes as they stand.
    static RefCntPtr<DataSource> ValidateConnectionImpl(NamespaceEditor &editor, AttributeMap &attributes,
        const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
        ValidatingConnector::Authenticator &authenticator);
};
