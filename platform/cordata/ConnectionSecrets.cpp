/*
 * Masks, collects or removes the secrets among a connection's attributes. The ODBC extras get a
 * step of their own each time, because that one attribute holds a whole connection string with its
 * own keys. Redact and Values leave the given map alone, while RemoveFromExtras edits it in place.
 */
#include "platform/cordata/ConnectionSecrets.h"

#include "platform/corcore/LogImpl.h"
#include "platform/cordata/ODBCConnectString.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/SecretRedaction.h"
#include "platform/corsys/CorvaneException.h"

#include <openssl/crypto.h>

namespace ConnectionSecrets {

AttributeMap Redact(const AttributeMap &attributes)
{
    AttributeMap redacted = SecretRedaction::RedactAttributes(attributes);
    // Read as the connection string it is, from the original: its pairs end at ';', not at a blank.
    const auto extras = attributes.find(ODBCConstants::attrODBCConnectStringExtras);
    // This replaces whatever the general pass left under the extras key; absent or empty extras
    // keep that pass's result.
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

void RemoveFromExtras(AttributeMap &attributes)
{
    const auto extras = attributes.find(ODBCConstants::attrODBCConnectStringExtras);
    if (extras == attributes.end() || extras->second.empty())
        return;
    try {
        ConnectStringPairs kept;
        bool removed = false;
        for (ConnectStringPair &pair : ODBCConnectString::Parse(extras->second)) {
            // For A=1;PWD=x;B=2 the PWD pair is dropped, and A and B are kept in their order.
            if (SecretRedaction::IsSecretKey(pair.key)) {
                // The parsed copy is zeroed before its memory is released with the parsed list.
                Wipe(pair.value);
                removed = true;
                continue;
            }
            kept.push_back(std::move(pair));
        }
        if (removed)
            extras->second = ODBCConnectString::Join(kept);
    } catch (const CorvaneException &) {
        LogMessage(TLog::Warning,
            TString(u"The connection's ") + ODBCConstants::attrODBCConnectStringExtras +
                u" cannot be read and are left out of a document without secure information.");
        attributes.erase(extras);
    }
}

void Wipe(TString &text)
{
    // The size counts 16-bit units, so 8 characters are 16 bytes. OPENSSL_cleanse is not optimised
    // away, as a plain memset just before release can be.
    OPENSSL_cleanse(text.data(), text.size() * sizeof(char16_t));
}

} // namespace ConnectionSecrets
