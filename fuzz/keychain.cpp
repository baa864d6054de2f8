#include "fuzz/FuzzTarget.h"

#include "platform/cordata/ValidatingConnector.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <memory>

namespace {

// The only texts a refusal may carry: none quotes the keychain, which holds passwords.
const char16_t *const kRefusals[] = {
    u"The keychain cannot be used: it is not a well-formed XML document.",
    u"The keychain cannot be used: its document element is not \"keychain\".",
    u"The keychain cannot be used: it holds an element other than \"credential\".",
    u"The keychain cannot be used: a credential names no connection (class, server, database or file).",
};

bool IsKnownRefusal(const TString &message)
{
    for (const char16_t *refusal : kRefusals) {
        if (message == refusal)
            return true;
    }
    return false;
}

} // namespace

// A keychain document is read or refused with type 4 and one of its fixed texts; what is read
// fills only the empty attributes of a connection and never overwrites a given one.
COR_FUZZ_TARGET(keychain)
{
    const TString document = CorFuzz::Utf8Text(data, size);
    std::unique_ptr<ValidatingConnector::KeychainAuthenticator> authenticator;
    try {
        authenticator = std::make_unique<ValidatingConnector::KeychainAuthenticator>(document);
    } catch (const DataSourceException &error) {
        CorFuzz::Check(error.GetType() == 4, "a refused keychain is of another type");
        CorFuzz::Check(IsKnownRefusal(error.GetMessage()), "a refusal's text is not one of the fixed ones");
        return;
    }
    const TString kept(u"kept-value");
    for (AttributeMap connection : {AttributeMap{}, AttributeMap{{TString(DataConnectionAttrs::attrPassword), kept}}}) {
        const AttributeMap before = connection;
        authenticator->SupplyCredentials(connection);
        for (const auto &[name, value] : before)
            CorFuzz::Check(LookupString(connection, name) == value, "a given attribute was overwritten");
    }
}
