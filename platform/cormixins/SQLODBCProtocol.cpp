/*
 * Runs a protocol over an ODBC link. A builder supplied by the derived class turns attributes into
 * connect string parts, BuildAndConnect joins them and opens the link, and catalogue, metadata and
 * query calls then go to the connection held by the implementation object, each after
 * EnsureSession. If a stall watch is configured, the link's socket is found and a second
 * connection is prepared to ask the server about a silent session. Certificates given as text
 * become private temporary files, recorded in a process-wide set so that only those are deleted.
 */
#include "platform/cormixins/SQLODBCProtocol.h"

#include "platform/corcore/LogImpl.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/VersionNumber.h"
#include "platform/cordata/ConnectionSecrets.h"
#include "platform/cordata/DataConnectionCustomization.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/OdbcCatalog.h"
#include "platform/cordata/OdbcConnection.h"
#include "platform/cordata/OdbcInserter.h"
#include "platform/cordata/OdbcLinkWatch.h"
#include "platform/cordata/OdbcServerCursor.h"
#include "platform/cordata/OdbcTupleSource.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cormixins/ODBCProtocolImpl.h"
#include "platform/corquery/MetadataRecord.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <unistd.h>

namespace {

// Empty values count as absent, so that a builder that writes every known key still matches.
AttributeMap WithoutEmptyValues(const AttributeMap &attributes)
{
    AttributeMap result;
    for (const auto &[key, value] : attributes) {
        if (!value.empty())
            result.emplace(key, value);
    }
    return result;
}

// The certificate files CreateSSLCertFile wrote and no protocol removed yet: only these are ever
// removed.
std::mutex g_writtenCertFilesMutex;
// Holds the full paths of the files, not their folders. Hold the mutex above for each access.
std::set<std::filesystem::path> g_writtenCertFiles;

// Tells certificate text from a file path by its PEM header. The test is on the very first
// character, so callers trim leading blanks before asking.
bool IsCertificateText(const TString &value)
{
    return value.startsWith(u"-----BEGIN ");
}

[[noreturn]] void ThrowCertFileFailure(const char16_t *what)
{
    throw DataSourceException(TString(u"The SSL certificate could not be written to a private file: ") + what + u".");
}

// The file gets a new folder of its own, which lets the removal delete the whole folder without
// touching anything else.
TPath WriteCertificateFile(const TString &certificate)
{
    // mkdtemp overwrites the six X characters in place, so the string must be writable, and
    // afterwards it holds the real folder name.
    std::string folder = (std::filesystem::temp_directory_path() / "corsync-cert-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        ThrowCertFileFailure(u"no folder");
    const std::filesystem::path file = std::filesystem::path(folder) / "certificate.pem";
    // O_EXCL and O_NOFOLLOW refuse a file or link already there, 0600 keeps other users out, and
    // O_CLOEXEC keeps the descriptor from programs started later.
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        std::error_code ignored;
        std::filesystem::remove(folder, ignored);
        ThrowCertFileFailure(u"no file");
    }
    const std::string content = certificate.toUtf8();
    std::size_t written = 0;
    // write may take only part of the data, so the loop goes on from where it stopped: of 3000
    // bytes with 1000 taken, the next call offers 2000. An interrupted call is repeated; another
    // error ends the loop with written short, which is caught below.
    while (written < content.size()) {
        const ssize_t count = ::write(descriptor, content.data() + written, content.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        written += static_cast<std::size_t>(count);
    }
    // Closed before the result is judged, so the descriptor is released on failure too. A failing
    // close counts as a failed write, since some errors show up only then.
    const bool closed = ::close(descriptor) == 0;
    if (written != content.size() || !closed) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        ThrowCertFileFailure(u"the file could not be written");
    }
    // Entered only once the file is complete; the failure paths above have deleted their own
    // leftovers.
    std::lock_guard<std::mutex> lock(g_writtenCertFilesMutex);
    g_writtenCertFiles.insert(file);
    return TPath(file);
}

// A path not in the set, such as a user's own certificate file, is left alone. Erasing under the
// lock means that of two callers with the same path just one goes on to delete, and the lock is
// free again before the disk work.
void RemoveWrittenCertFile(const TPath &path)
{
    const std::filesystem::path file = path.StdPath();
    {
        std::lock_guard<std::mutex> lock(g_writtenCertFilesMutex);
        if (g_writtenCertFiles.erase(file) == 0)
            return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(file.parent_path(), ignored);
}

// Connect strings may put a driver name in braces: {My Driver} becomes My Driver. The length test
// comes first because front and back need a character to look at.
TString Unbraced(const TString &name)
{
    if (name.size() >= 2 && name.front() == u'{' && name.back() == u'}')
        return name.mid(1, name.size() - 2);
    return name;
}

} // namespace

// Opens no link. A derived class that must set members before connecting starts here and calls
// BuildAndConnect from its own constructor, as the other constructor connects before the derived
// body runs.
SQLODBCProtocol::SQLODBCProtocol() = default;

SQLODBCProtocol::SQLODBCProtocol(const AttributeMap &attributes, const Builder &builder) : ODBCProtocol(attributes)
{
    BuildAndConnect(attributes, builder);
}

void SQLODBCProtocol::BuildAndConnect(const AttributeMap &attributes, const Builder &builder)
{
    COR_CHECK(builder);
    // The builder may change its attributes, so it works on a copy; the caller's originals are
    // still needed for the stall timeout.
    AttributeMap working = attributes;
    std::vector<TString> parts;
    builder(working, parts);
    TString connectString;
    // The separator goes between parts, not after the last: A, B and C become A, separator, B,
    // separator, C.
    for (const TString &part : parts) {
        if (!connectString.empty())
            connectString += ODBCConnectStringConstants::SEP_PARAM;
        connectString += part;
    }
    // A failed connect throws out of here, so the connection info below is recorded only for a
    // link that opened.
    Connect(connectString, working);
    SetConnectionInfo(working);
    GetImpl().SetConnectionInfo(working);
    if (!m_stallWatch)
        return;
    try {
        StartStallWatch(connectString, attributes, working);
    } catch (const CorvaneException &failure) {
        // A server that cannot answer the watch's questions still serves the link, unbounded.
        LogMessage(TLog::Warning, TString(u"The link's stalls are not bounded: ") + failure.GetConcatenatedMessages());
    }
}

// Learns the session's id, finds the link's socket by running a probe, gives the watch a way to
// ask the server about that session, and attaches it. Leaving early at a step means the link runs
// without a watch.
void SQLODBCProtocol::StartStallWatch(
    const TString &connectString, const AttributeMap &attributes, const AttributeMap &working)
{
    const TString text = LookupString(attributes, ODBCConstants::attrStallTimeout).trimmed();
    bool valid = false;
    const int given = text.toInt(&valid);
    // A limit of "30" gives 30 seconds and "0" turns the watch off; "-5" or "abc" falls back to
    // the default.
    const int seconds = valid && given >= 0 ? given : ODBCConstants::kDefaultStallTimeoutSeconds;
    if (seconds == 0)
        return;
    const RefCntPtr<OdbcConnection> link = GetImpl().GetConnectionRef();
    const RefCntPtr<OdbcTupleSource> session = link->Execute(m_stallWatch->sessionQuery);
    if (!session || !session->HasMoreTuples())
        return;
    // The id is read before the shutdown, while the row is still at hand, and the result is closed
    // before the probe uses the same link.
    const long long id = session->NextTuple()->GetDataValue(0).GetInt();
    session->Shutdown();
    // The probe's rows are read to the end so that its whole answer crosses the link's socket
    // while the sockets are being compared.
    const std::shared_ptr<OdbcLinkWatch> watch = OdbcLinkWatch::FindByProbe(
        [&] {
            const RefCntPtr<OdbcTupleSource> rows = link->Execute(m_stallWatch->probe);
            while (rows && rows->HasMoreTuples())
                rows->NextTuple();
        },
        m_stallWatch->probeBytes, seconds);
    if (!watch) {
        LogMessage(TLog::Warning, TString(u"The link's socket could not be told apart: its stalls are not bounded."));
        return;
    }
    OdbcConnectOptions options;
    // Signing in for a check may take no longer than the stall limit itself, even where the
    // default login limit is higher.
    options.loginTimeoutSeconds = std::min(seconds, ODBCConstants::kDefaultLoginTimeoutSeconds);
    options.secrets = ConnectionSecrets::Values(working);
    const TString check = m_stallWatch->checkStatement(id);
    const TString end = m_stallWatch->endStatement(id);
    const OdbcEnvironment &environment = ODBCProtocolImpl::CurrentEnvironment();
    // Runs after this method has returned, so it holds copies of the strings and options; the
    // environment is held by reference and must outlive the watch. The check uses a connection of
    // its own because the watched one may be stuck. Only a first value of 1 means the session is
    // still working; another value or no row leads to the end statement for that session.
    watch->SetServerCheck([connectString, options, check, end, &environment] {
        const RefCntPtr<OdbcConnection> side = OdbcConnection::Open(environment, connectString, options);
        const RefCntPtr<OdbcTupleSource> rows = side->Execute(check);
        const bool working = rows && rows->HasMoreTuples() && rows->NextTuple()->GetDataValue(0).GetInt() == 1;
        if (rows)
            rows->Shutdown();
        if (!working)
            side->Execute(end);
        return working;
    });
    // Attached last, when the server check is in place.
    link->WatchLink(watch);
}

SQLODBCProtocol::~SQLODBCProtocol()
{
    PurgeCachedData();
    if (!m_sslCertFile.empty())
        RemoveWrittenCertFile(m_sslCertFile);
}

// Takes charge of the file until the destructor or the next call. A different path removes the
// earlier file if it was written here; the same path again must not, as the file is still in use.
void SQLODBCProtocol::KeepSSLCertFile(const TPath &path)
{
    if (!m_sslCertFile.empty() && m_sslCertFile != path)
        RemoveWrittenCertFile(m_sslCertFile);
    m_sslCertFile = path;
}

void SQLODBCProtocol::InitSession()
{ }

// An override text is split at dots and a dash and is used without looking at the version the
// server reported.
VersionNumber SQLODBCProtocol::GetServerVersionNumber()
{
    if (GetServerVersionOverride())
        return VersionNumber(*GetServerVersionOverride(), u'.', u'-');
    return GetImpl().GetConnection().GetVersionDetails().dbmsVersion;
}

void SQLODBCProtocol::EnumerateDatabases(const AttributeMap &, std::vector<TString> &names)
{
    EnsureSession();
    names = OdbcCatalog(GetImpl().GetConnectionRef()).ListCatalogs();
}

void SQLODBCProtocol::EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names)
{
    EnsureSession();
    names = OdbcCatalog(GetImpl().GetConnectionRef())
                .ListSchemas(LookupString(attributes, DataConnectionAttrs::attrDatabase));
}

// Counts by listing, so the number agrees with what EnumerateSchemas returns for the same
// attributes.
std::int64_t SQLODBCProtocol::CountSchemas(const AttributeMap &attributes)
{
    std::vector<TString> names;
    EnumerateSchemas(attributes, names);
    return static_cast<std::int64_t>(names.size());
}

RefCntPtr<TupleSource> SQLODBCProtocol::EnumerateTables(const AttributeMap &attributes)
{
    EnsureSession();
    const bool includeSystem =
        LookupString(attributes, ProtocolQueryAttributes::attrIncludeSystemTables).EqualsNoCase(u"true");
    const TString tableTypes(
        includeSystem ? u"'TABLE','VIEW','SYSTEM TABLE','GLOBAL TEMPORARY','LOCAL TEMPORARY'" : u"'TABLE','VIEW'");
    const std::vector<OdbcTableEntry> entries =
        OdbcCatalog(GetImpl().GetConnectionRef())
            .ListTables(LookupString(attributes, DataConnectionAttrs::attrDatabase),
                LookupString(attributes, DataConnectionAttrs::attrSchema),
                LookupString(attributes, DataConnectionAttrs::attrTablename), tableTypes, true);
    std::vector<QualifiedName> tables;
    std::vector<TString> types;
    for (const OdbcTableEntry &entry : entries) {
        std::vector<TString> components;
        if (!entry.catalog.empty())
            components.push_back(entry.catalog);
        // An empty schema is kept when a catalogue precedes it, so that positions keep their
        // meaning: catalogue c and table t give c, empty, t, while schema s and table t give s, t.
        if (!entry.schema.empty() || !components.empty())
            components.push_back(entry.schema);
        components.push_back(entry.name);
        tables.emplace_back(std::move(components));
        // Types are added in step with the tables, so both lists match by index.
        types.push_back(entry.type);
    }
    return MakeEnumerateTablesTupleSource(tables, types);
}

void SQLODBCProtocol::EnumerateStoredProcColumns(
    const AttributeMap &attributes, const QualifiedName &procedure, std::vector<MetadataRecord> &records)
{
    EnsureSession();
    const std::vector<TString> &components = procedure.GetComponents();
    const std::size_t count = components.size();
    COR_CHECK(count >= 1);
    // Parts are counted from the end: c.s.p supplies all three, s.p takes the catalogue from the
    // attributes, and p takes the schema from them too.
    const TString catalog =
        count >= 3 ? components[count - 3] : LookupString(attributes, DataConnectionAttrs::attrDatabase);
    const TString schema =
        count >= 2 ? components[count - 2] : LookupString(attributes, DataConnectionAttrs::attrSchema);
    records = OdbcCatalog(GetImpl().GetConnectionRef()).ReadProcedureColumns(catalog, schema, components[count - 1]);
}

// Counts tables and views of the whole schema; unlike EnumerateTables it heeds neither a table
// name nor the system table switch.
std::int64_t SQLODBCProtocol::CountTables(const AttributeMap &attributes)
{
    EnsureSession();
    return static_cast<std::int64_t>(
        OdbcCatalog(GetImpl().GetConnectionRef())
            .ListTables(LookupString(attributes, DataConnectionAttrs::attrDatabase),
                LookupString(attributes, DataConnectionAttrs::attrSchema), TString(), TString(u"'TABLE','VIEW'"))
            .size());
}

void SQLODBCProtocol::ReadForeignKeys(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    EnsureSession();
    const ODBCProtocolImpl::TableParts parts = ODBCProtocolImpl::TablePartsOf(attributes);
    OdbcCatalog(GetImpl().GetConnectionRef()).ReadForeignKeys(parts.catalog, parts.schema, parts.table, records);
}

RefCntPtr<TupleSink> SQLODBCProtocol::MakeDataInserter(
    const QualifiedName &name, const std::vector<MetadataRecord> &columns, RefCntPtr<TupleSource>)
{
    EnsureSession();
    RefCntPtr<OdbcConnection> connection = GetImpl().GetConnectionRef();
    // The quote character comes from the connected server, as it differs between databases. The
    // same column list shapes the statement and the inserter, which keeps values and placeholders
    // in one order.
    const TString quote = connection->GetVersionDetails().identifierQuote;
    return new OdbcInserter(connection, OdbcInserter::FormatInsert(name, columns, quote), columns);
}

void SQLODBCProtocol::ReadMetadataImpl(const RawQuery &query, std::vector<MetadataRecord> &records)
{
    EnsureSession();
    records = GetImpl().GetConnection().DescribeQuery(query.GetQueryString());
}

void SQLODBCProtocol::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    EnsureSession();
    GetImpl().ReadMetadataImpl(attributes, records);
}

RefCntPtr<TupleSource> SQLODBCProtocol::RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &)
{
    EnsureSession();
    OdbcQueryOptions options;
    options.cancellable = query.IsCancellable();
    OdbcConnection &connection = GetImpl().GetConnection();
    // A server cursor is used only when a row count is set and the query is neither a command nor
    // prepared; those go to the connection whole.
    if (m_serverCursorRows > 0 && !query.IsCommand() && !query.IsPrepared())
        return OdbcServerCursor::Execute(connection, query.GetQueryString(), options, m_serverCursorRows);
    return connection.Execute(query, options);
}

void SQLODBCProtocol::EstablishInitialSQL()
{
    EstablishInitialSQLImpl(TString(u"SQLODBCProtocol::EstablishInitialSQL"));
}

// Server names are compared without regard to case, the other attributes exactly. Server DB1 with
// an empty port matches server db1 with no port at all.
bool SQLODBCProtocol::MatchesConnectionAttr(const AttributeMap &left, const AttributeMap &right)
{
    AttributeMap leftValues = WithoutEmptyValues(left);
    AttributeMap rightValues = WithoutEmptyValues(right);
    const TString leftServer = LookupString(leftValues, DataConnectionAttrs::attrServer);
    const TString rightServer = LookupString(rightValues, DataConnectionAttrs::attrServer);
    if (!leftServer.EqualsNoCase(rightServer))
        return false;
    // Taken out because the exact comparison below would reject names that differ only in case.
    leftValues.erase(DataConnectionAttrs::attrServer);
    rightValues.erase(DataConnectionAttrs::attrServer);
    return leftValues == rightValues;
}

TString SQLODBCProtocol::MatchDriver(std::set<TString> installed, TString requested)
{
    if (requested.empty())
        return TString();
    // The lookup uses the bare name, but the name is returned as requested, braces included. An
    // empty result means no match.
    return installed.count(Unbraced(requested)) > 0 ? requested : TString();
}

std::set<TString> SQLODBCProtocol::ListAllowableCustomizations()
{
    return {TString(DataConnectionCustomization::kUseNativeProtocol)};
}

// An empty attribute gives an empty path, certificate text is written to a new private file, and
// anything else must be the path of an existing file. The caller passes a written file to
// KeepSSLCertFile to have it removed later.
TPath SQLODBCProtocol::CreateSSLCertFile(const AttributeMap &attributes)
{
    const TString name = LookupString(attributes, DataConnectionAttrs::attrSSLCert).trimmed();
    if (name.empty())
        return TPath();
    if (IsCertificateText(name))
        return WriteCertificateFile(LookupString(attributes, DataConnectionAttrs::attrSSLCert));
    std::error_code error;
    const std::filesystem::path path(name.toUtf8());
    // With an error code given, a path that cannot be examined reads as not a regular file and
    // ends in the same exception.
    if (!std::filesystem::is_regular_file(path, error))
        throw DataSourceException(TString(u"The SSL certificate file \"") + name + u"\" does not exist.");
    return TPath(name);
}
