/*
 * Feeds hand-written reply bodies straight to the WorkgroupReplies readers, with no server or
 * connection involved. The tests pin how odd input is treated: unusable authentication types are
 * left out while the rest of the reply is still read, whereas an incomplete token set is refused
 * as a whole.
 */
#include "platform/corworkgroup/WorkgroupReplies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

WorkgroupReply Reply(unsigned status, const std::string &body)
{
    return WorkgroupReply::FromBytes(status, body);
}

// A type beyond int was cut to int, so the server's 2^32 + 1 named type 1 (a fuzz finding).
TEST(WorkgroupConnectionReplies, AuthenticationTypesBeyondIntAreNoTypes)
{
    struct Case
    {
        const char *list;
        const char *current;
        std::vector<int> types;
        int currentType;
    };
    // 4294967297 would become 1 if cut to 32 bits; it must vanish from the list instead, and as
    // the current type read as 0. The limits of int themselves are kept, one step beyond either is
    // not, and fractions, strings, booleans and null are no types.
    const Case cases[] = {
        {"[0, 1, 2]", "1", {0, 1, 2}, 1},
        {"[4294967297, 1]", "4294967297", {1}, 0},
        {"[8188888888888888888]", "-2147483649", {}, 0},
        {"[-2147483648, 2147483647, 2147483648]", "2147483647", {-2147483648, 2147483647}, 2147483647},
        {"[1.0, \"2\", true, null]", "\"1\"", {}, 0},
    };
    for (const Case &c : cases) {
        const auto info = WorkgroupReplies::ReadAuthInfo(Reply(200,
            std::string("{\"authenticationTypes\": ") + c.list + ", \"currentAuthenticationType\": " + c.current +
                "}"));
        EXPECT_EQ(info->getAuthTypes(), c.types) << c.list;
        EXPECT_EQ(info->getCurrAuth(), c.currentType) << c.current;
    }
}

TEST(WorkgroupConnectionReplies, AnIncompleteTokenSetLeavesTheTokensAsTheyWere)
{
    WorkgroupConnection::WorkgroupTokens tokens;
    tokens.refreshToken = TString(u"old-refresh");
    tokens.accessToken = TString(u"old-access");
    tokens.site = TString(u"old-site");
    // In turn: no refresh token, an empty access token, a refresh token of the wrong type, and a
    // body that is no object.
    for (const char *body : {R"({"accessToken": "a", "site": "s"})", R"({"refreshToken": "r", "accessToken": ""})",
             R"({"refreshToken": 1, "accessToken": "a"})", "[]"}) {
        // All fields must be checked before the first is stored. A partial write would lose the
        // old refresh token although no complete new set exists.
        EXPECT_THROW(WorkgroupReplies::ReadTokenSet(Reply(200, body), tokens), UnexpectedResponseException) << body;
        EXPECT_EQ(tokens.refreshToken, TString(u"old-refresh")) << body;
        EXPECT_EQ(tokens.accessToken, TString(u"old-access")) << body;
        EXPECT_EQ(tokens.site, TString(u"old-site")) << body;
    }
}

} // namespace
