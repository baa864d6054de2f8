#pragma once

#include "platform/cordata/Protocol.h"

// The statics of protocols that reach no server.
class NullProtocol
{
public:
    // Leaves the attributes as they are.
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
};

// The test class "zombie": a protocol whose link is dead. It is made without error, but every
// query and metadata read fails with a link failure (DataSourceException, type 1) and leaves it
// disconnected, so that pools and retry rules can be exercised without a server.
class ZombieProtocol : public Protocol
{
public:
    static constexpr const char16_t *valueClassAttr = u"zombie";

    explicit ZombieProtocol(const AttributeMap &attributes);

    void ReadMetadataImpl(const RawQuery &query, std::vector<MetadataRecord> &records) override;
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    RefCntPtr<TupleSource> RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &columns) override;

    static RefCntPtr<IProtocol> Create(const AttributeMap &attributes);

private:
    [[noreturn]] void ThrowLinkLost();
};
