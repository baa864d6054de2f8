#include "platform/cordata/ValidatingConnector.h"

#include "platform/cordata/DataSource.h"
#include "platform/cordata/SecretRedaction.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"

#include <atomic>

namespace {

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
        if (!SecretRedaction::IsSecretKey(attribute->first)) {
            ++attribute;
            continue;
        }
        extracted.insert(*attribute);
        attribute = attributes.erase(attribute);
    }
    return extracted;
}

AttributeMap ValidatingConnector::ExtractKeychainAttributes(AttributeMap &attributes)
{
    const auto extractor = sKeychainAttributeRegistry.Find(LookupString(attributes, DataConnectionAttrs::attrClass));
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
    if (connection)
        connection->UpdateConnectionInfo(attributes);
    return dataSource;
}

RefCntPtr<DataSource> ValidatingConnector::ValidateConnection(NamespaceEditor &editor,
    const RefCntPtr<DataSource> &dataSource, const RefCntPtr<DataConnection> &connection, Authenticator &authenticator)
{
    AttributeMap attributes = connection->GetConnectionInfo();
    const auto method = sValidationMethods.FindOrDefault(connection->GetClass());
    if (!method || !*method)
        return ValidateConnectionDefault(editor, attributes, dataSource, connection, authenticator);
    return (*method)(editor, attributes, dataSource, connection, authenticator);
}
