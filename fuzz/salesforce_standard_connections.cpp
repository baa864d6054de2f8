/*
 * Reads the input as an XML document, lists its standard connections, looks up their elements by
 * name and builds a relation from each element in turn. The name list and the element map come
 * from separate calls on the same document, so they are checked against each other before any
 * relation is built. A refused document ends the run, while a refused relation only moves on to
 * the next element.
 */
#include "fuzz/FuzzTarget.h"

#include "platform/corcore/DOM.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/cordata/SQLRelationEditor.h"
#include "platform/cordata/SQLRelationFormatter.h"
#include "platform/cordata/SalesforceUtils.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <set>

// The document of Salesforce's standard connections is read or refused with a type 4 error: the
// names read are non-empty and each given once, each names the element found under it, and the
// relation built from one (or refused with the relation reader's 4 or 14) reads every table through
// the connection it is made for.
COR_FUZZ_TARGET(salesforce_standard_connections)
{
    DOM document;
    if (!document.SetFromXMLBytes(CorFuzz::Bytes(data, size)))
        return;
    // The entry put in beforehand shows whether the call keeps what the caller's list already
    // held, both when it succeeds and when it throws.
    std::vector<TString> names{u"listed before"};
    try {
        SalesforceUtils::GetStandardConnectionsList(document, names);
    } catch (const DataSourceException &error) {
        CorFuzz::Check(error.GetType() == 4, "a refused document is of another type");
        CorFuzz::Check(names.size() == 1, "a refused document adds names");
        return;
    }
    CorFuzz::Check(names.front() == u"listed before", "the list's own names are changed");
    // The marker goes before the duplicates are counted, otherwise a document name spelled the
    // same would look like a repeat.
    names.erase(names.begin());
    const std::set<TString> unique(names.begin(), names.end());
    CorFuzz::Check(unique.size() == names.size(), "a name listed twice");
    CorFuzz::Check(unique.count(TString()) == 0, "an empty name listed");
    const std::map<TString, const DOMElement *> elements = SalesforceUtils::GetConnectionElementsByName(document);
    CorFuzz::Check(elements.size() == names.size(), "the elements are not the names listed");

    const TString connectionName(u"sf-leaf");
    for (const auto &[name, element] : elements) {
        // With the sizes already equal and the names unique, finding each map key among the names
        // proves that both hold the same set.
        CorFuzz::Check(unique.count(name) == 1, "an element of a name not listed");
        // Each element gets an editor of its own, so nothing set for one connection, even by a
        // refused attempt, carries over to the next.
        auto editor = std::make_unique<SQLRelationEditor>(RefCntPtr<SQLConnection>(
            new SQLConnection(AttributeMap{{DataConnectionAttrs::attrName, connectionName}}, nullptr, false)));
        try {
            SalesforceUtils::SetRelationFromStandardConnection(*element, editor, connectionName);
        } catch (const DataSourceException &error) {
            CorFuzz::Check(error.GetType() == 4 || error.GetType() == 14, "a refused relation is of another type");
            continue;
        }
        const RefCntPtr<SQLRelation> relation = editor->GetRelation();
        CorFuzz::Check(relation.get() != nullptr, "no relation and no refusal");
        ForEachReadRelation(*relation, [&connectionName](const SQLRelation &read) {
            CorFuzz::Check(read.GetConnectionName() == connectionName, "a table read through another connection");
            const auto connection = read.GetAttributes().find(TString(SQLRelationFormatter::attrConnection));
            // The attribute may be absent, but when it is present it must agree with the name that
            // GetConnectionName gives.
            CorFuzz::Check(connection == read.GetAttributes().end() || connection->second == connectionName,
                "a table naming another connection");
        });
    }
}
