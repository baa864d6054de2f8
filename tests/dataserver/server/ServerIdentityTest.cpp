/*
 * Tests how a session's attributes become a current user, a set of groups and a list of
 * principals. The cases pass an attribute map to a resolver, a directory or both, and check the
 * answers against principals built by hand. The two sides treat case differently: the resolver
 * returns group names in lower case and matches them without regard to case, while the directory
 * keeps them as given. A session with neither user nor groups makes the resolver's questions fail,
 * but its lists come back empty.
 */
#include "dataserver/server/ServerIdentity.h"

#include "platform/cordatamodel/DataSourceException.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Identity::Principal;

// Keeps the input order, so comparing the result also checks order and count. A principal of the
// wrong kind is recorded as a failure without ending the loop, and its name still shows up in the
// comparison.
std::vector<TString> NamesOf(const std::vector<Principal> &principals, bool groups)
{
    std::vector<TString> names;
    for (const Principal &principal : principals) {
        EXPECT_EQ(principal.IsGroup(), groups);
        names.push_back(principal.GetName());
    }
    return names;
}

TEST(SessionIdentity, GroupsMatchWithoutCaseAndListAsGiven)
{
    const AttributeMap attributes{{u"SESSION_USER", u"ada"}, {u"SESSION_USERDISPLAY", u"Ada L."},
        {u"SESSION_USER_SHORT_DOMAIN", u"CORP"}, {u"SESSION_GROUPS", u"Sales\nAdmins"}};
    Identity::ServerResolver resolver(attributes);
    Identity::ServerDirectory directory(attributes);

    EXPECT_TRUE(resolver.IsMember(Principal::MakeGroup(TString(u"SALES"), TString(), TString())));
    // A part of a group's name is no match; the whole name has to agree.
    EXPECT_FALSE(resolver.IsMember(Principal::MakeGroup(TString(u"Sale"), TString(), TString())));
    EXPECT_EQ(NamesOf(resolver.GetGroups(), true), (std::vector<TString>{u"sales", u"admins"}));
    EXPECT_EQ(resolver.GetCurrentUser(), Principal::MakeUser(TString(u"ada"), TString(u"Ada L."), TString(u"CORP")));
    EXPECT_EQ(resolver.GetKind(), 2);

    const std::vector<Principal> listed = directory.ListPrincipals();
    // The lines below take the first element and begin() + 1, which an empty vector doesn't allow,
    // so a wrong size must end the test here.
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0], Principal::MakeUser(TString(u"ada"), TString(), TString()));
    EXPECT_EQ(NamesOf({listed.begin() + 1, listed.end()}, true), (std::vector<TString>{u"Sales", u"Admins"}));
}

TEST(SessionIdentity, UserPrincipalIsNeverAMember)
{
    // User and group share one name, so only the kind of the principal can turn the answer to
    // false.
    Identity::ServerResolver resolver({{u"SESSION_USER", u"sales"}, {u"SESSION_GROUPS", u"sales"}});
    EXPECT_FALSE(resolver.IsMember(Principal::MakeUser(TString(u"sales"), TString(), TString())));
}

TEST(SessionIdentity, GroupsAloneAnswerTheAnonymousUser)
{
    const AttributeMap attributes{{u"SESSION_GROUPS", u"Sales"}};
    Identity::ServerResolver resolver(attributes);
    EXPECT_EQ(resolver.GetCurrentUser(), Principal::AnonymousUser);
    EXPECT_EQ(NamesOf(Identity::ServerDirectory(attributes).ListPrincipals(), true), (std::vector<TString>{u"Sales"}));
}

TEST(SessionIdentity, AnonymousUserIsNotListed)
{
    // SESSION_USER is present here, unlike in the test above, yet the list still holds the group
    // alone.
    Identity::ServerDirectory directory({{u"SESSION_USER", u""}, {u"SESSION_GROUPS", u"Sales"}});
    EXPECT_EQ(NamesOf(directory.ListPrincipals(), true), (std::vector<TString>{u"Sales"}));
}

// An empty line once became a group without a name, which matched a nameless group principal.
TEST(SessionIdentity, EmptyLinesOfGroupsNameNoGroup)
{
    // Splitting at the newlines gives five lines, three of them empty, so two groups remain; with
    // the user the directory lists three principals.
    const AttributeMap attributes{{u"SESSION_USER", u"ada"}, {u"SESSION_GROUPS", u"\nSales\n\nAdmins\n"}};
    Identity::ServerResolver resolver(attributes);
    EXPECT_EQ(NamesOf(resolver.GetGroups(), true), (std::vector<TString>{u"sales", u"admins"}));
    EXPECT_FALSE(resolver.IsMember(Principal::MakeGroup(TString(), TString(), TString())));
    EXPECT_TRUE(resolver.IsMember(Principal::MakeGroup(TString(u"admins"), TString(), TString())));
    const std::vector<Principal> listed = Identity::ServerDirectory(attributes).ListPrincipals();
    EXPECT_EQ(listed.size(), 3u);
}

TEST(SessionIdentity, NeitherUserNorGroupsFailsEveryQuestionWithType10)
{
    Identity::ServerResolver resolver({{u"SESSION_USERDISPLAY", u"Ada L."}, {u"server", u"db.example"}});
    // The second round shows that a failed lookup leaves nothing behind that would let the next
    // question succeed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            resolver.GetCurrentUser();
            FAIL() << "a session without identity named a user";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), 10);
            EXPECT_FALSE(failure.GetMessage().empty());
        }
        try {
            resolver.IsMember(Principal::MakeGroup(TString(u"sales"), TString(), TString()));
            FAIL() << "a session without identity answered a membership";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), 10);
        }
    }
    EXPECT_TRUE(resolver.GetGroups().empty());
    EXPECT_TRUE(Identity::ServerDirectory({}).ListPrincipals().empty());
}

} // namespace
