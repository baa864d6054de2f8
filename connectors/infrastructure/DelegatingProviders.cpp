/*
 * Lets a feature flag, read anew at each call, decide about Salesforce in federated connections.
 */
#include "connectors/infrastructure/DelegatingProviders.h"

#include "platform/corcore/FeatureFlags.h"

namespace Connect {

bool SalesforceProvider::CanParticipateInFederatedConnection() const
{
    return FeatureFlags::Get().IsOn(FeatureIds::kSalesforceFederation);
}

} // namespace Connect
