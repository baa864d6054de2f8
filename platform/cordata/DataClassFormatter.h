#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/cordata/ConnectionFormatterRegistries.h"

#include <vector>

class DataConnectionFormatter;
class DOMElement;
class IDataConnectionModel;
class QualifiedName;
class XMLOutputContext;

// The connection-element functions of classes whose element holds nothing beyond its attributes;
// connector formatters derive from it and define only what their element adds.
class DataClassFormatter
{
public:
    // The rows any connection shows after a class's own: what its relation reads (the table row).
    static void FormatProperties(ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection);
    // The full (bracketed) form of the table's name.
    static TString FormatTableName(const QualifiedName &table, const AttributeMap &attributes);
    // Such a connection names no files of its own.
    static void GetConnectionFiles(
        const IDataConnectionModel &connection, std::vector<TString> &files, SaveType saveType);
    // The platform's element over the connection's document attributes, left open; nothing is
    // added inside it.
    static void OutputConnection(
        DataConnectionFormatter &formatter, const IDataConnectionModel &connection, const XMLOutputContext &context);
    // The element holds no paths to resolve.
    static void ResolveConnection(DOMElement &connectionElement);
    // The element's attributes, as they stand, replace the map's entries of the same names.
    static void NormaliseConnection(const DOMElement &connectionElement, AttributeMap &attributes);
};
