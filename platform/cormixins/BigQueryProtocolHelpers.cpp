/*
 * Decides a BigQuery connection's interface from its attributes and passes project questions to a
 * replaceable ownership object. A mutex guards the pointer to that object, not the calls made on
 * it.
 */
#include "platform/cormixins/BigQueryProtocolHelpers.h"

#include "platform/cordatamodel/ConnectorConstants.h"

#include <mutex>

namespace {

class NoSharedProjects final : public BigQueryProtocolHelpers::ProjectOwnership
{
public:
    bool IsSharedProject(const AttributeMap &) const override { return false; }
    TString FindOwnedProject(const BigQueryProtocolHelpers::ProjectMap &) const override { return TString(); }
};

std::mutex g_ownershipMutex;
std::shared_ptr<const BigQueryProtocolHelpers::ProjectOwnership> g_ownership;

std::shared_ptr<const BigQueryProtocolHelpers::ProjectOwnership> Ownership()
{
    static const std::shared_ptr<const BigQueryProtocolHelpers::ProjectOwnership> fallback =
        std::make_shared<NoSharedProjects>();
    std::lock_guard<std::mutex> lock(g_ownershipMutex);
    // Returned by value, so a caller's object stays alive even if SetProjectOwnership replaces it
    // meanwhile, and its methods run after the lock is released.
    return g_ownership ? g_ownership : fallback;
}

} // namespace

namespace BigQueryProtocolHelpers {

bool PreferNativeProtocol(const AttributeMap &attributes)
{
    // Any value other than the ODBC one, even an unknown one, counts as native.
    return LookupString(attributes, BigQueryConstants::attrConnectionProtocol) != BigQueryConstants::valueProtocolODBC;
}

bool RequireNativeProtocol()
{
    return false;
}

bool IsSharedProject(const AttributeMap &attributes)
{
    return Ownership()->IsSharedProject(attributes);
}

TString FindOwnedProject(const ProjectMap &projects)
{
    return Ownership()->FindOwnedProject(projects);
}

void SetProjectOwnership(std::shared_ptr<const ProjectOwnership> ownership)
{
    std::lock_guard<std::mutex> lock(g_ownershipMutex);
    // The previous object's reference is dropped under the lock, so its destructor must not call
    // back into these functions.
    g_ownership = std::move(ownership);
}

} // namespace BigQueryProtocolHelpers
