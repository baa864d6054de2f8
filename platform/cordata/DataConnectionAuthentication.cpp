/*
 * Answers, from a connection's attributes, how it signs in and whether it must act for the viewing
 * user. The per-class answers come from registries keyed by the class attribute, so a class that
 * registered nothing gets false. SetImpersonateCurrentUser writes the impersonate user that
 * ValidateImpersonationAttributes later reads, so it has to run first for the viewer's name to be
 * checked.
 */
#include "platform/cordata/DataConnectionAuthentication.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <algorithm>

namespace {

// "The database could not run the query as the user viewing the data."
constexpr uint32_t kImpersonationText = 1724203736;

} // namespace

ClassRegistry<bool> DataConnectionAuthentication::sAuthRequired;
ClassRegistry<TString> DataConnectionAuthentication::sIntegratedAuthAttrs;
ClassRegistry<DataConnectionAuthentication::MustImpersonateValidator>
    DataConnectionAuthentication::sMustImpersonateValidators;

bool DataConnectionAuthentication::HasIntegratedAuth(const AttributeMap &attributes)
{
    const auto integrated = sIntegratedAuthAttrs.Find(LookupString(attributes, DataConnectionAttrs::attrClass));
    // An empty registered value must not reach the comparison, where it would equal an empty
    // authentication attribute.
    if (!integrated || integrated->empty())
        return false;
    return LookupString(attributes, DataConnectionAttrs::attrAuthentication).EqualsNoCase(*integrated);
}

bool DataConnectionAuthentication::HasImpersonateAuthMode(const AttributeMap &attributes)
{
    const TString mode = LookupString(attributes, DataConnectionAttrs::attrWorkgroupAuthMode);
    for (const char16_t *impersonate : {valueAuthModeDBImpersonate, valueAuthModeKerberosImpersonate,
             valueAuthModeSAMLImpersonateClient, valueAuthModeSAMLImpersonatePublisher}) {
        if (mode.EqualsNoCase(impersonate))
            return true;
    }
    return false;
}

bool DataConnectionAuthentication::MustImpersonate(const AttributeMap &attributes)
{
    const auto validator = sMustImpersonateValidators.Find(LookupString(attributes, DataConnectionAttrs::attrClass));
    // Tests both the registry entry and the function pointer in it, since a class may be
    // registered with a null validator.
    return validator && *validator && (*validator)(attributes);
}

void DataConnectionAuthentication::SetImpersonateAttributes(
    const AttributeMap &, std::vector<const char16_t *> &knownKeys)
{
    for (const char16_t *key : {DataConnectionAttrs::attrImpersonateUser, DataConnectionAttrs::attrServerUserId}) {
        // Compares the text, not the pointers, so a key the builder spelled in its own literal is
        // not added twice; null entries are passed over.
        const bool present = std::any_of(knownKeys.begin(), knownKeys.end(),
            [key](const char16_t *known) { return known && TString(known) == key; });
        if (!present)
            knownKeys.push_back(key);
    }
}

void DataConnectionAuthentication::SetImpersonateCurrentUser(AttributeMap &attributes, bool replace)
{
    if (!replace && !LookupString(attributes, DataConnectionAttrs::attrImpersonateUser).empty())
        return;
    TString user = LookupString(attributes, DataConnectionAttrs::attrServerViewerId);
    if (user.empty())
        user = LookupString(attributes, DataConnectionAttrs::attrServerUserId);
    // With neither id present the attribute is left alone, so even replace keeps an earlier
    // impersonate user.
    if (!user.empty())
        attributes[DataConnectionAttrs::attrImpersonateUser] = user;
}

void DataConnectionAuthentication::ThrowImpersonationError(uint32_t textId, int type)
{
    throw DataSourceException(LookupTStr(textId), type);
}

void DataConnectionAuthentication::ValidateImpersonationAttributes(const AttributeMap &attributes)
{
    if (!MustImpersonate(attributes))
        return;
    const TString user = LookupString(attributes, DataConnectionAttrs::attrImpersonateUser);
    // A name made only of blanks counts as missing; the untrimmed name is what stays in the
    // attributes.
    if (user.trimmed().empty())
        ThrowImpersonationError(kImpersonationText, DataSourceExceptionTypes::kIdentityRequired);
    if (user.contains(u'\0'))
        ThrowImpersonationError(kImpersonationText, DataSourceExceptionTypes::kGeneral);
}
