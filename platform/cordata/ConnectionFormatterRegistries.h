#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/cordata/ClassRegistry.h"

#include <vector>

class DOMElement;
class IDataConnectionModel;
class XMLDomFormatter;
class QualifiedName;
class XMLOutputContext;

// How a connection's files are collected: for a plain save, or to package them with the data source.
enum SaveType : int { SaveTypePlain = 0, SaveTypePackaged = 1 };

// The per-class formatter registries the catalogue fills for every connection class. The
// formatters themselves are the connectors'; the platform only finds them by class.
class ConnectionPropertyFormatter
{
public:
    using DataFormatter = void (*)(ConnectionPropertyFormatter &formatter, const IDataConnectionModel &connection);
    using TableNameFormatter = TString (*)(const QualifiedName &table, const AttributeMap &attributes);

    static ClassRegistry<DataFormatter> sDataFormatters;
    static ClassRegistry<TableNameFormatter> sTableNameFormatters;
};

// Writes connection elements of data source definitions. The element and its attributes are the
// platform's; a class's registered formatter adds what its element holds inside.
class DataConnectionFormatter
{
public:
    explicit DataConnectionFormatter(XMLDomFormatter &output) : m_output(output) { }
    XMLDomFormatter &GetOutput() { return m_output; }

    // Opens the connection element with the connection's document attributes (plus the extra
    // ones, which replace any of the same name) and writes what its class's formatter adds; the
    // caller writes the rest and closes the element.
    void OpenConnection(
        const IDataConnectionModel &connection, const XMLOutputContext &context, const AttributeMap &extra = {});

    // The attributes a definition keeps of a connection: all but those that belong in the keychain
    // (passwords and other secrets are never written into a document).
    static AttributeMap DocumentAttributes(const IDataConnectionModel &connection);

    using ConnectionFilesGetter = void (*)(
        const IDataConnectionModel &connection, std::vector<TString> &files, SaveType saveType);
    using Formatter = void (*)(
        DataConnectionFormatter &formatter, const IDataConnectionModel &connection, const XMLOutputContext &context);

    static ClassRegistry<ConnectionFilesGetter> sGetConnectionFiles;
    static ClassRegistry<Formatter> sFormatters;

private:
    XMLDomFormatter &m_output;
};

class DataSourceDOMCompare
{
public:
    using Normaliser = void (*)(const DOMElement &connectionElement, AttributeMap &attributes);

    static ClassRegistry<Normaliser> sNormaliseConnectionRegistry;
};
