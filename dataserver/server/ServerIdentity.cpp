/*
 * Answers who a session's user is and which groups it has from the session's attribute map alone.
 * ServerResolver checks that the map names a user or groups before it tells the current user or a
 * membership, while its group list is built at construction and needs no check. ServerDirectory
 * lists the same names as principals. Both keep a const copy of the map, so later changes to the
 * caller's map do not reach them.
 */
#include "dataserver/server/ServerIdentity.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"

namespace Identity {

const char16_t kSessionUser[] = u"SESSION_USER";
const char16_t kSessionUserDisplay[] = u"SESSION_USERDISPLAY";
const char16_t kSessionUserShortDomain[] = u"SESSION_USER_SHORT_DOMAIN";
const char16_t kSessionGroups[] = u"SESSION_GROUPS";

namespace {

constexpr std::uint32_t kIdentityMissingText = 1029958934;

// The pointer leads into the map and lives no longer than it; null tells an absent key from an
// empty value.
const TString *Find(const AttributeMap &attributes, const char16_t *key)
{
    const auto found = attributes.find(TString(key));
    return found == attributes.end() ? nullptr : &found->second;
}

TString ValueOrEmpty(const AttributeMap &attributes, const char16_t *key)
{
    const TString *value = Find(attributes, key);
    return value ? *value : TString();
}

// Empty lines (a trailing line feed, a blank between two names) name no group: an empty name must
// not match a principal without a name.
std::vector<TString> SplitGroups(const TString &groups)
{
    return groups.split(u'\n', false);
}

} // namespace

ServerResolver::ServerResolver(const AttributeMap &attributes) : m_attributes(attributes)
{
    if (const TString *groups = Find(m_attributes, kSessionGroups)) {
        for (const TString &group : SplitGroups(groups->toLower()))
            m_groups.push_back(Principal::MakeGroup(group, TString(), TString()));
    }
}

void ServerResolver::EnsureIdentity()
{
    if (m_validated)
        return;
    // Either key is enough, even with an empty value. The map is const, so a failure repeats on
    // each call while a success is remembered.
    if (!Find(m_attributes, kSessionUser) && !Find(m_attributes, kSessionGroups)) {
        DataSourceException missing(LookupTStr(kIdentityMissingText), DataSourceExceptionTypes::kGeneral);
        missing.SetType(DataSourceExceptionTypes::kIdentityRequired);
        throw missing;
    }
    m_validated = true;
}

Principal ServerResolver::GetCurrentUser()
{
    EnsureIdentity();
    const TString *user = Find(m_attributes, kSessionUser);
    // Groups without a user name pass the check above, and such a session is anonymous.
    if (!user)
        return Principal::AnonymousUser;
    return Principal::MakeUser(
        *user, ValueOrEmpty(m_attributes, kSessionUserDisplay), ValueOrEmpty(m_attributes, kSessionUserShortDomain));
}

bool ServerResolver::IsMember(const Principal &principal)
{
    EnsureIdentity();
    const TString *groups = Find(m_attributes, kSessionGroups);
    if (!principal.IsGroup() || !groups)
        return false;
    // Both sides are lower-cased: with the lines "Sales" and "Ops", a group principal "OPS" is
    // compared with "sales", then "ops", and matches.
    const TString name = principal.GetName().toLower();
    for (const TString &group : SplitGroups(groups->toLower())) {
        if (group == name)
            return true;
    }
    return false;
}

std::vector<Principal> ServerResolver::GetGroups()
{
    return m_groups;
}

ServerDirectory::ServerDirectory(const AttributeMap &attributes) : m_attributes(attributes)
{ }

std::vector<Principal> ServerDirectory::ListPrincipals()
{
    std::vector<Principal> principals;
    if (const TString *user = Find(m_attributes, kSessionUser)) {
        Principal principal = Principal::MakeUser(*user, TString(), TString());
        if (principal != Principal::AnonymousUser)
            principals.push_back(std::move(principal));
    }
    if (const TString *groups = Find(m_attributes, kSessionGroups)) {
        // Names keep their case here, unlike in the resolver's list.
        for (const TString &group : SplitGroups(*groups))
            principals.push_back(Principal::MakeGroup(group, TString(), TString()));
    }
    return principals;
}

} // namespace Identity
