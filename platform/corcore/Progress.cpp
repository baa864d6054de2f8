/*
 * Carries progress from the thread doing the work to whoever asks for it. A ProgressReporter takes
 * the session's listener once, then sends it a start, its full state on each change, and an end.
 * CombiningProgressListener keeps the running reports by id under its mutex and merges them when
 * asked.
 */
#include "platform/corcore/Progress.h"

#include "platform/corcore/SessionContext.h"

#include <atomic>

namespace Progress {

namespace {

// Shared by all sessions, so an id is unique in the process and a later report has a higher one.
std::atomic<std::uint64_t> g_nextReportId{1};

} // namespace

std::shared_ptr<ICombinedProgressObject> ICombinedProgressObject::Get()
{
    if (!SessionContext::HasSessionContext())
        return nullptr;
    // The cast gives an empty pointer when the listener does not combine reports.
    return std::dynamic_pointer_cast<ICombinedProgressObject>(SessionContext::Get().GetProgressListener());
}

void CombiningProgressListener::OnProgressStarted(std::uint64_t reportId, const TString &title)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_reports[reportId].title = title;
}

void CombiningProgressListener::OnProgressChanged(
    std::uint64_t reportId, std::int64_t completed, std::int64_t total, const TString &message)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    auto found = m_reports.find(reportId);
    // A change for a report that was never started, or has ended, is dropped rather than creating
    // an entry nobody would remove.
    if (found == m_reports.end())
        return;
    found->second.completed = completed;
    found->second.total = total;
    found->second.message = message;
}

void CombiningProgressListener::OnProgressEnded(std::uint64_t reportId)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_reports.erase(reportId);
}

TString CombiningProgressListener::GetStringStatus() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_reports.empty())
        return TString();
    // When the latest report ends, the status falls back to the one started before it.
    const Report &latest = m_reports.rbegin()->second;
    return latest.message.empty() ? latest.title : latest.message;
}

// Sums over the running reports: 3 of 10 and 1 of 5 give 4 of 15. If the second total is -1, the
// result is 4 of -1, since one unknown total makes the sum unknown whatever follows.
std::pair<std::int64_t, std::int64_t> CombiningProgressListener::GetStepCounts() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    std::int64_t completed = 0;
    std::int64_t total = m_reports.empty() ? -1 : 0;
    for (const auto &entry : m_reports) {
        completed += entry.second.completed;
        if (entry.second.total < 0 || total < 0)
            total = -1;
        else
            total += entry.second.total;
    }
    return {completed, total};
}

ProgressReporter::ProgressReporter(const TString &title)
{
    if (!SessionContext::HasSessionContext())
        return;
    // The reporter shares ownership of the listener, so the end reaches the same one that got the
    // start.
    m_listener = SessionContext::Get().GetProgressListener();
    if (!m_listener)
        return;
    m_reportId = g_nextReportId.fetch_add(1);
    m_listener->OnProgressStarted(m_reportId, title);
}

ProgressReporter::~ProgressReporter()
{
    if (m_listener)
        m_listener->OnProgressEnded(m_reportId);
}

void ProgressReporter::SetRange(std::int64_t total)
{
    m_total = total;
    Changed();
}

void ProgressReporter::SetPosition(std::int64_t completed)
{
    m_completed = completed;
    Changed();
}

void ProgressReporter::SetMessage(const TString &message)
{
    m_message = message;
    Changed();
}

void ProgressReporter::Changed()
{
    if (m_listener)
        m_listener->OnProgressChanged(m_reportId, m_completed, m_total, m_message);
}

} // namespace Progress
