#pragma once

#include "platform/corcore/AppConfig.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/JsonHelper.h"

#include "tests/support/TempDir.h"
#include "tests/sync/FailureText.h"
#include "tests/sync/core/LogCapture.h"

#include <boost/json.hpp>

#include <chrono>
#include <filesystem>
#include <string>

namespace CorTest {

// A user repository folder of the test's own, a log to read, and no shared configuration instance
// left over from another test.
class ConfigFolder
{
public:
    ConfigFolder()
    {
        AppConfig::GetInstance().SetUserRepositoryDir(m_repository.Path());
        VizoRuze::DataSyncConfiguration::ResetInstanceForTesting();
    }
    ~ConfigFolder()
    {
        VizoRuze::DataSyncConfiguration::ResetInstanceForTesting();
        AppConfig::GetInstance().SetUserRepositoryDir(TPath());
    }
    ConfigFolder(const ConfigFolder &) = delete;
    ConfigFolder &operator=(const ConfigFolder &) = delete;

    std::filesystem::path DataFolder() const { return m_repository / "CorSyncClient"; }
    std::filesystem::path File() const { return DataFolder() / "CorSyncClientConfiguration.txt"; }
    std::string Text() const { return ReadFile(File()); }

    // Writes the file with a modification time that is later than the current one by the given
    // step, so that a reload is due without waiting for the clock.
    void Edit(const std::string &content, std::chrono::nanoseconds later = std::chrono::seconds(1)) const
    {
        std::filesystem::create_directories(DataFolder());
        const bool existed = std::filesystem::exists(File());
        const auto before = existed ? std::filesystem::last_write_time(File()) : std::filesystem::file_time_type();
        WriteFile(File(), content);
        if (existed)
            std::filesystem::last_write_time(File(), before + later);
    }
    void SetTime(std::filesystem::file_time_type time) const { std::filesystem::last_write_time(File(), time); }
    std::filesystem::file_time_type Time() const { return std::filesystem::last_write_time(File()); }

    LogCapture &Log() { return m_log; }

private:
    TempDir m_repository;
    LogCapture m_log;
};

inline VizoRuze::JsonHelper::Object ParseJson(const std::string &text)
{
    VizoRuze::JsonHelper::Object object;
    VizoRuze::JsonHelper::ParseObject(TString::fromUtf8(text), object);
    return object;
}

} // namespace CorTest
