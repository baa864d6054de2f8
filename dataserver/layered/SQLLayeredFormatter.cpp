/*
 * Lists a connection for display, writes its element into a definition and resolves its path on
 * reading. OutputConnection works on a copy of the attributes in a fixed order: secure ones are
 * dropped, a file channel is adjusted, then the public address is applied. The address must come
 * last, since it may restore the server that the file channel step removed. Without variables the
 * result goes straight to the formatter; with them it takes a detour through a scratch document.
 */
#include "dataserver/layered/SQLLayeredFormatter.h"

#include "dataserver/layered/SQLLayeredConnection.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/PathTransform.h"
#include "platform/corcore/SerializedPathConversions.h"
#include "platform/corcore/VersionNumber.h"
#include "platform/corcore/XMLDomFormatter.h"
#include "platform/corcore/XMLOutputContext.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/ConnectionFormatterRegistries.h"
#include "platform/cordata/IDataConnectionModel.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DatabaseVariables.h"

namespace {

constexpr StringId kCaptionLabel = 638007072;
constexpr StringId kConnectionKindLabel = 1151779688;
constexpr StringId kConnectionKindValue = 44951403;
constexpr StringId kServerLabel = 219202865;
constexpr StringId kUserNameLabel = 1779596667;

// Left out of an element written without secure information. The keychain attributes are the
// file channel's sealed credentials (and their key), which a layered connection carries unmasked:
// written into a definition that leaves the service, they would be stored in clear.
const char16_t *const kLayeredSecureAttributes[] = {DataConnectionAttrs::attrPassword,
    DataConnectionAttrs::attrServerUserId, DataConnectionAttrs::attrServerViewerId,
    DataConnectionAttrs::attrFederatedKeychain, DataConnectionAttrs::attrKeychain,
    DataConnectionAttrs::attrFederatedKeychainKey};

// Variables inside the element are read from this document version on.
const VersionNumber &VariablesDocumentVersion()
{
    // Built on the first call, so its use does not depend on the order in which globals of
    // different files are initialised.
    static const VersionNumber version(9, 1, 0);
    return version;
}

// The public address, "channel:server:port", tells where the element's reader reaches the data
// server; any other number of parts leaves the attributes alone.
void ApplyPublicAddress(AttributeMap &attributes)
{
    const auto address = attributes.find(TString(SQLLayeredConstants::attrPublicAddress));
    if (address == attributes.end())
        return;
    // For example, "a:b:c" gives channel a, server b and port c, while "a:b" has two parts and
    // changes nothing. A host that itself contains colons yields more than three parts and is
    // ignored too.
    const std::vector<TString> parts = address->second.split(u':');
    if (parts.size() != 3)
        return;
    attributes[TString(SQLLayeredConstants::attrChannel)] = parts[0];
    attributes[TString(DataConnectionAttrs::attrServer)] = parts[1];
    attributes[TString(DataConnectionAttrs::attrPort)] = parts[2];
    // The public address has just replaced channel, server and port, so the local marker must not
    // remain beside them. The public address attribute itself stays in the map.
    attributes.erase(TString(SQLLayeredConstants::attrLocalDataServer));
}

// The variables a layered connection writes into its element; null for none.
DBVariablesRef VariablesToWrite(const IDataConnectionModel &connection, bool includeSecureInfo)
{
    if (!connection.IsLayered())
        return nullptr;
    const DBVariablesRef &variables = connection.GetVariables();
    if (!variables || variables->GetVariableCount() == 0)
        return nullptr;
    // With secure information the connection's own collection is returned, not a copy, so callers
    // should only read it.
    if (includeSecureInfo)
        return variables;
    return DBVariablesDataModelBuilder::CopyVariableCollectionForPersistence(*variables);
}

} // namespace

void SQLLayeredFormatter::FormatProperties(
    ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection)
{
    TString caption = connection.GetConnectionAttribute(DataSourceAttrs::attrCaption);
    // The name stands in for an empty caption. If both are empty, the caption line is still added
    // with no text.
    if (caption.isEmpty())
        caption = connection.GetConnectionAttribute(DataConnectionAttrs::attrName);
    properties.AddProperty(kCaptionLabel, caption);
    properties.AddProperty(kConnectionKindLabel, kConnectionKindValue);
    properties.AddProperty(kServerLabel, connection.GetServerName());
    const AttributeMap &attributes = connection.GetConnectionAttributes();
    const auto user = attributes.find(TString(DataConnectionAttrs::attrUsername));
    // Presence decides, not content: a user name attribute that is set but empty still gets its
    // line.
    if (user != attributes.end())
        properties.AddProperty(kUserNameLabel, user->second);
}

void SQLLayeredFormatter::OutputConnection(
    DataConnectionFormatter &formatter, const IDataConnectionModel &connection, const XMLOutputContext &context)
{
    AttributeMap attributes = connection.GetConnectionAttributes();
    if (!formatter.GetIncludeSecureInfo()) {
        for (const char16_t *name : kLayeredSecureAttributes)
            attributes.erase(TString(name));
    }
    // Decided before the public address is applied, because that step can overwrite the channel
    // attribute this test reads.
    const bool fileChannel = SQLLayeredConnection::IsFileChannel(attributes);
    if (fileChannel) {
        const auto database = attributes.find(TString(DataConnectionAttrs::attrDatabase));
        if (formatter.GetPathTransform() && database != attributes.end())
            database->second = formatter.GetPathTransform()->TransformPath(TPath(database->second));
        attributes.erase(TString(DataConnectionAttrs::attrServer));
    }
    ApplyPublicAddress(attributes);

    // The bound is inclusive: a 9.1.0 target gets the variables, while for 9.0.0 they are left out
    // and the plain element is written.
    const DBVariablesRef variables = context.GetTargetDocumentVersion() >= VariablesDocumentVersion()
        ? VariablesToWrite(connection, formatter.GetIncludeSecureInfo())
        : nullptr;
    if (!variables) {
        formatter.OutputSQLConnection(attributes, true);
        return;
    }
    // The platform's element first, then the variables inside it.
    XMLDomFormatter scratch;
    // This temporary formatter is built from the scratch document alone and is not given the
    // settings of the caller's formatter. Secure attributes and the path therefore have to be
    // dealt with in the map beforehand.
    DataConnectionFormatter(scratch).OutputSQLConnection(attributes, false);
    DOMElement *elConn = scratch.GetDOM().GetRoot().GetChild(TString(XMLTokens::tagConnection));
    // The variables need a parent element to go into, so a scratch document without a connection
    // element stops here.
    COR_CHECK(elConn);
    DBVariablesDataModelBuilder::SerializeVariablesDataModel(*elConn, *variables, false);
    formatter.OutputDOMElement(*elConn);
}

void SQLLayeredFormatter::ResolveConnection(DOMElement &connectionElement)
{
    // For other channels the database attribute is not treated as a file path and stays untouched.
    if (SQLLayeredConnection::IsFileChannel(connectionElement.GetAttributes()))
        SerializedPathConversions::ResolveFile(connectionElement, TString(DataConnectionAttrs::attrDatabase));
}
