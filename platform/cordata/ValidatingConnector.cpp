/*
 * Looks up, by connection class, how to take secrets out of a connection's attributes and how to
 * validate it, with generic code where a class has no entry. KeychainAuthenticator parses its
 * credentials once, on construction, and later fills gaps in the attribute maps passed to it. The
 * registries and the authenticator pointer are shared by the whole process, so a class's entry
 * must be registered before a lookup can find it.
 */
#include "platform/cordata/ValidatingConnector.h"

#include "platform/corcore/DOM.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/SecretRedaction.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>

namespace {

// The atomic covers the pointer alone: whoever sets an authenticator keeps it alive while a thread
// may still use it.
std::atomic<ValidatingConnector::Authenticator *> s_authenticator{nullptr};

} // namespace

ClassRegistry<ValidatingConnector::KeychainExtractor> ValidatingConnector::sKeychainAttributeRegistry;
ClassRegistry<ValidatingConnector::ValidationMethod> ValidatingConnector::sValidationMethods;

namespace {
// Defined after the registry in this file, so it runs after the registry is built.
const bool s_defaultValidationMethodSet = [] {
    ValidatingConnector::sValidationMethods.SetDefault(&ValidatingConnector::ValidateConnectionDefault);
    return true;
}();
} // namespace
ClassRegistry<ValidatingConnector::ExtractValidator> ValidatingConnector::sExtractValidators;

AttributeMap ValidatingConnector::ExtractUnknownKeychainAttributes(AttributeMap &attributes)
{
    AttributeMap extracted;
    for (auto attribute = attributes.begin(); attribute != attributes.end();) {
        // The iterator advances here only for entries that stay; for a secret one, erase already
        // returns the next position, and a second step would skip an entry.
        if (!SecretRedaction::IsSecretKey(attribute->first)) {
            ++attribute;
            continue;
        }
        // Copied before the erase, which destroys the entry the iterator refers to.
        extracted.insert(*attribute);
        attribute = attributes.erase(attribute);
    }
    return extracted;
}

AttributeMap ValidatingConnector::ExtractKeychainAttributes(AttributeMap &attributes)
{
    const auto extractor = sKeychainAttributeRegistry.Find(LookupString(attributes, DataConnectionAttrs::attrClass));
    // Both a missing entry and a registered null function fall through to the generic extractor.
    if (extractor && *extractor)
        return (*extractor)(attributes);
    return ExtractUnknownKeychainAttributes(attributes);
}

void ValidatingConnector::SetGlobalAuthenticator(Authenticator *authenticator)
{
    s_authenticator.store(authenticator);
}

ValidatingConnector::Authenticator *ValidatingConnector::GetAuthenticator()
{
    return s_authenticator.load();
}

RefCntPtr<DataSource> ValidatingConnector::ValidateConnectionDefault(NamespaceEditor &, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection, Authenticator &)
{
    // A null connection is accepted, and then the attributes go nowhere.
    if (connection)
        connection->UpdateConnectionInfo(attributes);
    return dataSource;
}

RefCntPtr<DataSource> ValidatingConnector::ValidateConnection(NamespaceEditor &editor,
    const RefCntPtr<DataSource> &dataSource, const RefCntPtr<DataConnection> &connection, Authenticator &authenticator)
{
    // The method works on this copy, so its changes reach the connection only if it hands them
    // back, as the default does through UpdateConnectionInfo. The connection must not be null
    // here.
    AttributeMap attributes = connection->GetConnectionInfo();
    const auto method = sValidationMethods.FindOrDefault(connection->GetClass());
    if (!method || !*method)
        return ValidateConnectionDefault(editor, attributes, dataSource, connection, authenticator);
    return (*method)(editor, attributes, dataSource, connection, authenticator);
}

namespace {

constexpr const char16_t *kTagKeychain = u"keychain";
constexpr const char16_t *kTagCredential = u"credential";
// What a credential matches a connection by; everything else it holds is handed to the connection.
constexpr const char16_t *kIdentifyingAttributes[] = {DataConnectionAttrs::attrClass, DataConnectionAttrs::attrServer,
    DataConnectionAttrs::attrPort, DataConnectionAttrs::attrDatabase, DataConnectionAttrs::attrFilename};

[[noreturn]] void RefuseKeychain(const TString &reason)
{
    throw DataSourceException(TString(u"The keychain cannot be used: ") + reason, DataSourceExceptionTypes::kGeneral);
}

bool IsIdentifying(const TString &name)
{
    for (const char16_t *identifying : kIdentifyingAttributes) {
        if (name == identifying)
            return true;
    }
    return false;
}

// The comparison is of text and covers just what the credential names. One with class 'mysql' and
// server 'db1' serves that server on whatever port; add port '3306' and a connection that leaves
// its port empty no longer matches. The username is compared last and rules a connection out only
// when both sides give one and they differ.
bool Serves(const AttributeMap &credential, const AttributeMap &connection)
{
    for (const auto &[name, value] : credential) {
        if (IsIdentifying(name) && LookupString(connection, name) != value)
            return false;
    }
    const TString user = LookupString(credential, DataConnectionAttrs::attrUsername);
    const TString connectionUser = LookupString(connection, DataConnectionAttrs::attrUsername);
    return user.isEmpty() || connectionUser.isEmpty() || user == connectionUser;
}

void Wipe(AttributeMap &attributes)
{
    for (auto &attribute : attributes) {
        // OPENSSL_cleanse is not optimised away as a plain memset may be. It takes bytes, so 8
        // code units make 16, and it must precede clear, after which the size is 0.
        OPENSSL_cleanse(attribute.second.data(), attribute.second.size() * sizeof(char16_t));
        attribute.second.clear();
    }
}

} // namespace

ValidatingConnector::KeychainAuthenticator::KeychainAuthenticator(const TString &keychainDocument)
{
    DOM document;
    if (!document.SetFromXMLString(keychainDocument))
        RefuseKeychain(TString(u"it is not a well-formed XML document."));
    const DOMElement *keychain = document.GetDocumentElement();
    if (!keychain || keychain->GetName() != kTagKeychain)
        RefuseKeychain(TString(u"its document element is not \"keychain\"."));
    for (const DOMElement *element : keychain->GetChildren()) {
        if (element->GetName() != kTagCredential)
            RefuseKeychain(TString(u"it holds an element other than \"credential\"."));
        AttributeMap credential = element->GetAttributes();
        // One non-empty identifying attribute is enough, and a username does not count. Without
        // this check, a credential holding only a username and password would pass the loop in
        // Serves for every connection.
        const bool identifies = std::any_of(credential.begin(), credential.end(),
            [](const auto &attribute) { return IsIdentifying(attribute.first) && !attribute.second.isEmpty(); });
        if (!identifies) {
            // RefuseKeychain does not return, so the local copy is wiped first.
            Wipe(credential);
            RefuseKeychain(TString(u"a credential names no connection (class, server, database or file)."));
        }
        m_credentials.push_back(std::move(credential));
    }
}

// The braces make a vector of one map, and the flag makes SupplyCredentials use it without
// matching.
ValidatingConnector::KeychainAuthenticator::KeychainAuthenticator(const AttributeMap &credentialAttributes)
    : m_credentials{credentialAttributes}, m_fillEveryConnection(true)
{ }

ValidatingConnector::KeychainAuthenticator::~KeychainAuthenticator()
{
    for (AttributeMap &credential : m_credentials)
        Wipe(credential);
}

void ValidatingConnector::KeychainAuthenticator::SupplyCredentials(AttributeMap &connectionAttributes) const
{
    for (const AttributeMap &credential : m_credentials) {
        if (!m_fillEveryConnection && !Serves(credential, connectionAttributes))
            continue;
        for (const auto &[name, value] : credential) {
            // In the keychain form the identifying attributes only select the connection and are
            // not copied into it.
            if (m_fillEveryConnection || !IsIdentifying(name)) {
                TString &slot = connectionAttributes[name];
                // A value the connection already has wins: its own password stays even when the
                // credential holds another.
                if (slot.isEmpty())
                    slot = value;
            }
        }
        // The first credential that serves ends the search, even if it filled nothing, so document
        // order decides between several and specific ones belong before general ones.
        return;
    }
}
