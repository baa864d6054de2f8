/*
 * Converts a client's login between JSON and an object and checks its fields on the way.
 * FromJsonText parses the text for FromJson, which fills the object through its setters and
 * finishes with Validate; ToJsonText and ToJson go the other way. The authorization sits under one
 * of two keys, and the key decides whether it is read as tokens or as user credentials. Local JSON
 * objects are wiped by a scope guard and the UTF-8 buffers by WipeText, while the returned text or
 * object is the caller's to wipe.
 */
#include "sync/records/ClientLoginInformation.h"

#include "sync/core/ExceptionFactory.h"
#include "sync/hosted/AuthorizationTokens.h"
#include "sync/hosted/UserCredentials.h"

#include <boost/json.hpp>

namespace VizoRuze {

namespace {

const TString kClientNameKey(u"clientName");
const TString kSiteUriKey(u"siteUri");
const TString kSiteDisplayNameKey(u"siteDispName");
const TString kUserEmailKey(u"userEmail");
const TString kAuthorizationKey(u"authorization");
const TString kUserCredentialsKey(u"userCredentials");
const TString kRotationUnfinishedKey(u"rotationUnfinished");

// Marked noreturn so that ReadAuthorization can end in a call to it without returning a value.
[[noreturn]] void Raise(int code)
{
    throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(0, code);
}

using JsonHelper::WipedOnExit;

AuthorizationData::Ptr ReadAuthorization(const JsonHelper::Object &object)
{
    JsonHelper::Object nested;
    // Declared after the object it refers to, so the guard is destroyed first and wipes the object
    // while it still exists.
    const WipedOnExit wiped(nested);
    // Tokens take precedence when both keys are present; with neither, error 155 is raised.
    if (JsonHelper::TryGetObject(object, kAuthorizationKey, nested))
        return AuthorizationTokens::FromJson(nested);
    if (JsonHelper::TryGetObject(object, kUserCredentialsKey, nested))
        return UserCredentials::FromJson(nested);
    Raise(155);
}

} // namespace

const TString ClientLoginInformation::kDefaultSite(u"default");

ClientLoginInformation::ClientLoginInformation() : m_siteUri(kDefaultSite), m_siteDisplayName(kDefaultSite)
{ }

ClientLoginInformation::~ClientLoginInformation() = default;

ClientLoginInformation::Ptr ClientLoginInformation::FromJsonText(const TString &text)
{
    JsonHelper::Object parsed;
    const WipedOnExit wiped(parsed);
    std::string utf8 = text.toUtf8();
    try {
        // The error argument is built from a label and the text's length only, so the login text
        // does not reach a message through it.
        JsonHelper::ParseObjectUtf8(utf8, parsed, JsonHelper::RedactedArgument(u"login information", text.size()));
    } catch (...) {
        // A failed parse must clear the buffer as well, before the exception travels on.
        WipeText(utf8);
        throw;
    }
    WipeText(utf8);
    return FromJson(parsed);
}

ClientLoginInformation::Ptr ClientLoginInformation::FromJson(const JsonHelper::Object &object)
{
    const TString clientName = JsonHelper::GetString(object, kClientNameKey);
    const TString siteUri = JsonHelper::GetString(object, kSiteUriKey);
    // The site URI is the fallback for a login stored without a display name.
    TString siteDisplayName = siteUri;
    JsonHelper::TryGetString(object, kSiteDisplayNameKey, siteDisplayName);
    TString userEmail;
    JsonHelper::TryGetString(object, kUserEmailKey, userEmail);
    AuthorizationData::Ptr authorization = ReadAuthorization(object);

    auto information = std::make_shared<ClientLoginInformation>();
    information->SetClientName(clientName);
    // The URI has to be set before the display name, because an empty display name takes the
    // current URI and an empty URI resets both to the default. A URI of "sales" with an empty
    // display name ends as "sales" for both.
    information->SetSiteUri(siteUri);
    information->SetSiteDisplayName(siteDisplayName);
    // Must precede the next call, which moves the authorization away. If the identity is empty
    // too, SetUserEmail raises 201.
    information->SetUserEmail(userEmail.empty() ? authorization->GetIdentity() : userEmail);
    information->SetAuthorization(std::move(authorization));
    bool rotationUnfinished = false;
    JsonHelper::TryGetBool(object, kRotationUnfinishedKey, rotationUnfinished);
    information->SetRotationUnfinished(rotationUnfinished);
    information->Validate();
    return information;
}

TString ClientLoginInformation::ToJsonText() const
{
    JsonHelper::Object object = ToJson();
    const WipedOnExit wiped(object);
    std::string utf8 = JsonHelper::ToUtf8String(object);
    TString text = TString::fromUtf8(utf8);
    WipeText(utf8);
    return text;
}

JsonHelper::Object ClientLoginInformation::ToJson() const
{
    JsonHelper::Object object;
    JsonHelper::AddString(object, kClientNameKey, m_clientName);
    JsonHelper::AddString(object, kSiteUriKey, m_siteUri);
    JsonHelper::AddString(object, kSiteDisplayNameKey, m_siteDisplayName);
    JsonHelper::AddString(object, kUserEmailKey, m_userEmail);
    // Written only when set; FromJson starts from false, so a text without the key means false.
    if (m_rotationUnfinished)
        JsonHelper::AddBool(object, kRotationUnfinishedKey, true);
    const bool tokens = AuthorizationData::IsAuthorizationTokens(m_authorization.get());
    // An authorization of neither kind is left out, and FromJson would refuse the resulting object
    // with 155.
    if (!tokens && !AuthorizationData::IsUserCredentials(m_authorization.get()))
        return object;
    // AddObject copies: the nested object holds the secrets too and is wiped here.
    JsonHelper::Object nested = m_authorization->ToJson();
    const WipedOnExit wiped(nested);
    JsonHelper::AddObject(object, tokens ? kAuthorizationKey : kUserCredentialsKey, nested);
    return object;
}

void ClientLoginInformation::SetClientName(const TString &clientName)
{
    if (clientName.empty())
        Raise(8);
    m_clientName = clientName;
}

void ClientLoginInformation::SetSiteUri(const TString &siteUri)
{
    // An empty URI means the default site, and it also discards a display name set earlier.
    if (siteUri.empty()) {
        m_siteUri = kDefaultSite;
        m_siteDisplayName = kDefaultSite;
        return;
    }
    m_siteUri = siteUri;
    // The display name follows the URI only while it is still the default. On a new object,
    // "sales" sets both; a later "north" changes the URI and leaves the display name at "sales".
    if (m_siteDisplayName == kDefaultSite)
        m_siteDisplayName = siteUri;
}

void ClientLoginInformation::SetSiteDisplayName(const TString &siteDisplayName)
{
    m_siteDisplayName = siteDisplayName.empty() ? m_siteUri : siteDisplayName;
}

void ClientLoginInformation::SetUserEmail(const TString &userEmail)
{
    if (userEmail.empty())
        Raise(201);
    m_userEmail = userEmail;
}

void ClientLoginInformation::SetAuthorization(AuthorizationData::Ptr authorization)
{
    if (!authorization)
        Raise(155);
    m_authorization = std::move(authorization);
}

bool ClientLoginInformation::IsDefaultSite() const
{
    // Case does not matter here, so a stored "Default" also counts as the default site.
    return m_siteUri.EqualsNoCase(kDefaultSite);
}

void ClientLoginInformation::Validate() const
{
    // The setters refuse empty values, but a new object may not have had them all called, so the
    // fields are checked again. The first one that fails decides the error code, and the
    // authorization then checks itself.
    if (m_clientName.empty())
        Raise(8);
    if (m_siteUri.empty())
        Raise(200);
    if (m_userEmail.empty())
        Raise(201);
    if (!m_authorization)
        Raise(155);
    m_authorization->Validate();
}

} // namespace VizoRuze
