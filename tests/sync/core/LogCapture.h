#pragma once

#include "sync/core/Logger.h"

#include "tests/support/TempDir.h"

#include "platform/corcore/AppConfig.h"

#include <string>
#include <vector>

namespace CorTest {

// Opens the sync core's log in a fresh folder for one test and reads back what was written.
class LogCapture
{
public:
    explicit LogCapture(const char *level = "debug")
    {
        VizoRuze::Logger::ResetForTesting();
        AppConfig::GetInstance().SetLogDefaultDir(m_folder.Path());
        VizoRuze::Logger::Init(TString(u"log.txt"), TString(level), TString());
    }
    ~LogCapture() { VizoRuze::Logger::ResetForTesting(); }

    std::filesystem::path File() const { return m_folder / "CorSyncClient" / "log.txt"; }
    std::string Text() const { return ReadFile(File()); }

    // The texts of the lines written at the given severity tag ("error", "warn", "info", "debug").
    std::vector<std::string> Lines(const std::string &tag) const
    {
        std::vector<std::string> lines;
        const std::string text = Text();
        const std::string marker = "] " + tag + ": ";
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            const size_t found = line.find(marker);
            if (found != std::string::npos)
                lines.push_back(line.substr(found + marker.size()));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return lines;
    }

private:
    TempDir m_folder;
};

} // namespace CorTest
