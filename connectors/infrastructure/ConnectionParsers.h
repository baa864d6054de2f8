#pragma once

class DataConnection;
class DOMElement;

// The parsers the definition reader runs on a connection element after building the connection
// from its attributes. The element comes from a document: one that is no connection element, or
// (HANA) of another class or given to a connection of another type, is a logic error naming what
// does not hold; the variables builder's own errors (type 4) pass unchanged and leave the
// connection's variables as they were.
//
// The Hive family's (AWS EMR, Hive, HortonWorks, MapR): an old connection, one whose element states
// no transport type, has its sign-in value split into sign-in, SSL mode and transport type while
// feature 963991117 is on.
class HiveParser
{
public:
    static void ParseConnection(const DOMElement &connectionElement, DataConnection &connection);
    // The split, by the sign-in value (compared exactly; any other value is left as it is).
    static void MigrateAuthType(DataConnection &connection);
};

// A variables child becomes the connection's variables; without one they stay as they are.
class HanaParser
{
public:
    static void ParseConnection(const DOMElement &connectionElement, DataConnection &connection);
};

class SapBWParser
{
public:
    static void ParseConnection(const DOMElement &connectionElement, DataConnection &connection);
};

// A flat table over a SAP BW cube is read as SAP BW's element; over any other cube nothing is read.
class CubeDenormParser
{
public:
    static void ParseConnection(const DOMElement &connectionElement, DataConnection &connection);
};
