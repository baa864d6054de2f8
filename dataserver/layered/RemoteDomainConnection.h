#pragma once

#include "platform/cordata/SQLConnection.h"

// The connection of the remote-domain class. It keeps no protocol of its own: its tables' metadata
// is read through a protocol of its class borrowed for the call (RemoteDomainProtocol), which asks
// the remote query session with the table's relation encoded. Its dialect is the data engine's.
class RemoteDomainConnection : public SQLConnection
{
public:
    explicit RemoteDomainConnection(const AttributeMap &attributes);
    RemoteDomainConnection(const RemoteDomainConnection &other);
    ~RemoteDomainConnection() override;

    // The columns the remote session reports for each table of the relation (none with the
    // built-in session). A failure names the table: its type becomes 3, except for 50 and 51
    // (passed on as they are) and 18 (its type kept).
    void ReadMetadata(std::vector<MetadataRecord> &records) const override;
    bool RequiresRelationSettingBeforeReading() const override { return true; }

    // The relation element as the remote session reads it; empty for no relation.
    static TString FormatRelation(const SQLRelation *relation);

    class RemoteDomainMetadataRelationReader : public MetadataRelationReader
    {
    public:
        RemoteDomainMetadataRelationReader(const SQLConnection &connection, std::vector<MetadataRecord> &records);
        void VisitSQLTableRelation(const SQLTableRelation &relation) override;
    };

protected:
    // No protocol: each read borrows its own.
    ProtocolRef ConnectImpl(bool reconnect) override;
    RefCntPtr<DataConnection> CloneImpl() const override;
};
