/*
 * Holds the text of one document of Salesforce's standard connections for the whole process and
 * reads names, elements and relations from it. The stored text is parsed anew at each
 * GetStandardConnectionsDOM call, and the other readers work on the DOM their caller holds. The
 * elements handed out are pointers into that DOM, which must outlive them. One such element can
 * then be given to SetRelationFromStandardConnection, which places its relation in an editor.
 */
#include "platform/cordata/SalesforceUtils.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/RelationCloner.h"
#include "platform/cordata/SQLRelationEditor.h"
#include "platform/cordata/SQLRelationFormatter.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/TFormatString.h"

#include <mutex>
#include <set>

namespace {

// Guards g_documentText, which is read and replaced only under this lock.
std::mutex g_documentMutex;
TString g_documentText;

// A document without a root gives an empty list, while a root of another name is an error for
// every caller.
std::vector<const DOMElement *> StandardConnectionElements(const DOM &document)
{
    std::vector<const DOMElement *> elements;
    const DOMElement *root = document.GetDocumentElement();
    if (!root)
        return elements;
    if (root->GetName() != SalesforceUtils::tagStandardConnections)
        throw DataSourceException(
            TFormatString(u"The document of Salesforce's standard connections is a \"%1\" document.")
                .arg(root->GetName()));
    for (const DOMElement *element : root->GetChildren(TString(SalesforceUtils::tagStandardConnection)))
        elements.push_back(element);
    return elements;
}

} // namespace

namespace SalesforceUtils {

void GetStandardConnectionsDOM(DOM &document)
{
    TString text;
    {
        // Only the copy is made under the lock, so a slow parse holds up nobody. A text set
        // meanwhile shows at the next call.
        std::lock_guard<std::mutex> lock(g_documentMutex);
        text = g_documentText;
    }
    // Cleared before the empty check, so that a reused document does not keep its former content
    // when no text is set.
    document.Clear();
    if (text.empty())
        return;
    if (!document.SetFromXMLString(text, TString(u"Salesforce standard connections")))
        throw DataSourceException(TString(u"The document of Salesforce's standard connections cannot be read: ") +
            document.GetConcatenatedErrors());
}

void SetStandardConnectionsDocument(const TString &text)
{
    std::lock_guard<std::mutex> lock(g_documentMutex);
    g_documentText = text;
}

void GetStandardConnectionsList(const DOM &document, std::vector<TString> &names)
{
    // Names are gathered here first, so a refused document leaves the caller's list untouched. On
    // success they are appended to what the list already holds.
    std::vector<TString> found;
    std::set<TString> seen;
    const std::vector<const DOMElement *> elements = StandardConnectionElements(document);
    for (std::size_t elementIndex = 0; elementIndex < elements.size(); ++elementIndex) {
        const TString name = elements[elementIndex]->GetAttribute(TString(XMLTokens::attrName));
        // The message counts from 1, so an unnamed first element is reported as connection 1.
        if (name.empty())
            throw DataSourceException(TFormatString(u"Salesforce's standard connection %1 has no name.")
                                          .arg(static_cast<unsigned long long>(elementIndex + 1)));
        if (!seen.insert(name).second)
            throw DataSourceException(
                TFormatString(u"Salesforce's standard connection \"%1\" is described twice.").arg(name));
        found.push_back(name);
    }
    names.insert(names.end(), found.begin(), found.end());
}

std::map<TString, const DOMElement *> GetConnectionElementsByName(const DOM &document)
{
    std::map<TString, const DOMElement *> byName;
    for (const DOMElement *element : StandardConnectionElements(document)) {
        const TString name = element->GetAttribute(TString(XMLTokens::attrName));
        // Elements without a name are passed over, and emplace leaves an existing entry alone, so
        // a repeated name keeps its first element. GetStandardConnectionsList refuses both cases.
        if (!name.empty())
            byName.emplace(name, element);
    }
    return byName;
}

void SetRelationFromStandardConnection(
    const DOMElement &element, std::unique_ptr<SQLRelationEditor> &editor, const TString &connectionName)
{
    // The editor must already exist; it is changed in place and not replaced.
    COR_CHECK(editor);
    const DOMElement *relation = element.GetChild(TString(XMLTokens::tagRelation));
    if (!relation)
        throw DataSourceException(TFormatString(u"Salesforce's standard connection \"%1\" holds no relation.")
                                      .arg(element.GetAttribute(TString(XMLTokens::attrName))));
    // Parsing and cloning finish before SetRelation is called, so a relation that cannot be read
    // leaves the editor as it was.
    editor->SetRelation(ConnectionRelationCloner::Clone(connectionName, SQLRelationParser().BuildRelation(*relation)));
}

} // namespace SalesforceUtils

namespace SalesforceMigrationHelpers {

TString GetSalesforceAPIVersionDefault()
{
    return TString(u"39.0");
}

} // namespace SalesforceMigrationHelpers
