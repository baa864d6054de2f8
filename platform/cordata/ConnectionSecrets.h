#pragma once

#include "platform/cordata/AttributeMap.h"

#include <vector>

// Secrets of a connection's attributes: the values of secret keys (SecretRedaction::IsSecretKey)
// and the secret parts of the ODBC extras, which are connection-string text under a key that is
// not itself secret ("PWD=..." typed into the extras).
namespace ConnectionSecrets {

// A copy fit for logs and exceptions: secret values masked, the extras with their secret parts
// masked (an extras text that cannot be read is not shown at all).
AttributeMap Redact(const AttributeMap &attributes);
// The values to scrub from any text about the connection.
std::vector<TString> Values(const AttributeMap &attributes);
// Takes the parts with a secret key (OAuth tokens and client secrets included) out of the ODBC
// extras, for a document that must not carry secrets. Extras that cannot be read are taken out
// whole: their secrets cannot be told from the rest. Extras without secrets stay as written.
void RemoveFromExtras(AttributeMap &attributes);
// Overwrites the text's characters in place (a secret's copy about to go).
void Wipe(TString &text);

} // namespace ConnectionSecrets
