#pragma once

#include "platform/corcore/Identity.h"
#include "platform/cordata/AttributeMap.h"

#include <vector>

// A data-server session's user, as the "create.xml" request named it in the session's connection
// attributes. The answers come from the attributes alone and decide row-level filters: they are
// trusted because only the live-query proxy, on the authenticated push channel, makes sessions.
namespace Identity {

// Keys of the identity attributes; "SESSION_GROUPS" holds one group name per line.
extern const char16_t kSessionUser[];
extern const char16_t kSessionUserDisplay[];
extern const char16_t kSessionUserShortDomain[];
extern const char16_t kSessionGroups[];

class ServerResolver final : public Resolver
{
public:
    explicit ServerResolver(const AttributeMap &attributes);

    // Both fail with type 10 while the attributes name neither a user nor groups.
    Principal GetCurrentUser() override;
    // Groups compare without regard to case; a user principal is never a member.
    bool IsMember(const Principal &principal) override;
    // The lower-cased groups; never fails.
    std::vector<Principal> GetGroups() override;
    void EnsureIdentity() override;
    int GetKind() const override { return 2; }

private:
    bool m_validated = false;
    const AttributeMap m_attributes;
    std::vector<Principal> m_groups;
};

// The principals a session may name: its user (unless anonymous) and its groups as given.
class ServerDirectory final : public BaseDirectory
{
public:
    explicit ServerDirectory(const AttributeMap &attributes);

    std::vector<Principal> ListPrincipals() override;

private:
    const AttributeMap m_attributes;
};

} // namespace Identity
