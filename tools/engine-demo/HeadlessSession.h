#pragma once

#include "platform/corsys/TString.h"
#include "sync/hub/ScheduledRefreshSkippedReason.h"

#include <QObject>

#include <memory>
#include <set>
#include <string>

namespace VizoRuze {

class DataSyncClient;

// What the program does without its windows: with the engine started, it signs the account in,
// registers this machine, stores the database login for every data source assigned to it, and
// waits until the scheduler has refreshed each one that is due, printing the engine's progress:
// each data source once, a failed one with the error the engine stored, a skipped one with the
// reason in words, one not due as such. Finished is emitted once with the exit code: 1 when a data
// source failed or was skipped (or a step before failed), else 0.
class HeadlessSession : public QObject
{
    Q_OBJECT

public:
    struct Account
    {
        TString clientName;
        TString userName;
        TString password;
        TString site; // empty: the account's first site
        TString databaseUser;
        TString databasePassword;
    };

    HeadlessSession(std::shared_ptr<DataSyncClient> engine, Account account);
    ~HeadlessSession() override;

    // Runs the steps up to the wait; a failure ends the session at once.
    void Run();

Q_SIGNALS:
    void Finished(int exitCode);

private:
    void SignInAndRegister();
    void StoreDatabaseLogins();
    void OnListDownloaded();
    void OnRefreshCompleted(const TString &dataSourceUri);
    void OnRefreshFailed(const TString &dataSourceUri, int category);
    void OnRefreshSkipped(const TString &dataSourceUri, ScheduledRefreshSkippedReason reason);
    void FinishWhenAllReported();
    void Finish(int exitCode, const std::string &line);

    std::shared_ptr<DataSyncClient> m_engine;
    Account m_account;
    // Due data sources not yet reported.
    std::set<TString> m_pending;
    // Data sources whose database login this run stored, until a skip from before the store came.
    std::set<TString> m_loginStored;
    int m_failed = 0;
    int m_skipped = 0;
    bool m_registered = false;
    bool m_finished = false;
};

} // namespace VizoRuze
