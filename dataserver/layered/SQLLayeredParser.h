#pragma once

class DataConnection;
class DOMElement;

// Reads what the generic parser leaves in a layered connection element: its database variables.
class SQLLayeredParser
{
public:
    // The element must be a connection element (a logic exception otherwise). A variables child
    // replaces the connection's variables; without one they stay as they are. A malformed
    // variables child is a DataSourceException (type 4).
    static void ParseConnection(const DOMElement &connectionElement, DataConnection &connection);
};
