#include "platform/cormixins/GoogleFormatterHelpers.h"

#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/OAuthUtils.h"

namespace GoogleAnalyticsFormatterHelpers {

const std::vector<TString> &GetSecretKeys()
{
    static const std::vector<TString> keys{TString(DataConnectionAttrs::attrPassword),
        TString(OAuthConstants::ATTR_REFRESH_TOKEN), TString(OAuthConstants::ATTR_ACCESS_TOKEN)};
    return keys;
}

} // namespace GoogleAnalyticsFormatterHelpers

namespace GoogleBigQueryFormatterHelpers {

// A BigQuery connection may name an OAuth client of its own, whose secret it then holds: it holds
// every OAuth secret there is.
const std::vector<TString> &GetSecretKeys()
{
    return OAuthUtils::GetSecretKeys();
}

} // namespace GoogleBigQueryFormatterHelpers
