#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/cordata/ClassRegistry.h"

#include <cstdint>
#include <vector>

// Per-class facts of how connections authenticate.
class DataConnectionAuthentication
{
public:
    using MustImpersonateValidator = bool (*)(const AttributeMap &attributes);

    // Whether the class needs credentials.
    static ClassRegistry<bool> sAuthRequired;
    // The value of the authentication attribute that means integrated sign-on.
    static ClassRegistry<TString> sIntegratedAuthAttrs;
    static ClassRegistry<MustImpersonateValidator> sMustImpersonateValidators;

    // The attributes' authentication (DataConnectionAttrs::attrAuthentication) is the integrated
    // sign-on value registered for their class (compared without case).
    static bool HasIntegratedAuth(const AttributeMap &attributes);
    // Values of DataConnectionAttrs::attrWorkgroupAuthMode: how a published connection signs in.
    static constexpr const char16_t *valueAuthModeAsIs = u"as-is";
    static constexpr const char16_t *valueAuthModeDBImpersonate = u"db-impersonate";
    static constexpr const char16_t *valueAuthModeKerberosImpersonate = u"kerberos-impersonate";
    static constexpr const char16_t *valueAuthModeSAMLImpersonateClient = u"saml-impersonate-client";
    static constexpr const char16_t *valueAuthModeSAMLImpersonatePublisher = u"saml-impersonate-publisher";
    // The connection signs in as the viewer of the data (one of the impersonate modes, any case),
    // so what it returns depends on the user.
    static bool HasImpersonateAuthMode(const AttributeMap &attributes);
    // The class's answer; false when it registered none.
    static bool MustImpersonate(const AttributeMap &attributes);
    // Adds the impersonation attributes to a builder's known keys, so that the builder keeps them.
    static void SetImpersonateAttributes(const AttributeMap &attributes, std::vector<const char16_t *> &knownKeys);
    // The user the connection acts for (DataConnectionAttrs::attrImpersonateUser) becomes the
    // user viewing the data (the server's viewer id, else its user id) when there is one; an
    // impersonate user already set stays unless replace is set.
    static void SetImpersonateCurrentUser(AttributeMap &attributes, bool replace);
    // The failure of a connection that cannot act for the viewing user: a DataSourceException of
    // the type with the string-table text, so that no query runs under the connection's own account.
    [[noreturn]] static void ThrowImpersonationError(uint32_t textId, int type);
    // When the class must impersonate, the user to act for must be named (type 10 otherwise) and
    // hold no NUL (type 4): it is written into the session's statement.
    static void ValidateImpersonationAttributes(const AttributeMap &attributes);
};
