/*
 * Decides which OAuth client a connection uses, fills in missing OAuth attributes and moves
 * secrets out of an attribute map. The two ReconcileOAuthFlavor functions share BuiltInFlavor; the
 * OAuthUtils one first checks for a client of the connection's own.
 */
#include "platform/cormixins/OAuthUtils.h"

#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"

namespace {

// Answers only desktop or server: any other named entity, custom included, is passed over and
// forServer decides.
TString BuiltInFlavor(const AttributeMap &attributes, bool forServer)
{
    const TString named = LookupString(attributes, OAuthConstants::ATTR_OAUTH_ENTITY);
    if (named == OAuthConstants::valueOAuthEntityDesktop || named == OAuthConstants::valueOAuthEntityServer)
        return named;
    return TString(forServer ? OAuthConstants::valueOAuthEntityServer : OAuthConstants::valueOAuthEntityDesktop);
}

} // namespace

namespace OAuthHelpers {

AttributeMap ExtractSecretAttrs(AttributeMap &attributes, const std::vector<TString> &secretKeys)
{
    AttributeMap extracted;
    for (const TString &key : secretKeys) {
        const auto found = attributes.find(key);
        if (found == attributes.end())
            continue;
        // The pair has to be copied before the erase, which invalidates the iterator. A key that
        // is absent, or listed twice, is simply not found and adds nothing.
        extracted.insert(*found);
        attributes.erase(found);
    }
    return extracted;
}

} // namespace OAuthHelpers

namespace OAuthUtils {

const std::vector<TString> &GetSecretKeys()
{
    // The client secret can sit under either of two attribute names, so both are listed; dropping
    // one would leave that secret in the map after extraction.
    static const std::vector<TString> keys{TString(DataConnectionAttrs::attrPassword),
        TString(OAuthConstants::ATTR_REFRESH_TOKEN), TString(OAuthConstants::ATTR_ACCESS_TOKEN),
        TString(GAConstants::STR_MIXEDCASE_CLIENT_SECRET), TString(OAuthConstants::ATTR_CLIENT_SECRET)};
    return keys;
}

AttributeMap ExtractSecretAttrs(AttributeMap &attributes)
{
    return OAuthHelpers::ExtractSecretAttrs(attributes, GetSecretKeys());
}

TString ReconcileOAuthFlavor(const AttributeMap &attributes, bool forServer)
{
    // A client id outweighs a named built-in client: an entity of desktop together with a
    // non-empty client id still gives custom.
    if (LookupString(attributes, OAuthConstants::ATTR_OAUTH_ENTITY) == OAuthConstants::valueOAuthEntityCustom ||
        !LookupString(attributes, OAuthConstants::ATTR_CLIENT_ID).isEmpty())
        return TString(OAuthConstants::valueOAuthEntityCustom);
    return BuiltInFlavor(attributes, forServer);
}

void ApplyDefault(AttributeMap &attributes, const TString &key, const TString &value)
{
    // The subscript adds a missing key as an empty value, so missing and empty attributes take the
    // same path. The key stays in the map even when the default is empty too.
    TString &held = attributes[key];
    if (held.isEmpty())
        held = value;
}

void AddOAuthDefaults(AttributeMap &attributes, const TString &defaultUserName)
{
    // Filling in desktop does not hide a connection's own client, because ReconcileOAuthFlavor
    // looks at the client id before the built-in names.
    ApplyDefault(
        attributes, TString(OAuthConstants::ATTR_OAUTH_ENTITY), TString(OAuthConstants::valueOAuthEntityDesktop));
    // Without this test an empty default would still add an empty user name attribute.
    if (!defaultUserName.isEmpty())
        ApplyDefault(attributes, TString(DataConnectionAttrs::attrUsername), defaultUserName);
}

} // namespace OAuthUtils

namespace OAuthValidator {

TString ReconcileOAuthFlavor(const AttributeMap &attributes, bool forServer)
{
    // Neither a client id nor a custom entity counts here.
    return BuiltInFlavor(attributes, forServer);
}

} // namespace OAuthValidator
