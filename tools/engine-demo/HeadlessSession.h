#pragma once

#include "platform/corsys/TString.h"

#include <QObject>

#include <memory>
#include <set>
#include <string>

namespace VizoRuze {

class DataSyncClient;

// What the program does without its windows: with the engine started, it signs the account in,
// registers this machine, stores the database login for every data source assigned to it, and
// waits until the scheduler has refreshed each of them once, printing the engine's progress.
// Finished is emitted once with the exit code: 0 when every data source refreshed, 1 otherwise.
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
    void OnRefreshFailed(const TString &dataSourceUri, int errorType);
    void Finish(int exitCode, const std::string &line);

    std::shared_ptr<DataSyncClient> m_engine;
    Account m_account;
    std::set<TString> m_pending;
    bool m_registered = false;
    bool m_finished = false;
};

} // namespace VizoRuze
