#include "platform/cordata/DataConnectionAuthentication.h"

#include "platform/cordatamodel/DataConnectionAttrs.h"

#include <algorithm>

ClassRegistry<bool> DataConnectionAuthentication::sAuthRequired;
ClassRegistry<TString> DataConnectionAuthentication::sIntegratedAuthAttrs;
ClassRegistry<DataConnectionAuthentication::MustImpersonateValidator>
    DataConnectionAuthentication::sMustImpersonateValidators;

bool DataConnectionAuthentication::HasIntegratedAuth(const AttributeMap &attributes)
{
    const auto integrated = sIntegratedAuthAttrs.Find(LookupString(attributes, DataConnectionAttrs::attrClass));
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
    return validator && *validator && (*validator)(attributes);
}

void DataConnectionAuthentication::SetImpersonateAttributes(
    const AttributeMap &, std::vector<const char16_t *> &knownKeys)
{
    for (const char16_t *key : {DataConnectionAttrs::attrImpersonateUser, DataConnectionAttrs::attrServerUserId}) {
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
    if (!user.empty())
        attributes[DataConnectionAttrs::attrImpersonateUser] = user;
}
