#pragma once

#include "platform/corsys/TString.h"

#include <string_view>
#include <vector>

// Keeps secrets out of logs and exceptions. A key is secret when its name holds "pwd", "password",
// "secret", "token" or "keychain" in any case; its value is replaced by a fixed mask, so that not
// even the length shows.
namespace SecretRedaction {

constexpr const char16_t *kMask = u"********";

bool IsSecretKey(std::u16string_view key);

// The connection string with every secret value masked. A string that cannot be read is not shown
// at all: its secrets could not be found.
TString RedactConnectString(std::u16string_view connectString);

// The values of the secret keys of a connection string, for ScrubSecretValues; none when the
// string cannot be read.
std::vector<TString> SecretValuesOf(std::u16string_view connectString);

// The text with every occurrence of each secret masked, also as the secret appears braced with
// '}' doubled and percent-encoded (drivers echo connection strings in both forms).
TString ScrubSecretValues(TString text, const std::vector<TString> &secrets);

// A value that is itself options ("key=value" parts, as psqlodbc's pqopt={password=... sslmode=...}
// hands to libpq) with the value of each secret key inside masked. Such a value ends at the first
// blank unless quoted or braced: a secret with other separators is masked too far, never too short.
TString RedactNestedSecrets(std::u16string_view value);
// The values of the secret keys inside such a value, for ScrubSecretValues.
std::vector<TString> NestedSecretValues(std::u16string_view value);

// A copy of an attribute map (keys and values as TString) with every secret value masked, also
// inside option values.
template<class AttributeMap>
AttributeMap RedactAttributes(AttributeMap attributes)
{
    for (auto &attribute : attributes)
        attribute.second = IsSecretKey(attribute.first) ? TString(kMask) : RedactNestedSecrets(attribute.second);
    return attributes;
}

// The secret values of an attribute map, for ScrubSecretValues.
template<class AttributeMap>
std::vector<TString> SecretValuesOfAttributes(const AttributeMap &attributes)
{
    std::vector<TString> secrets;
    for (const auto &attribute : attributes) {
        if (!IsSecretKey(attribute.first)) {
            const std::vector<TString> nested = NestedSecretValues(attribute.second);
            secrets.insert(secrets.end(), nested.begin(), nested.end());
        } else if (!TString(attribute.second).empty()) {
            secrets.push_back(attribute.second);
        }
    }
    return secrets;
}

} // namespace SecretRedaction
