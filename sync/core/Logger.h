#pragma once

#include "platform/corcore/LogImpl.h"
#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"

namespace VizoRuze {

// The sync core's layer over the platform log: "log.txt" under <log folder>/CorSyncClient, lines
// dropped until it is open, and every line prefixed with the session and site once a sign-in set them.
class Logger
{
public:
    // Called once by the program's entry; a second call is a programming error.
    static void Init(const TString &fileName, const TString &minimalSeverity, const TString &detail);
    static TPath GetLogFilePath(const TString &fileName);
    static Logger &GetInstance();

    static void LogDebug(const TString &text) { Log(TLog::Debug, text); }
    static void LogInfo(const TString &text) { Log(TLog::Information, text); }
    static void LogWarning(const TString &text) { Log(TLog::Warning, text); }
    static void LogError(const TString &text) { Log(TLog::Error, text); }
    static void Log(TLog::Severity severity, const TString &text);
    // Straight to the platform's detail log: no prefix, not gated by the open flag.
    static void LogDetail(LogDetail::LogDetailEnums kind, const TString &text);
    static void CloseLog();

    void SetSessionContext(const TString &sessionId, const TString &siteName);
    void Close();

    static TString FormatMessage(const TString &text);

    // Test seam: closes the log and forgets the path and the instance, as at process start.
    static void ResetForTesting();

    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;
    ~Logger();

private:
    Logger();
    void Open();
};

// Creates a folder and its missing parents; an empty path raises (10, 84).
void CreateDirectoryRecursively(const TPath &folder);

} // namespace VizoRuze
