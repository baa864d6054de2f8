#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/cordata/ClassRegistry.h"

#include <cstdint>
#include <vector>

class DOMElement;
class IDataConnectionModel;
class PathTransform;
class XMLDomFormatter;
class QualifiedName;
class XMLOutputContext;

// How a connection's files are collected: for a plain save, or to package them with the data source.
enum SaveType : int { SaveTypePlain = 0, SaveTypePackaged = 1 };

// Identifies a text of the platform's string table (LookupTStr).
using StringId = std::uint32_t;

// The labels of the connection property rows (string ids).
namespace PropertyLabels {
inline constexpr StringId kConnectionType = 1151779688;
inline constexpr StringId kServer = 219202865;
inline constexpr StringId kServerVersion = 555437670;
inline constexpr StringId kDatabase = 889987929;
inline constexpr StringId kTable = 2065203919;
inline constexpr StringId kCube = 1784056026;
inline constexpr StringId kUserName = 1779596667;
inline constexpr StringId kSharePointSite = 269214111;
} // namespace PropertyLabels

// The per-class formatter registries the catalogue fills for every connection class. The
// formatters themselves are the connectors'; the platform only finds them by class.
//
// A property formatter lists a connection for display: rows of a label and a value, in the order
// the class's formatter adds them.
class ConnectionPropertyFormatter
{
public:
    using DataFormatter = void (*)(ConnectionPropertyFormatter &formatter, const IDataConnectionModel &connection);
    using TableNameFormatter = TString (*)(const QualifiedName &table, const AttributeMap &attributes);

    struct Property
    {
        StringId label;
        TString value;
    };

    void AddProperty(StringId label, const TString &value) { m_properties.push_back({label, value}); }
    // A fixed value of the string table.
    void AddProperty(StringId label, StringId value);
    const std::vector<Property> &GetProperties() const { return m_properties; }

    // The value of a connection's table row: what its SQL relation reads (each table's full name,
    // a query's relation name, in the relation's order, joined by ", "); empty for a connection
    // without a relation.
    static TString FormatRelationProperty(const IDataConnectionModel &connection);

    static ClassRegistry<DataFormatter> sDataFormatters;
    static ClassRegistry<TableNameFormatter> sTableNameFormatters;

private:
    std::vector<Property> m_properties;
};

// Writes connection elements of data source definitions. The element and its attributes are the
// platform's; a class's registered formatter adds what its element holds inside.
//
// Secure information (passwords, keychains, the identities of the service's users) is written only
// into a document that asks for it, one that stays with the service's own data server; a class
// writer leaves it out otherwise (GetIncludeSecureInfo). The path transform, when there is one,
// rewrites the file paths a class writer puts into the element.
class DataConnectionFormatter
{
public:
    explicit DataConnectionFormatter(
        XMLDomFormatter &output, bool includeSecureInfo = false, const PathTransform *pathTransform = nullptr)
        : m_output(output), m_includeSecureInfo(includeSecureInfo), m_pathTransform(pathTransform)
    { }
    XMLDomFormatter &GetOutput() { return m_output; }
    bool GetIncludeSecureInfo() const { return m_includeSecureInfo; }
    // Null when paths are written as they stand.
    const PathTransform *GetPathTransform() const { return m_pathTransform; }

    // Opens the connection element and leaves it open: the caller writes the rest and closes it.
    // A class with a registered writer (sFormatters) writes the element itself, through
    // OutputSQLConnection or OutputDOMElement; any other class gets the connection's document
    // attributes (plus the extra ones, which replace any of the same name).
    void OpenConnection(
        const IDataConnectionModel &connection, const XMLOutputContext &context, const AttributeMap &extra = {});

    // The connection element with exactly these attributes (sorted by name), the class writer's
    // copy of the connection's. open: left open for what the caller writes inside, as
    // OpenConnection leaves it; else closed.
    void OutputSQLConnection(const AttributeMap &attributes, bool open);
    // A cube class's connection element: the same element over exactly these attributes, left open
    // for its cube relation as OutputSQLConnection(attributes, true) leaves it.
    void OutputMDXConnection(const AttributeMap &attributes);
    // A connection element a class writer built with children of its own, copied whole and left
    // open as OutputSQLConnection(attributes, true) leaves it.
    void OutputDOMElement(const DOMElement &connectionElement);

    // The attributes a definition keeps of a connection: all but those that belong in the keychain
    // and the secret parts of the ODBC extras (passwords and other secrets are never written into
    // a document).
    static AttributeMap DocumentAttributes(const IDataConnectionModel &connection);

    using ConnectionFilesGetter = void (*)(
        const IDataConnectionModel &connection, std::vector<TString> &files, SaveType saveType);
    using Formatter = void (*)(
        DataConnectionFormatter &formatter, const IDataConnectionModel &connection, const XMLOutputContext &context);

    static ClassRegistry<ConnectionFilesGetter> sGetConnectionFiles;
    static ClassRegistry<Formatter> sFormatters;

private:
    XMLDomFormatter &m_output;
    bool m_includeSecureInfo;
    const PathTransform *m_pathTransform;
};

// What the definition parser does with a connection element before it reads it: a class's
// resolver makes what the element stores (a relative path, say) usable where the document is read.
class DataSourceParserUtils
{
public:
    using ConnectionResolver = void (*)(DOMElement &connectionElement);

    static ClassRegistry<ConnectionResolver> sResolveConnectionRegistry;
};

class DataSourceDOMCompare
{
public:
    using Normaliser = void (*)(const DOMElement &connectionElement, AttributeMap &attributes);

    static ClassRegistry<Normaliser> sNormaliseConnectionRegistry;
};
