#pragma once

#include "platform/corcore/TCertificate.h"
#include "platform/corcore/TNetworkProxy.h"
#include "tools/hosted-standin/HostedStandin.h"

#include <curl/curl.h>

#include <filesystem>
#include <fstream>

namespace CorTest {

// Starts the stand-in and lets the platform's requests reach it: its run-time CA is the only root
// of a private certificate store in the folder, and no system proxy is used. Undone in reverse.
class StandinTrust
{
public:
    StandinTrust(CorStandin::HostedStandin &standin, const std::filesystem::path &folder,
        const CorStandin::HostedStandinOptions &options = {})
        : m_standin(standin)
    {
        static const struct CurlGlobal
        {
            CurlGlobal() { curl_global_init(CURL_GLOBAL_ALL); }
            ~CurlGlobal() { curl_global_cleanup(); }
        } curlGlobal;
        m_standin.Start(options);
        TCertificate::SetStoresFolderForTesting(TPath(folder / "stores"));
        std::filesystem::create_directories(folder / "stores" / "Root");
        std::ofstream(folder / "stores" / "Root" / "certificates.pem") << m_standin.CaCertificatePem();
        TNetworkProxy::SetSystemProxySourceForTesting([](const TString &) { return TNetworkProxy(); });
    }
    ~StandinTrust()
    {
        TNetworkProxy::SetSystemProxySourceForTesting(nullptr);
        TCertificate::SetStoresFolderForTesting(TPath());
        m_standin.Stop();
    }
    StandinTrust(const StandinTrust &) = delete;
    StandinTrust &operator=(const StandinTrust &) = delete;

private:
    CorStandin::HostedStandin &m_standin;
};

} // namespace CorTest
