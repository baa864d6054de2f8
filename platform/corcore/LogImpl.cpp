/*
 * Filters log lines by severity or by detail kind and appends the accepted ones to one file. Free
 * functions such as LogMessage forward to the single object that Get returns; Write and
 * WriteDetail decide whether a line passes, and WriteLine formats and writes it. The settings and
 * the file handle share one mutex that is not recursive, so the filters must have released it
 * before WriteLine locks it. Lines written while no file is open are dropped.
 */
#include "platform/corcore/LogImpl.h"

#include "platform/corsys/CorvaneException.h"

#include <QDateTime>

#include <cerrno>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct DetailName
{
    const char16_t *name;
    LogDetail::LogDetailEnums kind;
};

constexpr DetailName kDetailNames[] = {
    {u"connection", LogDetail::Connection},
    {u"query", LogDetail::Query},
    {u"protocol", LogDetail::Protocol},
    {u"http", LogDetail::Http},
    {u"detail", LogDetail::Detail},
    {u"logical-query", LogDetail::LogicalQueryPhases},
    {u"oracle-userenv", LogDetail::OracleUserEnvironment},
};

std::string Timestamp()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString();
}

const char *SeverityTag(TLog::Severity severity)
{
    switch (severity) {
    case TLog::Debug:
        return "debug";
    case TLog::Information:
        return "info";
    case TLog::Warning:
        return "warn";
    case TLog::Error:
        return "error";
    }
    // Reached only by a value outside the enumeration.
    return "info";
}

} // namespace

LogImpl &LogImpl::Get()
{
    // Never destroyed: static objects destroyed at exit (the engine's logger among them) still
    // close or write the log, whatever order they were made in.
    static LogImpl *const instance = new LogImpl();
    return *instance;
}

void LogImpl::Open(const TPath &path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The old file is closed before the new one is opened, so after a failed open the log is
    // closed while GetPath still gives the earlier path.
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    std::FILE *file = std::fopen(path.Utf8().c_str(), "ab");
    if (!file) {
        // Saved at once, because building the message may call library functions that change
        // errno.
        const int error = errno;
        throw CorvaneException(
            TString(u"Cannot open the log file ") + path.String() + u": " + TString(std::strerror(error)));
    }
    m_file = file;
    m_path = path;
}

void LogImpl::Flush()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file)
        std::fflush(m_file);
}

void LogImpl::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

bool LogImpl::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file != nullptr;
}

TPath LogImpl::GetPath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_path;
}

void LogImpl::SetMinimalAcceptedSeverity(const TString &severity)
{
    const TString text = severity.trimmed().toLower();
    TLog::Severity value = TLog::Information;
    if (text == "debug" || text == "1")
        value = TLog::Debug;
    else if (text == "info" || text == "information" || text == "2")
        value = TLog::Information;
    else if (text == "warning" || text == "warn" || text == "3")
        value = TLog::Warning;
    else if (text == "error" || text == "4")
        value = TLog::Error;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_minimalSeverity = value;
}

TLog::Severity LogImpl::GetMinimalAcceptedSeverity() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_minimalSeverity;
}

void LogImpl::SetDetail(const TString &detail)
{
    TString text = detail.toLower();
    // Turns the other separators into blanks so that one split handles them all: "Query;HTTP"
    // becomes "query http" and switches on Query and Http.
    for (char16_t &ch : text) {
        if (ch == u',' || ch == u';' || ch == u'\t')
            ch = u' ';
    }
    std::set<int> details;
    bool all = false;
    for (const TString &name : text.split(u' ', false)) {
        if (name == "all")
            all = true;
        // A name found in no row is ignored without an error.
        for (const DetailName &entry : kDetailNames) {
            if (name == entry.name)
                details.insert(entry.kind);
        }
    }
    // The new set is built outside the lock and replaces the earlier selection as a whole, so
    // another thread never sees half of it.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_details = std::move(details);
    m_allDetails = all;
}

bool LogImpl::IsDetailEnabled(LogDetail::LogDetailEnums kind) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_allDetails || m_details.count(kind) != 0;
}

void LogImpl::WriteHeader(unsigned lcid)
{
    // Goes straight to WriteLine, so the header appears whatever minimal severity is set.
    WriteLine("info",
        TString(u"Log opened: process ") + TString::number(static_cast<long long>(getpid())) + u", language " +
            TString::number(lcid));
}

void LogImpl::Write(TLog::Severity severity, const TString &text)
{
    // The enumeration's numbers give the order: with Warning (3) as the minimum, Information (2)
    // is dropped and Error (4) passes.
    if (severity < GetMinimalAcceptedSeverity())
        return;
    WriteLine(SeverityTag(severity), text);
}

void LogImpl::WriteDetail(LogDetail::LogDetailEnums kind, const TString &text, bool force)
{
    // Detail lines depend on their kind alone; the minimal severity does not apply to them.
    if (!force && !IsDetailEnabled(kind))
        return;
    WriteLine("detail", text);
}

void LogImpl::WriteLine(const char *tag, const TString &text)
{
    // The line is put together before locking to keep the lock short, so two threads' lines may
    // land slightly out of timestamp order.
    std::string line = Timestamp();
    line += " [";
    line += std::to_string(static_cast<long>(syscall(SYS_gettid)));
    line += "] ";
    line += tag;
    line += ": ";
    line += text.toUtf8();
    line += '\n';
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file)
        return;
    std::fwrite(line.data(), 1, line.size(), m_file);
    // Flushing after each line hands it to the system at once, so it is not lost in the stream's
    // buffer if the process crashes.
    std::fflush(m_file);
}

void LogMessage(TLog::Severity severity, const TString &text)
{
    LogImpl::Get().Write(severity, text);
}

void LogMessage(const TString &text)
{
    LogImpl::Get().Write(TLog::Information, text);
}

void LogFlush()
{
    LogImpl::Get().Flush();
}

TString GetSrcRelativePath(const TString &file)
{
    TString path = file;
    // Repeated prefixes go too: "././a/b.cpp" becomes "a/b.cpp", while "../a" stays as it is.
    while (path.startsWith(u"./"))
        path.erase(0, 2);
    return path;
}

bool IsDetailTagOn(LogDetail::LogDetailEnums kind)
{
    return LogImpl::Get().IsDetailEnabled(kind);
}

void LogDetailMsg(LogDetail::LogDetailEnums kind, const TString &text, bool force)
{
    LogImpl::Get().WriteDetail(kind, text, force);
}
