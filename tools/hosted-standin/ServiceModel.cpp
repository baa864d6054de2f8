/*
 * Holds the state of the pretend service in memory: sites, users, data sources, agents with their
 * assignments, reports, extracts, workflows and tokens. A caller adds records first; agents then
 * register, receive assigned data sources, publish extracts and send reports that change those
 * records. One mutex guards the shared members and is taken inside the methods, which hand out
 * copies. FindUserLocked, FindDataSourceLocked and ResolveSiteLocked expect it to be held already,
 * and since std::mutex is not recursive, no method may call a locking one while holding it.
 */
#include "tools/hosted-standin/ServiceModel.h"

#include "tools/hosted-standin/XmlAttributeText.h"

#include <openssl/rand.h>

#include <algorithm>
#include <ctime>
#include <stdexcept>

namespace CorStandin {
namespace {

constexpr char kDefaultProjectName[] = "Default";
constexpr std::size_t kTokenBytes = 32;

bool IsDefaultSite(const std::string &siteUri)
{
    return siteUri.empty() || siteUri == kDefaultSiteUri;
}

// The text starts right after the opening bracket because an XML declaration may only stand at the
// very beginning. Server, port, database and user repeat the values SeedDemoData puts in the
// record, so change both together.
const char kDemoDefinition[] = R"(<?xml version='1.0' encoding='utf-8' ?>
<datasource formatted-name='Superstore Orders' inline='true' version='18.1'>
  <connection class='postgres' dbname='superstore' port='5432' server='127.0.0.1' username='reporter'>
    <relation name='orders' table='[public].[orders]' type='table' />
  </connection>
</datasource>
)";

// The PostgreSQL driver's keys that make it stream a result through a cursor, a block at a time:
// without them it reads the whole table into memory before the first row is fetched.

} // namespace

std::string UtcNowText()
{
    return UtcTextAfter(0);
}

// The result has the form 2026-03-02T08:30:00, with no zone suffix though it is UTC. Its 19
// characters and the closing zero fit the buffer, and texts of this form sort in time order.
std::string UtcTextAfter(std::uint32_t seconds)
{
    const std::time_t now = std::time(nullptr) + static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    return text;
}

// The Add methods take the lock one by one, so this must not hold it. They replace records with
// equal keys, so a second call leaves no duplicates.
void ServiceModel::SeedDemoData()
{
    AddSite({Demo::kSiteUri, Demo::kSiteName, true});
    AddSite({Demo::kSecondSiteUri, Demo::kSecondSiteName, true});
    AddUser({Demo::kUserName, Demo::kPassword, Demo::kUserName, {Demo::kSiteUri, Demo::kSecondSiteUri}, false});

    PublishedDataSource orders;
    orders.siteUri = Demo::kSiteUri;
    orders.uri = Demo::kDataSourceUri;
    orders.name = Demo::kDataSourceName;
    orders.firstPublishedAt = "2026-01-05T08:00:00";
    orders.lastPublishedAt = "2026-03-02T08:30:00";
    orders.extractsRefreshedAt = "2026-03-02T08:30:00";
    orders.databaseClass = "postgres";
    orders.databaseName = "superstore";
    orders.databaseTableName = "orders";
    orders.databaseServerName = "127.0.0.1";
    orders.databaseServerPort = 5432;
    orders.databaseUserName = "reporter";
    orders.nextRefreshType = "FULL";
    orders.nextRefreshAt = "2026-03-03T02:00:00";
    orders.definition = kDemoDefinition;
    AddDataSource(orders);

    PublishedDataSource traffic;
    traffic.siteUri = Demo::kSiteUri;
    traffic.uri = Demo::kSecondDataSourceUri;
    traffic.name = "Web Traffic";
    traffic.firstPublishedAt = "2026-02-01T12:00:00";
    traffic.lastPublishedAt = "2026-02-01T12:00:00";
    traffic.databaseClass = "mysql";
    traffic.databaseName = "analytics";
    traffic.databaseServerName = "127.0.0.1";
    traffic.databaseServerPort = 3306;
    traffic.nextRefreshType = "INCREMENTAL";
    traffic.nextRefreshAt = "2026-03-03T06:00:00";
    traffic.assignedForLiveQuerying = true;
    AddDataSource(traffic);
}

// Needs the demo data source from SeedDemoData and throws std::logic_error without it. The changed
// copy keeps its site, uri and id, so AddDataSource replaces the old record in place; agents get
// it when they next register.
void ServiceModel::UseDemoOdbcTable(const DemoOdbcTable &table)
{
    PublishedDataSource orders;
    {
        // The inner block releases the lock before AddDataSource, which locks the same mutex and
        // would otherwise deadlock.
        std::lock_guard<std::mutex> lock(m_mutex);
        const PublishedDataSource *existing = FindDataSourceLocked(Demo::kSiteUri, Demo::kDataSourceUri);
        if (!existing)
            throw std::logic_error("the demo data source is not there");
        orders = *existing;
    }
    orders.databaseClass = "postgres";
    orders.databaseName = table.database;
    orders.databaseTableName = table.table;
    orders.databaseServerName = table.server;
    orders.databaseServerPort = table.port;
    orders.databaseUserName = table.userName;
    orders.nextRefreshAt = UtcNowText();
    // A raw apostrophe or ampersand in a name would end the attribute or break the XML, hence
    // XmlAttributeText around each text value; the port is a number and goes in as it is.
    orders.definition = "<?xml version='1.0' encoding='utf-8' ?>\n<datasource formatted-name='" +
        XmlAttributeText(orders.name) + "' inline='true' version='18.1'>\n  <connection class='postgres' server='" +
        XmlAttributeText(table.server) + "' port='" + std::to_string(table.port) + "' database='" +
        XmlAttributeText(table.database) + "' username='" + XmlAttributeText(table.userName) +
        "'>\n    <relation name='" + XmlAttributeText(table.table) + "' table='[public].[" +
        XmlAttributeText(table.table) + "]' type='table' />\n  </connection>\n</datasource>\n";
    AddDataSource(orders);
    AssignOnRegistration(Demo::kSiteUri, Demo::kDataSourceUri);
}

// The pair is only remembered here and not checked; RegisterAgent applies it, and skips it when
// the site differs or the data source does not exist at that moment. Entries stay after use, so
// each later registration applies them again.
void ServiceModel::AssignOnRegistration(const std::string &siteUri, const std::string &uri)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_assignOnRegistration.emplace_back(siteUri, uri);
}

void ServiceModel::SetExtractObserver(std::function<void(const PublishedExtract &)> observer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_extractObserver = std::move(observer);
}

// Removes the records but leaves settings such as the server pod, the authentication type and the
// extract observer. Data source ids go on counting, so an id handed out afterwards does not repeat
// an earlier one from the counter.
void ServiceModel::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_assignOnRegistration.clear();
    m_sites.clear();
    m_users.clear();
    m_dataSources.clear();
    m_agents.clear();
    m_assignments.clear();
    m_refreshReports.clear();
    m_errorReports.clear();
    m_extracts.clear();
    m_workflows.clear();
    m_accessTokens.clear();
    m_tokenSets.clear();
    m_spentRefreshTokens.clear();
}

void ServiceModel::SetServerPod(std::string serverPod)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_serverPod = std::move(serverPod);
}

void ServiceModel::SetServerAuthenticationType(int type)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_serverAuthenticationType = type;
}

int ServiceModel::ServerAuthenticationType() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serverAuthenticationType;
}

void ServiceModel::AddSite(SiteInfo site)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (SiteInfo &existing : m_sites) {
        if (existing.uri == site.uri) {
            existing = std::move(site);
            return;
        }
    }
    m_sites.push_back(std::move(site));
}

void ServiceModel::AddUser(UserAccount user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (UserAccount &existing : m_users) {
        if (existing.userName == user.userName) {
            existing = std::move(user);
            return;
        }
    }
    m_users.push_back(std::move(user));
}

// Fills in missing numbers before storing: id 0 takes the next counter value, and a unified id of
// 0 becomes id plus 50000, so id 7 gives 50007. A record with the same site and uri is
// overwritten, and if the new one came in with id 0 the id changes, so callers must use the
// returned one.
std::uint32_t ServiceModel::AddDataSource(PublishedDataSource dataSource)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (dataSource.id == 0)
        dataSource.id = m_nextDataSourceId++;
    if (dataSource.unifiedId == 0)
        dataSource.unifiedId = dataSource.id + 50000;
    if (PublishedDataSource *existing = FindDataSourceLocked(dataSource.siteUri, dataSource.uri)) {
        *existing = std::move(dataSource);
        return existing->id;
    }
    m_dataSources.push_back(std::move(dataSource));
    return m_dataSources.back().id;
}

// Overwrites a workflow of the same id completely, counters included, so a script can set how many
// polls it takes before StartWorkflow runs.
void ServiceModel::SetWorkflow(WorkflowState workflow)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string id = workflow.id;
    m_workflows[id] = std::move(workflow);
}

std::optional<SiteInfo> ServiceModel::FindSite(const std::string &uri) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const SiteInfo &site : m_sites) {
        if (site.uri == uri)
            return site;
    }
    return std::nullopt;
}

// The caller must hold m_mutex, and the pointer is valid only as long as it does, since AddUser
// may overwrite or move the records.
const UserAccount *ServiceModel::FindUserLocked(const std::string &userName) const
{
    for (const UserAccount &user : m_users) {
        if (user.userName == userName)
            return &user;
    }
    return nullptr;
}

std::optional<UserAccount> ServiceModel::FindUser(const std::string &userName) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const UserAccount *user = FindUserLocked(userName);
    if (!user)
        return std::nullopt;
    return *user;
}

bool ServiceModel::CheckPassword(const std::string &userName, const std::string &password) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const UserAccount *user = FindUserLocked(userName);
    return user && user->password == password;
}

std::vector<SiteInfo> ServiceModel::SitesOfUser(const std::string &userName) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<SiteInfo> sites;
    const UserAccount *user = FindUserLocked(userName);
    if (!user)
        return sites;
    // Follows the order of the user's own list, and a uri without a matching site is left out.
    for (const std::string &siteUri : user->siteUris) {
        for (const SiteInfo &site : m_sites) {
            if (site.uri == siteUri)
                sites.push_back(site);
        }
    }
    return sites;
}

// For a user with the sites "a" and "b", an empty uri gives "a", "b" gives "b", and "c" gives
// nothing. The early return for an empty list is needed because front() on one is undefined.
std::optional<std::string> ServiceModel::ResolveSiteLocked(
    const std::string &userName, const std::string &siteUri) const
{
    const UserAccount *user = FindUserLocked(userName);
    if (!user || user->siteUris.empty())
        return std::nullopt;
    if (IsDefaultSite(siteUri))
        return user->siteUris.front();
    if (std::find(user->siteUris.begin(), user->siteUris.end(), siteUri) == user->siteUris.end())
        return std::nullopt;
    return siteUri;
}

std::optional<std::string> ServiceModel::ResolveSite(const std::string &userName, const std::string &siteUri) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return ResolveSiteLocked(userName, siteUri);
}

// The site and agent name form the key, and the device id decides who owns it: the same device may
// register again and update the record, while another device gets NameTaken before anything is
// changed.
RegistrationResult ServiceModel::RegisterAgent(const AgentRegistration &registration)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const AgentKey key{registration.siteUri, registration.agentName};
    auto existing = m_agents.find(key);
    RegistrationResult result = RegistrationResult::Created;
    if (existing == m_agents.end()) {
        m_agents.emplace(key, registration);
    } else {
        if (existing->second.deviceId != registration.deviceId)
            return RegistrationResult::NameTaken;
        existing->second = registration;
        result = RegistrationResult::Updated;
    }
    // Adds the data sources noted by AssignOnRegistration for this site. The search avoids listing
    // one twice when an agent registers again.
    for (const auto &[siteUri, uri] : m_assignOnRegistration) {
        std::vector<std::string> &assigned = m_assignments[key];
        if (siteUri == registration.siteUri && FindDataSourceLocked(siteUri, uri) &&
            std::find(assigned.begin(), assigned.end(), uri) == assigned.end())
            assigned.push_back(uri);
    }
    return result;
}

// Drops the assignments even if the agent was not registered, because AssignDataSource accepts
// names that have no registration; the result tells only whether a registration was removed.
bool ServiceModel::UnregisterAgent(const std::string &siteUri, const std::string &agentName)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const AgentKey key{siteUri, agentName};
    m_assignments.erase(key);
    return m_agents.erase(key) > 0;
}

std::optional<AgentRegistration> ServiceModel::FindAgent(const std::string &siteUri, const std::string &agentName) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_agents.find({siteUri, agentName});
    if (found == m_agents.end())
        return std::nullopt;
    return found->second;
}

std::vector<AgentRegistration> ServiceModel::Agents() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<AgentRegistration> agents;
    for (const auto &entry : m_agents)
        agents.push_back(entry.second);
    return agents;
}

// Same lock rule as FindUserLocked. The pointer can go stale when m_dataSources grows, so copy the
// record before giving up the lock.
PublishedDataSource *ServiceModel::FindDataSourceLocked(const std::string &siteUri, const std::string &uri)
{
    for (PublishedDataSource &dataSource : m_dataSources) {
        if (dataSource.siteUri == siteUri && dataSource.uri == uri)
            return &dataSource;
    }
    return nullptr;
}

// The agent need not be registered yet. True means that the data source exists and is now
// assigned, also when it already was.
bool ServiceModel::AssignDataSource(const std::string &siteUri, const std::string &agentName, const std::string &uri)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!FindDataSourceLocked(siteUri, uri))
        return false;
    std::vector<std::string> &assigned = m_assignments[{siteUri, agentName}];
    if (std::find(assigned.begin(), assigned.end(), uri) == assigned.end())
        assigned.push_back(uri);
    return true;
}

bool ServiceModel::UnassignDataSource(const std::string &siteUri, const std::string &agentName, const std::string &uri)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_assignments.find({siteUri, agentName});
    if (found == m_assignments.end())
        return false;
    std::vector<std::string> &assigned = found->second;
    auto position = std::find(assigned.begin(), assigned.end(), uri);
    if (position == assigned.end())
        return false;
    // Removing the last uri leaves an empty list under the key, which AssignedUris reports the
    // same way as no entry.
    assigned.erase(position);
    return true;
}

std::vector<std::string> ServiceModel::AssignedUris(const std::string &siteUri, const std::string &agentName) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_assignments.find({siteUri, agentName});
    if (found == m_assignments.end())
        return {};
    return found->second;
}

std::vector<PublishedDataSource> ServiceModel::AssignedDataSources(
    const std::string &siteUri, const std::string &agentName) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<PublishedDataSource> dataSources;
    auto found = m_assignments.find({siteUri, agentName});
    if (found == m_assignments.end())
        return dataSources;
    // Joins the assigned uris with the current records, in order of assignment, so a replaced data
    // source shows its new values.
    for (const std::string &uri : found->second) {
        for (const PublishedDataSource &dataSource : m_dataSources) {
            if (dataSource.siteUri == siteUri && dataSource.uri == uri)
                dataSources.push_back(dataSource);
        }
    }
    return dataSources;
}

std::optional<PublishedDataSource> ServiceModel::FindDataSourceByUri(
    const std::string &siteUri, const std::string &uri) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const PublishedDataSource &dataSource : m_dataSources) {
        if (dataSource.siteUri == siteUri && dataSource.uri == uri)
            return dataSource;
    }
    return std::nullopt;
}

std::optional<PublishedDataSource> ServiceModel::FindDataSourceById(const std::string &siteUri, std::uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const PublishedDataSource &dataSource : m_dataSources) {
        if (dataSource.siteUri == siteUri && dataSource.id == id)
            return dataSource;
    }
    return std::nullopt;
}

std::optional<PublishedDataSource> ServiceModel::FindDataSourceByName(
    const std::string &siteUri, const std::string &name, const std::string &projectName) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An empty project name means "Default". The first match in the order of adding wins, as names
    // are not kept unique.
    const std::string project = projectName.empty() ? kDefaultProjectName : projectName;
    for (const PublishedDataSource &dataSource : m_dataSources) {
        if (dataSource.siteUri == siteUri && dataSource.name == name && dataSource.projectName == project)
            return dataSource;
    }
    return std::nullopt;
}

// The report is kept even when its data source is unknown. The next refresh is counted from now,
// not from the report's times, and after a failure as well: with an interval of 3600 seconds, a
// report arriving at 08:30:00 sets 09:30:00.
void ServiceModel::AddRefreshReport(const ReceivedRefreshReport &report)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refreshReports.push_back(report);
    PublishedDataSource *dataSource = FindDataSourceLocked(report.siteUri, report.dataSourceUri);
    if (!dataSource)
        return;
    dataSource->nextRefreshAt = UtcTextAfter(dataSource->refreshIntervalSeconds);
    if (!report.hasError) {
        // A success clears the state to absent, not to false; the times of the last error stay as
        // a record.
        dataSource->inErrorState.reset();
        return;
    }
    dataSource->inErrorState = true;
    dataSource->lastRefreshErrorAt = report.endTime;
    dataSource->errorAt = report.endTime;
}

std::optional<std::uint32_t> ServiceModel::FindProject(const std::string &siteUri, const std::string &name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The default project exists in every site, any other only through a data source that names
    // it.
    const bool exists = name == kDefaultProjectName ||
        std::any_of(m_dataSources.begin(), m_dataSources.end(), [&](const PublishedDataSource &dataSource) {
            return dataSource.siteUri == siteUri && dataSource.projectName == name;
        });
    if (!exists)
        return std::nullopt;
    const auto key = std::make_pair(siteUri, name);
    const auto found = m_projectIds.find(key);
    if (found != m_projectIds.end())
        return found->second;
    // Ids are handed out on first request, so the first is 1 and the next 2, and a repeated
    // question gets the same number. Size plus one is unique only while single entries are never
    // erased.
    const auto id = static_cast<std::uint32_t>(m_projectIds.size() + 1);
    m_projectIds.emplace(key, id);
    return id;
}

// The argument is not used: the ticket is a plain random token, kept in order of issue so that
// TrustedTickets can show what was handed out.
std::string ServiceModel::IssueTrustedTicket(const std::string &)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string ticket = NewToken();
    m_trustedTickets.push_back(ticket);
    return ticket;
}

std::vector<std::string> ServiceModel::TrustedTickets() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_trustedTickets;
}

void ServiceModel::AddErrorReport(const ReceivedErrorReport &report)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errorReports.push_back(report);
}

// Finds the data source by site and id, stamps it, stores the extract and returns the updated
// record; without a match it stores nothing and returns nothing. bytes must not be null, because
// it is dereferenced here for the observer and again in PublishedExtracts.
std::optional<PublishedDataSource> ServiceModel::PublishExtract(const std::string &siteUri, std::uint32_t id,
    const std::string &refreshType, std::shared_ptr<const std::string> bytes)
{
    std::optional<PublishedDataSource> updated;
    std::function<void(const PublishedExtract &)> observer;
    std::optional<StoredExtract> observed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (PublishedDataSource &dataSource : m_dataSources) {
            if (dataSource.siteUri != siteUri || dataSource.id != id)
                continue;
            // Only the exact text "INCREMENTAL" sets the increment time; every other type counts
            // as a full refresh.
            const std::string now = UtcNowText();
            (refreshType == "INCREMENTAL" ? dataSource.extractsIncrementedAt : dataSource.extractsRefreshedAt) = now;
            m_extracts.push_back({siteUri, id, dataSource.uri, refreshType, std::move(bytes)});
            updated = dataSource;
            // Both copies are taken under the lock, so a later SetExtractObserver or Clear cannot
            // affect the call below. Copying the stored extract shares its bytes through the
            // pointer.
            observer = m_extractObserver;
            if (observer)
                observed = m_extracts.back();
            break;
        }
    }
    // Outside the lock: the observer writes the file, and only it needs a copy of the bytes.
    if (observed)
        observer({observed->siteUri, observed->dataSourceId, observed->dataSourceUri, observed->refreshType,
            *observed->bytes});
    return updated;
}

std::vector<ReceivedRefreshReport> ServiceModel::RefreshReports() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_refreshReports;
}

std::vector<ReceivedErrorReport> ServiceModel::ErrorReports() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errorReports;
}

std::vector<PublishedExtract> ServiceModel::PublishedExtracts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<PublishedExtract> extracts;
    for (const StoredExtract &stored : m_extracts)
        extracts.push_back(
            {stored.siteUri, stored.dataSourceId, stored.dataSourceUri, stored.refreshType, *stored.bytes});
    return extracts;
}

// An unknown id is created on the spot. A restart sets the poll count back to zero but keeps
// startCount growing and leaves pollsUntilComplete as SetWorkflow gave it.
WorkflowState ServiceModel::StartWorkflow(const std::string &id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    WorkflowState &workflow = m_workflows[id];
    workflow.id = id;
    workflow.status = "started";
    workflow.pollCount = 0;
    ++workflow.startCount;
    return workflow;
}

std::optional<WorkflowState> ServiceModel::PollWorkflow(const std::string &id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_workflows.find(id);
    if (found == m_workflows.end())
        return std::nullopt;
    WorkflowState &workflow = found->second;
    // The poll is counted before the test, so with pollsUntilComplete at 2 the first poll still
    // says "started" and the second "complete". A status other than "started" is left alone.
    ++workflow.pollCount;
    if (workflow.status == "started" && workflow.pollCount >= workflow.pollsUntilComplete)
        workflow.status = "complete";
    return workflow;
}

std::optional<WorkflowState> ServiceModel::FindWorkflow(const std::string &id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_workflows.find(id);
    if (found == m_workflows.end())
        return std::nullopt;
    return found->second;
}

// Takes no lock, so it can be called with m_mutex held. The 32 bytes become 64 hexadecimal digits,
// high half first: 0xa7 turns into "a7". A failing random source throws, since unset bytes must
// not end up in a token.
std::string ServiceModel::NewToken()
{
    unsigned char random[kTokenBytes];
    if (RAND_bytes(random, sizeof random) != 1)
        throw std::runtime_error("the random source failed while making a token");
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : random) {
        token.push_back(kDigits[byte >> 4]);
        token.push_back(kDigits[byte & 0x0f]);
    }
    return token;
}

// The site is stored as given and not checked against the user's sites here. The token is both the
// map key and part of the identity; device and authorization stay empty, as no token set is
// involved.
std::string ServiceModel::OpenSession(const std::string &userName, const std::string &siteUri)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string accessToken = NewToken();
    m_accessTokens[accessToken] = Identity{userName, siteUri, accessToken, {}, {}};
    return accessToken;
}

std::optional<std::string> ServiceModel::SwitchSite(const std::string &accessToken, const std::string &siteUri)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_accessTokens.find(accessToken);
    if (found == m_accessTokens.end())
        return std::nullopt;
    // Copied first because erasing makes found invalid. The old token stops working, and only the
    // new one carries the new site.
    Identity identity = found->second;
    m_accessTokens.erase(found);
    identity.siteUri = siteUri;
    identity.accessToken = NewToken();
    m_accessTokens[identity.accessToken] = identity;
    return identity.accessToken;
}

// There is no expiry time: a token is live until SwitchSite, a replaced or revoked token set, or
// Clear removes it.
std::optional<Identity> ServiceModel::FindAccessToken(const std::string &accessToken) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_accessTokens.find(accessToken);
    if (found == m_accessTokens.end())
        return std::nullopt;
    return found->second;
}

// Keeps at most one live set for each device and authorization. An older one loses its access
// token, and its refresh token goes to the spent set, so that RotateRefreshToken answers Spent for
// it and not Unknown.
IssuedTokenSet ServiceModel::IssueTokenSet(
    const Identity &identity, const std::string &deviceId, const std::string &authorizationId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto entry = m_tokenSets.begin(); entry != m_tokenSets.end();) {
        const IssuedTokenSet &existing = entry->second;
        if (existing.deviceId != deviceId || existing.authorizationId != authorizationId) {
            ++entry;
            continue;
        }
        // existing refers into the entry, so both tokens are read before erase destroys it; erase
        // then returns the next entry to look at.
        m_accessTokens.erase(existing.accessToken);
        m_spentRefreshTokens.insert(entry->first);
        entry = m_tokenSets.erase(entry);
    }
    const UserAccount *user = FindUserLocked(identity.userName);
    IssuedTokenSet tokenSet;
    tokenSet.deviceId = deviceId;
    tokenSet.authorizationId = authorizationId;
    tokenSet.refreshToken = NewToken();
    tokenSet.accessToken = NewToken();
    tokenSet.serverPod = m_serverPod;
    tokenSet.siteUri = identity.siteUri;
    tokenSet.userName = identity.userName;
    tokenSet.userEmail = user ? user->email : identity.userName;
    // rfind from position 0 tests the beginning of the text only, and it regards case.
    tokenSet.useSsl = m_serverPod.rfind("https:", 0) == 0;
    m_accessTokens[tokenSet.accessToken] =
        Identity{tokenSet.userName, tokenSet.siteUri, tokenSet.accessToken, deviceId, authorizationId};
    m_tokenSets[tokenSet.refreshToken] = tokenSet;
    return tokenSet;
}

// After token A is rotated to B, A gives Spent and B can be rotated; a token never issued gives
// Unknown. A Mismatch changes nothing, so the device that holds the token can still use it, and
// rotated is written only on success.
RotationResult ServiceModel::RotateRefreshToken(const std::string &deviceId, const std::string &authorizationId,
    const std::string &refreshToken, IssuedTokenSet &rotated)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_tokenSets.find(refreshToken);
    if (found == m_tokenSets.end())
        return m_spentRefreshTokens.count(refreshToken) ? RotationResult::Spent : RotationResult::Unknown;
    IssuedTokenSet tokenSet = found->second;
    if (tokenSet.deviceId != deviceId || tokenSet.authorizationId != authorizationId)
        return RotationResult::Mismatch;
    m_tokenSets.erase(found);
    m_spentRefreshTokens.insert(refreshToken);
    // The old access token stays valid: an upload may still be using it while the pooled
    // connection signs in again.
    tokenSet.refreshToken = NewToken();
    tokenSet.accessToken = NewToken();
    tokenSet.serverPod = m_serverPod;
    m_accessTokens[tokenSet.accessToken] =
        Identity{tokenSet.userName, tokenSet.siteUri, tokenSet.accessToken, deviceId, authorizationId};
    m_tokenSets[tokenSet.refreshToken] = tokenSet;
    rotated = tokenSet;
    return RotationResult::Rotated;
}

// Spent and unknown tokens both give false; IsRefreshTokenSpent tells them apart. The access token
// is read through the entry, so it has to be erased before the entry itself.
bool ServiceModel::RevokeRefreshToken(const std::string &refreshToken)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_tokenSets.find(refreshToken);
    if (found == m_tokenSets.end())
        return false;
    m_accessTokens.erase(found->second.accessToken);
    m_tokenSets.erase(found);
    m_spentRefreshTokens.insert(refreshToken);
    return true;
}

std::vector<IssuedTokenSet> ServiceModel::LiveTokenSets() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<IssuedTokenSet> tokenSets;
    for (const auto &entry : m_tokenSets)
        tokenSets.push_back(entry.second);
    return tokenSets;
}

bool ServiceModel::IsRefreshTokenSpent(const std::string &refreshToken) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_spentRefreshTokens.count(refreshToken) > 0;
}

} // namespace CorStandin
