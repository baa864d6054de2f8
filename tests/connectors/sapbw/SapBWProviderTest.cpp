/*
 * Covers the steps around connecting: finding the provider in the registry, choosing its bitness,
 * checking its version and running the prerequisites. The tests swap process-wide hooks, namely
 * the registry reader, the system's bitness, the driver listing, the version reader and the logon
 * file locator, and put them back at the end, because a later test in the same process would
 * inherit them. Results are judged by return value or exception and by the logged lines. Counts of
 * opened keys and version reads show how much work was done and whether it was repeated.
 */
#include "connectors/sapbw/SapBWProtocol.h"

#include "connectors/infrastructure/ProviderFactories.h"
#include "platform/corcore/ClientVersion.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/TSystem.h"
#include "platform/cordata/OdbcDrivers.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/SapBWConnectionHelpers.h"
#include "platform/os/RegistryReader.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/support/ScopedFeature.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

using Os::MemoryRegistryReader;
using View = MemoryRegistryReader::View;

// Bitness detection looks for this key under HKEY_CLASSES_ROOT; its presence in the 32-bit or
// 64-bit view is what counts as an installed provider.
const TString kSapBWClassKey(u"CLSID\\{B01952B0-AF66-11D1-B10D-0060086F6D97}");
// The version check follows a chain: the default value of this key names a class ID, and the
// InprocServer32 key of that class names the library whose folder is examined. The class ID used
// here is made up, so the chain works only if the value is really read.
const TString kSapBWProgIdKey = TString(SapBWConstants::valueProviderName) + u"\\CLSID";
const TString kSapBWClassId(u"{11111111-2222-3333-4444-555555555555}");
const TString kSapBWLibraryKey = TString(u"SOFTWARE\\Classes\\CLSID\\") + kSapBWClassId + u"\\InprocServer32";

// The in-memory registry for a test's scope.
class SapBWScopedRegistry
{
public:
    // Replaces the registry reader for the whole process until the destructor resets it, so two of
    // these must not overlap in time.
    explicit SapBWScopedRegistry(View native = View::View64) : m_reader(std::make_shared<MemoryRegistryReader>(native))
    {
        Os::RegistryReader::SetForTesting(m_reader);
    }
    ~SapBWScopedRegistry() { Os::RegistryReader::SetForTesting(nullptr); }
    MemoryRegistryReader &operator*() const { return *m_reader; }
    MemoryRegistryReader *operator->() const { return m_reader.get(); }

private:
    std::shared_ptr<MemoryRegistryReader> m_reader;
};

// Gives the raw bytes of a registry string, two per character. The buffer is zero-filled, so the
// optional terminator needs no writing: 259 characters with it make 520 bytes.
std::vector<uint8_t> SapBWUnits(const TString &text, bool terminator)
{
    std::vector<uint8_t> bytes((text.size() + (terminator ? 1 : 0)) * sizeof(char16_t), 0);
    std::memcpy(bytes.data(), text.data(), text.size() * sizeof(char16_t));
    return bytes;
}

// One stored value with its type and raw bytes, the string that reading it must return, and the
// line it must log.
struct SapBWRegistryCase
{
    const char *name;
    uint32_t type;
    std::vector<uint8_t> data;
    TString expected;
    const char *logged; // a line the read logs, or null
};

TEST(SapBWProviderRegistry, ReadsStringValuesIntoTheFixedBuffer)
{
    // Three characters are 6 bytes; the extra one makes 7, half a character too many, and the read
    // is expected to drop it.
    std::vector<uint8_t> odd = SapBWUnits(TString(u"abc"), false);
    odd.push_back('d');
    const uint32_t dword = 7;
    // The limit is 520 bytes. 259 characters plus terminator fill it exactly; 260 plus terminator
    // need 522 and give an empty string with error 234, which is ERROR_MORE_DATA. 260 characters
    // without a terminator are again 520 bytes, so they come back complete, with a log line about
    // the missing terminator.
    const SapBWRegistryCase cases[] = {
        {"plain string", Os::REG_SZ, SapBWUnits(TString(u"C:\\SAP\\mdrmsap.dll"), true),
            TString(u"C:\\SAP\\mdrmsap.dll"), nullptr},
        {"expandable string unexpanded", Os::REG_EXPAND_SZ, SapBWUnits(TString(u"%ProgramFiles%\\SAP"), true),
            TString(u"%ProgramFiles%\\SAP"), nullptr},
        {"a DWORD", Os::REG_DWORD,
            std::vector<uint8_t>(
                reinterpret_cast<const uint8_t *>(&dword), reinterpret_cast<const uint8_t *>(&dword) + 4),
            TString(), "Value (Default) in registry is not a string (type 4)"},
        {"520 bytes fit", Os::REG_SZ, SapBWUnits(TString(259, u'a'), true), TString(259, u'a'), nullptr},
        {"522 bytes do not", Os::REG_SZ, SapBWUnits(TString(260, u'a'), true), TString(),
            "Could not read value (Default) from registry, error=234"},
        {"no terminator", Os::REG_SZ, SapBWUnits(TString(260, u'b'), false), TString(260, u'b'),
            "Value (Default) in registry is not a terminated string"},
        {"odd length", Os::REG_SZ, odd, TString(u"abc"), "Value (Default) in registry is not a terminated string"},
    };
    for (const SapBWRegistryCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const FrameTest::PlatformLog log;
        // A fresh registry for each case keeps the value of the previous one from being read.
        SapBWScopedRegistry registry;
        registry->SetValue(
            Os::HKEY_CLASSES_ROOT, View::View64, kSapBWProgIdKey, TString(), testCase.type, testCase.data);
        Os::HKEY key = nullptr;
        ASSERT_EQ(registry->Open(Os::HKEY_CLASSES_ROOT, kSapBWProgIdKey, Os::KEY_READ, &key), Os::ERROR_SUCCESS);
        // A null name asks for the key's default value, which the log lines call (Default).
        EXPECT_EQ(SapBWProtocol::ReadRegistryString(key, nullptr), testCase.expected);
        if (testCase.logged) {
            EXPECT_EQ(log.LinesWith(testCase.logged), 1) << log.Text();
        }
        registry->Close(key);
    }
    const FrameTest::PlatformLog log;
    SapBWScopedRegistry registry;
    // The key exists but holds no value named Path, so the read yields an empty string and logs
    // error 2, ERROR_FILE_NOT_FOUND.
    registry->AddKey(Os::HKEY_CLASSES_ROOT, View::View64, kSapBWProgIdKey);
    Os::HKEY key = nullptr;
    ASSERT_EQ(registry->Open(Os::HKEY_CLASSES_ROOT, kSapBWProgIdKey, Os::KEY_READ, &key), Os::ERROR_SUCCESS);
    const TString name(u"Path");
    EXPECT_EQ(SapBWProtocol::ReadRegistryString(key, &name), TString());
    EXPECT_EQ(log.LinesWith("Could not read value Path from registry, error=2"), 1);
}

// The system and settings that steer the choice, the registry views that hold the provider's key,
// and the expected answer with its log line.
struct SapBWBitnessCase
{
    const char *name;
    bool os64;
    bool integrated;
    bool feature;
    bool prefer32Drivers;
    bool installed32;
    bool installed64;
    DriverBitness expected;
    const char *logged;
};

// With both views filled the 64-bit provider wins, unless the driver listing prefers 32 bits or
// integrated authentication is used with its feature on. The preference is not binding: if the
// preferred view has no key, the other one is taken, as in the first case. When nothing is found
// the answer is DriverBitness64 plus a failure line, also on 32-bit Windows, where a key in the
// 64-bit view goes unnoticed.
TEST(SapBWProviderBitness, DetectsTheInstalledProviderInBothViews)
{
    const SapBWBitnessCase cases[] = {
        {"32-bit only, 64 preferred", true, false, false, false, true, false, DriverBitness32, "Detected x86"},
        {"64-bit only", true, false, false, false, false, true, DriverBitness64, "Detected x64"},
        {"both", true, false, false, false, true, true, DriverBitness64, "Detected x64"},
        {"none", true, false, false, false, false, false, DriverBitness64, "Failed to detect SAP ODBO provider!"},
        {"integrated prefers 32", true, true, true, false, true, true, DriverBitness32, "Detected x86"},
        {"integrated without the switch", true, true, false, false, true, true, DriverBitness64, "Detected x64"},
        {"integrated, only 64", true, true, true, false, false, true, DriverBitness64, "Detected x64"},
        {"drivers prefer 32", true, false, false, true, true, true, DriverBitness32, "Detected x86"},
        {"32-bit windows, one view", false, false, false, false, false, true, DriverBitness64,
            "Failed to detect SAP ODBO provider!"},
    };
    for (const SapBWBitnessCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const FrameTest::PlatformLog log;
        SapBWScopedRegistry registry(testCase.os64 ? View::View64 : View::View32);
        // These overrides are global, so they are set anew for each case and cleared at the end of
        // the loop body.
        TSystem::SetOSIs64BitForTesting(testCase.os64);
        const CorTest::ScopedFeature feature(FeatureIds::kSapBWIntegratedAuth, testCase.feature);
        OdbcDrivers::ListingForTesting listing;
        listing.prefer32Bit = testCase.prefer32Drivers;
        OdbcDrivers::SetListingForTesting(listing);
        if (testCase.installed32)
            registry->AddKey(Os::HKEY_CLASSES_ROOT, View::View32, kSapBWClassKey);
        if (testCase.installed64)
            registry->AddKey(Os::HKEY_CLASSES_ROOT, View::View64, kSapBWClassKey);
        AttributeMap attributes{{DataConnectionAttrs::attrClass, SapBWConstants::valueClassAttr}};
        if (testCase.integrated)
            attributes[DataConnectionAttrs::attrAuthentication] = SapBWConstants::valueAuthIntegrated;
        EXPECT_EQ(SapBWProtocol::DetectDriverBitness(attributes), testCase.expected);
        const std::string logged = testCase.logged;
        // Expands the short form from the table: "Detected x86" loses its first 9 characters, and
        // "x86" is put into the full sentence with the registry key. The failure text is used as
        // it stands.
        const std::string line = logged.rfind("Detected ", 0) == 0
            ? "Detected " + logged.substr(9) + " SAP ODBO provider (reg key " + kSapBWClassKey.toUtf8() + ")."
            : logged;
        EXPECT_EQ(log.LinesWith(line), 1) << log.Text();
        // Every key that detection opened must be closed again, and no view may be opened more
        // than once: two on a 64-bit system, one on a 32-bit system.
        EXPECT_EQ(registry->OpenKeyCount(), 0);
        EXPECT_LE(registry->OpenCount(), testCase.os64 ? 2 : 1);
        OdbcDrivers::SetListingForTesting(std::nullopt);
        TSystem::SetOSIs64BitForTesting(std::nullopt);
    }
}

// Runs detection against the platform's own registry, kept in a temporary folder through the
// environment variable, instead of the in-memory reader. The log spans both detections, so the
// failure line comes from the first and the success line from the second, after the key was
// created.
TEST(SapBWProviderBitness, ReadsThePlatformRegistryFile)
{
    CorTest::TempDir folder;
    const CorTest::ScopedEnv registryFolder("CORSYNC_REGISTRY_DIR", folder.StdPath().c_str());
    const FrameTest::PlatformLog log;
    TSystem::SetOSIs64BitForTesting(true);
    EXPECT_EQ(SapBWProtocol::DetectDriverBitness(AttributeMap()), DriverBitness64);
    EXPECT_EQ(log.LinesWith("Failed to detect SAP ODBO provider!"), 1);
    Os::HKEY key = nullptr;
    ASSERT_EQ(Os::RegCreateKey(Os::HKEY_CLASSES_ROOT, kSapBWClassKey, &key), Os::ERROR_SUCCESS);
    Os::RegCloseKey(key);
    EXPECT_EQ(SapBWProtocol::DetectDriverBitness(AttributeMap()), DriverBitness64);
    EXPECT_EQ(log.LinesWith("Detected x64 SAP ODBO provider"), 1);
    // The class registrations are the machine's Classes key.
    ASSERT_EQ(Os::RegOpenKeyEx(
                  Os::HKEY_LOCAL_MACHINE, TString(u"SOFTWARE\\Classes\\") + kSapBWClassKey, 0, Os::KEY_READ, &key),
        Os::ERROR_SUCCESS);
    Os::RegCloseKey(key);
    TSystem::SetOSIs64BitForTesting(std::nullopt);
}

// Each case runs in a process of its own: the version is read once per process.
struct SapBWVersionCase
{
    const char *name;
    const char *installed; // null: no provider registered
    bool accepted;
};

// Makes GoogleTest print the case name instead of the struct's bytes.
void PrintTo(const SapBWVersionCase &versionCase, std::ostream *out)
{
    *out << versionCase.name;
}

class SapBWProviderVersions : public ::testing::TestWithParam<SapBWVersionCase>
{ };

// Eight threads check at once, and the counters show that the version was read a single time while
// each thread still got the verdict for itself.
TEST_P(SapBWProviderVersions, ChecksOnceUnderEightThreads)
{
    SapBWScopedRegistry registry;
    // With no provider installed the registry stays empty, so the check finds no library and does
    // not call the version reader.
    if (GetParam().installed) {
        registry->SetString(Os::HKEY_CLASSES_ROOT, View::View64, kSapBWProgIdKey, TString(), kSapBWClassId);
        registry->SetString(Os::HKEY_LOCAL_MACHINE, View::View64, kSapBWLibraryKey, TString(),
            TString(u"/opt/sap/frontend/mdrmsap.dll"), Os::REG_EXPAND_SZ);
    }
    // Atomic because the reader runs on whichever thread gets there first.
    std::atomic<int> reads{0};
    SetClientVersionReaderForTesting([&](const TPath &directory, VersionNumber &version, int product) {
        ++reads;
        // The reader receives the folder of the registered library, without the file name
        // mdrmsap.dll.
        EXPECT_EQ(directory, TPath(u"/opt/sap/frontend"));
        EXPECT_EQ(product, 7200);
        version = VersionNumber(GetParam().installed);
    });
    const AttributeMap attributes{{DataConnectionAttrs::attrClass, SapBWConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"bw.example"}, {DataConnectionAttrs::attrPassword, u"secret9"}};
    std::atomic<int> refusals{0};
    std::vector<std::thread> threads;
    for (int index = 0; index < 8; ++index) {
        threads.emplace_back([&] {
            try {
                SapBWProtocol::CheckProviderVersion(attributes);
            } catch (const DataSourceException &failure) {
                // Caught inside the thread, since an exception leaving a thread function would end
                // the process.
                ++refusals;
                EXPECT_EQ(failure.GetType(), 2);
                // The semicolon closes the version, so a longer number that merely starts the same
                // way would not match.
                EXPECT_NE(failure.GetMessage().toUtf8().find(std::string("version ") + GetParam().installed + ";"),
                    std::string::npos)
                    << failure.GetMessage().toUtf8();
                EXPECT_EQ(failure.GetAttribute(DataConnectionAttrs::attrServer), TString(u"bw.example"));
                EXPECT_EQ(failure.GetAttribute(DataConnectionAttrs::attrClass), TString(u"sapbw"));
                // The exception carries the server and class for the user's message but must not
                // carry the password along.
                EXPECT_TRUE(failure.GetAttribute(DataConnectionAttrs::attrPassword).empty());
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // A version that is too old is refused for all eight callers, not just for the one that read
    // it.
    EXPECT_EQ(refusals, GetParam().accepted ? 0 : 8);
    EXPECT_EQ(reads, GetParam().installed ? 1 : 0);
    // The two opens are the provider name's key and the library key. Without a provider the first
    // lookup already fails, which leaves one.
    EXPECT_EQ(registry->OpenCount(), GetParam().installed ? 2 : 1);
    // The reader refers to local variables of this test, so it must be removed before they go
    // away.
    SetClientVersionReaderForTesting(nullptr);
}

// The limit is 7.20: 6.40 and 7.10 are refused, 7.20 and above pass. The last cases pass although
// they are numerically lower: 0.0.5, no provider at all, the single part "6", and "6.4294967296",
// whose second part is 2^32, one more than 32 bits can hold.
INSTANTIATE_TEST_SUITE_P(SapBWProvider, SapBWProviderVersions,
    ::testing::Values(SapBWVersionCase{"v6_40", "6.40", false}, SapBWVersionCase{"v7_10", "7.10", false},
        SapBWVersionCase{"v7_20", "7.20", true}, SapBWVersionCase{"v7_30", "7.30", true},
        SapBWVersionCase{"v8_0", "8.0", true}, SapBWVersionCase{"v0_0_5", "0.0.5", true},
        SapBWVersionCase{"Missing", nullptr, true}, SapBWVersionCase{"OnePart", "6", true},
        SapBWVersionCase{"PartAbove32Bits", "6.4294967296", true}),
    [](const ::testing::TestParamInfo<SapBWVersionCase> &info) { return info.param.name; });

TEST(SapBWProviderTooOld, NamesBothVersions)
{
    // The arguments go in as installed major and minor, then required major and minor. The
    // installed version is followed by a semicolon, which the version test above relies on.
    EXPECT_EQ(LookupTFmtStr(344109059).arg(7).arg(10).arg(7).arg(20).str().toUtf8(),
        "The SAP BW OLE DB for OLAP provider is version 7.10; the connection needs version 7.20 or later.");
}

// Not finding a logon file is no obstacle: the locator returns an empty path and the check still
// succeeds. An exception from the locator, however, reaches the caller instead of turning into
// false.
TEST(SapBWProviderPrerequisites, PassThroughTheFactoryRule)
{
    const AttributeMap attributes{{DataConnectionAttrs::attrClass, SapBWConstants::valueClassAttr}};
    EXPECT_TRUE(Connect::factories::PrerequisitesConnectOnThread<SapBWProtocol>::Check(attributes));
    int searches = 0;
    SapBWConnectionHelpers::SetSapLogonIniLocator([&] {
        ++searches;
        return TPath();
    });
    EXPECT_TRUE(Connect::factories::PrerequisitesConnectOnThread<SapBWProtocol>::Check(attributes));
    EXPECT_EQ(searches, 1);
    SapBWConnectionHelpers::SetSapLogonIniLocator(
        []() -> TPath { throw DataSourceException(TString(u"The SAP logon configuration cannot be read.")); });
    EXPECT_THROW(
        Connect::factories::PrerequisitesConnectOnThread<SapBWProtocol>::Check(attributes), DataSourceException);
    SapBWConnectionHelpers::SetSapLogonIniLocator(nullptr);
}

// A missing provider passes the version check above, so it is the constructor that has to report
// it, with its own failure type 7 and a message naming the interface.
TEST(SapBWProviderPrerequisites, WithoutTheProviderTheProtocolRefuses)
{
    try {
        RefCntPtr<SapBWProtocol> protocol = new SapBWProtocol(AttributeMap{{DataConnectionAttrs::attrClass, u"sapbw"}});
        FAIL() << "a protocol was made without a provider";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 7);
        EXPECT_NE(failure.GetMessage().toUtf8().find("OLE DB for OLAP"), std::string::npos);
    }
}

} // namespace
