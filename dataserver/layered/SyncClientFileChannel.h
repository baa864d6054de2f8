#pragma once

#include "dataserver/layered/Channel.h"

class DataSource;
class SQLRelation;

namespace LayeredProtocolNs {

// The channel of a query whose connection the sync client hands over inline (the encoded
// connection) instead of a data source file: a data source of that one connection, named
// "rqs-connection", whose protocol takes the queries and metadata requests as they come. It has
// no temporary tables, no data insertion and no extended queries. Driven by one thread at a time.
//
// What the connection may reach is Connectivity's to refuse: a class without a factory, a DRIVER
// that is not an installed driver's name, FILEDSN, SAVEFILE and unlisted DSNs.
class SyncClientFileChannel final : public Channel
{
public:
    // The attributes must hold the encoded connection (DataSourceException 583684686, type 4);
    // nothing is parsed yet.
    explicit SyncClientFileChannel(const AttributeMap &attributes);
    ~SyncClientFileChannel() override;

    Channel *Clone() const override;
    DataValue GetLastModifiedDateTime(const DateTime &fallback) override;
    // Only a generic ODBC connection is connected here; a federated one is refused ("!fedConn").
    void Connect() override;
    const BaseDialect *GetBaseDialect() const override;
    const SecondaryDialects *GetSecondaryDialects() const override;
    Collation GetCollation() override;
    const VersionNumber &GetServerVersion() const override;
    const VersionNumber &GetQueryVersion() const override;
    RefCntPtr<TupleSource> ExtendedQuery(const AttributeMap &attributes) override;
    RefCntPtr<TupleSource> RunQuery(const RawQuery &query, const std::vector<MetadataRecord> &columns) override;
    // The relation is the request's encoded relation (DataSourceException 1799228004, type 4).
    void ReadMetadata(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    bool CreateTable(
        const QualifiedName &name, const std::vector<MetadataRecord> &columns, const RawQuery *query) override;
    bool DropTable(const QualifiedName &name) override;
    RefCntPtr<TupleSink> MakeDataInserter(
        const QualifiedName &name, const std::vector<MetadataRecord> &columns, RefCntPtr<TupleSource> rows) override;
    DialectRefs GetDialectRefs() override;

    // Made on the first call; a failed load leaves nothing behind, so the next call tries again.
    RefCntPtr<DataSource> LoadDataSource();

    // The connection attributes of an encoded connection (a document whose root holds a connection
    // element), named "rqs-connection"; none: DataSourceException 583684686, type 4.
    static AttributeMap DecodeConnection(const TString &encoded);
    // The relation of an encoded relation (a document whose root holds a relation element); none:
    // DataSourceException 1799228004, type 4. The relation parser's own refusals pass through.
    static RefCntPtr<SQLRelation> DecodeRelation(const TString &encoded);

private:
    TString m_encodedConnection;
    AttributeMap m_attr;
    RefCntPtr<DataSource> m_ds;
};

} // namespace LayeredProtocolNs
