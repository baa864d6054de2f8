#include "platform/cordata/ValidatingConnector.h"

#include "platform/cordata/SecretRedaction.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"

#include <atomic>

namespace {

std::atomic<ValidatingConnector::Authenticator *> s_authenticator{nullptr};

} // namespace

ClassRegistry<ValidatingConnector::KeychainExtractor> ValidatingConnector::sKeychainAttributeRegistry;
ClassRegistry<ValidatingConnector::ValidationMethod> ValidatingConnector::sValidationMethods;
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
