#pragma once

#include "platform/corcore/DateTime.h"
#include "platform/corsys/TString.h"

#include <cstddef>

// The layered class's protocol for the data-server tests, until the layered protocol exists: the
// pool makes it for SQLLayeredConstants::valueClassAttr. The request attributes steer it, since
// the session copies them into the connection attributes.
//
// It answers its dialect and its connection information (the attributes it was made with). With
// attrBackend = backendPostgres it serves the PostgreSQL fixture through SQLODBCProtocol: a query's
// text runs as SQL, a table's metadata is read from the server (SQLColumns), and the data source's
// own metadata is its data source record (class 8) followed by the columns of attrTable. The
// fixture's user signs in unless the request names DataConnectionAttrs::attrUsername and
// attrPassword.
//
// Temporary tables go to the data sessions' temporary-table state under the calling thread's
// session id, the logical-query one when FeatureIds::kLogicalQueryTempTables is on at the call,
// else the query-function one: CreateTable stores the definition (false when the session has the
// table already), DropTable removes it (false when it has none, and always in logical-query mode,
// whose state keeps its tables), and the inserter's sink appends the committed rows to it when it
// finishes. A temporary table's metadata is its definition's columns.
namespace TestLayeredProtocol {

// "construct": the data source cannot be opened (making the protocol fails); "dialect": asking
// for the dialect fails, as a layered protocol does when its channel cannot connect.
inline constexpr const char16_t *attrFail = u"test-fail";
inline constexpr const char16_t *failConstruct = u"construct";
inline constexpr const char16_t *failDialect = u"dialect";

inline constexpr const char16_t *attrBackend = u"test-backend";
inline constexpr const char16_t *backendPostgres = u"postgres";
// More of the PostgreSQL backend's connection string ("UseDeclareFetch=1;Fetch=100": a cursor).
inline constexpr const char16_t *attrOdbcExtras = u"test-odbc-extras";
// The table whose columns follow the data source record in the data source's metadata.
inline constexpr const char16_t *attrTable = u"test-table";
// The data source record's definition text (XMLTokens::attrDatasource); a default one without it.
inline constexpr const char16_t *attrDataSourceXml = u"test-datasource-xml";
// The data source record's database variables (DataConnectionAttrs::attrDatabaseVariables).
inline constexpr const char16_t *attrDatabaseVariables = u"test-database-variables";
// Present: RunQuery and ExtendedQuery give no tuple source, MakeDataInserter no sink.
inline constexpr const char16_t *attrNoTupleSource = u"test-no-tuple-source";
inline constexpr const char16_t *attrNoSink = u"test-no-sink";
// The sink fails when given its row number N+1 (the rows before it were taken).
inline constexpr const char16_t *attrSinkFailsAfter = u"test-sink-fails-after";
// ExtendedQuery runs the argument's SQL; without it the arguments are refused (type 14).
inline constexpr const char16_t *argSql = u"sql";

// The data source's publish time (GetLastModifiedDateTime).
inline const DateTime kLastModified{2026, 3, 14, 15, 9, 26};
// The database the default data source record's connection names; clients before 1.2.0 see only
// its file name.
inline constexpr const char16_t *kDefaultDatabasePath = u"/srv/published/sales/Sales Data.cds";

// Registers the protocol for the layered class; a second call changes nothing.
void Register();
// Registers the real layered protocol (dataserver/layered/LayeredProtocol) for the class in place
// of this one, as the connector providers will register it.
void RegisterRealProtocol();
// Protocols alive now.
std::size_t LiveCount();
// The user that the calling thread's identity resolver named when the last protocol was made;
// "<none>" when the thread's session had no resolver then, "<no identity>" when it named nobody.
TString LastUserSeen();
std::size_t DialectRequests();
// Metadata reads that reached a protocol (attribute form).
std::size_t MetadataReads();

} // namespace TestLayeredProtocol
