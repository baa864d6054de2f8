#pragma once

#include "platform/cormixins/ODBCProtocol.h"
#include "platform/corsys/TPath.h"

#include <functional>
#include <optional>

// The generic SQL-over-ODBC protocol that the relational connectors derive from. It builds the
// connection string with the connector's builder, opens the link and runs the slots of the
// virtual table on the ODBC execution classes (statements with block fetch, result metadata
// through the ODBC type table, catalogue calls, the parameterised inserter); ExtendedQuery and
// CreateTable stay unsupported (ProtocolBase).
//
// Slots, in the order of the table (IProtocol's, then ODBCProtocol's): InitSession, GetBaseDialect,
// GetServerVersionNumber, EnumerateDatabases, EnumerateSchemas, CountSchemas, EnumerateTables,
// EnumerateStoredProcColumns, EnumerateLinkedServers, CountTables, ReadForeignKeys, ExtendedQuery,
// MakeDataInserter, CanCancelQueries, GetCancelType, EstablishIsolationLevel,
// SetAllowableCustomizations, ReadMetadataImpl (query), ReadMetadataImpl (attributes),
// RunQueryImpl, EstablishInitialSQL, ReadStatistics, Connect, GetIsolationLevelViaSQL.
class SQLODBCProtocol : public ODBCProtocol
{
public:
    // Turns the attributes into the driver's "key=value" parts; it may change the attributes.
    using Builder = std::function<void(AttributeMap &attributes, std::vector<TString> &parts)>;

    // Runs the builder on a copy of the attributes, joins the parts with SEP_PARAM, opens the link
    // and keeps the attributes as the builder left them. Failures propagate: no protocol exists
    // without an open link.
    SQLODBCProtocol(const AttributeMap &attributes, const Builder &builder);
    ~SQLODBCProtocol() override;

    void InitSession() override;
    VersionNumber GetServerVersionNumber() override;
    // The catalogue names (SQLTables).
    void EnumerateDatabases(const AttributeMap &attributes, std::vector<TString> &names) override;
    // The schema names of the attributes' database (SQLTables).
    void EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names) override;
    std::int64_t CountSchemas(const AttributeMap &attributes) override;
    // Tables and views of the attributes' database and schema (SQLTables), only those the table
    // attribute matches as a pattern when it is set; system and temporary tables too with
    // attrIncludeSystemTables.
    RefCntPtr<TupleSource> EnumerateTables(const AttributeMap &attributes) override;
    // Parameter records of one routine (SQLProcedureColumns).
    void EnumerateStoredProcColumns(
        const AttributeMap &attributes, const QualifiedName &procedure, std::vector<MetadataRecord> &records) override;
    std::int64_t CountTables(const AttributeMap &attributes) override;
    // Foreign keys of the attributes' table (SQLForeignKeys).
    void ReadForeignKeys(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    // A parameterised INSERT of every row of the source.
    RefCntPtr<TupleSink> MakeDataInserter(
        const QualifiedName &name, const std::vector<MetadataRecord> &columns, RefCntPtr<TupleSource> rows) override;
    bool CanCancelQueries() override { return true; }
    // Column records of a query's result description.
    void ReadMetadataImpl(const RawQuery &query, std::vector<MetadataRecord> &records) override;
    // Column records of the attributes' table (SQLColumns).
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    RefCntPtr<TupleSource> RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &columns) override;
    void EstablishInitialSQL() override;

    // The attribute matcher registered for the ODBC classes: same attributes, where a key with an
    // empty value counts as absent and the server name compares without case.
    static bool MatchesConnectionAttr(const AttributeMap &left, const AttributeMap &right);
    // The generic matcher: the requested name when it is installed, else empty.
    static TString MatchDriver(std::set<TString> installed, TString requested);
    // The customisation names the ODBC connectors allow.
    static std::set<TString> ListAllowableCustomizations();
    // The certificate file the attributes name (DataConnectionAttrs::attrSSLCert); empty when none.
    // A name that is not an existing regular file is a DataSourceException (type 4). An attribute
    // that holds the certificate itself (PEM text) is written to a new file of mode 0600 in a new
    // folder of mode 0700, which the protocol that keeps it (KeepSSLCertFile) removes.
    static TPath CreateSSLCertFile(const AttributeMap &attributes);
    // The protocol removes the file with its folder when it goes, if CreateSSLCertFile wrote it; a
    // file the user named stays.
    void KeepSSLCertFile(const TPath &path);

protected:
    // For protocols that build and connect themselves; the implementation object is theirs to set.
    SQLODBCProtocol();
    // The builder on a copy of the attributes, its parts joined into the connection string, the
    // link opened with it, and the copy as the builder left it kept as the connection information
    // (here and in the implementation object).
    void BuildAndConnect(const AttributeMap &attributes, const Builder &builder);
    // Queries (RunQueryImpl) read through a server cursor of the session's own, batchRows rows a
    // fetch (OdbcServerCursor); 0, the default, reads them as the driver gives them.
    void ReadQueriesThroughServerCursor(std::size_t batchRows) { m_serverCursorRows = batchRows; }

    // How the link of a class that can ask its server about a session is watched for stalls.
    struct StallWatch
    {
        // A query of the session's own id, read as an integer.
        TString sessionQuery;
        // A query whose answer takes at least probeBytes on the wire.
        TString probe;
        unsigned long long probeBytes = 0;
        // The statement that answers 1, on another link, while the session of the id works on a
        // statement and does not wait to send.
        std::function<TString(long long session)> checkStatement;
        // The statement that ends the session of the id on the server, run when it is not working
        // (the link is ended then), so that it holds no locks until the server's own time-out.
        std::function<TString(long long session)> endStatement;
    };
    // From the connect on, a statement whose answer stalls for the attributes' odbc-stall-timeout
    // (ODBCConstants) while the server is not working on it fails as a link failure.
    void WatchForStalls(StallWatch watch) { m_stallWatch = std::move(watch); }

private:
    void StartStallWatch(const TString &connectString, const AttributeMap &attributes, const AttributeMap &working);

    TPath m_sslCertFile;
    std::size_t m_serverCursorRows = 0;
    std::optional<StallWatch> m_stallWatch;
};
