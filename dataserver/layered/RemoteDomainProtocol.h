#pragma once

#include "platform/cordata/Protocol.h"

class RemoteQuerySessionProvider;

// The protocol of the remote-domain class: its tables are served by a remote query session of the
// hosting process, reached through one channel. A channel that lost its link (DataSourceException
// of type 1) is replaced by a fresh clone, with a session of its own, once per call of the dialect
// question and of a query, as the layered protocol does; metadata and extended queries are asked
// once. One thread uses a protocol at a time; it takes no lock.
class RemoteDomainProtocol : public Protocol
{
public:
    // The channel of a remote-domain protocol: the attributes it was made from and the remote query
    // session the process-wide factory made for them.
    class RQSChannel : public RefCntObject
    {
    public:
        // The attributes must name the RQS path (a logic exception otherwise).
        explicit RQSChannel(const AttributeMap &attributes);
        ~RQSChannel() override;

        // A fresh channel with a new session from the same attributes; it holds no reference.
        virtual RQSChannel *Clone() const;
        // The remote sessions answer in the dialect of the mssql class at 9.0, whatever the
        // attributes say; null when no dialect is registered for it.
        virtual const BaseDialect *GetBaseDialect() const;
        // Always null: a remote query session has no extended queries.
        virtual RefCntPtr<TupleSource> ExtendedQuery(const AttributeMap &attributes);
        virtual RefCntPtr<TupleSource> RunQuery(const RawQuery &query, const std::vector<MetadataRecord> &columns);
        void ReadMetadata(const AttributeMap &attributes, std::vector<MetadataRecord> &records);

        // The connection element the session is given: the attributes without the RQS path.
        static TString FormatConnection(const AttributeMap &attributes);

    private:
        AttributeMap m_attributes;
        RefCntPtr<RemoteQuerySessionProvider> m_provider;
    };

    // The channel gets the attributes without the database variables; a channel without the RQS
    // path is a logic exception.
    explicit RemoteDomainProtocol(const AttributeMap &attributes);
    ~RemoteDomainProtocol() override;

    const BaseDialect *GetBaseDialect() override;
    void EnumerateDatabases(const AttributeMap &attributes, std::vector<TString> &names) override;
    void EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names) override;
    // Null: the class lists no tables.
    RefCntPtr<TupleSource> EnumerateTables(const AttributeMap &attributes) override;
    RefCntPtr<TupleSource> ExtendedQuery(const AttributeMap &arguments) override;
    // Refused (DataSourceException, type 4): metadata is read by attributes only.
    void ReadMetadataImpl(const RawQuery &query, std::vector<MetadataRecord> &records) override;
    // The session is asked without the RQS path.
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    RefCntPtr<TupleSource> RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &columns) override;

private:
    RefCntPtr<RQSChannel> m_channel;
};
