/*
 * Every query and metadata read ends in ThrowLinkLost, so the failure has the same type and leaves
 * the same state whichever call meets it first.
 */
#include "platform/cordata/ZombieProtocol.h"

#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/TupleSource.h"

namespace {

constexpr int kLinkFailure = 1;

} // namespace

void NullProtocol::NormalizeConnectionInfo(AttributeMap &)
{ }

DriverBitness NullProtocol::DetectDriverBitness(const AttributeMap &)
{
    return DriverBitness64;
}

ZombieProtocol::ZombieProtocol(const AttributeMap &attributes) : Protocol(attributes)
{
    LogConnection();
}

RefCntPtr<IProtocol> ZombieProtocol::Create(const AttributeMap &attributes)
{
    return new ZombieProtocol(attributes);
}

void ZombieProtocol::ThrowLinkLost()
{
    // Set before the throw, since nothing after it runs; the caller that catches the error already
    // finds the protocol disconnected.
    SetDisconnected(true);
    throw DataSourceException(TString(u"The zombie protocol's link is dead."), kLinkFailure);
}

void ZombieProtocol::ReadMetadataImpl(const RawQuery &, std::vector<MetadataRecord> &)
{
    ThrowLinkLost();
}

void ZombieProtocol::ReadMetadataImpl(const AttributeMap &, std::vector<MetadataRecord> &)
{
    ThrowLinkLost();
}

RefCntPtr<TupleSource> ZombieProtocol::RunQueryImpl(const RawQuery &, const std::vector<MetadataRecord> &)
{
    // No return value is needed because ThrowLinkLost is declared noreturn.
    ThrowLinkLost();
}
