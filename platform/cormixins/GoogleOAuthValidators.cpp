/*
 * Lets a refresh trade through the connection's own client exactly when OAuthUtils reconciles its
 * flavour to custom.
 */
#include "platform/cormixins/GoogleOAuthValidators.h"

#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cormixins/OAuthUtils.h"

bool OAuthValidatorV2::TradesThroughOwnClient(const AttributeMap &oauthAttributes) const
{
    // The false only chooses between the desktop and server clients, so it cannot change this
    // comparison.
    return OAuthUtils::ReconcileOAuthFlavor(oauthAttributes, false) == OAuthConstants::valueOAuthEntityCustom;
}
