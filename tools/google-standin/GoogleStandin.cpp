/*
 * Answers Google's OAuth token request and a part of the BigQuery REST interface from data held in
 * memory. InstallRoutes sends each request through the same steps: a queued fault if one fits,
 * then the bearer token check, then the handler. Queries are found by their exact text; PostQuery
 * and InsertJob turn them into jobs, which GetQueryResults and GetJob bring closer to completion
 * with each poll, so progress depends on requests and not on time. The handlers and the methods
 * that fill or inspect the data share it under m_mutex, which is not recursive, so a method
 * holding it must not call another that locks.
 */
#include "tools/google-standin/GoogleStandin.h"

#include "tools/hosted-standin/UrlDecoding.h"

#include <boost/json.hpp>

#include <charconv>

namespace CorStandin {

namespace {

namespace json = boost::json;

ScriptedReply JsonReply(unsigned status, const json::value &body)
{
    return ScriptedReply::Json(status, json::serialize(body));
}

// The service's error document: the top-level message and one error of the reason.
ScriptedReply GoogleError(
    unsigned status, const std::string &reason, const std::string &message, const std::string &location = {})
{
    // The location is added only when there is one to name, such as "Authorization" for a refused
    // token or "query" for an unknown query text.
    json::object error{{"domain", "global"}, {"reason", reason}, {"message", message}};
    if (!location.empty())
        error["location"] = location;
    return JsonReply(status,
        json::object{{"error", json::object{{"code", status}, {"message", message}, {"errors", json::array{error}}}}});
}

// Reads a query parameter as an unsigned number. The whole text must be digits and fit the type:
// "12" gives 12, while "12x", "-1", an empty text or an overflowing one gives the fallback instead
// of an error.
std::size_t ParameterNumber(const RecordedRequest &request, std::string_view name, std::size_t fallback)
{
    const std::optional<std::string> text = request.QueryValue(name);
    if (!text)
        return fallback;
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    return error == std::errc() && end == text->data() + text->size() ? value : fallback;
}

// A page of entries under the member, the offset of the next page as its token.
ScriptedReply Page(const RecordedRequest &request, const json::array &entries, const char *member, std::size_t limit,
    json::object reply = {})
{
    // With five entries and a limit of two, the first page holds entries 0 and 1 and the token
    // "2", the second holds 2 and 3 and the token "4", and the third holds entry 4 and no token.
    const std::size_t start = ParameterNumber(request, "pageToken", 0);
    std::size_t count = std::min(ParameterNumber(request, "maxResults", limit), limit);
    // A page size of zero would return its own start as the next token, and a client following
    // tokens would never get further.
    if (count == 0)
        count = limit;
    json::array page;
    for (std::size_t index = start; index < entries.size() && page.size() < count; ++index)
        page.push_back(entries[index]);
    // An empty listing has no member at all, as the service answers.
    if (!page.empty())
        reply[member] = std::move(page);
    // Uses count and not page.size(), because the page may have been moved into the reply by now.
    if (start + count < entries.size())
        reply["nextPageToken"] = std::to_string(start + count);
    return JsonReply(200, reply);
}

// Builds BigQuery's nested row form: a row is an object with its cells under "f", a cell an object
// with its value under "v". A cell without a value becomes JSON null, distinct from an empty
// string. A start past the end gives an empty array.
json::array RowsJson(const std::vector<BigQueryRow> &rows, std::size_t start, std::size_t count)
{
    json::array result;
    for (std::size_t index = start; index < rows.size() && result.size() < count; ++index) {
        json::array cells;
        for (const std::optional<std::string> &cell : rows[index])
            cells.push_back(json::object{{"v", cell ? json::value(*cell) : json::value(nullptr)}});
        result.push_back(json::object{{"f", std::move(cells)}});
    }
    return result;
}

// The rows from start, at most count, and the token of the rest when rows remain; an empty page
// has no member "rows", as the service answers.
void AddRowsPage(json::object &reply, const std::vector<BigQueryRow> &rows, std::size_t start, std::size_t count)
{
    json::array page = RowsJson(rows, start, count);
    // The token is the offset of the first row not sent: of five rows, start 2 and count 2 send
    // rows 2 and 3 and the token "4". A count of zero sends no token, as it would point back to
    // the same row. This has to come before the page is moved away.
    if (count > 0 && start + page.size() < rows.size())
        reply["pageToken"] = std::to_string(start + page.size());
    if (!page.empty())
        reply["rows"] = std::move(page);
}

// Parses with an error code, so a malformed text gives the fallback and does not throw inside a
// handler.
json::value ParseOr(const std::string &text, json::value fallback)
{
    boost::system::error_code error;
    json::value parsed = json::parse(text, error);
    return error ? fallback : parsed;
}

// Follows the names down through nested objects. A missing member, a step that is not an object
// and a final value that is not a string all give an empty string, so callers cannot tell these
// from an empty value; a number is not converted.
std::string MemberString(const json::value &root, std::initializer_list<const char *> path)
{
    const json::value *value = &root;
    for (const char *name : path) {
        const json::object *object = value->if_object();
        value = object ? object->if_contains(name) : nullptr;
        if (!value)
            return {};
    }
    return value->is_string() ? std::string(value->as_string()) : std::string();
}

// Finds the first pair of that name in a form-encoded body. Names are compared as sent and only
// the value is decoded. A pair without "=" is passed over, while "name=" is found with an empty
// value, which differs from nullopt.
std::optional<std::string> FormValue(const std::string &body, std::string_view name)
{
    std::string_view rest(body);
    while (!rest.empty()) {
        const std::size_t end = rest.find('&');
        const std::string_view pair = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name)
            return PercentDecode(pair.substr(equals + 1));
    }
    return std::nullopt;
}

json::object TableReference(const std::string &project, const std::string &dataset, const std::string &table)
{
    return json::object{{"projectId", project}, {"datasetId", dataset}, {"tableId", table}};
}

} // namespace

GoogleStandin::GoogleStandin()
{
    InstallRoutes();
}

GoogleStandin::~GoogleStandin() = default;

// The queued reply is looked for before the token check and the handler, so it can stand in for
// any route's answer, "/token" included, and the handler's changes to the data do not take place.
void GoogleStandin::Fail(std::string_view method, std::string_view pathPattern, ScriptedReply reply)
{
    m_faults.Enqueue(method, pathPattern, std::move(reply));
}

void GoogleStandin::InstallRoutes()
{
    // Wraps a handler in the steps shared by all routes. The lambda given to the server keeps
    // this, so the object must stay alive and in place while requests are served.
    const auto route = [this](std::string_view method, std::string_view pattern,
                           ScriptedReply (GoogleStandin::*answer)(const RecordedRequest &)) {
        m_server.ScriptHandler(method, pattern, [this, answer](const RecordedRequest &request) {
            if (std::optional<ScriptedReply> fault = m_faults.TakeReply(request))
                return *fault;
            // The token route is exempt, since a client has no access token before calling it.
            // IsAuthorised takes and releases m_mutex itself, which is why it runs before the
            // handler locks it.
            if (answer != &GoogleStandin::Token && !IsAuthorised(request))
                return GoogleError(401, "authError", "Invalid Credentials", "Authorization");
            return (this->*answer)(request);
        });
    };
    // Handlers read path segments by position, counted from zero after the leading slash: in
    // /bigquery/v2/projects/P/datasets/D/tables/T, P is segment 3, D is 5 and T is 7. A job id is
    // segment 5. A changed pattern needs the indexes in its handler changed too.
    route("POST", "/token", &GoogleStandin::Token);
    route("GET", "/bigquery/v2/projects", &GoogleStandin::Projects);
    route("GET", "/bigquery/v2/projects/*/datasets", &GoogleStandin::Datasets);
    route("GET", "/bigquery/v2/projects/*/datasets/*/tables", &GoogleStandin::Tables);
    // Not tied to one method, because TableResource tells GET, PATCH and DELETE apart itself and
    // answers 405 to others.
    route("*", "/bigquery/v2/projects/*/datasets/*/tables/*", &GoogleStandin::TableResource);
    route("GET", "/bigquery/v2/projects/*/datasets/*/tables/*/data", &GoogleStandin::TableData);
    route("POST", "/bigquery/v2/projects/*/queries", &GoogleStandin::PostQuery);
    route("GET", "/bigquery/v2/projects/*/queries/*", &GoogleStandin::GetQueryResults);
    route("POST", "/bigquery/v2/projects/*/jobs", &GoogleStandin::InsertJob);
    route("GET", "/bigquery/v2/projects/*/jobs/*", &GoogleStandin::GetJob);
}

bool GoogleStandin::IsAuthorised(const RecordedRequest &request) const
{
    const std::string header = request.Header("Authorization");
    constexpr std::string_view kBearer = "Bearer ";
    // The scheme is compared exactly, with its case and the one space; an empty header fails here
    // too.
    if (header.compare(0, kBearer.size(), kBearer) != 0)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_validTokens.count(header.substr(kBearer.size())) > 0;
}

ScriptedReply GoogleStandin::Token(const RecordedRequest &request)
{
    const std::optional<std::string> grant = FormValue(request.body, "grant_type");
    const std::optional<std::string> refreshToken = FormValue(request.body, "refresh_token");
    std::lock_guard<std::mutex> lock(m_mutex);
    // A wrong grant type, a missing token and an unknown or revoked one all get the same answer.
    if (!grant || *grant != "refresh_token" || !refreshToken || m_refreshTokens.count(*refreshToken) == 0)
        return JsonReply(
            400, json::object{{"error", "invalid_grant"}, {"error_description", "Token has been expired or revoked."}});
    // The counter also numbers the jobs, so no token text is issued twice, though the numbers may
    // have gaps.
    const std::string token = "ya29.standin-" + std::to_string(m_nextId++);
    // Two records are kept: the issued list remembers every token, the valid set only those still
    // accepted.
    m_issuedTokens.push_back(token);
    m_validTokens.insert(token);
    // The lifetime is only told to the client. Here a token stays valid until ExpireAccessTokens
    // is called, however much time passes.
    return JsonReply(200, json::object{{"access_token", token}, {"expires_in", 3599}, {"token_type", "Bearer"}});
}

ScriptedReply GoogleStandin::Projects(const RecordedRequest &request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    json::array entries;
    for (const auto &[id, friendlyName] : m_projects)
        entries.push_back(json::object{{"kind", "bigquery#project"}, {"id", id},
            {"projectReference", json::object{{"projectId", id}}}, {"friendlyName", friendlyName}});
    return Page(request, entries, "projects", m_listEntries, json::object{{"kind", "bigquery#projectList"}});
}

ScriptedReply GoogleStandin::Datasets(const RecordedRequest &request)
{
    const std::string &project = request.pathSegments[3];
    std::lock_guard<std::mutex> lock(m_mutex);
    // Checked before m_datasets[project] below, which would create an entry for an unknown
    // project. AddDataset and AddTable do not register the project, so AddProject is needed as
    // well for this listing.
    if (m_projects.count(project) == 0)
        return GoogleError(404, "notFound", "Not found: Project " + project);
    json::array entries;
    for (const std::string &dataset : m_datasets[project])
        entries.push_back(
            json::object{{"datasetReference", json::object{{"projectId", project}, {"datasetId", dataset}}}});
    return Page(request, entries, "datasets", m_listEntries);
}

ScriptedReply GoogleStandin::Tables(const RecordedRequest &request)
{
    const std::string &project = request.pathSegments[3];
    const std::string &dataset = request.pathSegments[5];
    std::lock_guard<std::mutex> lock(m_mutex);
    // For an unknown project the lookup creates an empty set, which leads to the same 404 for the
    // dataset.
    if (m_datasets[project].count(dataset) == 0)
        return GoogleError(404, "notFound", "Not found: Dataset " + project + ":" + dataset);
    json::array entries;
    for (const auto &[key, table] : m_tables)
        if (std::get<0>(key) == project && std::get<1>(key) == dataset)
            entries.push_back(json::object{{"tableReference", TableReference(project, dataset, std::get<2>(key))}});
    // Counted before paging, so totalItems is the number of tables in the dataset and not in the
    // page.
    const std::size_t total = entries.size();
    return Page(request, entries, "tables", m_listEntries, json::object{{"totalItems", total}});
}

ScriptedReply GoogleStandin::TableResource(const RecordedRequest &request)
{
    const TableKey key{request.pathSegments[3], request.pathSegments[5], request.pathSegments[7]};
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_tables.find(key);
    if (found == m_tables.end())
        return GoogleError(
            404, "notFound", "Not found: Table " + std::get<0>(key) + ":" + std::get<1>(key) + "." + std::get<2>(key));
    if (request.method == "DELETE") {
        // The iterator is invalid after this, so the branch answers at once and does not fall
        // through to the resource below.
        m_tables.erase(found);
        ScriptedReply deleted;
        deleted.status = 204;
        return deleted;
    }
    BigQueryTable &table = found->second;
    if (request.method == "PATCH") {
        // The expiration is the only member a PATCH changes; others in the body are ignored. It
        // must be a JSON string: a number reads as empty and gets a 400. On success the updated
        // resource is returned, as for GET.
        const std::string expiration = MemberString(ParseOr(request.body, nullptr), {"expirationTime"});
        if (expiration.empty())
            return GoogleError(400, "invalid", "Invalid value for expirationTime");
        table.expirationTime = expiration;
    } else if (request.method != "GET") {
        return GoogleError(405, "methodNotAllowed", "Method not allowed");
    }
    // Counts and times are sent as strings, the way BigQuery writes 64-bit numbers in JSON. The
    // byte count is a plain 16 per row, so three rows give "48", whatever the cells hold.
    json::object resource{{"kind", "bigquery#table"},
        {"tableReference", TableReference(std::get<0>(key), std::get<1>(key), std::get<2>(key))},
        {"numRows", std::to_string(table.rows.size())}, {"numBytes", std::to_string(table.rows.size() * 16)},
        {"creationTime", std::to_string(table.creationTime)}};
    // A table without schemaFields has no "schema" member, while text that does not parse gives a
    // schema with an empty field list.
    if (table.schemaFields)
        resource["schema"] = json::object{{"fields", ParseOr(*table.schemaFields, json::array())}};
    if (table.expirationTime)
        resource["expirationTime"] = *table.expirationTime;
    return JsonReply(200, resource);
}

ScriptedReply GoogleStandin::TableData(const RecordedRequest &request)
{
    const TableKey key{request.pathSegments[3], request.pathSegments[5], request.pathSegments[7]};
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_tables.find(key);
    if (found == m_tables.end())
        return GoogleError(404, "notFound", "Not found: Table " + std::get<2>(key));
    const std::vector<BigQueryRow> &rows = found->second.rows;
    // Both parameters are row offsets, as the tokens from AddRowsPage are; startIndex wins when
    // both are valid.
    const std::size_t start = ParameterNumber(request, "startIndex", ParameterNumber(request, "pageToken", 0));
    // Unlike in Page, maxResults=0 is kept: the reply then carries totalRows but neither rows nor
    // a token.
    const std::size_t count = std::min(ParameterNumber(request, "maxResults", m_pageRows), m_pageRows);
    json::object reply{{"kind", "bigquery#tableDataList"}, {"totalRows", std::to_string(rows.size())}};
    AddRowsPage(reply, rows, start, count);
    return JsonReply(200, reply);
}

ScriptedReply GoogleStandin::PostQuery(const RecordedRequest &request)
{
    const json::value body = ParseOr(request.body, nullptr);
    if (!body.is_object())
        return GoogleError(400, "parseError", "Parse Error");
    const std::string text = MemberString(body, {"query"});
    const json::value *timeout = body.as_object().if_contains("timeoutMs");
    // Only an integer zero counts as not waiting; a missing or positive timeout is treated as a
    // request that waits for the result.
    const bool noWait = timeout && timeout->is_int64() && timeout->as_int64() == 0;
    const json::value *maxResults = body.as_object().if_contains("maxResults");
    // A negative number turns into a huge one in the cast, and the std::min below brings it back
    // to m_pageRows.
    const std::size_t rowsWanted =
        maxResults && maxResults->is_int64() ? static_cast<std::size_t>(maxResults->as_int64()) : m_pageRows;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_queries.find(text);
    if (found == m_queries.end())
        return GoogleError(400, "invalidQuery", "Syntax error: Unexpected query", "query");
    const BigQueryQuery &query = found->second;
    // A waiting request for such a query fails here and leaves no job. With timeoutMs 0 a job is
    // made that stays incomplete, and the client learns of the error from GetJob.
    if (query.responseTooLarge && !noWait)
        return GoogleError(403, "responseTooLarge",
            "Response too large to return. Consider setting allowLargeResults to true in your job configuration.");
    const std::string project = request.pathSegments[3];
    // The counter moves on here, so the values below use the next number: from 7, the job is
    // "job_7-q", its time 1700000000008 and its table "anon-8.tmp".
    const std::string jobId = "job_" + std::to_string(m_nextId++) + "-q";
    Job job;
    job.projectId = project;
    job.query = text;
    job.pollsLeft = query.pollsUntilComplete;
    job.complete = query.pollsUntilComplete == 0 && !query.responseTooLarge;
    job.creationTime = 1700000000000 + m_nextId;
    // The service keeps every result in an anonymous table of its own.
    job.datasetId = "_anon0001";
    job.tableId = "anon-" + std::to_string(m_nextId) + ".tmp";
    if (query.responseTooLarge)
        job.complete = false;
    m_jobs[jobId] = job;
    json::object reply{{"kind", "bigquery#queryResponse"},
        {"jobReference", json::object{{"projectId", project}, {"jobId", jobId}}}, {"jobComplete", job.complete}};
    // A job complete at once brings its first page along; the remaining rows are fetched through
    // GetQueryResults with the token, which is a row offset there too.
    if (job.complete) {
        reply["schema"] = json::object{{"fields", ParseOr(query.schemaFields, json::array())}};
        reply["totalRows"] = std::to_string(query.rows.size());
        AddRowsPage(reply, query.rows, 0, std::min(rowsWanted, m_pageRows));
    }
    return JsonReply(200, reply);
}

ScriptedReply GoogleStandin::GetQueryResults(const RecordedRequest &request)
{
    const std::string &jobId = request.pathSegments[5];
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_jobs.find(jobId);
    if (found == m_jobs.end())
        return GoogleError(404, "notFound", "Not found: Job " + jobId);
    Job &job = found->second;
    // With two polls to go, the first leaves one and the second reaches zero, completes the job
    // and already returns rows in the same reply. For a query marked responseTooLarge the count
    // runs down as well, but the job is not completed here; GetJob does that.
    if (!job.complete && job.pollsLeft > 0 && --job.pollsLeft == 0 && !m_queries[job.query].responseTooLarge)
        job.complete = true;
    json::object reply{{"kind", "bigquery#getQueryResultsResponse"},
        {"jobReference", json::object{{"projectId", job.projectId}, {"jobId", jobId}}}, {"jobComplete", job.complete}};
    // An unfinished job answers with status 200 and jobComplete false, without schema or rows, so
    // the client has to poll again.
    if (!job.complete)
        return JsonReply(200, reply);
    // The job keeps only the query's text, so rows come from the query as registered now: AddQuery
    // with the same text also changes the results of existing jobs.
    const BigQueryQuery &query = m_queries[job.query];
    const std::size_t start = ParameterNumber(request, "startIndex", ParameterNumber(request, "pageToken", 0));
    const std::size_t count = std::min(ParameterNumber(request, "maxResults", m_pageRows), m_pageRows);
    reply["schema"] = json::object{{"fields", ParseOr(query.schemaFields, json::array())}};
    reply["totalRows"] = std::to_string(query.rows.size());
    AddRowsPage(reply, query.rows, start, count);
    return JsonReply(200, reply);
}

ScriptedReply GoogleStandin::InsertJob(const RecordedRequest &request)
{
    const json::value body = ParseOr(request.body, nullptr);
    if (!body.is_object())
        return GoogleError(400, "parseError", "Parse Error");
    const std::string text = MemberString(body, {"configuration", "query", "query"});
    // Stays null unless "configuration" is an object with that member, so a body without it is an
    // ordinary job.
    const json::value *dryRun = nullptr;
    if (const json::value *configuration = body.as_object().if_contains("configuration"))
        if (configuration->is_object())
            dryRun = configuration->as_object().if_contains("dryRun");
    const std::string project = request.pathSegments[3];
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_queries.find(text);
    if (found == m_queries.end())
        return GoogleError(400, "invalidQuery", "Syntax error: Unexpected query", "query");
    const BigQueryQuery &query = found->second;
    // Spaced by 1000 per number: from 7 this gives 1700000007000. The counter is raised only once
    // a job is stored, so two dry runs in a row report the same time.
    const std::uint64_t creationTime = 1700000000000 + 1000 * m_nextId;
    // A dry run tells the schema and ends here: no job is stored, no table written and no number
    // used up.
    if (dryRun && dryRun->is_bool() && dryRun->as_bool())
        return JsonReply(200,
            json::object{{"kind", "bigquery#job"}, {"status", json::object{{"state", "DONE"}}},
                {"statistics",
                    json::object{{"creationTime", std::to_string(creationTime)},
                        {"query",
                            json::object{
                                {"schema", json::object{{"fields", ParseOr(query.schemaFields, json::array())}}}}}}}});
    Job job;
    job.projectId = project;
    job.query = text;
    job.pollsLeft = query.pollsUntilComplete;
    job.complete = query.insertDone || query.pollsUntilComplete == 0;
    job.datasetId = MemberString(body, {"configuration", "query", "destinationTable", "datasetId"});
    job.tableId = MemberString(body, {"configuration", "query", "destinationTable", "tableId"});
    job.creationTime = creationTime;
    job.spool = true;
    // Both names are required, and the check comes before anything is stored, so a refused request
    // leaves neither a job nor a table behind.
    if (job.datasetId.empty() || job.tableId.empty())
        return GoogleError(400, "invalid", "A destination table is required for large results");
    BigQueryTable table;
    table.schemaFields = query.schemaFields;
    table.rows = query.rows;
    table.creationTime = creationTime;
    // The destination table is written at insertion, even while the job still reports RUNNING, and
    // replaces one of the same name. A query with a job error writes none.
    if (query.jobError.empty())
        m_tables[{project, job.datasetId, job.tableId}] = std::move(table);
    const std::string jobId = "job_" + std::to_string(m_nextId++) + "-s";
    m_jobs[jobId] = job;
    json::object status{{"state", job.complete ? "DONE" : "RUNNING"}};
    // A failed job is also DONE; errorResult is what marks the failure. While the job is still
    // running the error is held back, and GetJob delivers it later.
    if (job.complete && !query.jobError.empty()) {
        const json::object error{{"reason", query.jobErrorReason}, {"message", query.jobError}};
        status["errorResult"] = error;
        status["errors"] = json::array{error};
    }
    return JsonReply(200,
        json::object{{"kind", "bigquery#job"}, {"jobReference", json::object{{"projectId", project}, {"jobId", jobId}}},
            {"status", status}, {"statistics", json::object{{"creationTime", std::to_string(creationTime)}}}});
}

ScriptedReply GoogleStandin::GetJob(const RecordedRequest &request)
{
    const std::string &jobId = request.pathSegments[5];
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_jobs.find(jobId);
    if (found == m_jobs.end())
        return GoogleError(404, "notFound", "Not found: Job " + jobId);
    Job &job = found->second;
    // Each look counts as a poll, on the same counter GetQueryResults uses. With one poll left,
    // this request takes it to zero and the next check reports DONE in the same reply.
    if (!job.complete && job.pollsLeft > 0)
        --job.pollsLeft;
    // Also completes a job whose counter was zero from the start but which was held open for a
    // result too large to return.
    if (!job.complete && job.pollsLeft == 0)
        job.complete = true;
    const BigQueryQuery &query = m_queries[job.query];
    json::object status{{"state", job.complete ? "DONE" : "RUNNING"}};
    // A result too large for the queries resource ends its job with that error.
    const std::string error =
        !job.spool && query.responseTooLarge ? std::string("Response too large to return.") : query.jobError;
    // A spooled job wrote its rows to a destination table, so the size error does not apply to it;
    // it can fail only with the query's own jobError.
    if (job.complete && !error.empty()) {
        const json::object entry{
            {"reason", !job.spool && query.responseTooLarge ? std::string("responseTooLarge") : query.jobErrorReason},
            {"message", error}};
        status["errorResult"] = entry;
        status["errors"] = json::array{entry};
    }
    // The destination table in the configuration tells the client where the result is kept: the
    // anonymous name for a job from PostQuery, the requested one for a job from InsertJob.
    return JsonReply(200,
        json::object{{"kind", "bigquery#job"},
            {"jobReference", json::object{{"projectId", job.projectId}, {"jobId", jobId}}},
            {"configuration",
                json::object{{"query",
                    json::object{{"query", job.query},
                        {"destinationTable", TableReference(job.projectId, job.datasetId, job.tableId)}}}}},
            {"status", status}, {"statistics", json::object{{"creationTime", std::to_string(job.creationTime)}}}});
}

void GoogleStandin::AddRefreshToken(const std::string &refreshToken)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refreshTokens.insert(refreshToken);
}

// Access tokens already issued stay valid; the revocation shows at the next token request, which
// gets invalid_grant.
void GoogleStandin::RevokeRefreshToken(const std::string &refreshToken)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refreshTokens.erase(refreshToken);
}

// Returns a copy in order of issue, including tokens that have since expired.
std::vector<std::string> GoogleStandin::IssuedAccessTokens() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_issuedTokens;
}

// Makes every access token issued so far fail with 401, while refresh tokens keep working, so a
// client can recover by requesting a new one.
void GoogleStandin::ExpireAccessTokens()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_validTokens.clear();
}

void GoogleStandin::AddProject(const std::string &projectId, const std::string &friendlyName)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_projects[projectId] = friendlyName;
}

void GoogleStandin::AddDataset(const std::string &projectId, const std::string &datasetId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_datasets[projectId].insert(datasetId);
}

void GoogleStandin::AddTable(
    const std::string &projectId, const std::string &datasetId, const std::string &tableId, BigQueryTable table)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Registers the dataset too, as Tables answers 404 for a dataset it does not know even if
    // tables exist under it.
    m_datasets[projectId].insert(datasetId);
    m_tables[{projectId, datasetId, tableId}] = std::move(table);
}

std::optional<BigQueryTable> GoogleStandin::FindTable(
    const std::string &projectId, const std::string &datasetId, const std::string &tableId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_tables.find({projectId, datasetId, tableId});
    if (found == m_tables.end())
        return std::nullopt;
    // A copy, so the caller can read it after the lock is released while requests go on changing
    // the table.
    return found->second;
}

// The text is the key and must match what the client sends character for character; a second call
// with the same text replaces the query.
void GoogleStandin::AddQuery(const std::string &queryText, BigQueryQuery query)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queries[queryText] = std::move(query);
}

void GoogleStandin::SetPageLimits(std::size_t listEntries, std::size_t rows)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // At least one per page: with a limit of zero, listings would repeat the same token and row
    // pages would stay empty without one.
    m_listEntries = std::max<std::size_t>(1, listEntries);
    m_pageRows = std::max<std::size_t>(1, rows);
}

} // namespace CorStandin
