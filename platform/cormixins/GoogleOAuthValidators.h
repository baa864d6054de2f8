#pragma once

#include "platform/cordata/GoogleAccessToken.h"

// The second generation of the OAuth routines (feature 1150861165 on): a connection's own client
// is known, and a refresh trades through it when the connection names it or has a client id.
class OAuthValidatorV2 : public GoogleOAuthValidator
{
public:
    bool TradesThroughOwnClient(const AttributeMap &oauthAttributes) const override;
};

// The earlier routines for BigQuery (feature 1150861165 off): only the application's desktop and
// server clients exist, so a refresh always trades through the application's.
class BigQueryValidator : public GoogleOAuthValidator
{
public:
    bool TradesThroughOwnClient(const AttributeMap &) const override { return false; }
};
