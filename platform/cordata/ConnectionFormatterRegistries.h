#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/cordata/ClassRegistry.h"

#include <vector>

class DOMElement;
class IDataConnectionModel;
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

class DataConnectionFormatter
{
public:
    using ConnectionFilesGetter = void (*)(
        const IDataConnectionModel &connection, std::vector<TString> &files, SaveType saveType);
    using Formatter = void (*)(
        DataConnectionFormatter &formatter, const IDataConnectionModel &connection, const XMLOutputContext &context);

    static ClassRegistry<ConnectionFilesGetter> sGetConnectionFiles;
    static ClassRegistry<Formatter> sFormatters;
};

class DataSourceDOMCompare
{
public:
    using Normaliser = void (*)(const DOMElement &connectionElement, AttributeMap &attributes);

    static ClassRegistry<Normaliser> sNormaliseConnectionRegistry;
};
