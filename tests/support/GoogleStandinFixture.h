/*
 * Swaps process-wide state for the length of a test, the application options and the log, so two
 * tests on this fixture must not run at once in one process. A test can pass `attributes` to the
 * code it exercises, then read what reached the server through ApiRequests() and what was logged
 * through Log(). A derived fixture that overrides SetUp or TearDown has to call these too.
 */
#pragma once

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordata/AttributeMap.h"
#include "platform/cordata/GoogleAccessToken.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/support/OpenLogFile.h"
#include "tests/support/StandinTrust.h"
#include "tests/support/TempDir.h"
#include "tools/google-standin/GoogleStandin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace CorTest {

// The Google stand-in on loopback, trusted, with the request layer's addresses pointed at it, one
// valid refresh token and the process log captured in a file of the test's own.
class GoogleStandinFixture : public ::testing::Test
{
protected:
    static constexpr const char *kRefreshToken = "1//refresh-standin-secret";
    static constexpr const char *kClientSecret = "client-secret-standin";

    void SetUp() override
    {
        CorStandin::HostedStandinOptions options;
        options.seedDemoData = false;
        options.serverThreads = 4;
        trust = std::make_unique<StandinTrust>(google.Server(), folder.StdPath(), options);
        // The current options are kept whole and a copy is changed, so only the two addresses
        // differ during the test and TearDown can put the former options back.
        savedOptions = AppConfig::GetInstance().GetAppOptions();
        AppOptions::Map map = savedOptions;
        map.SetOptionValue(GoogleApiOptions::kApiBaseUrl, TString::fromUtf8(google.ApiBaseUrl()));
        map.SetOptionValue(GoogleApiOptions::kTokenUrl, TString::fromUtf8(google.TokenUrl()));
        AppConfig::GetInstance().SetAppOptions(map);
        google.AddRefreshToken(kRefreshToken);
        attributes[OAuthConstants::ATTR_REFRESH_TOKEN] = TString::fromUtf8(kRefreshToken);
        attributes[OAuthConstants::ATTR_CLIENT_ID] = TString(u"client-id-standin");
        attributes[OAuthConstants::ATTR_CLIENT_SECRET] = TString::fromUtf8(kClientSecret);
        logFile = folder / "test.log";
        LogImpl::Get().Open(TPath(logFile));
        LogImpl::Get().SetMinimalAcceptedSeverity(TString(u"debug"));
    }

    void TearDown() override
    {
        // The log is closed while its folder still exists; the folder goes with the fixture
        // object, after TearDown.
        LogImpl::Get().Close();
        AppConfig::GetInstance().SetAppOptions(savedOptions);
        trust.reset();
    }

    std::string Log() const { return ReadOpenLogFile(logFile); }
    // The requests to the APIs, the token endpoint's left out.
    std::vector<CorStandin::RecordedRequest> ApiRequests() const
    {
        std::vector<CorStandin::RecordedRequest> api;
        for (const CorStandin::RecordedRequest &request : google.Server().Requests())
            if (request.path != "/token")
                api.push_back(request);
        return api;
    }

    TempDir folder;
    CorStandin::GoogleStandin google;
    // Declared after the server and the folder it is built from, so it would be destroyed before
    // them even without the reset in TearDown.
    std::unique_ptr<StandinTrust> trust;
    AppOptions::Map savedOptions;
    AttributeMap attributes;
    std::filesystem::path logFile;
};

} // namespace CorTest
