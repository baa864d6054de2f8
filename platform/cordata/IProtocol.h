#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/cordata/OdbcDrivers.h"
#include "platform/corsys/RefCntObject.h"

#include <cstdint>
#include <set>
#include <vector>

class BaseDialect;
class Collation;
class DataValue;
class DateTime;
class MetadataRecord;
class QualifiedName;
class RawQuery;
class TupleSink;
class TupleSource;
class VersionNumber;

// An open link to a data source, as the connections, the protocol pool and the data server use it.
//
// The order of the virtual operations is the platform's table; protocol classes override slots of
// it and add their own after it, so new operations are appended, never inserted. ProtocolBase gives
// every slot a default.
class IProtocol : public RefCntObject
{
public:
    ~IProtocol() override = default;

    // Runs once the link is open: session settings, capabilities.
    virtual void InitSession() = 0;
    // The dialect for the server; null when the protocol has none.
    virtual const BaseDialect *GetBaseDialect() = 0;
    virtual VersionNumber GetServerVersionNumber() = 0;
    virtual void EnumerateDatabases(const AttributeMap &attributes, std::vector<TString> &names) = 0;
    virtual void EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names) = 0;
    virtual std::int64_t CountSchemas(const AttributeMap &attributes) = 0;
    // Rows of (catalog, schema, table, table type).
    virtual RefCntPtr<TupleSource> EnumerateTables(const AttributeMap &attributes) = 0;
    virtual void EnumerateStoredProcColumns(
        const AttributeMap &attributes, const QualifiedName &procedure, std::vector<MetadataRecord> &records) = 0;
    virtual void EnumerateLinkedServers(const AttributeMap &attributes, std::vector<TString> &names) = 0;
    virtual std::int64_t CountTables(const AttributeMap &attributes) = 0;
    // Appends the foreign keys of the table the attributes name.
    virtual void ReadForeignKeys(const AttributeMap &attributes, std::vector<MetadataRecord> &records) = 0;
    virtual Collation GetCollation() = 0;
    virtual RefCntPtr<TupleSource> ExtendedQuery(const AttributeMap &arguments) = 0;
    virtual bool CreateTable(
        const QualifiedName &name, const std::vector<MetadataRecord> &columns, const TString &definition) = 0;
    // True when the table was dropped.
    virtual bool DropTable(const QualifiedName &name) = 0;
    // A sink that inserts rows into the table; null when the protocol has no inserter of its own.
    virtual RefCntPtr<TupleSink> MakeDataInserter(
        const QualifiedName &name, const std::vector<MetadataRecord> &columns, RefCntPtr<TupleSource> rows) = 0;
    virtual DataValue GetLastModifiedDateTime() = 0;
    virtual bool CanCancelQueries() = 0;
    // 0: cancel the running statement; 1: close the link.
    virtual int GetCancelType() = 0;
    virtual void EstablishIsolationLevel() = 0;
    // Fills the set of capabilities that a data source's customisations may override.
    virtual void SetAllowableCustomizations() = 0;
    virtual void ReadMetadataImpl(const RawQuery &query, std::vector<MetadataRecord> &records) = 0;
    virtual void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) = 0;
    virtual RefCntPtr<TupleSource> RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &columns) = 0;
    // Runs the data source's initial SQL.
    virtual void EstablishInitialSQL() = 0;
    virtual void ReadStatistics(const AttributeMap &attributes, std::vector<MetadataRecord> &records) = 0;
    virtual void SetIsolationLevelViaSQL(int level) = 0;

    // The operations of every protocol that the framework implements once (ProtocolBase).
    // A copy of the protocol's attributes; with includeSecrets false the secret values are masked.
    virtual AttributeMap GetConnectionInfo(bool includeSecrets = true) const = 0;
    // The protocol's own value of an attribute; empty when unset.
    virtual TString GetConnectionAttribute(const TString &name) const = 0;
    // The id the protocol pool gave the protocol; 0 outside a pool.
    virtual std::uint32_t GetProtocolId() const = 0;
    virtual void SetProtocolId(std::uint32_t id) = 0;
    virtual bool IsConnected() const = 0;
    virtual void SetDisconnected(bool disconnected) = 0;
    // Stops what the protocol runs now; callable from any thread. False when nothing could be
    // cancelled.
    virtual bool Cancel() = 0;
    virtual std::set<int> GetAllowableCustomizations() const = 0;
    // The server's own version text; empty when unknown.
    virtual TString GetServerVersionString() = 0;
    // True when RunQueryImpl logs the query text itself, under a rule of its own; RunQuery then
    // leaves it out.
    virtual bool LogsItsOwnQueryTexts() const = 0;
    // A transaction of the link: statements run in it from Begin until Commit or Rollback, which
    // return the link to committing each statement.
    virtual void BeginTransaction() = 0;
    virtual void CommitTransaction() = 0;
    virtual void RollbackTransaction() = 0;

    // Rows of a query; the command is logged first (Protocol::LogCommand) unless the protocol logs
    // its own.
    RefCntPtr<TupleSource> RunQuery(const RawQuery &query, const std::vector<MetadataRecord> &columns);
    void ReadMetadata(const RawQuery &query, std::vector<MetadataRecord> &records);
    void ReadMetadata(const AttributeMap &attributes, std::vector<MetadataRecord> &records);

    // The platform's clock for cache times and query start times.
    static DateTime Now();
};

// A protocol's constructor as the registries hold it.
using ProtocolConstructor = RefCntPtr<IProtocol> (*)(const AttributeMap &attributes);
using ConnectionNormalizer = void (*)(AttributeMap &attributes);
using BitnessDetector = DriverBitness (*)(const AttributeMap &attributes);
using ConnectionMatcher = bool (*)(const AttributeMap &left, const AttributeMap &right);
