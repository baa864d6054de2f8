#pragma once

#include "platform/cordata/ValidatingConnector.h"
#include "platform/corsys/TPath.h"

#include <string_view>

class DOMElement;
class DataSource;
class NamespaceEditor;
class SimpleNamespaceEditor;

// What a caller lets the parser ask for while it reads (nothing is asked here).
class DsParserHelper
{
public:
    virtual ~DsParserHelper() = default;
};

// Reads a data source definition document (the plain document, not a package) into a DataSource:
// the top connection element of the datasource element, over named leaves when its class is the
// federated one, each connection made by DataConnectionFactory from its element's attributes with
// the relations of its relation elements. A document that cannot be read, or that holds no data
// source, no connection or a relation that cannot be used, is a DataSourceException (type 4) saying
// what is wrong; nothing of it is half-built.
class DataSourceParser
{
public:
    // Validation modes of Refresh: 0 takes the attributes as they are, 1 also requires every
    // connection's class to have a registered implementation.
    enum ValidationMode { kValidateNone = 0, kValidateClasses = 1 };

    static RefCntPtr<DataSource> ParseFile(const TPath &path);
    static RefCntPtr<DataSource> ParseText(std::string_view utf8Document);
    static RefCntPtr<DataSource> ParseElement(const DOMElement &dataSourceElement);

    // A new data source from the connections' current attributes (after a validation changed them),
    // with the same name, relations and modified flag, added to the editor in place of the old one.
    // connect: the new root connects at once. newName: empty keeps the name.
    static RefCntPtr<DataSource> Refresh(SimpleNamespaceEditor &editor, const RefCntPtr<DataSource> &dataSource,
        ValidatingConnector::Authenticator *authenticator, bool connect, const TString &newName, int validationMode,
        DsParserHelper *helper);
};
