/*
 * Makes and compares the principals that stand for users and groups, and filters a directory's
 * list of them.
 */
#include "platform/corcore/Identity.h"

namespace Identity {

// Built during static initialisation, so static initialisers in other source files must not count
// on it.
const Principal Principal::AnonymousUser(false, TString(), TString(), TString());

Principal Principal::MakeUser(const TString &name, const TString &displayName, const TString &domain)
{
    return Principal(false, name, displayName, domain);
}

Principal Principal::MakeGroup(const TString &name, const TString &displayName, const TString &domain)
{
    return Principal(true, name, displayName, domain);
}

bool Principal::operator==(const Principal &other) const
{
    // The display name counts too: the same name and domain under two display names are two
    // principals.
    return m_group == other.m_group && m_name == other.m_name && m_displayName == other.m_displayName &&
        m_domain == other.m_domain;
}

std::vector<Principal> BaseDirectory::GetPrincipals(const Predicate &predicate)
{
    std::vector<Principal> principals;
    // The returned list lives until the loop ends and belongs to nobody else, so matches can be
    // moved out of it.
    for (Principal &principal : ListPrincipals()) {
        if (predicate(principal))
            principals.push_back(std::move(principal));
    }
    return principals;
}

} // namespace Identity
