#pragma once

#include "platform/cordata/ValidatingConnector.h"
#include "platform/corsys/TPath.h"

#include <map>
#include <string_view>

class DOM;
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
// federated one, each connection made by DataConnectionFactory from its element's attributes (with
// what the authenticator supplies; the element as its class's resolver leaves it,
// DataSourceParserUtils) and handed to its class's DataConnectionParser, with the
// relations of its relation elements; then the data source's fields (column elements, see
// ColumnXML), filters (<filter formula='..'/>) and extract (<extract enabled='true'/>). The data
// source named Parameter::GetDataSourceName() is a ParameterDataSource and needs no connection.
// A document that cannot be read, or that holds no data source, no connection or a relation or
// field that cannot be used, is a DataSourceException (type 4) saying what is wrong; nothing of it
// is half-built.
class DataSourceParser
{
public:
    // Validation modes: 0 takes the attributes as they are; 1 also requires every connection's
    // class to have a registered implementation; 3 also requires every calculation, group and
    // filter to name only fields that exist (in the data source or, "[other].[field]", in another
    // data source of the editor's namespace).
    enum ValidationMode { kValidateNone = 0, kValidateClasses = 1, kValidateFields = 3 };

    static RefCntPtr<DataSource> ParseFile(const TPath &path);
    // A document unpacked from a package: the connections' file attributes (directory, filename)
    // that name a packaged file are renamed to where it was unpacked.
    static RefCntPtr<DataSource> ParseFile(const TPath &path, const std::map<TString, TString> &pathRenames);
    static RefCntPtr<DataSource> ParseText(std::string_view utf8Document);
    static RefCntPtr<DataSource> ParseElement(const DOMElement &dataSourceElement);

    // The data source of the element, its connections given what the authenticator (may be null)
    // supplies; the editor's namespace is where other data sources' fields are found. The data
    // source is not added to the editor.
    static RefCntPtr<DataSource> SetFromDOMElement(const DOMElement &dataSourceElement, NamespaceEditor &editor,
        ValidatingConnector::Authenticator *authenticator, int validationMode = kValidateClasses);
    // The parameters the data source depends on (its <datasource-dependencies datasource='Parameters'>
    // element) as a ParameterDataSource named Parameter::GetDataSourceName(); null when it names none.
    static RefCntPtr<DataSource> CreateParametersFromDependencies(NamespaceEditor &editor,
        const DOMElement &dataSourceElement, ValidatingConnector::Authenticator *authenticator);
    // Renames the file attributes of every connection element below the data source element by
    // the document's path renames (DOM::SetPathRenames).
    static void ApplyPathRenames(const DOM &document, DOMElement &dataSourceElement);

    // A new data source from the connections' current attributes (after a validation changed them),
    // with the same name, relations, fields and modified flag, added to the editor in place of the
    // old one. connect: the new root connects at once. newName: empty keeps the name.
    static RefCntPtr<DataSource> Refresh(SimpleNamespaceEditor &editor, const RefCntPtr<DataSource> &dataSource,
        ValidatingConnector::Authenticator *authenticator, bool connect, const TString &newName, int validationMode,
        DsParserHelper *helper);
};
