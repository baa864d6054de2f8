#include "platform/corcore/AppConfig.h"

#include <cstdlib>

namespace {

TPath FromEnvironment(const char *name)
{
    const char *value = std::getenv(name);
    return (value && *value) ? TPath(TString(value)) : TPath();
}

} // namespace

AppConfig &AppConfig::GetInstance()
{
    static AppConfig instance;
    return instance;
}

TPath AppConfig::LogGetDefaultDir() const
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_logDefaultDir)
            return *m_logDefaultDir;
    }
    TPath folder = FromEnvironment("CORSYNC_LOG_DIR");
    if (!folder.IsEmpty())
        return folder;
    folder = FromEnvironment("XDG_STATE_HOME");
    if (folder.IsEmpty()) {
        folder = FromEnvironment("HOME");
        if (folder.IsEmpty())
            return TPath();
        folder.Append(TPath(u".local/state"));
    }
    return folder.Append(TPath(u"Corvane/Logs"));
}

void AppConfig::SetLogDefaultDir(const TPath &folder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_logDefaultDir = folder;
}

void AppConfig::ResetLogDefaultDir()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_logDefaultDir.reset();
}
