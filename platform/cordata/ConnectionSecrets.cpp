#include "platform/cordata/ConnectionSecrets.h"

#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/SecretRedaction.h"

namespace ConnectionSecrets {

AttributeMap Redact(const AttributeMap &attributes)
{
    AttributeMap redacted = SecretRedaction::RedactAttributes(attributes);
    const auto extras = redacted.find(ODBCConstants::attrODBCConnectStringExtras);
    if (extras != redacted.end() && !extras->second.empty())
        extras->second = SecretRedaction::RedactConnectString(extras->second);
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
