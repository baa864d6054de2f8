#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace CorStandin {

// The site URI a client writes when its user has not chosen a site.
inline constexpr char kDefaultSiteUri[] = "default";

struct SiteInfo
{
    std::string uri;
    std::string name;
    bool refreshTokensEnabled = true; // whether the site lets clients hold refresh tokens
};

struct UserAccount
{
    std::string userName;
    std::string password;
    std::string email;
    std::vector<std::string> siteUris; // the first is the user's default site
    bool siteRequired = false; // password sign-in without a site is refused with the site list
};

struct AgentRegistration
{
    std::string siteUri;
    std::string agentName;
    std::string timeZoneId;
    std::string deviceId; // empty for a client that signs in with user credentials
    std::string userName;
};

// A published data source of a site, as the platform side holds it and the agent list shows it.
// Times are texts in the service's form (YYYY-MM-DDTHH:MM:SS, UTC); an empty text is left out of
// the list entry, as is every optional member that is not set.
struct PublishedDataSource
{
    std::string siteUri;
    std::string uri;
    std::string name;
    std::string projectName = "Default";
    std::uint32_t id = 0; // 0 when added: the model numbers data sources itself
    std::uint32_t unifiedId = 0;
    std::string firstPublishedAt;
    std::string lastPublishedAt;
    std::string extractsRefreshedAt;
    std::string extractsIncrementedAt;
    std::string lastRefreshErrorAt;
    std::string databaseClass;
    std::string databaseName;
    std::string databaseTableName;
    std::string databaseServerName;
    std::uint32_t databaseServerPort = 0;
    std::string databaseUserName;
    std::string nextRefreshType = "FULL";
    std::string nextRefreshAt;
    // How far a refresh report moves "nextRefreshAt" on from the time of the report.
    std::uint32_t refreshIntervalSeconds = 24u * 60u * 60u;
    std::optional<bool> inErrorState;
    std::uint32_t errorServerCode = 0;
    std::string errorDetails;
    std::string errorAt;
    std::string clientErrorTypeName;
    bool assignedForLiveQuerying = false;
    // A JSON object text whose members are added to (or replace those of) the list entry, for
    // tests that need an entry the fields above cannot describe.
    std::string extraListMembers;
    // The definition document the download hands out (without an extract).
    std::string definition;
    std::string definitionContentType = "application/xml";
};

struct ReceivedRefreshReport
{
    std::string siteUri;
    std::string agentName;
    std::string dataSourceUri;
    std::string startTime;
    std::string endTime;
    bool hasError = false;
    std::string body;
};

struct ReceivedErrorReport
{
    std::string siteUri;
    std::string agentName;
    std::string body;
};

struct PublishedExtract
{
    std::string siteUri;
    std::uint32_t dataSourceId = 0;
    std::string dataSourceUri;
    std::string refreshType; // "FULL" or "INCREMENTAL"
    std::string bytes;
};

struct WorkflowState
{
    std::string id;
    std::string status = "started";
    std::uint32_t pollRateMs = 1000;
    std::uint32_t pollsUntilComplete = 2; // the poll that reaches this count reports "complete"
    std::uint32_t startCount = 0;
    std::uint32_t pollCount = 0;
};

// One token set the service issued: what a pooled client connection holds.
struct IssuedTokenSet
{
    std::string deviceId;
    std::string authorizationId;
    std::string refreshToken;
    std::string accessToken;
    std::string serverPod;
    std::string siteUri;
    std::string userName;
    std::string userEmail;
    bool useSsl = true;
};

// Who sent a request: the holder of an access token, or a user by name and password.
struct Identity
{
    std::string userName;
    std::string siteUri;
    std::string accessToken; // empty for user credentials
    std::string deviceId; // set for the access token of a token set
    std::string authorizationId;
};

// A table that the demo data source reads through the generic ODBC class.
struct DemoOdbcTable
{
    std::string server; // a loopback address
    std::uint32_t port = 0;
    std::string database;
    std::string userName; // the password is the client's to store
    std::string table; // in the schema "public"
};

enum class RegistrationResult { Created, Updated, NameTaken };
enum class RotationResult { Rotated, Spent, Unknown, Mismatch };

// The stand-in's memory of the hosted service: sites, users, registered agents and their data
// sources, what agents reported, workflows, and the tokens issued. Every operation takes the
// model's one lock, so tests read and arrange it while the server thread serves requests.
class ServiceModel
{
public:
    ServiceModel() = default;
    ServiceModel(const ServiceModel &) = delete;
    ServiceModel &operator=(const ServiceModel &) = delete;

    // A small world for manual runs and for tests that need "some" data: see the constants in
    // the demo namespace below.
    void SeedDemoData();
    void Clear();
    // The demo data source reads the table instead, is due at once and is assigned to every
    // client that registers on its site.
    void UseDemoOdbcTable(const DemoOdbcTable &table);
    // Data sources of these URIs are assigned to each agent that registers on their site.
    void AssignOnRegistration(const std::string &siteUri, const std::string &uri);
    // Called after each extract is stored, on the server thread and outside the model's lock.
    void SetExtractObserver(std::function<void(const PublishedExtract &)> observer);

    // The address that token sets name as their server pod: the stand-in under another host name
    // ("https://localhost:<port>"), so that a request sent to the pod can be told apart.
    void SetServerPod(std::string serverPod);
    void SetServerAuthenticationType(int type);
    int ServerAuthenticationType() const;

    void AddSite(SiteInfo site);
    void AddUser(UserAccount user);
    // Adds or replaces (same site and URI) a data source; returns its id.
    std::uint32_t AddDataSource(PublishedDataSource dataSource);
    void SetWorkflow(WorkflowState workflow);

    std::optional<SiteInfo> FindSite(const std::string &uri) const;
    std::optional<UserAccount> FindUser(const std::string &userName) const;
    bool CheckPassword(const std::string &userName, const std::string &password) const;
    std::vector<SiteInfo> SitesOfUser(const std::string &userName) const;
    // The site a path names for this user: "default" (or empty) stands for the user's first site;
    // nothing when the user is not a member.
    std::optional<std::string> ResolveSite(const std::string &userName, const std::string &siteUri) const;

    // A name is taken when another device registered it; the same device registers again.
    RegistrationResult RegisterAgent(const AgentRegistration &registration);
    bool UnregisterAgent(const std::string &siteUri, const std::string &agentName);
    std::optional<AgentRegistration> FindAgent(const std::string &siteUri, const std::string &agentName) const;
    std::vector<AgentRegistration> Agents() const;

    // Assigning needs a data source of that URI in the agent's site.
    bool AssignDataSource(const std::string &siteUri, const std::string &agentName, const std::string &uri);
    bool UnassignDataSource(const std::string &siteUri, const std::string &agentName, const std::string &uri);
    std::vector<std::string> AssignedUris(const std::string &siteUri, const std::string &agentName) const;
    std::vector<PublishedDataSource> AssignedDataSources(
        const std::string &siteUri, const std::string &agentName) const;
    std::optional<PublishedDataSource> FindDataSourceByUri(const std::string &siteUri, const std::string &uri) const;
    std::optional<PublishedDataSource> FindDataSourceById(const std::string &siteUri, std::uint32_t id) const;
    // An empty project name stands for the default project, "Default".
    std::optional<PublishedDataSource> FindDataSourceByName(
        const std::string &siteUri, const std::string &name, const std::string &projectName) const;

    // The project of that name on the site (the default project, "Default", always exists; another
    // exists while a data source of the site is in it): its number, stable for the model's life.
    std::optional<std::uint32_t> FindProject(const std::string &siteUri, const std::string &name);
    // A trusted ticket for the user, recorded so that a test can check what was issued.
    std::string IssueTrustedTicket(const std::string &userName);
    std::vector<std::string> TrustedTickets() const;

    // A report with an error puts the data source in error state at its end time; one without
    // clears that state. Either way its next refresh moves on by its interval from now.
    void AddRefreshReport(const ReceivedRefreshReport &report);
    void AddErrorReport(const ReceivedErrorReport &report);
    // Stores the extract and moves the refresh time of that kind to now; the updated data source.
    // The bytes are shared, not copied: an extract can be hundreds of megabytes.
    std::optional<PublishedDataSource> PublishExtract(const std::string &siteUri, std::uint32_t id,
        const std::string &refreshType, std::shared_ptr<const std::string> bytes);
    std::vector<ReceivedRefreshReport> RefreshReports() const;
    std::vector<ReceivedErrorReport> ErrorReports() const;
    std::vector<PublishedExtract> PublishedExtracts() const;

    // Starting creates the workflow (or starts it again) with status "started".
    WorkflowState StartWorkflow(const std::string &id);
    // A poll counts and reports "complete" once the count reaches pollsUntilComplete.
    std::optional<WorkflowState> PollWorkflow(const std::string &id);
    std::optional<WorkflowState> FindWorkflow(const std::string &id) const;

    // A password sign-in's session: an access token for the user on one site.
    std::string OpenSession(const std::string &userName, const std::string &siteUri);
    // A new access token for another site; the old one stops working. Nothing for an unknown token.
    std::optional<std::string> SwitchSite(const std::string &accessToken, const std::string &siteUri);
    std::optional<Identity> FindAccessToken(const std::string &accessToken) const;
    // Issues a token set for the signed-in identity's user and site. A set of the same device and
    // authorization id is replaced (its tokens stop working).
    IssuedTokenSet IssueTokenSet(
        const Identity &identity, const std::string &deviceId, const std::string &authorizationId);
    // Rotation: the refresh token is spent and a new refresh and access token are issued; the old
    // access token keeps working until the set is revoked or issued again.
    // A spent (reused) or unknown token, or one presented with another device or authorization
    // id, rotates nothing.
    RotationResult RotateRefreshToken(const std::string &deviceId, const std::string &authorizationId,
        const std::string &refreshToken, IssuedTokenSet &rotated);
    // Ends a token set: its refresh token counts as spent, its access token stops working.
    bool RevokeRefreshToken(const std::string &refreshToken);
    std::vector<IssuedTokenSet> LiveTokenSets() const;
    bool IsRefreshTokenSpent(const std::string &refreshToken) const;

private:
    using AgentKey = std::pair<std::string, std::string>;
    std::map<std::pair<std::string, std::string>, std::uint32_t> m_projectIds;
    std::vector<std::string> m_trustedTickets;

    std::optional<std::string> ResolveSiteLocked(const std::string &userName, const std::string &siteUri) const;
    PublishedDataSource *FindDataSourceLocked(const std::string &siteUri, const std::string &uri);
    const UserAccount *FindUserLocked(const std::string &userName) const;
    std::string NewToken();

    mutable std::mutex m_mutex;
    std::string m_serverPod;
    int m_serverAuthenticationType = 8;
    std::vector<SiteInfo> m_sites;
    std::vector<UserAccount> m_users;
    std::vector<PublishedDataSource> m_dataSources;
    std::uint32_t m_nextDataSourceId = 1001;
    std::map<AgentKey, AgentRegistration> m_agents;
    std::map<AgentKey, std::vector<std::string>> m_assignments;
    std::vector<ReceivedRefreshReport> m_refreshReports;
    std::vector<ReceivedErrorReport> m_errorReports;
    // As PublishedExtract, its bytes shared with the request that brought them.
    struct StoredExtract
    {
        std::string siteUri;
        std::uint32_t dataSourceId = 0;
        std::string dataSourceUri;
        std::string refreshType;
        std::shared_ptr<const std::string> bytes;
    };
    std::vector<StoredExtract> m_extracts;
    std::function<void(const PublishedExtract &)> m_extractObserver;
    std::vector<std::pair<std::string, std::string>> m_assignOnRegistration; // site URI, data source URI
    std::map<std::string, WorkflowState> m_workflows;
    std::map<std::string, Identity> m_accessTokens; // live access token -> holder
    std::map<std::string, IssuedTokenSet> m_tokenSets; // live refresh token -> its set
    std::set<std::string> m_spentRefreshTokens;
};

// The world of SeedDemoData, named once for the tests and the demo that rely on it.
namespace Demo {
inline constexpr char kUserName[] = "sync.user@example.com";
inline constexpr char kPassword[] = "Sync-Pass-1";
inline constexpr char kSiteUri[] = "marketing";
inline constexpr char kSiteName[] = "Marketing";
inline constexpr char kSecondSiteUri[] = "finance";
inline constexpr char kSecondSiteName[] = "Finance";
inline constexpr char kDataSourceUri[] = "superstore-orders";
inline constexpr char kDataSourceName[] = "Superstore Orders";
inline constexpr char kSecondDataSourceUri[] = "web-traffic";
} // namespace Demo

// The current UTC time in the service's form, whole seconds.
std::string UtcNowText();
// The time that many seconds from now, in the same form.
std::string UtcTextAfter(std::uint32_t seconds);

} // namespace CorStandin
