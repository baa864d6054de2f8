#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <functional>
#include <vector>

// Who a query runs for: the user of a session and the groups the user belongs to, as the data
// server's sessions and the platform's user functions ask for them.
namespace Identity {

class Principal
{
public:
    // The user of nobody: a user principal without a name.
    static const Principal AnonymousUser;

    static Principal MakeUser(const TString &name, const TString &displayName, const TString &domain);
    static Principal MakeGroup(const TString &name, const TString &displayName, const TString &domain);

    bool IsGroup() const { return m_group; }
    const TString &GetName() const { return m_name; }
    const TString &GetDisplayName() const { return m_displayName; }
    const TString &GetDomain() const { return m_domain; }

    bool operator==(const Principal &other) const;
    bool operator!=(const Principal &other) const { return !(*this == other); }

private:
    Principal(bool group, TString name, TString displayName, TString domain)
        : m_group(group), m_name(std::move(name)), m_displayName(std::move(displayName)), m_domain(std::move(domain))
    { }

    bool m_group;
    TString m_name;
    TString m_displayName;
    TString m_domain;
};

// Answers identity questions for the current session.
class Resolver : public RefCntObject
{
public:
    ~Resolver() override = default;
    virtual Principal GetCurrentUser() = 0;
    virtual bool IsMember(const Principal &principal) = 0;
    virtual std::vector<Principal> GetGroups() = 0;
    // Fails (DataSourceException, type 10) when the session carries no identity to answer with.
    virtual void EnsureIdentity() = 0;
    // Which kind of resolver this is (the data server's answers 2).
    virtual int GetKind() const = 0;
};

// The principals a session may name in user filters.
class BaseDirectory : public RefCntObject
{
public:
    using Predicate = std::function<bool(const Principal &)>;

    ~BaseDirectory() override = default;
    // The listed principals for which the predicate holds, in list order.
    virtual std::vector<Principal> GetPrincipals(const Predicate &predicate);
    virtual std::vector<Principal> ListPrincipals() = 0;
};

} // namespace Identity
