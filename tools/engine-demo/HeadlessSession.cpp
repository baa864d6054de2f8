/*
 * Drives one unattended run against a started engine and turns what the engine reports into
 * printed lines and a single exit code. Run does the synchronous part: sign-in, registration,
 * download of the data source list, storing of logins, and filling m_pending with the sources to
 * wait for. From then on the hub's signals carry the session: a completed, failed or skipped
 * source leaves m_pending, and the report that empties the set ends the run with a code taken from
 * the two counters. Signals are connected in the constructor, ahead of Run, so reports made during
 * the early steps have a receiver.
 */
#include "tools/engine-demo/HeadlessSession.h"

#include "platform/corworkgroup/IWebAuthenticationDialog.h"
#include "sync/connection/SAMLConnection.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/DataSyncMessages.h"
#include "sync/core/SecureString.h"
#include "sync/core/Time.h"
#include "sync/engine/DataSyncClient.h"
#include "sync/hosted/UserCredentials.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/records/DataSource.h"
#include "sync/records/DataSourceCollection.h"
#include "sync/records/DataSourceRefreshError.h"
#include "sync/refresh/DataSourceHandler.h"

#include <iostream>
#include <vector>

namespace VizoRuze {

namespace {

void Print(const std::string &line)
{
    std::cout << line << std::endl;
}

// The sign-in page of an unattended run: the account's name and password, asked for once.
class AccountDialog : public IWebAuthenticationDialog
{
public:
    // Keeps references, not copies, so both strings must outlive the dialog; SignInAndRegister
    // passes members of m_account.
    AccountDialog(const TString &userName, const TString &password) : m_userName(userName), m_password(password) { }

    bool GetCredentials(const TString &, const TString &, TString &userName, TString &password) override
    {
        // A second request gets false and leaves both outputs untouched, so the same account is
        // not offered again and again.
        if (m_asked)
            return false;
        m_asked = true;
        userName = m_userName;
        password = m_password;
        return true;
    }

private:
    const TString &m_userName;
    const TString &m_password;
    bool m_asked = false;
};

// The stored error as the windows show it: its catalogue text is printf-style.
TString ErrorText(const ErrorInformation &error)
{
    // With the format "No table %s in %s" and the single argument "T1", the fallback below yields
    // "No table %s in %s | T1", so a mismatch loses no information.
    try {
        return DataSyncMessages::FormatPrintf(error.GetErrorFormat(), error.GetErrorArguments());
    } catch (const DataSyncException &) {
        // A text asking for more arguments than it has: the text and its arguments as they are.
        TString text = error.GetErrorFormat();
        for (const TString &argument : error.GetErrorArguments())
            text += TString(u" | ") + argument;
        return text;
    }
}

const char *SkippedReasonText(ScheduledRefreshSkippedReason reason)
{
    switch (reason) {
    case ScheduledRefreshSkippedReason::FileMissing:
        return "a file it reads is missing or has no path";
    case ScheduledRefreshSkippedReason::CredentialsNotStored:
        return "no database login is stored for it";
    }
    // Reached by a value outside the two cases, which still needs printable text.
    return "an unknown reason";
}

} // namespace

HeadlessSession::HeadlessSession(std::shared_ptr<DataSyncClient> engine, Account account)
    : m_engine(std::move(engine)), m_account(std::move(account))
{
    // With this as the context object, Qt drops each connection when the session is destroyed, so
    // no lambda runs on a dead session.
    ClientAdmin *hub = ClientAdmin::GetInstance().get();
    connect(hub, &ClientAdmin::OnDataSourcesDownloadCompleted, this, &HeadlessSession::OnListDownloaded);
    connect(hub, &ClientAdmin::OnDataSourceRefreshStarted, this,
        [](TString uri, Time) { Print("refresh started: " + uri.toUtf8()); });
    connect(
        hub, &ClientAdmin::OnDataSourceRefreshCompleted, this, [this](TString uri, Time) { OnRefreshCompleted(uri); });
    connect(hub, &ClientAdmin::OnDataSourceRefreshFailed, this,
        [this](TString uri, Time, int category) { OnRefreshFailed(uri, category); });
    connect(hub, &ClientAdmin::OnScheduledRefreshSkipped, this,
        [this](TString uri, Time, ScheduledRefreshSkippedReason reason) { OnRefreshSkipped(uri, reason); });
}

HeadlessSession::~HeadlessSession()
{
    // The session owns these copies of the passwords and overwrites them before their memory is
    // released.
    WipeText(m_account.password);
    WipeText(m_account.databasePassword);
}

// Call it from a running event loop: Finished may be emitted before it returns, and a receiver
// that answers with QCoreApplication::exit has no effect before exec.
void HeadlessSession::Run()
{
    try {
        SignInAndRegister();
        StoreDatabaseLogins();
    } catch (const DataSyncException &exception) {
        Finish(1, "failed: " + exception.GetMessage().toUtf8());
    }
}

void HeadlessSession::SignInAndRegister()
{
    AccountDialog dialog(m_account.userName, m_account.password);
    const TString wantedSite = m_account.site;
    const std::shared_ptr<SAMLConnection> saml = m_engine->SignIn(m_account.clientName, wantedSite, &dialog,
        [&wantedSite](
            const std::vector<std::pair<TString, TString>> &sites, TString &siteId, TString &siteName, uint32_t) {
            // The wanted site is compared with the site's id, not its name. An empty wish matches
            // the first entry; a wish that matches none returns false and leaves the outputs
            // unset.
            for (const auto &site : sites) {
                if (wantedSite.empty() || site.first == wantedSite) {
                    siteId = site.first;
                    siteName = site.second;
                    return true;
                }
            }
            return false;
        });
    // Thrown rather than printed here, so that Run ends the session through its one failure path.
    if (!saml)
        throw DataSyncException(0, TString(u"The sign-in was cancelled."));
    Print("signed in as " + m_account.userName.toUtf8() + " to " + saml->GetName().toUtf8());
    m_engine->RegisterClient(*saml->GetConnection(), false);
    // FinishWhenAllReported does nothing until this is set, as an empty m_pending means "all
    // reported" only after registration.
    m_registered = true;
    Print("registered as " + m_account.clientName.toUtf8());
}

void HeadlessSession::StoreDatabaseLogins()
{
    m_engine->DownloadDataSources();
    const std::shared_ptr<DataSourceHandler> handler = m_engine->GetDataSourceHandler();
    std::vector<TString> uris;
    // The addresses are copied out first, so the logins are saved outside the ForEach call.
    handler->GetDataSources()->ForEach([&uris](DataSource &dataSource) { uris.push_back(dataSource.GetUri()); });
    if (uris.empty()) {
        Finish(1, "failed: no data source is assigned to " + m_account.clientName.toUtf8());
        return;
    }
    for (const TString &uri : uris) {
        // Added even when no database login was given: such a source is still waited for, and a
        // skip for missing credentials then counts at once.
        m_pending.insert(uri);
        if (m_account.databaseUser.empty())
            continue;
        handler->SaveDataSourceCredentials(uri,
            UserCredentials::MakeUnique(SecureString::MakeFromCopy(m_account.databaseUser),
                SecureString::MakeFromCopy(m_account.databasePassword)));
        m_loginStored.insert(uri);
    }
    if (!m_account.databaseUser.empty())
        Print("database password stored for " + std::to_string(uris.size()) + " data source(s)");
    // The scheduler takes a data source only once its time has come: one that is not due is named
    // and not waited for.
    const Time now = GetUtcNow();
    // With now at 12:00, a source due at 12:30 is dropped from m_pending and one due at 11:59
    // stays. A special time, which is no real point in time, stays as well.
    handler->GetDataSources()->ForEach([this, &now](DataSource &dataSource) {
        const Time &due = dataSource.GetNextRefreshAt();
        if (due.is_special() || due <= now || !m_pending.count(dataSource.GetUri()))
            return;
        m_pending.erase(dataSource.GetUri());
        Print("not due: " + dataSource.GetUri().toUtf8() + " (next refresh at " + TimeToString(due).toUtf8() +
            " UTC), not waited for");
    });
    // If no source was due, m_pending is already empty and no signal would end the run; this call
    // does, with code 0.
    FinishWhenAllReported();
}

void HeadlessSession::OnListDownloaded()
{
    const size_t count = m_engine->GetDataSourceHandler()->GetDataSources()->GetCount();
    Print("list downloaded: " + std::to_string(count) + " data source(s)");
}

void HeadlessSession::OnRefreshCompleted(const TString &dataSourceUri)
{
    // Nothing to erase means the source was reported before or is not waited for, so a repeated
    // refresh is neither printed nor counted twice.
    if (!m_pending.erase(dataSourceUri))
        return;
    Print("refresh completed: " + dataSourceUri.toUtf8());
    FinishWhenAllReported();
}

void HeadlessSession::OnRefreshFailed(const TString &dataSourceUri, int category)
{
    if (!m_pending.erase(dataSourceUri))
        return;
    std::string text = "refresh failed: " + dataSourceUri.toUtf8() + " (category " + std::to_string(category) + ")";
    // Without a stored error the line ends after the category.
    if (const std::shared_ptr<DataSourceRefreshError> error =
            m_engine->GetDataSourceHandler()->GetRefreshError(dataSourceUri))
        text += ": " + ErrorText(*error).toUtf8();
    Print(text);
    ++m_failed;
    FinishWhenAllReported();
}

// The scheduler skips the data source at every check until what it lacks is there: reported
// once, and it is not refreshed in this run.
void HeadlessSession::OnRefreshSkipped(const TString &dataSourceUri, ScheduledRefreshSkippedReason reason)
{
    // The scheduler's first check may run before the login was stored here: that skip is stale,
    // and the next check refreshes. A second one is the data source's own.
    if (reason == ScheduledRefreshSkippedReason::CredentialsNotStored && m_loginStored.erase(dataSourceUri)) {
        // Erasing from m_loginStored uses up the one skip allowed per source. The source stays in
        // m_pending, so a second such skip erases nothing above and is counted below.
        Print("refresh skipped before the database login was stored: " + dataSourceUri.toUtf8() +
            ", waiting for the next check");
        return;
    }
    if (!m_pending.erase(dataSourceUri))
        return;
    Print("refresh skipped: " + dataSourceUri.toUtf8() + " (" + SkippedReasonText(reason) + ")");
    ++m_skipped;
    FinishWhenAllReported();
}

void HeadlessSession::FinishWhenAllReported()
{
    if (!m_registered || !m_pending.empty())
        return;
    // One failed and two skipped sources give "3 data source(s) not refreshed: 1 failed, 2
    // skipped" and exit code 1.
    if (m_failed > 0 || m_skipped > 0)
        Finish(1,
            std::to_string(m_failed + m_skipped) + " data source(s) not refreshed: " + std::to_string(m_failed) +
                " failed, " + std::to_string(m_skipped) + " skipped");
    else
        Finish(0, "every assigned data source that was due refreshed");
}

void HeadlessSession::Finish(int exitCode, const std::string &line)
{
    // The first outcome wins: later calls neither print nor emit. The flag is set before the
    // signal, so a receiver that leads back here changes nothing.
    if (m_finished)
        return;
    m_finished = true;
    Print(line);
    Q_EMIT Finished(exitCode);
}

} // namespace VizoRuze
