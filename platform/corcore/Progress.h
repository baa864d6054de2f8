#pragma once

#include "platform/corsys/TString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

// Progress of the work of a session, reported on the session's threads and read by whoever asks
// for the session's progress.
namespace Progress {

// Receives the reports of a session (SessionContext::SetProgressListener).
class IProgressListener
{
public:
    virtual ~IProgressListener() = default;
    virtual void OnProgressStarted(std::uint64_t reportId, const TString &title) = 0;
    // A negative total is unknown.
    virtual void OnProgressChanged(
        std::uint64_t reportId, std::int64_t completed, std::int64_t total, const TString &message) = 0;
    virtual void OnProgressEnded(std::uint64_t reportId) = 0;
};

// The progress of all running reports of a session as one.
class ICombinedProgressObject
{
public:
    virtual ~ICombinedProgressObject() = default;
    // The message (or, without one, the title) of the latest running report; empty when none runs.
    virtual TString GetStringStatus() const = 0;
    // Completed and total steps of the running reports; the total is -1 when any is unknown or
    // none runs.
    virtual std::pair<std::int64_t, std::int64_t> GetStepCounts() const = 0;

    // The combined progress of the calling thread's session: its progress listener when that
    // combines reports; empty otherwise.
    static std::shared_ptr<ICombinedProgressObject> Get();
};

// The session's listener that keeps every running report and combines them.
class CombiningProgressListener final : public IProgressListener, public ICombinedProgressObject
{
public:
    void OnProgressStarted(std::uint64_t reportId, const TString &title) override;
    void OnProgressChanged(
        std::uint64_t reportId, std::int64_t completed, std::int64_t total, const TString &message) override;
    void OnProgressEnded(std::uint64_t reportId) override;

    TString GetStringStatus() const override;
    std::pair<std::int64_t, std::int64_t> GetStepCounts() const override;

private:
    struct Report
    {
        TString title;
        TString message;
        std::int64_t completed = 0;
        std::int64_t total = -1;
    };

    mutable std::mutex m_mutex;
    // By report id, which grows with each report: the last entry is the latest.
    std::map<std::uint64_t, Report> m_reports;
};

// Reports one piece of work to the calling thread's session for the scope. Without a session, or
// one without a listener, it reports nowhere.
class ProgressReporter
{
public:
    explicit ProgressReporter(const TString &title);
    ~ProgressReporter();
    ProgressReporter(const ProgressReporter &) = delete;
    ProgressReporter &operator=(const ProgressReporter &) = delete;

    void SetRange(std::int64_t total);
    void SetPosition(std::int64_t completed);
    void SetMessage(const TString &message);

private:
    void Changed();

    std::shared_ptr<IProgressListener> m_listener;
    std::uint64_t m_reportId = 0;
    std::int64_t m_completed = 0;
    std::int64_t m_total = -1;
    TString m_message;
};

} // namespace Progress
