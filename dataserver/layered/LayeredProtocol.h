#pragma once

#include "dataserver/layered/Channel.h"
#include "platform/cordata/Protocol.h"

#include <set>

class VersionNumber;

// The protocol of the layered connection class: it reaches no database itself but forwards to a
// channel chosen by the connection's "channel" attribute (a definition file, the sync client's
// inline connection, a remote data server over HTTP or HTTPS). A channel that lost its link
// (DataSourceException of type 1) is replaced by a fresh clone once per call of the operations
// that may safely run again; table operations are never run twice. Metadata read for the layered
// table names this protocol's own connection in its data source record.
//
// The protocol takes no lock: one thread uses it at a time, as the pool hands it out.
class LayeredProtocol : public Protocol
{
public:
    // The channel named by SQLLayeredConstants::attrChannel is made at once; a missing or unknown
    // channel is a DataSourceException (type 4). A web channel (http, https) gets the attributes
    // without the database variables and the calling thread's workgroup session (a fresh one outside a session).
    explicit LayeredProtocol(const AttributeMap &attributes);
    // Serves through the given channel in place of the one the attributes name (tests script it).
    LayeredProtocol(const AttributeMap &attributes, RefCntPtr<LayeredProtocolNs::Channel> channel);
    ~LayeredProtocol() override;

    const BaseDialect *GetBaseDialect() override;
    void EnumerateDatabases(const AttributeMap &attributes, std::vector<TString> &names) override;
    void EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names) override;
    RefCntPtr<TupleSource> EnumerateTables(const AttributeMap &attributes) override;
    Collation GetCollation() override;
    RefCntPtr<TupleSource> ExtendedQuery(const AttributeMap &arguments) override;
    // The definition is the defining query document; empty passes no query to the channel.
    bool CreateTable(
        const QualifiedName &name, const std::vector<MetadataRecord> &columns, const TString &definition) override;
    bool DropTable(const QualifiedName &name) override;
    RefCntPtr<TupleSink> MakeDataInserter(
        const QualifiedName &name, const std::vector<MetadataRecord> &columns, RefCntPtr<TupleSource> rows) override;
    // The channel's publish time; the protocol's creation time when the channel cannot tell.
    DataValue GetLastModifiedDateTime() override;
    void SetAllowableCustomizations() override;
    // Refused: a layered source's metadata is read by attributes only.
    void ReadMetadataImpl(const RawQuery &query, std::vector<MetadataRecord> &records) override;
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    // The query document is logged only under its own detail tag (23), not with every command.
    RefCntPtr<TupleSource> RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &columns) override;
    bool LogsItsOwnQueryTexts() const override { return true; }

    // Null when the served data source has none; needs the protocol-1.3 feature.
    virtual const LayeredProtocolNs::Channel::SecondaryDialects *GetSecondaryDialects();
    virtual LayeredProtocolNs::Channel::DialectRefs GetDialectRefs();
    virtual VersionNumber GetServerVersion();
    // (The platform's spelling.)
    virtual VersionNumber GetQueryVerison();
    virtual void EnsureConnected();

    // The layered class's attribute normaliser: only the names that identify the published source
    // and who reads it stay, each present (empty where it was absent).
    static void NormalizeConnectionAttributes(AttributeMap &attributes);
    static std::set<TString> ListAllowableCustomizations();
    // The date-time format of publish times and query timestamps (the platform's format 4: a date
    // and time with the fraction of a second), made once per process; a copy.
    static TString DateTimeSerializationFormat();
    // The document version the remote side is spoken to in: the signed-in server's, else ours.
    static VersionNumber GetSupportedDocVersion();

    // The channel now serving (it changes only by a retry); for tests and diagnostics.
    const LayeredProtocolNs::Channel *GetChannel() const { return m_channel.get(); }

private:
    void RewriteDataSourceRecords(const AttributeMap &attributes, std::vector<MetadataRecord> &records) const;

    RefCntPtr<LayeredProtocolNs::Channel> m_channel;
};
