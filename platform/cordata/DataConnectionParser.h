#pragma once

#include "platform/cordata/ClassRegistry.h"

class DataConnection;
class DOMElement;

// Reads a connection element of a data source definition into a connection, per class.
class DataConnectionParser
{
public:
    using ConnectionParser = void (*)(const DOMElement &connectionElement, DataConnection &connection);

    static void RegisterConnectionParser(const TString &className, ConnectionParser parser);
    // Null when the class registered none.
    static ConnectionParser FindConnectionParser(const TString &className);
    // Only for a test that starts a class's registration over.
    static void ForgetConnectionParserForTesting(const TString &className);

private:
    static ClassRegistry<ConnectionParser> &Parsers();
};
