#pragma once

#include "platform/corsys/TString.h"

#include <map>
#include <memory>
#include <vector>

class DOM;
class DOMElement;
class SQLRelationEditor;

// The standard connections of Salesforce: prepared sets of its objects with their joins, which
// the platform describes in one document, each a relation element of the data source format
// under its name:
//
//   <standard-connections>
//     <standard-connection name="Opportunities and accounts">
//       <relation type="join" join="left">
//         <relation type="table" name="Opportunity" table="[Opportunity]"/>
//         <relation type="table" name="Account" table="[Account]"/>
//       </relation>
//     </standard-connection>
//   </standard-connections>
//
// Errors are DataSourceExceptions of type 4 saying what is wrong.
namespace SalesforceUtils {

inline constexpr const char16_t *tagStandardConnections = u"standard-connections";
inline constexpr const char16_t *tagStandardConnection = u"standard-connection";

// The platform's document. Its text is the platform's resource, which does not exist here: the
// document stays empty (no standard connections) until one is given.
void GetStandardConnectionsDOM(DOM &document);
void SetStandardConnectionsDocument(const TString &text);
// The names in document order; none for an empty document. A standard connection without a name,
// a name given twice or a document of another kind is refused.
void GetStandardConnectionsList(const DOM &document, std::vector<TString> &names);
// The named standard connections' elements (the first of a name).
std::map<TString, const DOMElement *> GetConnectionElementsByName(const DOM &document);
// Makes the standard connection's relation, every table of it read through the connection named,
// the relation of the editor's connection.
void SetRelationFromStandardConnection(
    const DOMElement &element, std::unique_ptr<SQLRelationEditor> &editor, const TString &connectionName);

} // namespace SalesforceUtils

namespace SalesforceMigrationHelpers {
// The web interface's version a connection that names none reads through.
TString GetSalesforceAPIVersionDefault();
} // namespace SalesforceMigrationHelpers
