#pragma once

#include "connectors/infrastructure/ConnectionFormatterTable.h"
#include "connectors/infrastructure/TableConnectionFormatter.h"

// The formatters of the two Google web connectors. Their writers name the OAuth client the
// connection signs in through (always, also when the connection named none) and, without secure
// information, leave out the connection's secrets (tokens, client secret, password) and the secret
// parts of its ODBC extras; feature 1150861165 chooses the platform's OAuth utilities for both.
class GoogleAnalyticsFormatter final
    : public Connect::TableConnectionFormatter<Connect::formatterrows::kGoogleAnalytics>
{
public:
    // Type, user name, account, property, profile, dimensions, metrics, segment.
    static void FormatProperties(ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection);
    static void OutputConnection(
        DataConnectionFormatter &formatter, const IDataConnectionModel &connection, const XMLOutputContext &context);
    // Takes the connector's secret attributes out of the map and returns them.
    static AttributeMap ExtractSecretAttrs(AttributeMap &attributes);
    // The default segment and the OAuth defaults with the connector's default user name.
    static void ApplyConnectionDefaults(AttributeMap &attributes);
};

class GoogleBigQueryFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kBigQuery>
{
public:
    // Type, project, database (the dataset), table.
    static void FormatProperties(ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection);
    static void OutputConnection(
        DataConnectionFormatter &formatter, const IDataConnectionModel &connection, const XMLOutputContext &context);
    static AttributeMap ExtractSecretAttrs(AttributeMap &attributes);
    // The catalog, the ODBC driver for the ODBC interface, the authentication, the SQL dialect and
    // the OAuth defaults; an attribute already set keeps its value.
    static void ApplyConnectionDefaults(AttributeMap &attributes);
};
