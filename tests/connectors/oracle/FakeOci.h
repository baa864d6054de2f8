#pragma once

// The stand-in client library's controls for the Oracle client layer's tests, reached with dlsym
// on the library the connector loads (by its bare name, found through LD_LIBRARY_PATH), and a
// fixture with a fresh script, log and settings file per test.

#include "connectors/oracle/OCIProxy.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/TSettings.h"
#include "tests/support/OpenLogFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/fakeoci/FakeOCIControls.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace CorTest {

class FakeOci
{
public:
    explicit FakeOci(const std::string &library = "libclntsh.so")
    {
        m_handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!m_handle)
            throw std::runtime_error(std::string("the stand-in client library is not found: ") + ::dlerror());
        Reset = Get<FakeOCI_ResetFn>("FakeOCI_Reset");
        AddService = Get<FakeOCI_AddServiceFn>("FakeOCI_AddService");
        AddUser = Get<FakeOCI_AddUserFn>("FakeOCI_AddUser");
        SetExternalUser = Get<FakeOCI_SetExternalUserFn>("FakeOCI_SetExternalUser");
        SetEnvCreateStatus = Get<FakeOCI_SetEnvCreateStatusFn>("FakeOCI_SetEnvCreateStatus");
        FailNext = Get<FakeOCI_FailNextFn>("FakeOCI_FailNext");
        AddQuery = Get<FakeOCI_AddQueryFn>("FakeOCI_AddQuery");
        AddTable = Get<FakeOCI_AddTableFn>("FakeOCI_AddTable");
        WaitHeld = Get<FakeOCI_WaitHeldFn>("FakeOCI_WaitHeld");
        ReleaseHeld = Get<FakeOCI_ReleaseHeldFn>("FakeOCI_ReleaseHeld");
        SetBreakFails = Get<FakeOCI_SetBreakFailsFn>("FakeOCI_SetBreakFails");
        CallCount = Get<FakeOCI_CallCountFn>("FakeOCI_CallCount");
        LastValue = Get<FakeOCI_LastValueFn>("FakeOCI_LastValue");
        LiveHandles = Get<FakeOCI_LiveHandlesFn>("FakeOCI_LiveHandles");
        SetError = Get<FakeOCI_SetErrorFn>("FakeOCI_SetError");
        BatchCount = Get<FakeOCI_BatchCountFn>("FakeOCI_BatchCount");
        BatchRows = Get<FakeOCI_BatchRowsFn>("FakeOCI_BatchRows");
        BatchValueFn = Get<FakeOCI_BatchValueFn>("FakeOCI_BatchValue");
        SimulateFault = Get<FakeOCI_SimulateFaultFn>("FakeOCI_SimulateFault");
        AnswerPrefix = Get<FakeOCI_AnswerPrefixFn>("FakeOCI_AnswerPrefix");
        ExecutedCount = Get<FakeOCI_ExecutedCountFn>("FakeOCI_ExecutedCount");
        ExecutedFn = Get<FakeOCI_ExecutedFn>("FakeOCI_Executed");
    }
    ~FakeOci() { ::dlclose(m_handle); }
    FakeOci(const FakeOci &) = delete;
    FakeOci &operator=(const FakeOci &) = delete;

    template<typename Function>
    Function Get(const char *name) const
    {
        void *address = ::dlsym(m_handle, name);
        if (!address)
            throw std::runtime_error(std::string("the stand-in lacks ") + name);
        return reinterpret_cast<Function>(address);
    }

    // The text a batch's row received in a column; "<null>" for a null.
    std::string BatchValue(int batch, int row, int column) const
    {
        char text[256];
        return BatchValueFn(batch, row, column, text, sizeof text) < 0 ? std::string("<null>") : std::string(text);
    }

    // The statements executed since the reset, in order.
    std::vector<std::string> Executed() const
    {
        std::vector<std::string> statements;
        for (int index = 0; index < ExecutedCount(); ++index) {
            std::string text(static_cast<std::size_t>(ExecutedFn(index, nullptr, 0)) + 1, '\0');
            ExecutedFn(index, text.data(), static_cast<int>(text.size()));
            text.pop_back();
            statements.push_back(text);
        }
        return statements;
    }

    // Scripts a query whose rows are given as one text per cell (nullptr for a null).
    void Query(const char *sql, const std::vector<FakeOCI_Column> &columns, const std::vector<const char *> &cells,
        FakeOCI_QueryOptions options = {}) const
    {
        const int columnCount = static_cast<int>(columns.size());
        AddQuery(sql, columns.data(), columnCount, cells.data(),
            columnCount == 0 ? 0 : static_cast<int>(cells.size()) / columnCount, &options);
    }

    FakeOCI_ResetFn Reset;
    FakeOCI_AddServiceFn AddService;
    FakeOCI_AddUserFn AddUser;
    FakeOCI_SetExternalUserFn SetExternalUser;
    FakeOCI_SetEnvCreateStatusFn SetEnvCreateStatus;
    FakeOCI_FailNextFn FailNext;
    FakeOCI_AddQueryFn AddQuery;
    FakeOCI_AddTableFn AddTable;
    FakeOCI_WaitHeldFn WaitHeld;
    FakeOCI_ReleaseHeldFn ReleaseHeld;
    FakeOCI_SetBreakFailsFn SetBreakFails;
    FakeOCI_CallCountFn CallCount;
    FakeOCI_LastValueFn LastValue;
    FakeOCI_LiveHandlesFn LiveHandles;
    FakeOCI_SetErrorFn SetError;
    FakeOCI_BatchCountFn BatchCount;
    FakeOCI_BatchRowsFn BatchRows;
    FakeOCI_BatchValueFn BatchValueFn;
    FakeOCI_SimulateFaultFn SimulateFault;
    FakeOCI_AnswerPrefixFn AnswerPrefix;
    FakeOCI_ExecutedCountFn ExecutedCount;
    FakeOCI_ExecutedFn ExecutedFn;

private:
    void *m_handle = nullptr;
};

// A VARCHAR2 column of chars characters, a NUMBER column, and so on, as the stand-in describes them.
inline FakeOCI_Column TextColumn(const char *name, int chars, int rawType = 1)
{
    return FakeOCI_Column{name, rawType, chars * 4, chars, 0, 0, 1, 0};
}
inline FakeOCI_Column NumberColumn(const char *name, int precision, int scale = 0)
{
    return FakeOCI_Column{name, 2, 22, 0, precision, scale, 1, 0};
}
inline FakeOCI_Column TypedColumn(const char *name, int rawType, int dataSize = 8)
{
    return FakeOCI_Column{name, rawType, dataSize, 0, 0, 0, 1, 0};
}

// A fresh script with the service "orcl" and the user scott/tiger, the log in a temporary file
// (debug lines included) and the settings in a temporary file.
class OciFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_fake.Reset();
        m_fake.AddService("orcl");
        m_fake.AddUser("scott", "tiger");
        m_logFile = m_folder / "log.txt";
        LogImpl::Get().Open(TPath(m_logFile));
        LogImpl::Get().SetMinimalAcceptedSeverity(TString(u"debug"));
        TSettings::SetFileForTesting(TPath(m_folder / "settings.ini"));
    }
    void TearDown() override
    {
        LogImpl::Get().Close();
        LogImpl::Get().SetMinimalAcceptedSeverity(TString());
        TSettings::SetFileForTesting(TPath());
    }
    std::string Log() const { return ReadOpenLogFile(m_logFile); }

    TempDir m_folder;
    std::filesystem::path m_logFile;
    FakeOci m_fake;
};

} // namespace CorTest
