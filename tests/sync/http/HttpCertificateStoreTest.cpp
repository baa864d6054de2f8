#include "tests/sync/http/TransportTestSupport.h"

#include "platform/corcore/TCertificate.h"
#include "sync/http/HttpHeader.h"

#include <gtest/gtest.h>

#include <openssl/x509.h>

namespace {

using namespace VizoRuze;
using CorStandin::ScriptedReply;
using CorStandin::ServerChain;
using CorTest::OutcomeOf;
using CorTest::Transport;
using CorTest::TransportEnvironment;

enum class Pem { None, Root, Intermediate, RootAndIntermediate, Untrusted };

// Which certificates each store holds, what "CAStores" says, and what each transport must make of
// it. The libcurl transport reads the stores "CAStores" names; the platform requestor always
// "Root" and "CA".
struct StoreCase
{
    const char *name;
    ServerChain chain;
    Pem root;
    Pem ca;
    Pem my;
    const char *caStores; // null: the setting is not made ("My;Root;CA")
    bool upperCaseScheme;
    bool curlTrusts;
    bool platformTrusts;
};

const StoreCase kStoreCases[] = {
    {"RootSignsTheServer", ServerChain::SignedByRoot, Pem::Root, Pem::None, Pem::None, nullptr, false, true, true},
    // The server sends its leaf alone; the intermediate of the "CA" store completes the chain.
    {"IntermediateFromTheCaStore", ServerChain::IntermediateNotSent, Pem::Root, Pem::Intermediate, Pem::None, nullptr,
        false, true, true},
    {"IntermediateFromMy", ServerChain::IntermediateNotSent, Pem::Root, Pem::None, Pem::Intermediate, nullptr, false,
        true, false},
    // A self-signed certificate outside "Root" is never a trust anchor.
    {"RootOnlyInTheCaStore", ServerChain::SignedByRoot, Pem::None, Pem::Root, Pem::None, nullptr, false, false, false},
    {"RootOnlyInMy", ServerChain::SignedByRoot, Pem::None, Pem::None, Pem::Root, nullptr, false, false, false},
    // Partial chains stay off: an intermediate is no anchor either, wherever it is kept.
    {"IntermediateWithoutItsRoot", ServerChain::IntermediateSent, Pem::None, Pem::Intermediate, Pem::None, nullptr,
        false, false, false},
    {"IntermediateInRootWithoutItsRoot", ServerChain::IntermediateSent, Pem::Intermediate, Pem::None, Pem::None,
        nullptr, false, false, false},
    {"UntrustedRoot", ServerChain::SignedByRoot, Pem::Untrusted, Pem::None, Pem::None, nullptr, false, false, false},
    {"SettingLeavesOutTheCaStore", ServerChain::IntermediateNotSent, Pem::Root, Pem::Intermediate, Pem::None, "Root",
        false, false, true},
    {"SettingWithEmptyPartsAndOtherCase", ServerChain::IntermediateNotSent, Pem::Root, Pem::Intermediate, Pem::None,
        ";;root;;ca;", false, true, true},
    // A store name is a folder name, never a path.
    {"SettingNamesAPath", ServerChain::SignedByRoot, Pem::None, Pem::None, Pem::None, "../stores/Root", false, false,
        false},
    // The scheme is https in any case: the certificate stores are added for "HTTPS" too.
    {"SchemeInCapitals", ServerChain::SignedByRoot, Pem::Root, Pem::None, Pem::None, nullptr, true, true, true},
};

class HttpTransportCertificateStores : public ::testing::TestWithParam<Transport>
{ };

std::string PemOf(const CorStandin::HostedStandin &standin, Pem pem)
{
    switch (pem) {
    case Pem::None:
        return {};
    case Pem::Root:
        return standin.CaCertificatePem();
    case Pem::Intermediate:
        return standin.IntermediateCertificatePem();
    case Pem::RootAndIntermediate:
        return standin.CaCertificatePem() + standin.IntermediateCertificatePem();
    case Pem::Untrusted:
        return standin.UntrustedCaCertificatePem();
    }
    return {};
}

TEST_P(HttpTransportCertificateStores, TrustOnlyTheRootStoreAsAnchor)
{
    const bool curl = GetParam() == Transport::Curl;
    for (const StoreCase &storeCase : kStoreCases) {
        SCOPED_TRACE(storeCase.name);
        CorStandin::HostedStandinOptions options;
        options.chain = storeCase.chain;
        TransportEnvironment environment(options);
        environment.WriteStore("Root", PemOf(environment.Standin(), storeCase.root));
        environment.WriteStore("CA", PemOf(environment.Standin(), storeCase.ca));
        environment.WriteStore("My", PemOf(environment.Standin(), storeCase.my));
        if (storeCase.caStores)
            environment.SetCaStoresSetting(storeCase.caStores);
        const std::string path = std::string(CorStandin::kRemoteAgentBasePath) + "/sites/";
        environment.Standin().ScriptDefault("GET", path, ScriptedReply::Json(200, "[]"));
        std::string url = environment.Https(path);
        if (storeCase.upperCaseScheme)
            url.replace(0, 5, "HTTPS");
        const std::string outcome = OutcomeOf([&] { environment.Send(GetParam(), url, HTTP_VERB_GET); });
        const bool trusted = curl ? storeCase.curlTrusts : storeCase.platformTrusts;
        EXPECT_EQ(outcome, trusted ? "ok" : (curl ? "web 16 code=60" : "web 16 code=7"));
    }
}

// The system's roots are parsed once per process, the stores read for every handshake: a root
// added to "Root" after a first request counts for the next one, one taken away stops counting, and
// a certificate signed by no trusted root stays refused once the system's roots are cached.
TEST_P(HttpTransportCertificateStores, StoreChangedAfterAFirstRequestCountsForTheNext)
{
    const bool curl = GetParam() == Transport::Curl;
    const std::string refused = curl ? "web 16 code=60" : "web 16 code=7";
    TransportEnvironment environment;
    const std::string path = std::string(CorStandin::kRemoteAgentBasePath) + "/sites/";
    environment.Standin().ScriptDefault("GET", path, ScriptedReply::Json(200, "[]"));
    const auto send = [&] {
        return OutcomeOf([&] { environment.Send(GetParam(), environment.Https(path), HTTP_VERB_GET); });
    };
    const struct
    {
        const char *name;
        Pem root;
        const char *outcome;
    } steps[] = {
        {"no root", Pem::None, nullptr},
        {"root added", Pem::Root, "ok"},
        {"another root instead", Pem::Untrusted, nullptr},
        {"root added again", Pem::Root, "ok"},
        {"root taken away", Pem::None, nullptr},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        environment.WriteStore("Root", PemOf(environment.Standin(), step.root));
        EXPECT_EQ(send(), step.outcome ? std::string(step.outcome) : refused);
    }
}

INSTANTIATE_TEST_SUITE_P(BothTransports, HttpTransportCertificateStores,
    ::testing::Values(Transport::Platform, Transport::Curl), CorTest::TransportName);

// The stores themselves, without a handshake.
TEST(HttpTransportCertificateStoreFiles, LoadsPemFoldersAndSaysWhatFailed)
{
    CorTest::TempDir folder;
    CorStandin::HostedStandin standin;
    standin.Start();
    TCertificate::SetStoresFolderForTesting(folder.Path());
    std::filesystem::create_directories(folder / "Root");
    std::filesystem::create_directories(folder / "CA");
    CorTest::WriteFile(folder / "Root" / "a.pem", standin.CaCertificatePem() + standin.UntrustedCaCertificatePem());
    CorTest::WriteFile(folder / "CA" / "a.pem", standin.IntermediateCertificatePem());
    CorTest::WriteFile(folder / "CA" / "b.pem", "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");

    std::vector<TCertificate> root;
    EXPECT_TRUE(TCertificate::TryLoadCertificates(TString(u"ROOT"), root));
    ASSERT_EQ(root.size(), 2u);
    EXPECT_TRUE(root[0].IsSelfSigned());
    X509 *x509 = root[0].AsX509();
    ASSERT_NE(x509, nullptr);
    X509_free(x509);

    // A broken file fails the store; what was read stays.
    std::vector<TCertificate> ca;
    EXPECT_FALSE(TCertificate::TryLoadCertificates(TString(u"CA"), ca));
    ASSERT_EQ(ca.size(), 1u);
    EXPECT_FALSE(ca[0].IsSelfSigned());

    std::vector<TCertificate> none;
    EXPECT_FALSE(TCertificate::TryLoadCertificates(TString(u"Missing"), none));
    EXPECT_FALSE(TCertificate::TryLoadCertificates(TString(u"../Root"), none));
    EXPECT_FALSE(TCertificate::TryLoadCertificates(TString(u"Root/.."), none));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(TCertificate(std::vector<uint8_t>{1, 2, 3}).AsX509(), nullptr);

    const TCertificateStores stores = LoadCertificateStores({TString(u"Root"), TString(u"CA"), TString(u"Root")});
    EXPECT_EQ(stores.size(), 2u);
    EXPECT_EQ(stores.at(TString(u"Root")).size(), 2u);
    TCertificate::SetStoresFolderForTesting(TPath());
}

} // namespace
