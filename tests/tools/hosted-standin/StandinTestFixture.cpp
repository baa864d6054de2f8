#include "tests/tools/hosted-standin/StandinTestFixture.h"

#include <boost/json.hpp>

namespace CorTest {

boost::json::object ParseObject(const std::string &text)
{
    boost::system::error_code error;
    // With an error_code the parser reports bad JSON through it; without one it would throw out of
    // the test.
    boost::json::value value = boost::json::parse(text, error);
    if (error || !value.is_object())
        return {};
    return value.as_object();
}

std::string Member(const boost::json::object &object, const char *key)
{
    const boost::json::value *member = object.if_contains(key);
    return member && member->is_string() ? std::string(member->as_string()) : std::string();
}

std::string ErrorIdOf(const CurlReply &reply)
{
    const auto object = ParseObject(reply.body);
    const boost::json::value *error = object.if_contains("error");
    return error && error->is_object() ? Member(error->as_object(), "errorId") : std::string();
}

CurlRequest StandinFixture::Request(const std::string &method, const std::string &path) const
{
    CurlRequest request;
    request.method = method;
    request.url = standin.HttpsUrl(path);
    request.trustedCaPem = standin.CaCertificatePem();
    return request;
}

CurlRequest StandinFixture::AsDemoUser(CurlRequest request) const
{
    request.userPassword = std::string(CorStandin::Demo::kUserName) + ":" + CorStandin::Demo::kPassword;
    return request;
}

CurlReply StandinFixture::PostJson(
    const std::string &path, const boost::json::object &body, const std::string &bearer) const
{
    CurlRequest request = Request("POST", path);
    request.body = boost::json::serialize(body);
    request.headers = {"Content-Type: application/json"};
    request.bearerToken = bearer;
    return Send(request);
}

std::string StandinFixture::SignIn() const
{
    const CurlReply reply = PostJson(kPlatform + "/auth/signin",
        {{"userName", CorStandin::Demo::kUserName}, {"password", CorStandin::Demo::kPassword}});
    // EXPECT does not leave the function, so after a failed sign-in the caller goes on, with an
    // empty token if the reply holds none.
    EXPECT_EQ(reply.status, 200) << reply.body;
    return Member(ParseObject(reply.body), "accessToken");
}

boost::json::object StandinFixture::IssueTokens(
    const std::string &session, const std::string &deviceId, const std::string &authorizationId) const
{
    const CurlReply reply =
        PostJson(kPlatform + "/auth/tokens", {{"deviceId", deviceId}, {"authorizationId", authorizationId}}, session);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return ParseObject(reply.body);
}

CurlReply StandinFixture::Refresh(const boost::json::object &tokenSet) const
{
    // at() throws when the set lacks one of the three members, as the empty object of a failed
    // IssueTokens does.
    return PostJson(kPlatform + "/auth/refresh",
        {{"deviceId", tokenSet.at("deviceId")}, {"authorizationId", tokenSet.at("authorizationId")},
            {"refreshToken", tokenSet.at("refreshToken")}});
}

CurlReply StandinFixture::GetSitesWith(const std::string &accessToken) const
{
    CurlRequest request = Request("GET", kRest + "/sites/");
    request.bearerToken = accessToken;
    return Send(request);
}

} // namespace CorTest
