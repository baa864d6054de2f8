#pragma once

#include "connectors/infrastructure/ConnectionFormatterRow.h"
#include "platform/cormixins/GenericODBCFormatter.h"

namespace Connect {

// What the columns of a formatter row do (ConnectionFormatters.cpp).
namespace formatterrows {
void FormatProperties(
    const ConnectionFormatterRow &row, ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection);
TString FormatTableName(const ConnectionFormatterRow &row, const QualifiedName &table, const AttributeMap &attributes);
void OutputConnection(const ConnectionFormatterRow &row, DataConnectionFormatter &formatter,
    const IDataConnectionModel &connection, const XMLOutputContext &context);
void NormaliseConnection(
    const ConnectionFormatterRow &row, const DOMElement &connectionElement, AttributeMap &attributes);
RefCntPtr<DataSource> ValidateConnectionImpl(const ConnectionFormatterRow &row, NamespaceEditor &editor,
    AttributeMap &attributes, const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
    ValidatingConnector::Authenticator &authenticator);
} // namespace formatterrows

// The formatter class of one row of the formatter table: the static functions a provider hands
// out, answered by the row; the connection files and the resolver are the platform's. A class with
// a function of its own derives from it and defines that function, which hides the row's.
template<const ConnectionFormatterRow &row>
class TableConnectionFormatter : public GenericODBCFormatter
{
public:
    static constexpr const ConnectionFormatterRow &Row() { return row; }

    static void FormatProperties(ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection)
    {
        formatterrows::FormatProperties(row, properties, connection);
    }
    static TString FormatTableName(const QualifiedName &table, const AttributeMap &attributes)
    {
        return formatterrows::FormatTableName(row, table, attributes);
    }
    static void OutputConnection(
        DataConnectionFormatter &formatter, const IDataConnectionModel &connection, const XMLOutputContext &context)
    {
        formatterrows::OutputConnection(row, formatter, connection, context);
    }
    static void NormaliseConnection(const DOMElement &connectionElement, AttributeMap &attributes)
    {
        formatterrows::NormaliseConnection(row, connectionElement, attributes);
    }
    static RefCntPtr<DataSource> ValidateConnectionImpl(NamespaceEditor &editor, AttributeMap &attributes,
        const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
        ValidatingConnector::Authenticator &authenticator)
    {
        return formatterrows::ValidateConnectionImpl(
            row, editor, attributes, dataSource, std::move(connection), authenticator);
    }
};

// The extract validation of the classes that name one (the platform's DataClassValidator).
class ExtractFileValidation
{
public:
    static ValidatingConnector::ExtractAction ValidateExtractFile(NamespaceEditor &editor, AttributeMap &attributes,
        const RefCntPtr<DataSource> &dataSource, ValidatingConnector::Authenticator &authenticator,
        RefCntPtr<DataConnection> connection);
};

} // namespace Connect
