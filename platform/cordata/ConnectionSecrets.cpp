#include "platform/cordata/ConnectionSecrets.h"

#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/SecretRedaction.h"

namespace ConnectionSecrets {

AttributeMap Redact(const AttributeMap &attributes)
{
    AttributeMap redacted = SecretRedaction::RedactAttributes(attributes);
    // Read as the connection string it is, from the original: its pairs end at ';', not at a blank.
    const auto extras = attributes.find(ODBCConstants::attrODBCConnectStringExtras);
    if (extras != attributes.end() && !extras->second.empty())
        redacted[extras->first] = SecretRedaction::RedactConnectString(extras->second);
    return redacted;
}

std::vector<TString> Values(const AttributeMap &attributes)
{
    std::vector<TString> secrets = SecretRedaction::SecretValuesOfAttributes(attributes);
    const TString extras = LookupString(attributes, ODBCConstants::attrODBCConnectStringExtras);
    if (!extras.empty()) {
        const std::vector<TString> inExtras = SecretRedaction::SecretValuesOf(extras);
        secrets.insert(secrets.end(), inExtras.begin(), inExtras.end());
    }
    return secrets;
}

} // namespace ConnectionSecrets
