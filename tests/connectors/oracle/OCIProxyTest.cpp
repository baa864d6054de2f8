// The proxy over the stand-in client library: loading by bare name and by path, the missing
// library and entry point, one instance for racing first calls, the NLS environment and the
// environment's statuses. The proxy is made once per process, so the suites that decide how it is
// made run each case in a process of its own.
#include "connectors/oracle/OCIProxy.h"
#include "connectors/oracle/OCIDebugProxy.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/TLibrary.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/NLSLang.h"
#include "tests/connectors/oracle/FakeOci.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace oci_proxy_test {

std::string StandInPath(const char *folder)
{
    return CorTest::FromProgramFolder(COR_FAKEOCI_DIR) + "/../" + folder + "/libclntsh.so";
}

// Asks the loader without changing anything: RTLD_NOLOAD gives a handle only for a library that is
// already loaded. Such a handle counts as one more reference, which dlclose gives back.
bool IsLoaded(const std::string &path)
{
    void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    ::dlclose(handle);
    return true;
}

// Gives the tests a DllProxy for a library of their choice, so that loading can be tried without
// making the one OCIProxy of the process.
class LibraryStandIn : public DllProxy
{
public:
    LibraryStandIn(const TString &library, bool allowPathLoad) : DllProxy(library, allowPathLoad, TLibrary::NoHints) { }
};

// A bare name gets "lib" in front and ".so" behind, except that oci, in either case, becomes
// libclntsh.so. A path or a name that is already a file name stays as it is, including a version
// ending such as ".so.19.1".
TEST(OciProxyLoader, NamesTheLibraryTheLoaderLooksFor)
{
    struct Case
    {
        const char16_t *library;
        const char16_t *file;
    } const cases[] = {
        {u"oci", u"libclntsh.so"},
        {u"OCI", u"libclntsh.so"},
        {u"odbc", u"libodbc.so"},
        {u"/opt/client/libclntsh.so.19.1", u"/opt/client/libclntsh.so.19.1"},
        {u"libclntsh.so", u"libclntsh.so"},
    };
    for (const Case &entry : cases)
        EXPECT_EQ(TLibrary::NormalizeLibPath(TString(entry.library)), TString(entry.file))
            << TString(entry.library).toUtf8();
}

TEST(OciProxyLoader, AMissingLibraryIsDriverNotFoundNamingIt)
{
    // The type and the message must be the same whether or not the search path may be used. The
    // message names the file looked for, with prefix and ending, and not the short name passed in.
    for (bool allowPathLoad : {true, false}) {
        try {
            LibraryStandIn library(TString(u"corsync-no-such-client"), allowPathLoad);
            FAIL() << "loaded a library no folder holds";
        } catch (const DataSourceException &exception) {
            EXPECT_EQ(exception.GetType(), DataSourceExceptionTypes::kDriverNotFound);
            EXPECT_NE(exception.GetMessage().toUtf8().find("libcorsync-no-such-client.so"), std::string::npos)
                << exception.GetMessage().toUtf8();
        }
    }
}

TEST(OciProxyLoader, AMissingFunctionIsDriverNotFoundNamingIt)
{
    // Loading succeeds with path loading switched off because a full path is given. The known
    // function is looked up first, so that the failure below can only be due to the unknown name.
    RefCntPtr<LibraryStandIn> library(new LibraryStandIn(TString::fromUtf8(StandInPath("whole")), false));
    EXPECT_NE(library->LoadFunction("OCIStmtFetch2"), nullptr);
    try {
        library->LoadFunction("OCINoSuchCall");
        FAIL() << "found a function the library lacks";
    } catch (const DataSourceException &exception) {
        EXPECT_EQ(exception.GetType(), DataSourceExceptionTypes::kDriverNotFound);
        EXPECT_NE(exception.GetMessage().toUtf8().find("OCINoSuchCall"), std::string::npos);
    }
}

class OciProxyEnvironment : public CorTest::OciFixture
{ };

TEST_F(OciProxyEnvironment, NumericCharactersArePutBackAndThenNeverWrittenAgain)
{
    // Starts from the swapped pair, comma for decimals and point for groups, so that the
    // correction to ".," can be seen.
    CorTest::ScopedEnv numeric("NLS_NUMERIC_CHARACTERS", ",.");
    OCIProxy::GetSingleton();
    ASSERT_STREQ(std::getenv("NLS_NUMERIC_CHARACTERS"), ".,");
    // A write allocates a new entry: an unchanged address shows that no call wrote the variable.
    const char *numericEntry = std::getenv("NLS_NUMERIC_CHARACTERS");
    const char *langEntry = std::getenv("NLS_LANG");
    // Eight threads make 50 calls each. Changing the environment while other threads read it is a
    // data race, so the variables may be written only when the proxy is made and not on later
    // calls.
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread)
        threads.emplace_back([] {
            for (int call = 0; call < 50; ++call)
                OCIProxy::GetSingleton();
        });
    for (std::thread &thread : threads)
        thread.join();
    // These compare the pointers and not the text. An equal text at a new address would mean that
    // the variable was written again.
    EXPECT_EQ(std::getenv("NLS_NUMERIC_CHARACTERS"), numericEntry);
    EXPECT_EQ(std::getenv("NLS_LANG"), langEntry);
}

TEST_F(OciProxyEnvironment, ASetNlsLangIsLeftAlone)
{
    CorTest::ScopedEnv lang("NLS_LANG", "JAPANESE_JAPAN.JA16SJIS");
    // A German locale is set beside the Japanese NLS_LANG, so a proxy that wrongly followed the
    // locale would change the value checked below.
    CorTest::ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
    OCIProxy::GetSingleton();
    EXPECT_STREQ(std::getenv("NLS_LANG"), "JAPANESE_JAPAN.JA16SJIS");
    EXPECT_EQ(Log().find("Could not match NLS_LANG"), std::string::npos);
}

TEST_F(OciProxyEnvironment, AnUnsetNlsLangFollowsTheUserLocale)
{
    CorTest::ScopedEnv lang("NLS_LANG", nullptr);
    // The language de gives GERMAN and the territory AT gives AUSTRIA, while "@euro" has no
    // influence. LC_ALL is used because it overrides the other locale variables.
    CorTest::ScopedEnv locale("LC_ALL", "de_AT.UTF-8@euro");
    OCIProxy::GetSingleton();
    EXPECT_STREQ(std::getenv("NLS_LANG"), "GERMAN_AUSTRIA.AL32UTF8");
}

TEST_F(OciProxyEnvironment, AnUnmatchedLocaleLeavesNlsLangUnsetWithAWarning)
{
    CorTest::ScopedEnv lang("NLS_LANG", nullptr);
    // The C locale names neither a language nor a territory, so nothing can be derived from it.
    // The proxy is still made, and only a warning is logged.
    CorTest::ScopedEnv locale("LC_ALL", "C");
    OCIProxy::GetSingleton();
    EXPECT_EQ(std::getenv("NLS_LANG"), nullptr);
    EXPECT_NE(Log().find("OCIWrapper:  Could not match NLS_LANG with locale. Using default."), std::string::npos);
}

// Statuses other than OCI_ERROR are handed back for the caller to judge, even OCI_INVALID_HANDLE.
// Only OCI_ERROR becomes an exception, with a line in the log.
TEST_F(OciProxyEnvironment, CreateEnvironmentRaisesOnlyForError)
{
    RefCntPtr<OCIProxy> proxy = OCIProxy::GetSingleton();
    for (int status : {OCI_SUCCESS_WITH_INFO, OCI_INVALID_HANDLE}) {
        m_fake.SetEnvCreateStatus(status);
        OCIEnv *environment = nullptr;
        EXPECT_EQ(proxy->CreateEnvironment(&environment), status);
        // Not each of these statuses need come with an environment, so it is freed only if one was
        // handed out.
        if (environment)
            proxy->OCIHandleFree(environment, OCI_HTYPE_ENV);
    }
    m_fake.SetEnvCreateStatus(OCI_ERROR);
    OCIEnv *environment = nullptr;
    try {
        proxy->CreateEnvironment(&environment);
        FAIL() << "a failed environment was returned";
    } catch (const DataSourceException &exception) {
        EXPECT_EQ(exception.GetType(), DataSourceExceptionTypes::kGeneral);
    }
    EXPECT_NE(Log().find("OCIWrapper:  OCIEnvNlsCreate (release) unexpectedly failed."), std::string::npos);
}

// The allocation functions given at creation must also serve the handles and descriptors made from
// the environment later. The context pointer carries the counters to the callbacks, which capture
// nothing.
TEST_F(OciProxyEnvironment, HandlesComeFromTheEnvironmentsMemoryCallbacks)
{
    struct Counts
    {
        int allocations = 0;
        int frees = 0;
    } counts;
    OCIMallocFn allocate = [](void *context, std::size_t size) -> void * {
        ++static_cast<Counts *>(context)->allocations;
        return std::malloc(size);
    };
    OCIFreeFn release = [](void *context, void *memory) {
        ++static_cast<Counts *>(context)->frees;
        std::free(memory);
    };
    RefCntPtr<OCIProxy> proxy = OCIProxy::GetSingleton();
    OCIEnv *environment = nullptr;
    ASSERT_EQ(proxy->OCIEnvNlsCreate(&environment, OCI_THREADED | OCI_OBJECT, &counts, allocate, nullptr, release, 0,
                  nullptr, OCI_UTF16ID, OCI_UTF16ID),
        OCI_SUCCESS);
    void *error = nullptr;
    void *timestamp = nullptr;
    ASSERT_EQ(proxy->OCIHandleAlloc(environment, &error, OCI_HTYPE_ERROR, 0, nullptr), OCI_SUCCESS);
    ASSERT_EQ(proxy->OCIDescriptorAlloc(environment, &timestamp, OCI_DTYPE_TIMESTAMP, 0, nullptr), OCI_SUCCESS);
    // One allocation each for the environment, the error handle and the timestamp descriptor.
    EXPECT_EQ(counts.allocations, 3);
    // Only the environment is freed. Its children go with it, which is why three frees are
    // expected from this single call.
    proxy->OCIHandleFree(environment, OCI_HTYPE_ENV);
    EXPECT_EQ(counts.frees, 3);
}

// The names are looked up by slot number, so the list has to follow the order of the EntryPoint
// enumeration. Adding or moving an entry point means changing it here too.
TEST_F(OciProxyEnvironment, TheEntryPointsLoadInTheirTableOrder)
{
    const char *expected[] = {"OCIErrorGet", "OCIHandleAlloc", "OCIHandleFree", "OCIDescriptorAlloc",
        "OCIDescriptorFree", "OCIArrayDescriptorAlloc", "OCIArrayDescriptorFree", "OCIEnvNlsCreate", "OCILogon",
        "OCILogoff", "OCIServerAttach", "OCIServerDetach", "OCISessionBegin", "OCISessionEnd", "OCIDescribeAny",
        "OCIParamGet", "OCIAttrGet", "OCIAttrSet", "OCIStmtPrepare", "OCIStmtExecute", "OCIStmtFetch", "OCIStmtFetch2",
        "OCIBreak", "OCIDefineByPos", "OCIDateTimeGetDate", "OCIDateTimeGetTime", "OCIIntervalGetYearMonth",
        "OCIIntervalGetDaySecond", "OCIBindByPos", "OCIBindArrayOfStruct", "OCIDateTimeConstruct"};
    // Stops the test when the lengths differ, before the loop could read past the end of the list.
    ASSERT_EQ(std::size(expected), static_cast<std::size_t>(OCIProxy::kEntryPointCount));
    for (int slot = 0; slot < OCIProxy::kEntryPointCount; ++slot)
        EXPECT_STREQ(OCIProxy::EntryPointName(static_cast<OCIProxy::EntryPoint>(slot)), expected[slot]);
}

// Each case of the suites below runs in a process of its own: the first GetSingleton decides.

class OciProxyLoadPath : public CorTest::OciFixture
{ };

TEST_F(OciProxyLoadPath, ABareNameLoadsTheClientFoundOnTheLibraryPath)
{
    RefCntPtr<OCIProxy> proxy = OCIProxy::GetSingleton();
    // For a bare name the proxy reports the file name it asked the loader for, not the folder in
    // which it was found.
    EXPECT_EQ(proxy->GetLibraryFile(), TString(u"libclntsh.so"));
    EXPECT_FALSE(OCIProxy::IsDebugProxy());
    // The proxy calls the library the controls reach.
    OCIEnv *environment = nullptr;
    ASSERT_EQ(proxy->CreateEnvironment(&environment), OCI_SUCCESS);
    EXPECT_EQ(m_fake.CallCount("OCIEnvNlsCreate"), 1);
    proxy->OCIHandleFree(environment, OCI_HTYPE_ENV);
}

TEST_F(OciProxyLoadPath, AFullPathIsLoadedAndBothPathsAreLogged)
{
    // The copy has a path of its own, so the loader keeps it apart from the library m_fake
    // controls, and the two count their calls separately. That is how the test can tell which one
    // the proxy calls.
    const std::filesystem::path copy = m_folder / "client" / "libclntsh.so";
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(StandInPath("whole"), copy);
    // Must come before the first GetSingleton, which loads whatever path is stored at that time.
    OCIProxy::SetFullPath(TString::fromUtf8(copy.string()));
    RefCntPtr<OCIProxy> proxy = OCIProxy::GetSingleton();
    EXPECT_TRUE(IsLoaded(copy.string()));
    EXPECT_EQ(proxy->GetLibraryFile(), TString::fromUtf8(copy.string()));
    CorTest::FakeOci copied(copy.string());
    copied.Reset();
    OCIEnv *environment = nullptr;
    ASSERT_EQ(proxy->CreateEnvironment(&environment), OCI_SUCCESS);
    EXPECT_EQ(copied.CallCount("OCIEnvNlsCreate"), 1);
    // A count of zero here rules out that the proxy went to the library on the search path after
    // all.
    EXPECT_EQ(m_fake.CallCount("OCIEnvNlsCreate"), 0);
    proxy->OCIHandleFree(environment, OCI_HTYPE_ENV);
    EXPECT_NE(Log().find("OCIProxy::SetFullPath change OCI Path from oci to " + copy.string()), std::string::npos);

    // Once the proxy exists the stored path changes, the loaded library does not.
    OCIProxy::SetFullPath(TString::fromUtf8(StandInPath("whole")));
    EXPECT_EQ(OCIProxy::GetSingleton().get(), proxy.get());
    EXPECT_EQ(OCIProxy::GetSingleton()->GetLibraryFile(), TString::fromUtf8(copy.string()));
}

TEST_F(OciProxyLoadPath, AMissingPathIsOnlyLogged)
{
    const std::string missing = (m_folder / "nowhere" / "libclntsh.so").string();
    OCIProxy::SetFullPath(TString::fromUtf8(missing));
    EXPECT_NE(Log().find("OCIProxy::SetFullPath can not locate oci in " + missing + ", please double check."),
        std::string::npos);
    // The path that was not found has not been stored, so the proxy still loads the client by its
    // bare name.
    EXPECT_EQ(OCIProxy::GetSingleton()->GetLibraryFile(), TString(u"libclntsh.so"));
}

TEST_F(OciProxyLoadPath, WithoutPathLoadABareNameIsRefused)
{
    SetOracleAllowPathLoadOption(false);
    try {
        OCIProxy::GetSingleton();
        FAIL() << "loaded from the search path while that is switched off";
    } catch (const DataSourceException &exception) {
        EXPECT_EQ(exception.GetType(), DataSourceExceptionTypes::kDriverNotFound);
    }
    // The switch concerns the search path only, and a full path is loaded in spite of it. The call
    // also shows that the refused attempt left no half-made instance behind.
    OCIProxy::SetFullPath(TString::fromUtf8(StandInPath("whole")));
    EXPECT_NO_THROW(OCIProxy::GetSingleton());
    SetOracleAllowPathLoadOption(true);
}

class OciProxyMissingFunction : public CorTest::OciFixture
{ };

// The entry points are looked up when the proxy is made, so an incomplete client is refused at
// once and not at the first use of the function. The failed attempt is not remembered.
TEST_F(OciProxyMissingFunction, NamesTheFunctionAndALaterCallTriesAgain)
{
    OCIProxy::SetFullPath(TString::fromUtf8(StandInPath("lacking")));
    try {
        OCIProxy::GetSingleton();
        FAIL() << "a library lacking an entry point made a proxy";
    } catch (const DataSourceException &exception) {
        EXPECT_EQ(exception.GetType(), DataSourceExceptionTypes::kDriverNotFound);
        EXPECT_NE(exception.GetMessage().toUtf8().find("OCIBindArrayOfStruct"), std::string::npos)
            << exception.GetMessage().toUtf8();
    }
    OCIProxy::SetFullPath(TString::fromUtf8(StandInPath("whole")));
    RefCntPtr<OCIProxy> proxy;
    // The assignment stands inside the macro so that the proxy made by this second attempt can be
    // examined afterwards.
    ASSERT_NO_THROW(proxy = OCIProxy::GetSingleton());
    EXPECT_EQ(proxy->GetLibraryFile(), TString::fromUtf8(StandInPath("whole")));
}

class OciProxySingleInstance : public CorTest::OciFixture
{ };

TEST_F(OciProxySingleInstance, EightRacingFirstCallsGetOneInstance)
{
    std::atomic<int> ready{0};
    OCIProxy *seen[8] = {};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread)
        threads.emplace_back([&, thread] {
            ++ready;
            // Each thread waits here until all eight have started, so that their first calls fall
            // as close together as possible and really compete.
            while (ready.load() < 8) { }
            // Each thread writes to its own slot, so no lock is needed, and the slots are read
            // only after the joins. The bare pointers are just compared, not used.
            seen[thread] = OCIProxy::GetSingleton().get();
        });
    for (std::thread &thread : threads)
        thread.join();
    for (OCIProxy *proxy : seen)
        EXPECT_EQ(proxy, seen[0]);
    // Eight null pointers would also be equal to each other, so this has to be checked separately.
    EXPECT_NE(seen[0], nullptr);
}

// The switch is read when the proxy is made and then has no more effect: after it is turned off,
// the same debug proxy is still returned.
TEST_F(OciProxySingleInstance, TheDriverDebugSwitchChoosesTheDebugProxyOnce)
{
    AppConfig::GetInstance().SetDriverDebug(true);
    RefCntPtr<OCIProxy> proxy = OCIProxy::GetSingleton();
    EXPECT_NE(dynamic_cast<OCIDebugProxy *>(proxy.get()), nullptr);
    EXPECT_TRUE(OCIProxy::IsDebugProxy());
    AppConfig::GetInstance().SetDriverDebug(false);
    EXPECT_EQ(OCIProxy::GetSingleton().get(), proxy.get());
    EXPECT_TRUE(OCIProxy::IsDebugProxy());
}

} // namespace oci_proxy_test
