#pragma once

#include "tools/hosted-standin/HostedStandin.h"

#include "tests/tools/hosted-standin/CurlTestClient.h"

#include <boost/json/object.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace CorTest {

inline constexpr std::chrono::seconds kStandinWait{10};
inline const std::string kRest = CorStandin::kRemoteAgentBasePath;
inline const std::string kPlatform = CorStandin::kPlatformBasePath;

// The reply text as a JSON object; empty when it is none.
boost::json::object ParseObject(const std::string &text);
// A string member; empty when missing or not a string.
std::string Member(const boost::json::object &object, const char *key);
// The errorId of the service's error reply in the body; empty when it is none.
std::string ErrorIdOf(const CurlReply &reply);

// A running stand-in with the demo world, and requests that trust its CA.
class StandinFixture : public ::testing::Test
{
protected:
    void SetUp() override { standin.Start(); }

    CurlRequest Request(const std::string &method, const std::string &path) const;
    CurlRequest AsDemoUser(CurlRequest request) const;
    CurlReply Send(const CurlRequest &request) const { return Fetch(request); }
    CurlReply PostJson(const std::string &path, const boost::json::object &body, const std::string &bearer = {}) const;

    // A password sign-in's session access token.
    std::string SignIn() const;
    boost::json::object IssueTokens(
        const std::string &session, const std::string &deviceId, const std::string &authorizationId) const;
    CurlReply Refresh(const boost::json::object &tokenSet) const;
    CurlReply GetSitesWith(const std::string &accessToken) const;

    CorStandin::HostedStandin standin;
};

} // namespace CorTest
