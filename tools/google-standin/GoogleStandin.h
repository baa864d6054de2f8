#pragma once

#include "tools/hosted-standin/HostedStandin.h"
#include "tools/hosted-standin/RouteTable.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace CorStandin {

// A row of BigQuery cells: each the text the service sends, or none for null.
using BigQueryRow = std::vector<std::optional<std::string>>;

struct BigQueryTable
{
    // The "fields" array of the table's schema as JSON text; none: the resource has no schema.
    std::optional<std::string> schemaFields = std::string("[]");
    std::vector<BigQueryRow> rows;
    std::uint64_t creationTime = 1700000000000;
    std::optional<std::string> expirationTime; // as the last PATCH set it
};

// What the service makes of one query text.
struct BigQueryQuery
{
    std::string schemaFields = "[]";
    std::vector<BigQueryRow> rows;
    // Status reads (queries GET or jobs GET) that answer "not complete" before the job is done.
    unsigned pollsUntilComplete = 0;
    // The result is too large to return from the queries resource: only a job with a destination
    // table can hold it.
    bool responseTooLarge = false;
    // A job insert that the service answers as already DONE.
    bool insertDone = false;
    // The text of a job error the job ends with (a spool job's status.errorResult and errors).
    std::string jobError;
    std::string jobErrorReason = "invalidQuery";
};

// A loopback stand-in of the Google side of a BigQuery connection: the BigQuery v2 REST resources
// the client calls ("/bigquery/v2/…": projects, datasets, tables, tabledata, queries and jobs)
// over a model the test fills, and an OAuth token endpoint ("/token"). Every BigQuery call needs a
// bearer token that the endpoint handed out and that was not expired since. Faults queued with
// Fail answer before the model. Requests, TLS and replies are the hosted stand-in's.
class GoogleStandin
{
public:
    GoogleStandin();
    ~GoogleStandin();
    GoogleStandin(const GoogleStandin &) = delete;
    GoogleStandin &operator=(const GoogleStandin &) = delete;

    HostedStandin &Server() { return m_server; }
    const HostedStandin &Server() const { return m_server; }
    // Base address of the APIs and the token endpoint's address, once the server runs.
    std::string ApiBaseUrl() const { return m_server.HttpsUrl("/"); }
    std::string TokenUrl() const { return m_server.HttpsUrl("/token"); }

    // One reply for the next request of the method and path pattern, before the model.
    void Fail(std::string_view method, std::string_view pathPattern, ScriptedReply reply);

    // The model; every member may be called while requests are served.
    void AddRefreshToken(const std::string &refreshToken);
    void RevokeRefreshToken(const std::string &refreshToken);
    // The tokens the endpoint handed out, oldest first.
    std::vector<std::string> IssuedAccessTokens() const;
    void ExpireAccessTokens();
    void AddProject(const std::string &projectId, const std::string &friendlyName);
    void AddDataset(const std::string &projectId, const std::string &datasetId);
    void AddTable(
        const std::string &projectId, const std::string &datasetId, const std::string &tableId, BigQueryTable table);
    std::optional<BigQueryTable> FindTable(
        const std::string &projectId, const std::string &datasetId, const std::string &tableId) const;
    void AddQuery(const std::string &queryText, BigQueryQuery query);
    // Listings answer at most this many entries per page, and rows pages at most this many rows
    // (the service caps a reply's size), whatever maxResults asks.
    void SetPageLimits(std::size_t listEntries, std::size_t rows);

private:
    struct Job
    {
        std::string projectId;
        std::string query;
        unsigned pollsLeft = 0;
        bool complete = false;
        std::string datasetId;
        std::string tableId;
        std::uint64_t creationTime = 0;
        bool spool = false;
    };
    using TableKey = std::tuple<std::string, std::string, std::string>;

    void InstallRoutes();
    ScriptedReply Answer(const RecordedRequest &request);
    ScriptedReply Token(const RecordedRequest &request);
    ScriptedReply Projects(const RecordedRequest &request);
    ScriptedReply Datasets(const RecordedRequest &request);
    ScriptedReply Tables(const RecordedRequest &request);
    ScriptedReply TableResource(const RecordedRequest &request);
    ScriptedReply TableData(const RecordedRequest &request);
    ScriptedReply PostQuery(const RecordedRequest &request);
    ScriptedReply GetQueryResults(const RecordedRequest &request);
    ScriptedReply InsertJob(const RecordedRequest &request);
    ScriptedReply GetJob(const RecordedRequest &request);
    bool IsAuthorised(const RecordedRequest &request) const;

    HostedStandin m_server;
    RouteTable m_faults;
    mutable std::mutex m_mutex;
    std::set<std::string> m_refreshTokens;
    std::vector<std::string> m_issuedTokens;
    std::set<std::string> m_validTokens;
    std::map<std::string, std::string> m_projects; // id to friendly name
    std::map<std::string, std::set<std::string>> m_datasets;
    std::map<TableKey, BigQueryTable> m_tables;
    std::map<std::string, BigQueryQuery> m_queries;
    std::map<std::string, Job> m_jobs;
    std::size_t m_listEntries = 1000;
    std::size_t m_pageRows = 100000;
    unsigned m_nextId = 1;
};

} // namespace CorStandin
