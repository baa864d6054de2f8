#pragma once

#include "dataserver/layered/Channel.h"
#include "platform/corcore/VersionNumber.h"
#include "platform/corquery/LogicalQuery.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/QueryFunction.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

class ArchiveFile;
class DOM;
class Database_Variable_DataModel;
class DataSource;
class ProtocolState;

namespace LayeredProtocolNs {

// Serves a data source definition file of this machine in process: the definition is loaded
// once, its own connections reach the databases, and queries run federated over them. Driven by
// one thread at a time, the one that carries the data-server session's context.
class FileChannel : public Channel
{
public:
    // The attributes name the file (DataConnectionAttrs::attrDatabase), which must exist.
    explicit FileChannel(const AttributeMap &attributes);
    ~FileChannel() override;

    Channel *Clone() const override;
    DataValue GetLastModifiedDateTime(const DateTime &fallback) override;
    void Connect() override;
    const BaseDialect *GetBaseDialect() const override;
    const SecondaryDialects *GetSecondaryDialects() const override;
    Collation GetCollation() override;
    const VersionNumber &GetServerVersion() const override;
    const VersionNumber &GetQueryVersion() const override;
    RefCntPtr<TupleSource> ExtendedQuery(const AttributeMap &attributes) override;
    RefCntPtr<TupleSource> RunQuery(const RawQuery &query, const std::vector<MetadataRecord> &columns) override;
    void ReadMetadata(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    bool CreateTable(
        const QualifiedName &name, const std::vector<MetadataRecord> &columns, const RawQuery *query) override;
    bool DropTable(const QualifiedName &name) override;
    RefCntPtr<TupleSink> MakeDataInserter(
        const QualifiedName &name, const std::vector<MetadataRecord> &columns, RefCntPtr<TupleSource> rows) override;
    DialectRefs GetDialectRefs() override;
    // The served data source as a definition document, without connection metadata.
    virtual TString GetDataSourceXML();

    // Loaded on the first call; a failed load leaves nothing behind, so the next call tries again.
    RefCntPtr<DataSource> LoadDataSource();
    // The data source's column and data-source records, built once.
    void ReadMetadataImpl();

    // The query document; one that is not well-formed is "Invalid Query" (type 14).
    static void ParseQueryDocument(DOM &document, const TString &text);
    static LogicalQuery::LogicalQuery ParseLogicalQuery(DOM &document, const TString &text);
    static QueryFunctionRef ParseQueryFunction(DOM &document, const TString &text);

private:
    void WriteDialectAttributes(MetadataRecord &record);
    // The columns of the current session's temporary table; none when it has no such table.
    std::optional<std::vector<MetadataRecord>> FindTempTableColumns(const QualifiedName &table) const;
    RefCntPtr<TupleSource> RunLogicalQuery(const RawQuery &query, const std::vector<MetadataRecord> &columns);
    RefCntPtr<TupleSource> RunQueryFunction(const RawQuery &query, const std::vector<MetadataRecord> &columns);
    RefCntPtr<TupleSource> MakeVariableValuesSource(RefCntPtr<Database_Variable_DataModel> &variable);
    // What both query paths share once the query is an expanded logical query.
    struct QueryRun;
    bool StartQueryRun(QueryRun &run, const RawQuery &query, const std::vector<MetadataRecord> &columns);
    RefCntPtr<TupleSource> RunExpanded(QueryRun &run, LogicalQuery::LogicalQuery query, bool includeEmpty);

    AttributeMap m_attr;
    TString m_path;
    TString m_keychain;
    std::unique_ptr<ArchiveFile> m_archive;
    VersionNumber m_serverVersion;
    VersionNumber m_sourceVersion;
    RefCntPtr<DataSource> m_ds;
    RefCntPtr<DataSource> m_paramDS;
    std::map<TString, std::vector<MetadataRecord>> m_metadata;
    // The columns of the data source's relation, read from its server by the first query and
    // kept for the later ones as the definition is.
    RefCntPtr<ProtocolState> m_relationState;
};

// The query form the file channels accept: 1.0.0 while temporary tables are held as logical
// queries, else 0.0.0.
const VersionNumber &FileChannelQueryVersion();
// The file channels make no dialects of their own.
Channel::DialectRefs NoDialectRefs();
// When the served data source was last published, as both file channels ask: its federation's
// time, else its connection's protocol's (type 4 when the connection is not open).
DataValue GetDataSourceLastModifiedDateTime(const DataSource &dataSource);

} // namespace LayeredProtocolNs
