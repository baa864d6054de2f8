#pragma once

#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace TLog {
enum Severity { Debug = 1, Information = 2, Warning = 3, Error = 4 };
} // namespace TLog

namespace LogDetail {
// Kinds of detail logging that the "LogDetail" option can switch on by name.
enum LogDetailEnums {
    Connection = 1,
    Query = 2,
    Protocol = 3,
    Http = 4,
    Detail = 5,
    LogicalQueryPhases = 13,
    // The Oracle session's USERENV context, read whole after log-on.
    OracleUserEnvironment = 25
};
} // namespace LogDetail

// The process's log file. Every line is written whole under one lock, so lines from several
// threads never interleave. The one object is never destroyed; the C library flushes the file at
// exit.
class LogImpl
{
public:
    static LogImpl &Get();

    // Opens (creating or appending to) the file; a failure raises a CorvaneException.
    void Open(const TPath &path);
    void Close();
    bool IsOpen() const;
    TPath GetPath() const;

    // "debug", "info"/"information", "warning"/"warn", "error" or 1 to 4, in any case; empty or
    // unknown text keeps the default, information.
    void SetMinimalAcceptedSeverity(const TString &severity);
    TLog::Severity GetMinimalAcceptedSeverity() const;
    // A list of detail kind names separated by ',', ';' or blanks ("all" for every kind).
    void SetDetail(const TString &detail);
    bool IsDetailEnabled(LogDetail::LogDetailEnums kind) const;

    void WriteHeader(unsigned lcid);
    void Write(TLog::Severity severity, const TString &text);
    void WriteDetail(LogDetail::LogDetailEnums kind, const TString &text, bool force);
    void Flush();

private:
    LogImpl() = default;
    // The one object lives until the process ends (see Get).
    ~LogImpl() = delete;
    void WriteLine(const char *tag, const TString &text);

    mutable std::mutex m_mutex;
    std::FILE *m_file = nullptr;
    TPath m_path;
    TLog::Severity m_minimalSeverity = TLog::Information;
    std::set<int> m_details;
    bool m_allDetails = false;
};

// Writes one line at the given severity when the log is open and the severity is accepted.
void LogMessage(TLog::Severity severity, const TString &text);
// The same at the default severity, information.
void LogMessage(const TString &text);
// Pushes what the log holds to the file, so that the lines before a failure survive a crash.
void LogFlush();
// A source file name as the build wrote it, relative to the source root ("./a/b.cpp" is "a/b.cpp").
TString GetSrcRelativePath(const TString &file);
// Whether the detail kind is switched on in the process's log.
bool IsDetailTagOn(LogDetail::LogDetailEnums kind);
// Writes one detail line when its kind is switched on, or always when force is true.
void LogDetailMsg(LogDetail::LogDetailEnums kind, const TString &text, bool force);
