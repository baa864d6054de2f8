#pragma once

class ConnectionPropertyFormatter;
class DataConnectionFormatter;
class DOMElement;
class IDataConnectionModel;
class XMLOutputContext;

// The connection element of the layered and remote-domain classes in data source definitions,
// and how such a connection is listed for display. The element is the platform's connection
// element over a filtered copy of the connection's attributes; a layered connection's database
// variables go inside it from document version 9.1.0 on (SQLLayeredParser reads them back).
class SQLLayeredFormatter
{
public:
    // Caption (or name), the connection kind, the server and, when set, the user name.
    static void FormatProperties(ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection);
    // Without secure information the element carries no password, keychain, federated keychain or
    // its key, server user id or viewer id. A file channel names no server, and its database path
    // goes through the formatter's path transform; a public address "channel:server:port" states
    // where the element's reader reaches the data server.
    static void OutputConnection(
        DataConnectionFormatter &formatter, const IDataConnectionModel &connection, const XMLOutputContext &context);
    // A file channel's database path, stored relative, becomes usable where the document is read.
    static void ResolveConnection(DOMElement &connectionElement);
};
